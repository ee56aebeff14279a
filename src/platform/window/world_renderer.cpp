#include "platform/window/world_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/render_settings.h"
#include "platform/render/renderer.h"
#include "platform/spline/spline.h"
#include "platform/window/mesh.h"
#include "platform/window/pose_history.h"

namespace cb::window {
namespace {

constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 aModel;
layout(location = 7) in vec4 aColor;
layout(location = 8) in vec2 aOffset;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
    vNormal = mat3(aModel) * aNormal;
    vUv = aUv + aOffset;
    vColor = aColor;
    gl_Position = uViewProj * aModel * vec4(aPosition, 1.0);
}
)";

constexpr const char* kFragmentShader = R"(#version 330 core
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    float sun = max(dot(n, normalize(vec3(0.4, 0.8, -0.3))), 0.0);
    vec4 c = texture(uTex, vUv) * vColor;
    fragColor = vec4(c.rgb * (0.45 + 0.55 * sun), c.a);
}
)";

GLuint compile(GLenum kind, const char* source) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        glDeleteShader(s);
        throw std::runtime_error(std::string("a shader does not compile: ") + log);
    }
    return s;
}

const Color kDefaultSky{0.55f, 0.72f, 0.92f, 1};

// Attributes 0-2 of the bound vertex array: a MeshVertex's position, normal and uv, read
// from the bound array buffer.
void describeMeshVertices() {
    const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
}

}  // namespace

Frustum::Frustum(const Mat4& vp) {
    // Each plane is the last row of the matrix plus or minus one of the others.
    auto row = [&](int r, int k) { return vp.m[k * 4 + r]; };
    for (int i = 0; i < 6; ++i) {
        const int r = i / 2;
        const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
        float p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = row(3, k) + sign * row(r, k);
        const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (int k = 0; k < 4; ++k)
            planes_[i][k] = len > 0 ? p[k] / len : p[k];
    }
}

bool Frustum::mayHold(Vec3 centre, float radius) const {
    for (const auto& p : planes_) {
        if (p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3] < -radius)
            return false;
    }
    return true;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[k * 4 + row] * o.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    }
    return r;
}

Mat4 modelMatrix(Vec3 position, Quat rotation, Vec3 scale) {
    const Vec3 x = rotation.rotate(Vec3::right()) * scale.x;
    const Vec3 y = rotation.rotate(Vec3::up()) * scale.y;
    const Vec3 z = rotation.rotate(Vec3::forward()) * scale.z;
    Mat4 r;
    const float v[16] = {x.x, x.y, x.z, 0, y.x,        y.y,        y.z,        0,
                         z.x, z.y, z.z, 0, position.x, position.y, position.z, 1};
    std::copy(v, v + 16, r.m);
    return r;
}

Mat4 viewProjection(Vec3 position, Quat rotation, float fovDegrees, float aspect, float nearClip,
                    float farClip) {
    const Vec3 r = rotation.rotate(Vec3::right());
    const Vec3 u = rotation.rotate(Vec3::up());
    const Vec3 f = rotation.rotate(Vec3::forward());
    Mat4 view;
    const float v[16] = {r.x,
                         u.x,
                         f.x,
                         0,
                         r.y,
                         u.y,
                         f.y,
                         0,
                         r.z,
                         u.z,
                         f.z,
                         0,
                         -dot(r, position),
                         -dot(u, position),
                         -dot(f, position),
                         1};
    std::copy(v, v + 16, view.m);
    // Forward is +z in view space: depth grows with z and w is z.
    const float n = nearClip > 0 ? nearClip : 0.1f;
    const float fa = farClip > n ? farClip : n + 1000;
    const float t = 1 / std::tan(fovDegrees * std::numbers::pi_v<float> / 360);
    Mat4 p;
    const float pv[16] = {
        t / aspect, 0, 0, 0, 0, t, 0, 0, 0, 0, (fa + n) / (fa - n), 1, 0, 0, -2 * fa * n / (fa - n),
        0};
    std::copy(pv, pv + 16, p.m);
    return p * view;
}

WorldRenderer::WorldRenderer(TextureCache& textures) : textures_(textures) {
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = 0;
    try {
        fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program_);
        throw std::runtime_error("the world's shaders do not link");
    }
    uViewProj_ = glGetUniformLocation(program_, "uViewProj");
    uTex_ = glGetUniformLocation(program_, "uTex");
    glGenBuffers(1, &instanceBuffer_);

    const MeshShape shapes[4] = {MeshShape::Box, MeshShape::Sphere, MeshShape::Plane,
                                 MeshShape::Cylinder};
    for (MeshShape shape : shapes) {
        const MeshData data = makeMesh(shape);
        GpuMesh& g = meshes_[static_cast<int>(shape)];
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        describeMeshVertices();
        g.count = static_cast<GLsizei>(data.indices.size());
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
        for (GLuint a = 3; a <= 8; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        pointInstances(0);
    }
    glBindVertexArray(0);
}

WorldRenderer::~WorldRenderer() {
    for (GpuMesh& g : meshes_) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ebo);
    }
    for (auto& [key, road] : roads_) {
        glDeleteVertexArrays(1, &road.mesh.vao);
        glDeleteBuffers(1, &road.mesh.vbo);
        glDeleteBuffers(1, &road.mesh.ebo);
    }
    glDeleteBuffers(1, &instanceBuffer_);
    glDeleteProgram(program_);
}

void WorldRenderer::pointInstances(size_t first) {
    const auto stride = static_cast<GLsizei>(sizeof(Instance));
    const size_t base = first * sizeof(Instance);
    for (GLuint col = 0; col < 4; ++col) {
        glVertexAttribPointer(
            3 + col, 4, GL_FLOAT, GL_FALSE, stride,
            reinterpret_cast<void*>(base + offsetof(Instance, model) + col * 4 * sizeof(float)));
    }
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(Instance, color)));
    glVertexAttribPointer(8, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(Instance, offset)));
}

void WorldRenderer::draw(World& world, const std::vector<Renderer*>& renderers, int width,
                         int height, const PoseHistory* poses, float alpha) {
    const auto poseOf = [&](const SceneObject& o, Vec3& position, Quat& rotation) {
        if (poses) {
            poses->pose(o, alpha, position, rotation);
        } else {
            position = o.transform().position();
            rotation = o.transform().rotation();
        }
    };
    drawCalls_ = 0;
    Color sky = kDefaultSky;
    if (RenderSettings* settings = world.services().render; settings && settings->skybox()) {
        const Material& m = *settings->skybox();
        sky = m.color;
        if (m.mainTexture && m.mainTexture->file.empty()) {
            sky.r *= m.mainTexture->color.r;
            sky.g *= m.mainTexture->color.g;
            sky.b *= m.mainTexture->color.b;
        }
    }
    glViewport(0, 0, width, height);
    glClearColor(sky.r, sky.g, sky.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (renderers.empty() || width <= 0 || height <= 0)
        return;

    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    Mat4 viewProj;
    if (Camera* cam = Camera::main(world)) {
        Vec3 position;
        Quat rotation;
        poseOf(cam->object(), position, rotation);
        viewProj = viewProjection(position, rotation, cam->fieldOfView, aspect, cam->nearClip,
                                  cam->farClip);
    } else {
        const Vec3 eye{0, 12, -24};
        viewProj = viewProjection(eye, Quat::lookRotation(normalized(Vec3::zero() - eye)), 60,
                                  aspect, 0.3f, 1000);
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);  // the view is mirrored against GL's: windings are not kept
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, viewProj.m);
    glUniform1i(uTex_, 0);
    glActiveTexture(GL_TEXTURE0);

    // One instanced draw per shape and texture: a software renderer pays for every call.
    instances_.clear();
    culled_ = 0;
    static const std::shared_ptr<Texture> kNone;
    const Frustum frustum(viewProj);
    roadList_.clear();
    for (Renderer* r : renderers) {
        if (r->mesh == MeshShape::Road) {
            roadList_.push_back(r);
            continue;
        }
        // The shared material is this renderer's own copy once it has one.
        const Material* m = r->sharedMaterial().get();
        const Color c = m ? m->color : Color{0.7f, 0.7f, 0.7f, 1};
        const Transform& t = r->object().transform();
        Instance in;
        const Vec3 extent = mul(t.lossyScale(), r->size);
        Vec3 position;
        Quat rotation;
        poseOf(r->object(), position, rotation);
        // Shapes fit in a box of their size around the object: its half diagonal bounds them.
        if (!frustum.mayHold(position, 0.5f * length(extent))) {
            ++culled_;
            continue;
        }
        in.model = modelMatrix(position, rotation, extent);
        in.color[0] = c.r;
        in.color[1] = c.g;
        in.color[2] = c.b;
        in.color[3] = c.a;
        in.offset[0] = m ? m->textureOffset.x : 0;
        in.offset[1] = m ? m->textureOffset.y : 0;
        const auto shape = static_cast<uint32_t>(r->mesh);
        in.shape = shape < 4 ? shape : 0;
        in.texture = textures_.get(m ? m->mainTexture : kNone);
        instances_.push_back(in);
    }
    std::sort(instances_.begin(), instances_.end(), [](const Instance& a, const Instance& b) {
        return a.shape != b.shape ? a.shape < b.shape : a.texture < b.texture;
    });
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(Instance)),
                 instances_.data(), GL_STREAM_DRAW);
    for (size_t first = 0; first < instances_.size();) {
        size_t end = first + 1;
        while (end < instances_.size() && instances_[end].shape == instances_[first].shape &&
               instances_[end].texture == instances_[first].texture)
            ++end;
        const GpuMesh& g = meshes_[instances_[first].shape];
        glBindVertexArray(g.vao);
        pointInstances(first);
        glBindTexture(GL_TEXTURE_2D, instances_[first].texture);
        glDrawElementsInstanced(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(end - first));
        ++drawCalls_;
        first = end;
    }
    drawRoads();
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
}

void WorldRenderer::buildRoad(RoadMesh& road, const Spline& spline, float width) {
    const Transform& t = spline.object().transform();
    road.length = spline.length();
    road.width = width;
    road.position = t.position();
    road.rotation = t.rotation();
    // A point every two units, lifted a little off the ground it lies on.
    const int segments = std::clamp(static_cast<int>(road.length / 2), 1, 4000);
    roadPoints_.clear();
    for (int i = 0; i <= segments; ++i) {
        const float d = road.length * static_cast<float>(i) / static_cast<float>(segments);
        roadPoints_.push_back(spline.positionAt(d) + Vec3{0, 0.03f, 0});
    }
    const MeshData data = makeStrip(roadPoints_, width);
    GpuMesh& g = road.mesh;
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        describeMeshVertices();
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    g.count = static_cast<GLsizei>(data.indices.size());
}

void WorldRenderer::drawRoads() {
    // Strips of renderers that are gone go first.
    for (auto it = roads_.begin(); it != roads_.end();) {
        if (!it->second.owner.get()) {
            glDeleteVertexArrays(1, &it->second.mesh.vao);
            glDeleteBuffers(1, &it->second.mesh.vbo);
            glDeleteBuffers(1, &it->second.mesh.ebo);
            it = roads_.erase(it);
        } else {
            ++it;
        }
    }
    static const std::shared_ptr<Texture> kNone;
    for (Renderer* r : roadList_) {
        const Spline* spline = r->object().getComponent<Spline>();
        if (!spline || !spline->valid())
            continue;
        RoadMesh& road = roads_[r];
        const Transform& t = r->object().transform();
        const float width = r->size.x * t.lossyScale().x;
        if (road.owner.get() != r || road.length != spline->length() || road.width != width ||
            !(road.position == t.position()) || !(road.rotation == t.rotation())) {
            road.owner = r;
            buildRoad(road, *spline, width);
        }
        const Material* m = r->sharedMaterial().get();
        const Color c = m ? m->color : Color{0.3f, 0.3f, 0.32f, 1};
        glBindVertexArray(road.mesh.vao);
        // No instance arrays here: the strip is in world space, one colour.
        const Mat4 identity;
        for (GLuint col = 0; col < 4; ++col) {
            glVertexAttrib4f(3 + col, identity.m[col * 4], identity.m[col * 4 + 1],
                             identity.m[col * 4 + 2], identity.m[col * 4 + 3]);
        }
        glVertexAttrib4f(7, c.r, c.g, c.b, c.a);
        glVertexAttrib2f(8, m ? m->textureOffset.x : 0, m ? m->textureOffset.y : 0);
        glBindTexture(GL_TEXTURE_2D, textures_.get(m ? m->mainTexture : kNone));
        glDrawElements(GL_TRIANGLES, road.mesh.count, GL_UNSIGNED_INT, nullptr);
        ++drawCalls_;
    }
}

}  // namespace cb::window
