/*
 * Draws the 3D world with OpenGL in instanced calls, and on request counts the pixels each object
 * covers. draw() turns the renderers into Instance records, culls, sorts and uploads them, then
 * draws models, roads, the other shapes, the sky, blob shadows and glass in that order. frame_
 * holds the camera, fog and sky colours that use() gives to whichever pass comes next, so it is
 * filled before the first use(). Model meshes and road strips are built when first needed and
 * kept. objectPass() draws the same instances again as numbers, which countCoverage() sums and
 * hideUnder() can recount under a mask.
 */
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
#include "platform/anim/animator.h"
#include "platform/window/mesh.h"
#include "platform/window/mesh_builder.h"
#include "platform/window/offscreen_picture.h"
#include "platform/window/pose_history.h"

namespace cb::window {
namespace {

// One vertex and one fragment shader, built once per pass (PASS: 0 the world in plain
// colours, 1 blob shadows, 2 object numbers, 3 the sky, 4 the world with textures, 5
// large plain shapes in plain colours) so
// that no pass pays for another's branches. A software renderer spends most of a frame
// in the fragment shader: the plain pass only blends what the vertices worked out; the
// others fog each pixel (large planes need that: their corners are far apart), and the
// textured one also samples.
constexpr const char* kVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 aModel;
layout(location = 7) in vec4 aColor;
layout(location = 8) in vec2 aOffset;
layout(location = 9) in vec3 aVertexColor;
layout(location = 10) in float aPaint;
layout(location = 11) in vec4 aAnim;
layout(location = 12) in vec3 aMotion;
layout(location = 13) in float aId;
uniform mat4 uViewProj;
uniform vec3 uEye;
out vec3 vWorld;
out vec2 vUv;
out vec4 vColor;
out vec3 vOwn;
out vec3 vLight;
out float vPaint;
flat out float vId;
out float vSkyY;
out vec4 vPlain;
out float vFog;
uniform float uFogDensity;
const vec3 kSun = normalize(vec3(0.45, 0.8, -0.35));

// Rotation of v about the unit axis k by a.
vec3 turnAbout(vec3 v, vec3 k, float a) {
    return v * cos(a) + cross(k, v) * sin(a) + k * dot(k, v) * (1.0 - cos(a));
}

// Rotation about x through (y, z) = pivot.
vec3 turnX(vec3 p, vec2 pivot, float a) {
    vec2 q = p.yz - pivot;
    float c = cos(a), s = sin(a);
    return vec3(p.x, pivot + vec2(c * q.x - s * q.y, s * q.x + c * q.y));
}

void main() {
#if PASS == 3
    // A screen-filling triangle for the sky's gradient, at the back of the depth range.
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vSkyY = p.y * 0.5 + 0.5;
    gl_Position = vec4(p, 0.99999, 1.0);
#else
    vec3 p = aPosition;
    vec3 n = aNormal;
    int kind = int(aAnim.x + 0.5);
    if (kind == 1) {  // limbs swing with the walk
        float a = aAnim.w * sin(aMotion.x) * 0.55 * aMotion.y;
        p = turnX(p, aAnim.yz, a);
        n = turnX(n, vec2(0.0), a);
    } else if (kind == 2) {  // wheels turn with the way travelled
        p = turnX(p, aAnim.yz, aMotion.x);
        n = turnX(n, vec2(0.0), aMotion.x);
    } else if (kind == 3) {  // door leaves slide apart
        p.z += aAnim.w * aMotion.y * 0.55;
    } else if (kind == 4) {  // the steering wheel turns about its column, hub at (w, y, z)
        vec3 hub = vec3(aAnim.w, aAnim.yz);
        vec3 axis = vec3(0.0, sin(WHEEL_LEAN), cos(WHEEL_LEAN));
        p = hub + turnAbout(p - hub, axis, -aMotion.z);
        n = turnAbout(n, axis, -aMotion.z);
    }
    vec4 world = aModel * vec4(p, 1.0);
    vWorld = world.xyz;
    vUv = aUv + aOffset;
    vColor = aColor;
    vOwn = aVertexColor;
    vPaint = aPaint;
    vId = aId;
    // Light per vertex (the models are flat-faced): both sides of a face are lit as the
    // side the eye sees; sky light from above, ground light from below, and the sun.
    vec3 nn = normalize(mat3(aModel) * n);
    if (dot(nn, uEye - world.xyz) < 0.0) nn = -nn;
    float sun = max(dot(nn, kSun), 0.0);
    vLight = mix(vec3(0.34, 0.31, 0.28), vec3(0.52, 0.58, 0.68), nn.y * 0.5 + 0.5) +
             vec3(1.0, 0.95, 0.85) * 0.62 * sun;
    vPlain = vec4(mix(aVertexColor, aColor.rgb * aVertexColor, aPaint) * vLight,
                  mix(1.0, aColor.a, aPaint));
    float d = length(uEye - world.xyz) * uFogDensity;
    vFog = 1.0 - exp(-d * d);
    gl_Position = uViewProj * world;
#endif
}
)";

// vPaint chooses how far a surface takes the instance's colour: 0 keeps the mesh's own colour and
// full opacity, 1 multiplies by the instance's colour and alpha. The number pass splits an id over
// red, green and blue, low byte first, and objectPass() joins them again.
constexpr const char* kFragmentShader = R"(
in vec3 vWorld;
in vec2 vUv;
in vec4 vColor;
in vec3 vOwn;
in vec3 vLight;
in float vPaint;
flat in float vId;
in float vSkyY;
in vec4 vPlain;
in float vFog;
uniform sampler2D uTex;
uniform vec3 uEye;
uniform vec3 uFog;
uniform float uFogDensity;
uniform vec3 uSkyTop;
uniform vec3 uSkyLow;
out vec4 fragColor;
void main() {
#if PASS == 0
    fragColor = vec4(mix(vPlain.rgb, uFog, vFog), vPlain.a);
#elif PASS == 5
    float d = length(uEye - vWorld) * uFogDensity;
    fragColor = vec4(mix(vPlain.rgb, uFog, 1.0 - exp(-d * d)), vPlain.a);
#elif PASS == 4
    vec4 tex = texture(uTex, vUv);
    vec3 base = mix(vOwn, tex.rgb * vColor.rgb * vOwn, vPaint);
    float alpha = mix(1.0, tex.a * vColor.a, vPaint);
    float d = length(uEye - vWorld) * uFogDensity;
    fragColor = vec4(mix(base * vLight, uFog, 1.0 - exp(-d * d)), alpha);
#elif PASS == 1
    // A soft disc: darkest in the middle, gone at the rim.
    float r = length(vUv - vec2(0.5)) * 2.0;
    fragColor = vec4(0.0, 0.0, 0.0, 0.42 * (1.0 - smoothstep(0.35, 1.0, r)));
#elif PASS == 2
    uint id = uint(vId + 0.5);
    fragColor = vec4(float(id & 255u), float((id >> 8) & 255u), float((id >> 16) & 255u),
                     255.0) / 255.0;
#else
    float t = clamp(vSkyY, 0.0, 1.0);
    fragColor = vec4(mix(uSkyLow, uSkyTop, t * t), 1.0);
#endif
}
)";

// Compiles one stage for one pass. The head comes first because #version must precede everything
// else in a shader; the defines after it pick the pass's branch. On failure the shader is deleted
// before the exception leaves, so the caller has nothing of this stage to free.
GLuint compile(GLenum kind, const char* source, int pass) {
    const GLuint s = glCreateShader(kind);
    const std::string head = "#version 330 core\n#define PASS " + std::to_string(pass) +
                             "\n#define WHEEL_LEAN " + std::to_string(kWheelLean) + "\n";
    const char* parts[2] = {head.c_str(), source};
    glShaderSource(s, 2, parts, nullptr);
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

// The sky's colour when the render settings give no skybox.
const Color kDefaultSky{0.55f, 0.72f, 0.92f, 1};
// Past this the fog has all but hidden everything: nothing is drawn there.
constexpr float kFarthest = 900;
// Past this a road's trees are drawn plainer, and its lamp posts, kerbs and markings not
// at all.
constexpr float kPropsNearTo = 120;
// No tree or lamp post stands this near a stop's shelter.
constexpr float kStopClear = 8;
// Past this buildings are drawn without their windows and doors.
constexpr float kPlainerFrom = 80;

// The bound vertex array's attributes, read from the bound array buffer: a MeshVertex's
// position, normal and uv at 0-2, its colour, paint and animation at 9-11.
void describeMeshVertices() {
    const auto attribute = [](GLuint index, GLint size, std::size_t offset) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE,
                              static_cast<GLsizei>(sizeof(MeshVertex)),
                              reinterpret_cast<void*>(offset));
    };
    // Locations and sizes must agree with the layout lines of kVertexShader. 3 to 8, 12 and 13 are
    // left out here: they come from the instance buffer in upload(), or as constants in
    // drawRoads().
    attribute(0, 3, offsetof(MeshVertex, position));
    attribute(1, 3, offsetof(MeshVertex, normal));
    attribute(2, 2, offsetof(MeshVertex, uv));
    attribute(9, 3, offsetof(MeshVertex, color));
    attribute(10, 1, offsetof(MeshVertex, paint));
    attribute(11, 4, offsetof(MeshVertex, anim));
}

// A flat disc of radius 0.5 on y = 0, its uv running 0..1 across, tagged as a shadow.
MeshData shadowDisc() {
    MeshData m;
    MeshBuilder b(m);
    // Kind 5 matches none of the vertex shader's moving kinds, 1 to 4, so the disc keeps still
    // even though a shadow instance carries its owner's motion.
    b.anim(5, 0, 0, 0);
    b.quad({-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f});
    // quad() gives the corners uv (0,0) (1,0) (1,1) (0,1): the disc is cut in the shader.
    return m;
}

// The unit plane in `n` x `n` squares: its fog and light are worked out per vertex, and a
// ground hundreds of units wide needs vertices near the eye for that.
MeshData gridPlane(int n) {
    MeshData m;
    MeshBuilder b(m);
    // White with paint 1 lets the instance's colour through unchanged.
    b.color(Color::white(), 1);
    // With n = 24 the plane has 576 squares, so a ground 480 units wide gets a vertex every 20
    // units.
    const float step = 1.0f / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            const float x = -0.5f + step * static_cast<float>(i), z = -0.5f + step * static_cast<float>(k);
            b.quad({x, 0, z}, {x + step, 0, z}, {x + step, 0, z + step}, {x, 0, z + step});
        }
    }
    return m;
}

// Colours of the roadside, unpainted.
constexpr Color kMarking{0.93f, 0.93f, 0.88f, 1};
constexpr Color kKerb{0.62f, 0.62f, 0.6f, 1};
constexpr Color kPavement{0.5f, 0.49f, 0.47f, 1};
constexpr Color kTrunk{0.36f, 0.25f, 0.16f, 1};
constexpr Color kLeaves[3] = {{0.24f, 0.5f, 0.22f, 1}, {0.3f, 0.56f, 0.2f, 1}, {0.2f, 0.42f, 0.25f, 1}};
constexpr Color kPole{0.3f, 0.32f, 0.35f, 1};
constexpr Color kLampHead{1.0f, 0.96f, 0.8f, 1};

// Heights of the road's layers over the ground, far enough apart to keep their order at
// a distance; where roads cross, asphalt lies over another road's pavement.
constexpr float kPavementLift = 0.03f, kKerbLift = 0.05f, kAsphaltLift = 0.08f,
                kMarkingLift = 0.11f;

// A tree's height and crown radius, from its look; near and far trees share them.
struct TreeSize {
    float h, r;
};
// Height runs from 3.2 to 4.6 and radius from 1.3 to 1.8, in 15 combinations. For look 13: 13 % 5
// = 3 gives a height of 4.25, and 13 / 5 = 2 gives a radius of 1.8.
TreeSize treeSize(uint32_t look) {
    return {3.2f + static_cast<float>(look % 5) * 0.35f,
            1.3f + static_cast<float>((look / 5) % 3) * 0.25f};
}

void tree(MeshBuilder& b, Vec3 at, uint32_t look) {
    const auto [h, r] = treeSize(look);
    b.color(kTrunk);
    // The trunk ends at 0.55 of the height while the crown begins at 0.4, so the two overlap and
    // no gap shows between them.
    b.cylinder(at, at + Vec3{0, h * 0.55f, 0}, 0.16f, 6);
    b.color(kLeaves[look % 3]);
    b.lathe({{0, h * 0.4f}, {r * 0.8f, h * 0.5f}, {r, h * 0.7f}, {r * 0.8f, h * 0.92f}, {0, h * 1.05f}},
            at, 8);
}

// The same tree seen from afar: the crown's outline with a handful of faces.
void farTree(MeshBuilder& b, Vec3 at, uint32_t look) {
    // Height, radius and leaf colour come from the same `look` as in tree(), so a tree keeps its
    // size and colour when its piece of road changes between near and far.
    const auto [h, r] = treeSize(look);
    b.color(kTrunk);
    b.cylinder(at, at + Vec3{0, h * 0.45f, 0}, 0.2f, 3);
    b.color(kLeaves[look % 3]);
    b.lathe({{0, h * 0.4f}, {r * 0.95f, h * 0.68f}, {0, h * 1.05f}}, at, 5);
}

// `towardsRoad` is expected to be horizontal and of length 1: the arm reaches 1.4 times that
// vector from the top of the pole, and the lamp's head hangs just under the arm's end.
void lampPost(MeshBuilder& b, Vec3 at, Vec3 towardsRoad) {
    b.color(kPole);
    b.cylinder(at, at + Vec3{0, 5.2f, 0}, 0.08f, 6);
    const Vec3 top = at + Vec3{0, 5.2f, 0}, end = top + towardsRoad * 1.4f;
    b.cylinder(top, end, 0.05f, 5);
    b.color(kLampHead);
    b.box(end + Vec3{0, -0.1f, 0}, {0.35f, 0.12f, 0.35f}, 0.03f);
}

}  // namespace

Frustum::Frustum(const Mat4& vp) {
    // Each plane is the last row of the matrix plus or minus one of the others.
    auto row = [&](int r, int k) { return vp.m[k * 4 + r]; };
    // Planes come in pairs, two for each of clip x, y and z. For i = 3, r is 1 and the sign is
    // minus, which gives w - y >= 0, the top of the view; i = 2 gives w + y >= 0, the bottom.
    for (int i = 0; i < 6; ++i) {
        const int r = i / 2;
        const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
        float p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = row(3, k) + sign * row(r, k);
        // Dividing by the normal's length makes a plane's value a distance in world units, which
        // mayHold() compares with a radius. A plane without a direction is left undivided rather
        // than divided by zero.
        const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (int k = 0; k < 4; ++k)
            planes_[i][k] = len > 0 ? p[k] / len : p[k];
    }
}

// A sphere is ruled out when it lies wholly behind one plane: with radius 5, a centre 4 behind is
// kept and one 6 behind is not. Near the corners a sphere outside the view may still pass, which
// costs a draw but loses nothing visible.
bool Frustum::mayHold(Vec3 centre, float radius) const {
    for (const auto& p : planes_) {
        if (p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3] < -radius)
            return false;
    }
    return true;
}

// Matrices are stored column by column, so element (row, c) is m[c * 4 + row]. The product applies
// `o` first and this matrix second, the order viewProjection() relies on in p * view.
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

// The columns are the rotated axes times their scale, then the position, so a vertex is scaled,
// turned and moved in that order. With no rotation, scale 2 and position x = 10, a corner at x =
// 0.5 lands at 11. draw() reads the forward axis and the position back from elements 8 to 14 for
// the shadows.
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

// The view matrix has the camera's axes as rows, which undoes a rotation only because they are
// perpendicular and of length 1. The last column moves the camera's position to the origin.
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
    // A far plane not beyond the near one would make fa - n zero or negative below, so such a pair
    // gets a depth of 1000 units.
    const float fa = farClip > n ? farClip : n + 1000;
    // The field is the full vertical angle; dividing by 360 instead of 180 halves it. 60 degrees
    // give 1 / tan(30°), about 1.73, and the width then follows from the aspect.
    const float t = 1 / std::tan(fovDegrees * std::numbers::pi_v<float> / 360);
    Mat4 p;
    // Depth maps the near plane to -1 and the far plane to 1: at z = n the third row gives -n and
    // w is n, at z = fa it gives fa and w is fa.
    const float pv[16] = {
        t / aspect, 0, 0, 0, 0, t, 0, 0, 0, 0, (fa + n) / (fa - n), 1, 0, 0, -2 * fa * n / (fa - n),
        0};
    std::copy(pv, pv + 16, p.m);
    return p * view;
}

// Needs a current GL context. The order of meshes_ is fixed here: 0 to 3 are the basic shapes by
// their MeshShape value, 4 is the shadow disc, and modelMesh() appends after them. draw() uses
// these indices directly.
WorldRenderer::WorldRenderer(TextureCache& textures) : textures_(textures) {
    for (int pass = 0; pass < kPasses; ++pass) {
        const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader, pass);
        GLuint fs = 0;
        // The vertex shader already exists, so it is deleted before a failing fragment shader's
        // exception goes on.
        try {
            fs = compile(GL_FRAGMENT_SHADER, kFragmentShader, pass);
        } catch (...) {
            glDeleteShader(vs);
            throw;
        }
        Program& p = programs_[pass];
        p.id = glCreateProgram();
        glAttachShader(p.id, vs);
        glAttachShader(p.id, fs);
        glLinkProgram(p.id);
        // GL keeps a deleted shader for as long as a program has it attached, so both go away
        // together with the program.
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
            // A destructor does not run for an object whose constructor throws, so the programs
            // are deleted here.
            for (Program& q : programs_)
                glDeleteProgram(q.id);
            throw std::runtime_error(std::string("the world's shaders do not link: ") + log);
        }
        // A pass that does not use a uniform gets location -1, which glUniform calls ignore. That
        // is why use() can set the whole list for any pass.
        p.viewProj = glGetUniformLocation(p.id, "uViewProj");
        p.tex = glGetUniformLocation(p.id, "uTex");
        p.eye = glGetUniformLocation(p.id, "uEye");
        p.fog = glGetUniformLocation(p.id, "uFog");
        p.fogDensity = glGetUniformLocation(p.id, "uFogDensity");
        p.skyTop = glGetUniformLocation(p.id, "uSkyTop");
        p.skyLow = glGetUniformLocation(p.id, "uSkyLow");
    }
    // Must exist before the first upload(), which ties each mesh's instance attributes to this
    // buffer.
    glGenBuffers(1, &instanceBuffer_);
    // Stays without attributes: the sky's corners come from gl_VertexID, but a core profile still
    // needs a vertex array bound to draw.
    glGenVertexArrays(1, &skyVao_);

    const MeshShape shapes[4] = {MeshShape::Box, MeshShape::Sphere, MeshShape::Plane,
                                 MeshShape::Cylinder};
    meshes_.resize(5);
    // The plane is replaced by the 24 x 24 grid, as the plain-colour pass fogs it at its vertices
    // when it has no texture.
    for (MeshShape shape : shapes) {
        upload(meshes_[static_cast<size_t>(shape)],
               shape == MeshShape::Plane ? gridPlane(24) : makeMesh(shape));
    }
    upload(meshes_[4], shadowDisc());
    glBindVertexArray(0);
}

// The GL context must still be current. Road meshes live in roads_ and not in meshes_, so they are
// freed separately.
WorldRenderer::~WorldRenderer() {
    dropMultisampled();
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
    glDeleteVertexArrays(1, &skyVao_);
    glDeleteBuffers(1, &instanceBuffer_);
    for (Program& p : programs_)
        glDeleteProgram(p.id);
}

// Zeroing the names makes a second call harmless. The remembered size goes too, but msFailed_
// stays as it was, so bindMultisampled() writes the size again when it has to remember a failure.
void WorldRenderer::dropMultisampled() {
    if (msFbo_)
        glDeleteFramebuffers(1, &msFbo_);
    if (msColour_)
        glDeleteRenderbuffers(1, &msColour_);
    if (msDepth_)
        glDeleteRenderbuffers(1, &msDepth_);
    msFbo_ = msColour_ = msDepth_ = 0;
    msWidth_ = msHeight_ = msSamples_ = msGot_ = 0;
}

// True means the multisampled buffer is bound for drawing and reading. False means the frame is
// drawn straight into the caller's buffer: multisampling is not wanted, the GL does not offer it,
// or this size failed.
bool WorldRenderer::bindMultisampled(int width, int height) {
    if (samplesWanted_ <= 1)
        return false;
    if (msFbo_ && msWidth_ == width && msHeight_ == height && msSamples_ == samplesWanted_) {
        glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
        return true;
    }
    // A size it failed at once is not tried every frame.
    if (msFailed_ && msWidth_ == width && msHeight_ == height && msSamples_ == samplesWanted_)
        return false;
    // Storage has a fixed size and sample count, so a change of either means building the buffers
    // anew.
    dropMultisampled();
    msWidth_ = width;
    msHeight_ = height;
    // Keeps the wish and not what was granted. With 8 wanted and a limit of 4, remembering 4 would
    // differ from the wish at each frame and rebuild the buffers every time.
    msSamples_ = samplesWanted_;
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    const int samples = std::min(samplesWanted_, static_cast<int>(most));
    msFailed_ = samples <= 1;
    if (msFailed_)
        return false;
    // Noted before the new framebuffer is bound, to be put back if that one turns out incomplete.
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &msFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
    glGenRenderbuffers(1, &msColour_);
    glBindRenderbuffer(GL_RENDERBUFFER, msColour_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColour_);
    glGenRenderbuffers(1, &msDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, msDepth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth_);
    // The GL may give more samples than asked (a software renderer offers only 4).
    glBindRenderbuffer(GL_RENDERBUFFER, msColour_);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &msGot_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        dropMultisampled();
        // dropMultisampled() has just cleared these. Without them the next frame would not
        // recognise the failed size and would try it again.
        msWidth_ = width;
        msHeight_ = height;
        msSamples_ = samplesWanted_;
        msFailed_ = true;
        return false;
    }
    return true;
}

// Uniforms belong to a program, so the frame's values are set again at each switch. frame_ must be
// filled before this is called.
void WorldRenderer::use(int pass) {
    const Program& p = programs_[pass];
    glUseProgram(p.id);
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, frame_.viewProj.m);
    glUniform1i(p.tex, 0);
    glUniform3f(p.eye, frame_.eye.x, frame_.eye.y, frame_.eye.z);
    glUniform3f(p.fog, frame_.fog.r, frame_.fog.g, frame_.fog.b);
    glUniform1f(p.fogDensity, frame_.fogDensity);
    glUniform3f(p.skyTop, frame_.skyTop.r, frame_.skyTop.g, frame_.skyTop.b);
    // The lower sky takes the fog's colour, so distant ground fades into the horizon without an
    // edge.
    glUniform3f(p.skyLow, frame_.fog.r, frame_.fog.g, frame_.fog.b);
}

void WorldRenderer::upload(GpuMesh& g, const MeshData& data) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    // The vertex array remembers its index buffer, so it has to be bound before this; later draws
    // then bind the vertex array alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    describeMeshVertices();
    g.count = static_cast<GLsizei>(data.indices.size());
    // glVertexAttribPointer records the array buffer bound at the time of the call. The mesh's own
    // attributes are described by now, and the ones below are to read from the instance buffer.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // 3 to 6 are the columns of the model matrix, 7 is the colour and 8 the texture offset. A
    // divisor of 1 moves them on once per instance instead of once per vertex.
    for (GLuint a = 3; a <= 8; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    // The motion and the object's number, also once per instance.
    for (GLuint a : {12u, 13u}) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    pointInstances(0);
}

// Gives the index of a model's mesh, building it at first use. Callers keep the index and not a
// reference, because a later model may make meshes_ grow and move its elements.
uint32_t WorldRenderer::modelMesh(const ModelKey& key) {
    if (auto it = models_.find(key); it != models_.end())
        return it->second;
    const MeshData data = buildModel(key);
    meshes_.emplace_back();
    upload(meshes_.back(), data);
    const auto index = static_cast<uint32_t>(meshes_.size() - 1);
    models_.emplace(key, index);
    return index;
}

// Makes instance `first` the one a draw starts from. OpenGL 3.3 has no base instance for a draw
// call, so the attribute offsets are moved instead: for first = 10 they begin 10 *
// sizeof(Instance) bytes into the buffer.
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
    glVertexAttribPointer(12, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(Instance, motion)));
    glVertexAttribPointer(13, 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(Instance, id)));
}

// Fills the shader's aMotion. For a person that is the phase and strength of the walk; for the
// others the wheels' angle, how far the doors are open and, for a bus, the steering wheel's angle.
// What must last between frames is kept in moving_ by renderer, and draw() calls this for
// instances that passed culling.
void WorldRenderer::motionOf(Renderer& r, int kind, float dt, Quat rotation, float wheelbase,
                             float out[3]) {
    out[0] = out[1] = out[2] = 0;
    auto [it, added] = moving_.try_emplace(&r);
    Moving& m = it->second;
    const SceneObject& o = r.object();
    // A new renderer may get the address of one that is gone; the owner then no longer matches,
    // and the old one's motion must not carry over. The animator is looked up here once and kept.
    if (added || m.owner.get() != &r) {
        m = Moving{};
        m.owner = &r;
        Animator* a = kind == static_cast<int>(ModelKind::Person) ? o.getComponent<Animator>()
                                                                    : o.getComponentInParent<Animator>();
        m.animator = a;
        if (a && kind == static_cast<int>(ModelKind::Person))
            m.forward = a->parameterId("Forward");
    }
    const Vec3 p = o.transform().position();
    // At first sight there is no earlier position, and measuring from the default one would spin
    // the wheels by a meaningless amount.
    if (m.seen)
        m.travelled += distance(p, m.last);
    if (kind == static_cast<int>(ModelKind::Bus))
        out[2] = steeringWheelAngle(m.steer.update(p, rotation.rotate(Vec3::forward()),
                                                   m.seen ? m.last : p, wheelbase, dt));
    // Set after the steering update, which still needs the previous position.
    m.last = p;
    m.seen = true;
    auto* a = static_cast<Animator*>(m.animator.get());
    if (kind == static_cast<int>(ModelKind::Person)) {
        // Walking while the walk's speed is up, else standing still.
        const float speed = a && m.forward >= 0 ? a->getFloat(m.forward) : 0;
        // The swing is full from a speed of 0.25 on; a speed of 0.1 gives 0.4. It scales the
        // limbs' angle, so at 0 they hang still while the phase runs on.
        const float swing = std::clamp(speed * 4, 0.0f, 1.0f);
        // The phase wraps at 64 pi, which is 32 whole turns, so the sine does not jump there and
        // the float keeps its precision. It advances 1.7 swings a second.
        m.phase = std::fmod(m.phase + dt * 2 * std::numbers::pi_v<float> * 1.7f, 64 * std::numbers::pi_v<float>);
        out[0] = m.phase;
        out[1] = swing;
        return;
    }
    // Wheels of radius about half a unit turn a radian for every half unit.
    out[0] = std::fmod(m.travelled / 0.45f, 2 * std::numbers::pi_v<float>);
    if (a && a->currentStateId() >= 0) {
        const bool open = a->currentState() == "Open";
        // Doors take half a second: 0.25 s into "Open" gives 0.5. Any other state counts as
        // closing, so 0.1 s into it gives 1 - 0.2 = 0.8, and long after the change the value rests
        // at 1 or 0.
        const float t = static_cast<float>(std::clamp(a->stateTime() / 0.5, 0.0, 1.0));
        out[1] = open ? t : 1 - t;
    }
}

// The triangle lies just in front of the cleared depth of 1, so it fills the pixels nothing has
// covered. Depth writing is turned off for it and must be on again for what is drawn later.
void WorldRenderer::drawSky() {
    use(kSkyPass);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    ++drawCalls_;
}

// Draws instances [begin, end) with the program in use, one call for each run of neighbours with
// equal mesh, texture and flags. The result is right in any order, but calls are saved only if the
// range is sorted so that equal ones stand together. An empty range draws nothing.
void WorldRenderer::drawInstances(size_t begin, size_t end, bool objectPass) {
    for (size_t first = begin; first < end;) {
        size_t last = first + 1;
        const Instance& in = instances_[first];
        while (last < end && instances_[last].mesh == in.mesh &&
               instances_[last].texture == in.texture && instances_[last].flags == in.flags)
            ++last;
        // Closed shapes seen only from outside skip their far faces; what is opaque is
        // written without reading back what lies behind it.
        if (in.flags & kCullBack)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        // Blending would mix two objects' numbers into a third, so the object pass keeps it off
        // even for see-through instances.
        if (!objectPass && (in.flags & kSeeThrough))
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        const GpuMesh& g = meshes_[in.mesh];
        glBindVertexArray(g.vao);
        pointInstances(first);
        glBindTexture(GL_TEXTURE_2D, instances_[first].texture);
        glDrawElementsInstanced(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(last - first));
        triangles_ += static_cast<long>(g.count / 3) * static_cast<long>(last - first);

        ++drawCalls_;
        first = last;
    }
    // Roads are drawn between the ranges and expect both sides to show.
    glDisable(GL_CULL_FACE);
}

// Draws one frame into the framebuffer bound at the call. With `poses`, objects and camera stand
// where PoseHistory puts them for `alpha`; without it, at their transforms.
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
    triangles_ = 0;
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    // A frame without a world (the menus) is cleared only: nothing to multisample.
    const bool multisampled =
        !renderers.empty() && width > 0 && height > 0 && bindMultisampled(width, height);
    samplesGot_ = multisampled ? msGot_ : 0;
    // Into the buffer draw() was given, whichever way this frame ends.
    struct Resolve {
        bool on;
        GLint target;
        int width, height;
        // Resolves on any way out of draw(). The blit reads from the read framebuffer, which
        // bindMultisampled() set to the multisampled one, so only the drawing side is pointed at
        // the target first.
        ~Resolve() {
            if (!on)
                return;
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
            // The two rectangles are the same size because GL does not scale while resolving
            // samples.
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
        }
    } resolve{multisampled, target, width, height};
    Color sky = kDefaultSky;
    if (RenderSettings* settings = world.services().render; settings && settings->skybox()) {
        const Material& m = *settings->skybox();
        sky = m.color;
        // A texture without a file adds its colour to the sky's. For one with a file only the
        // material's colour counts.
        if (m.mainTexture && m.mainTexture->file.empty()) {
            sky.r *= m.mainTexture->color.r;
            sky.g *= m.mainTexture->color.g;
            sky.b *= m.mainTexture->color.b;
        }
    }
    glViewport(0, 0, width, height);
    glClearColor(sky.r, sky.g, sky.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A request for coverage holds for one frame and is used up even if the frame ends early. The
    // old results go first, so that an empty frame does not leave an earlier frame's objects
    // behind.
    const bool wantCoverage = coverageWanted_;
    coverageWanted_ = false;
    if (wantCoverage) {
        coverage_.clear();
        objectIds_.clear();
        objectNames_.clear();
        objectWidth_ = objectHeight_ = 0;
    }
    // Comes after the clear, so a frame without a world still shows the sky's colour, and before
    // the aspect, which would divide by a height of 0.
    if (renderers.empty() || width <= 0 || height <= 0)
        return;

    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    Mat4 viewProj;
    // Used when the world has no main camera: above and behind the origin, looking at it.
    Vec3 eye{0, 12, -24};
    if (Camera* cam = Camera::main(world)) {
        Quat rotation;
        // The camera takes its pose the same way as the objects; otherwise they would jitter
        // against it between logic steps.
        poseOf(cam->object(), eye, rotation);
        viewProj = viewProjection(eye, rotation, cam->fieldFor(aspect), aspect, cam->nearClip,
                                  cam->farClip);
    } else {
        viewProj = viewProjection(eye, Quat::lookRotation(normalized(Vec3::zero() - eye)), 60,
                                  aspect, 0.3f, 1000);
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Faces are culled only on buildings (see kCullBack), whose outer faces all wind
    // counter-clockwise as seen from outside; other models are seen from both sides.
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The horizon is paler than the zenith, and the fog fades into the horizon's colour.
    frame_.viewProj = viewProj;
    frame_.eye = eye;
    // The default sky (0.55, 0.72, 0.92) gives a fog of about (0.65, 0.82, 0.99). The limit at 1
    // keeps bright skies in range.
    frame_.fog = {std::min(1.0f, sky.r * 1.08f + 0.06f), std::min(1.0f, sky.g * 1.06f + 0.06f),
                  std::min(1.0f, sky.b * 1.02f + 0.05f), 1};
    frame_.skyTop = {sky.r * 0.78f, sky.g * 0.86f, std::min(1.0f, sky.b * 1.02f), 1};
    // The fog is 1 - exp(-(d / 420)²): about 63% at 420 units and 99% at 900, which is why
    // kFarthest can cut off there unnoticed.
    frame_.fogDensity = 1.0f / 420.0f;
    use(kWorldPass);
    glActiveTexture(GL_TEXTURE0);

    // One instanced draw per mesh and texture: a software renderer pays for every call.
    instances_.clear();
    glass_.clear();
    objectOf_.clear();
    culled_ = 0;
    static const std::shared_ptr<Texture> kNone;
    const Frustum frustum(viewProj);
    roadList_.clear();
    stopsSeen_.clear();
    const float dt = world.clock().deltaTime();
    for (Renderer* r : renderers) {
        // Done before anything can skip the renderer, roads and culled ones included, so an
        // object's number is its place in this list plus 1, and 0 stays free for the background.
        objectOf_.push_back(r);
        // Roads are culled by piece in drawRoads(), not as a whole here.
        if (r->mesh == MeshShape::Road) {
            roadList_.push_back(r);
            continue;
        }
        // The shared material is this renderer's own copy once it has one.
        const Material* m = r->sharedMaterial().get();
        Color c = m ? m->color : Color{0.7f, 0.7f, 0.7f, 1};
        const Transform& t = r->object().transform();
        ModelKey key = pickModel(*r);
        // Noted before culling: a road built later in this frame has to keep its trees away from
        // stops that are out of view as well.
        if (key.kind == ModelKind::Shelter)
            stopsSeen_.push_back(t.position());
        // A texture made of one colour is that colour: no pixel need sample it.
        const Texture* tex = m ? m->mainTexture.get() : nullptr;
        const bool textured = tex && (!tex->file.empty() || !tex->pattern.empty());
        if (tex && !textured)
            c = {c.r * tex->color.r, c.g * tex->color.g, c.b * tex->color.b, c.a * tex->color.a};
        Instance in;
        const Vec3 extent = mul(t.lossyScale(), r->size);
        // Shapes fit in a box of their size around the object: its half diagonal bounds
        // them; models reach out a little further (roofs, signs, an alert zone ahead).
        float reach = 0.5f * length(extent);
        // An extent of (4, 3, 12) has a half diagonal of 6.5, the reach of a plain shape. Another
        // model gets 6.5 * 1.5 + 1 = 10.75, and a parking with an extra of -8 gets 6.5 + 8 + 6 =
        // 20.5.
        if (key.kind == ModelKind::Parking)
            reach += std::fabs(static_cast<float>(key.extra)) + 6;
        else if (key.kind != ModelKind::Plain)
            reach = reach * 1.5f + 1;
        Vec3 position;
        Quat rotation;
        poseOf(r->object(), position, rotation);
        const float away = distance(position, eye);
        // Distance is measured to the nearest point of the bounding sphere, so a large object
        // stays while any part of it may be near enough. Skipping here also spares building a
        // model that has not been in view yet.
        if (!frustum.mayHold(position, reach) || away - reach > kFarthest) {
            ++culled_;
            continue;
        }
        // Changes the key, so the plainer building is a mesh of its own in the cache, and crossing
        // the distance back and forth rebuilds neither.
        if (key.kind == ModelKind::Building && away - reach > kPlainerFrom)
            key.plainer = 1;
        in.away = away;
        in.motion[0] = in.motion[1] = in.motion[2] = 0;
        if (key.kind == ModelKind::Plain) {
            in.model = modelMatrix(position, rotation, extent);
            const auto shape = static_cast<uint32_t>(r->mesh);
            // A shape without a basic mesh falls back to the first one; index 4 would be the
            // shadow disc.
            in.mesh = shape < 4 ? shape : 0;
        } else {
            // Models are made in the renderer's units: only the object's scale is applied.
            const Vec3 made{static_cast<float>(key.size[0]) / 100,
                            static_cast<float>(key.size[1]) / 100,
                            static_cast<float>(key.size[2]) / 100};
            // The key holds the model's size in hundredths, and this ratio makes up for what
            // differs from the renderer's size: 2.6 wanted from a model made at 2.5 gives 1.04. A
            // side of no size keeps a factor of 1 instead of dividing by zero.
            const auto fit = [](float want, float have) {
                return have > 1e-4f ? want / have : 1.0f;
            };
            in.model = modelMatrix(position, rotation,
                                   mul(t.lossyScale(), {fit(r->size.x, made.x), fit(r->size.y, made.y),
                                                        fit(r->size.z, made.z)}));
            in.mesh = modelMesh(key);
            if (key.kind == ModelKind::Bus || key.kind == ModelKind::Car ||
                key.kind == ModelKind::Bicycle || key.kind == ModelKind::Person)
                motionOf(*r, static_cast<int>(key.kind), dt, rotation, extent.z * 0.6f, in.motion);
        }
        in.color[0] = c.r;
        in.color[1] = c.g;
        in.color[2] = c.b;
        in.color[3] = c.a;
        in.offset[0] = m ? m->textureOffset.x : 0;
        in.offset[1] = m ? m->textureOffset.y : 0;
        // The list has already grown by this renderer, so its size is the 1-based number. A float
        // holds whole numbers exactly up to 2^24, as many as the three colour bytes can carry.
        in.id = static_cast<float>(objectOf_.size());
        in.texture = textured ? textures_.get(m->mainTexture) : textures_.get(kNone);
        in.kind = static_cast<uint8_t>(key.kind);
        in.flags = 0;
        // The object pass draws with these flags too, so culling is the same in the picture and in
        // the count.
        if (key.kind == ModelKind::Building)
            in.flags |= kCullBack;
        // Textures may cut holes (arrows, signs); plain colours only when not opaque.
        if (textured || c.a < 1)
            in.flags |= kSeeThrough;
        // Plain shapes (the ground, water) are large: they take a pass that fogs each pixel.
        in.pass = static_cast<uint8_t>(textured ? kTexturedPass
                                       : key.kind != ModelKind::Plain || r->mesh == MeshShape::Plane
                                           ? kWorldPass
                                           : kLargePass);
        instances_.push_back(in);
        // Glass is a second instance with the same matrix, motion and number but its own mesh. It
        // is kept apart so that it misses the sort and can be drawn after all that is opaque.
        if (hasGlass(key)) {
            // Tinted, the cab's dark lining shows through it from outside and the street
            // from the driver's seat.
            Instance g = in;
            ModelKey k = key;
            k.glass = 1;
            g.mesh = modelMesh(k);
            g.color[0] = 0.42f;
            g.color[1] = 0.56f;
            g.color[2] = 0.64f;
            g.color[3] = 0.36f;
            g.texture = textures_.get(kNone);
            g.flags = kSeeThrough;
            g.pass = kWorldPass;
            glass_.push_back(g);
        }
    }
    // Sized after the loop because modelMesh() may have added meshes in it. The start value lies
    // beyond the distance at which instances are culled.
    nearest_.assign(meshes_.size(), kFarthest * 10);
    for (const Instance& in : instances_)
        nearest_[in.mesh] = std::min(nearest_[in.mesh], in.away);
    const std::vector<float>& nearest = nearest_;
    // A mesh is placed by its nearest instance, not each instance by its own distance. With cars
    // at 12 and 200 and a building at 30, both cars come before the building and can share one
    // call.
    std::sort(instances_.begin(), instances_.end(), [&nearest](const Instance& a, const Instance& b) {
        // Models first, the plain shapes (the ground among them) after: a software
        // renderer skips what the depth test already hides.
        // Models go nearest first, for the same reason; most are one of a kind anyway.
        if (a.pass != b.pass)
            return a.pass < b.pass;
        // Meshes go by their nearest instance, so that repeated ones stay one call.
        if (a.pass == kWorldPass && nearest[a.mesh] != nearest[b.mesh])
            return nearest[a.mesh] < nearest[b.mesh];
        if (a.mesh != b.mesh)
            return a.mesh < b.mesh;
        return a.texture != b.texture ? a.texture < b.texture : a.flags < b.flags;
    });
    size_t firstPlain = 0, firstTextured = 0;
    while (firstPlain < instances_.size() && instances_[firstPlain].pass == kWorldPass)
        ++firstPlain;
    firstTextured = firstPlain;
    while (firstTextured < instances_.size() && instances_[firstTextured].pass == kLargePass)
        ++firstTextured;
    // Blob shadows under what moves and stands on the road, drawn after the ground.
    shadowsFrom_ = instances_.size();
    const GLuint white = textures_.get(kNone);
    // Stops at the old size, so the shadows appended here get none of their own. push_back() may
    // move the array, so `in` is not touched after it; the shadow is built in a copy.
    for (size_t i = 0; i < shadowsFrom_; ++i) {
        const Instance& in = instances_[i];
        const auto kind = static_cast<ModelKind>(in.kind);
        if (kind != ModelKind::Bus && kind != ModelKind::Car && kind != ModelKind::Person &&
            kind != ModelKind::Bicycle)
            continue;
        // The number still leads to the renderer although sorting has moved the instance.
        const Renderer& r = *objectOf_[static_cast<size_t>(in.id) - 1];
        const Vec3 s = mul(r.object().transform().lossyScale(), r.size);
        // Where the instance is drawn (between logic frames), from its matrix.
        const Vec3 at{in.model.m[12], in.model.m[13], in.model.m[14]};
        // Models that stand on their origin use it as it is; the others have it at their centre,
        // so half the height is taken off. The 0.18 lifts the shadow over the road's highest
        // layer, the markings at 0.11.
        const Vec3 ground =
            at - Vec3{0, standsOnOrigin(kind) ? 0 : s.y / 2, 0} + Vec3{0, 0.18f, 0};
        const float grow = kind == ModelKind::Person ? 1.6f : 1.25f;
        Instance sh = in;
        // Flat on the ground, turned with the object about the vertical only.
        Vec3 f{in.model.m[8], 0, in.model.m[10]};
        // An object pointing straight up or down has no heading on the ground, and normalizing a
        // zero vector would fail, so its shadow is not turned.
        const Quat flat = length(f) > 1e-4f ? Quat::lookRotation(normalized(f)) : Quat::identity();
        // The disc is 1 unit across, so the scale is the shadow's size: a car 2 wide and 4.5 long
        // gets 2.5 by 5.26. The minimum of 0.5 keeps thin things from losing their shadow.
        sh.model = modelMatrix(ground, flat,
                               {std::max(s.x, 0.5f) * grow, 1, std::max(s.z, 0.5f) * 1.08f + 0.4f});
        // With mesh, texture and flags the same for all shadows, they go out in one call.
        sh.mesh = 4;
        sh.texture = white;
        sh.flags = kSeeThrough;
        instances_.push_back(sh);
    }
    // Glass follows the shadows, so the array ends as sorted instances, shadows, glass, with
    // shadowsFrom_ and glassFrom as the borders.
    const size_t glassFrom = instances_.size();
    instances_.insert(instances_.end(), glass_.begin(), glass_.end());
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // The buffer keeps its room from frame to frame; it grows only for a larger scene.
    if (instances_.size() > instanceRoom_) {
        // Twice the need leaves room for growth: 300 instances reserve 600, and the buffer is not
        // allocated again until there are more than that.
        instanceRoom_ = std::max<size_t>(instances_.size() * 2, 256);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceRoom_ * sizeof(Instance)),
                     nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(instances_.size() * sizeof(Instance)),
                    instances_.data());
    // Models and roads both use the world pass chosen before the instances were gathered, so the
    // roads must be drawn before use() switches to another.
    drawInstances(0, firstPlain);
    drawRoads(false);
    use(kLargePass);
    drawInstances(firstPlain, firstTextured);
    use(kTexturedPass);
    drawInstances(firstTextured, shadowsFrom_);
    // The sky only where nothing was drawn, behind everything.
    drawSky();
    use(kShadowPass);
    glEnable(GL_BLEND);
    // Shadows and glass are tested against the depth but do not write it, so one see-through
    // surface does not cut away another behind it.
    glDepthMask(GL_FALSE);
    drawInstances(shadowsFrom_, glassFrom);
    // After the shadows, so that a shadow seen through a window is tinted by it.
    use(kWorldPass);
    drawInstances(glassFrom, instances_.size());
    glDepthMask(GL_TRUE);
    // Last, because it changes the program, while the instances and frame_ it needs still hold
    // this frame's values.
    if (wantCoverage)
        objectPass(width, height);
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
}

// Draws the frame's objects as their numbers into a picture of their own, reads it back and
// counts. draw() calls it after the visible frame, and the numbers are kept for hideUnder().
void WorldRenderer::objectPass(int width, int height) {
    // Drawn offscreen, without blending or multisampling: each pixel holds one object's
    // number, so the counts are exact.
    const OffscreenPicture picture(width, height, OffscreenPicture::Depth::With);
    // The results were cleared at the start of the frame, so without a picture the coverage stays
    // empty.
    if (!picture.complete())
        return;
    glDisable(GL_BLEND);
    use(kObjectPass);
    // Put back below, so that the figures for calls and triangles describe the visible picture
    // alone.
    const int calls = drawCalls_;
    const long triangles = triangles_;
    // Ends before the shadows and the glass, which are not counted. One program serves all the
    // instances here, so the borders between passes do not matter.
    drawInstances(0, shadowsFrom_, true);
    drawRoads(true);
    drawCalls_ = calls;
    triangles_ = triangles;
    glEnable(GL_BLEND);
    const std::vector<uint8_t> px = picture.read();
    objectWidth_ = width;
    objectHeight_ = height;
    objectIds_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < objectIds_.size(); ++i) {
        const uint8_t* p = &px[i * 4];
        // Joins the bytes the shader split: 112, 17 and 1 give 112 + 17 * 256 + 65536 = 70000.
        objectIds_[i] = p[0] | (p[1] << 8) | (p[2] << 16);
    }
    // Names now: the renderers may be gone by the time hideUnder() counts again.
    objectNames_.clear();
    for (const Renderer* r : objectOf_)
        objectNames_.emplace_back(r->object().path(), modelName(pickModel(*r)));
    countCoverage(nullptr);
}

// Adds up the kept numbers into one entry per visible object, the largest first. It starts from
// objectIds_ every time, so a new mask replaces the result of the last one. The mask has one byte
// for each pixel, in the rows' order of objectIds_, bottom first.
void WorldRenderer::countCoverage(const std::vector<uint8_t>* covered) {
    struct Sum {
        long n = 0, hidden = 0;
        double sx = 0, sy = 0;
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    };
    // Indexed by the number itself; entry 0, the background, stays unused.
    std::vector<Sum> sums(objectNames_.size() + 1);
    const int width = objectWidth_, height = objectHeight_;
    for (int y = 0; y < height; ++y) {
        const int top = height - 1 - y;  // GL's rows count from the bottom
        for (int x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            const size_t id = objectIds_[at];
            if (id == 0 || id >= sums.size())
                continue;
            Sum& s = sums[id];
            // A masked pixel counts as hidden and nothing more: centre and box describe the part
            // that can be seen.
            if (covered && (*covered)[at]) {
                ++s.hidden;
                continue;
            }
            if (s.n == 0) {
                s.x0 = s.x1 = x;
                s.y0 = s.y1 = top;
            }
            ++s.n;
            // Pixel centres lie at a half: columns 10 to 13 add up to 48, and 48 / 4 = 12 is their
            // true middle. The box then starts at 10 and is 13 - 10 + 1 = 4 wide.
            s.sx += x + 0.5;
            s.sy += top + 0.5;
            s.x0 = std::min(s.x0, x);
            s.x1 = std::max(s.x1, x);
            s.y0 = std::min(s.y0, top);
            s.y1 = std::max(s.y1, top);
        }
    }
    coverage_.clear();
    for (size_t id = 1; id < sums.size(); ++id) {
        const Sum& s = sums[id];
        // An object wholly under the mask is left out, even though its hidden pixels were counted.
        if (s.n == 0)
            continue;  // out of sight, wholly under the interface
        ObjectCoverage c;
        c.path = objectNames_[id - 1].first;
        c.model = objectNames_[id - 1].second;
        c.pixels = s.n;
        c.hidden = s.hidden;
        c.centre[0] = static_cast<float>(s.sx / static_cast<double>(s.n));
        c.centre[1] = static_cast<float>(s.sy / static_cast<double>(s.n));
        c.box[0] = s.x0;
        c.box[1] = s.y0;
        c.box[2] = s.x1 - s.x0 + 1;
        c.box[3] = s.y1 - s.y0 + 1;
        coverage_.push_back(std::move(c));
    }
    std::sort(coverage_.begin(), coverage_.end(),
              [](const ObjectCoverage& a, const ObjectCoverage& b) { return a.pixels > b.pixels; });
}

// Recounts the last numbered frame without the pixels marked in `covered`. A mask of another size
// is refused, and the coverage then stays as it was.
bool WorldRenderer::hideUnder(const std::vector<uint8_t>& covered) {
    if (covered.size() != objectIds_.size())
        return false;
    countCoverage(&covered);
    return true;
}

// Makes a road's mesh in world space, split into pieces that drawRoads() can cull. Length, width,
// position and rotation are noted first, as drawRoads() compares them to decide whether to build
// again.
void WorldRenderer::buildRoad(RoadMesh& road, const Spline& spline, float width) {
    const Transform& t = spline.object().transform();
    road.length = spline.length();
    road.width = width;
    road.position = t.position();
    road.rotation = t.rotation();
    // A point every two units.
    const int segments = std::clamp(static_cast<int>(road.length / 2), 1, 4000);
    // A road 101 units long has 50 segments, 2.02 apart, with 51 points. The shortest still gets
    // one segment, and beyond 8000 units the segments grow longer instead of more numerous.
    roadPoints_.clear();
    for (int i = 0; i <= segments; ++i) {
        const float d = road.length * static_cast<float>(i) / static_cast<float>(segments);
        roadPoints_.push_back(spline.positionAt(d));
    }
    // The surface of every piece, then every piece's kerbs, markings, trees and lamps as
    // seen near, then as seen from afar: pieces in view side by side are one call in each.
    MeshData data, nearProps, farProps;
    MeshBuilder b(data), nb(nearProps), fb(farProps);
    const float half = width / 2;
    // Trees and lamp posts along both pavements, kept off every other road and away from
    // the stops, whose signs they would hide.
    const auto clearOfRoads = [&](Vec3 p) {
        for (const Vec3& stop : stopsSeen_) {
            if (distance(stop, p) < kStopClear)
                return false;
        }
        // The other roads are sampled every 2 units. One that is 8 wide keeps trees and posts 4 +
        // 2.5 = 6.5 units from its middle.
        for (Renderer* other : roadList_) {
            const Spline* s = other->object().getComponent<Spline>();
            if (!s || !s->valid() || s == &spline)
                continue;
            const float w = other->size.x * other->object().transform().lossyScale().x;
            const float len = s->length();
            for (float d = 0; d <= len; d += 2) {
                if (distance(s->positionAt(d), p) < w / 2 + 2.5f)
                    return false;
            }
        }
        return true;
    };
    // Taken from the name and not at random, so a road that is built again gets the same looks.
    const uint32_t seed = nameHash(spline.object().name());
    // In pieces of about 60 units, each drawn only when in view.
    constexpr size_t kPiece = 30;
    road.pieces.clear();
    // These run on across the pieces, so the spacing and the alternation of trees and lamps do not
    // restart at a border.
    float along = 0;
    int k = 0;
    std::vector<Vec3> piece, flat;
    for (size_t from = 0; from + 1 < roadPoints_.size(); from += kPiece) {
        // A piece includes the point the next one starts with, so the surfaces meet without a gap:
        // 70 segments give points 0-30, 30-60 and 60-70.
        const size_t to = std::min(from + kPiece, roadPoints_.size() - 1);
        piece.assign(roadPoints_.begin() + static_cast<std::ptrdiff_t>(from),
                     roadPoints_.begin() + static_cast<std::ptrdiff_t>(to) + 1);
        const auto first = static_cast<uint32_t>(data.indices.size());
        const auto firstNear = static_cast<uint32_t>(nearProps.indices.size());
        const auto firstFar = static_cast<uint32_t>(farProps.indices.size());
        // Straight runs need no points between their ends: fewer triangles to set up.
        flat.clear();
        flat.push_back(piece.front());
        for (size_t i = 1; i + 1 < piece.size(); ++i) {
            // The heading is compared with the last point kept, not with the neighbour, so a bend
            // too slight to notice at one point adds up until a point is kept.
            Vec3 a = piece[i] - flat.back(), c = piece[i + 1] - piece[i];
            a.y = c.y = 0;
            const float la = length(a), lc = length(c);
            if (la < 1e-4f || lc < 1e-4f)
                continue;
            // The limit is an angle of about a quarter of a degree. Height was taken out of the
            // comparison above, so a slope is tested on its own.
            if (dot(a, c) / (la * lc) < 0.99999f || std::fabs(piece[i + 1].y - piece[i].y) > 0.01f)
                flat.push_back(piece[i]);
        }
        flat.push_back(piece.back());
        b.color(Color::white(), 1);
        b.strip(flat, width, kAsphaltLift);
        b.color(kPavement);
        // The pavement's middle lies 1.7 beyond the edge and it is 3.2 wide, so on a road 8 wide
        // it reaches from 4.1 to 7.3. The kerb covers 4.0 to 4.3 and lies higher, hiding the seam.
        b.strip(flat, 3.2f, kPavementLift, -half - 1.7f);
        b.strip(flat, 3.2f, kPavementLift, half + 1.7f);
        // Kerbs and lane markings are a pixel wide or less from afar: drawn near only.
        nb.color(kKerb);
        nb.strip(flat, 0.3f, kKerbLift, -half - 0.15f);
        nb.strip(flat, 0.3f, kKerbLift, half + 0.15f);
        nb.color(kMarking);
        nb.strip(flat, 0.16f, kMarkingLift, 0, 3, 7);
        // Edge lines are left out on narrower roads, which keep just the middle one.
        if (width >= 8) {
            nb.strip(flat, 0.14f, kMarkingLift, -half + 0.45f);
            nb.strip(flat, 0.14f, kMarkingLift, half - 0.45f);
        }
        // Walks the full points and not the thinned ones: a straight run in `flat` may have no
        // point between its ends, and nothing could be planted along it.
        for (size_t i = 1; i < piece.size(); ++i) {
            const Vec3 p = piece[i - 1], q = piece[i];
            Vec3 dir = q - p;
            dir.y = 0;
            const float len = length(dir);
            along += len;
            // The count restarts at 0 after each stand, so the spacing is 14 units rounded up to
            // the next point: with points 2.02 apart, 7 steps or 14.14.
            if (len < 1e-4f || along < 14)
                continue;
            along = 0;
            ++k;
            const Vec3 f = dir * (1 / len);
            // At right angles to the road and level: for a heading of (0, 0, 1) it is (1, 0, 0).
            const Vec3 side{f.z, 0, -f.x};
            for (int sgn = -1; sgn <= 1; sgn += 2) {
                // 2.6 beyond the edge falls on the pavement, which reaches 3.3 beyond it.
                const Vec3 spot = p + side * (static_cast<float>(sgn) * (half + 2.6f)) +
                                  Vec3{0, kPavementLift, 0};
                if (!clearOfRoads(spot))
                    continue;
                // The two sides get different looks: for k = 3 the seed plus 20 and plus 22. At
                // each stand one side gets a tree and the other a lamp, and the next swaps them:
                // for k = 1 the lamp is on the -1 side, for k = 2 on the +1 side.
                const uint32_t look = seed + static_cast<uint32_t>(k * 7 + sgn);
                // Lamp posts from afar are thinner than a pixel: left out there.
                if ((k + (sgn > 0 ? 1 : 0)) % 2 == 0) {
                    tree(nb, spot, look);
                    // The same spot and look in both sets, of which drawRoads() shows one.
                    farTree(fb, spot, look);
                } else {
                    // The minus turns the arm back over the road on either side.
                    lampPost(nb, spot, side * static_cast<float>(-sgn));
                }
            }
        }
        RoadPiece rp;
        rp.first = first;
        rp.count = static_cast<GLsizei>(data.indices.size() - first);
        rp.nearFirst = firstNear;
        rp.nearCount = static_cast<GLsizei>(nearProps.indices.size() - firstNear);
        rp.farFirst = firstFar;
        rp.farCount = static_cast<GLsizei>(farProps.indices.size() - firstFar);
        Vec3 lo = piece.front(), hi = piece.front();
        for (const Vec3& v : piece) {
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        rp.centre = (lo + hi) * 0.5f;
        // Half the diagonal of the middle line's box, widened by half the road and 8 more for the
        // pavement and what stands on it. A straight piece of 60 units on a road 8 wide gets 30 +
        // 4 + 8 = 42.
        rp.radius = 0.5f * length(hi - lo) + half + 8;
        road.pieces.push_back(rp);
    }
    // One buffer: the near and far props' indices follow the surfaces'.
    const auto append = [&data](const MeshData& part) {
        // The part's indices count from its own first vertex, so they are raised by the vertices
        // already there. The place where its indices begin is returned.
        const auto base = static_cast<uint32_t>(data.vertices.size());
        const auto at = static_cast<uint32_t>(data.indices.size());
        data.vertices.insert(data.vertices.end(), part.vertices.begin(), part.vertices.end());
        for (uint32_t i : part.indices)
            data.indices.push_back(base + i);
        return at;
    };
    const uint32_t nearAt = append(nearProps), farAt = append(farProps);
    // Until now these starts counted from the beginning of their own set; drawing needs them from
    // the beginning of the joined buffer.
    for (RoadPiece& rp : road.pieces) {
        rp.nearFirst += nearAt;
        rp.farFirst += farAt;
    }
    GpuMesh& g = road.mesh;
    // A road built again keeps its GL objects and gets new contents, so the attribute layout has
    // to be described just once.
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
    // No bind is needed: the vertex array bound above brings its own index buffer with it.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    g.count = static_cast<GLsizei>(data.indices.size());
}

// Draws the roads gathered by draw() with the program in use, building those that are new or
// changed. The object pass calls it a second time in the same frame, with blending off and without
// the clean-up.
void WorldRenderer::drawRoads(bool objectPass) {
    if (!objectPass) {
        // Strips of renderers that are gone go first, and the motion kept of them.
        for (auto it = roads_.begin(); it != roads_.end();) {
            // The GL objects are deleted by hand before the entry goes, because the destructor
            // frees only what is still in roads_.
            if (!it->second.owner.get()) {
                glDeleteVertexArrays(1, &it->second.mesh.vao);
                glDeleteBuffers(1, &it->second.mesh.vbo);
                glDeleteBuffers(1, &it->second.mesh.ebo);
                it = roads_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = moving_.begin(); it != moving_.end();) {
            it = it->second.owner.get() ? std::next(it) : moving_.erase(it);
        }
    }
    static const std::shared_ptr<Texture> kNone;
    for (Renderer* r : roadList_) {
        const Spline* spline = r->object().getComponent<Spline>();
        if (!spline || !spline->valid())
            continue;
        // A renderer seen for the first time gets an entry without an owner, which the test below
        // takes as a reason to build.
        RoadMesh& road = roads_[r];
        const Transform& t = r->object().transform();
        const float width = r->size.x * t.lossyScale().x;
        // Exact comparison is fine here, as the stored values are copies of the same ones. The
        // owner test catches a new renderer at the address of an old one.
        if (road.owner.get() != r || road.length != spline->length() || road.width != width ||
            !(road.position == t.position()) || !(road.rotation == t.rotation())) {
            road.owner = r;
            buildRoad(road, *spline, width);
        }
        const Material* m = r->sharedMaterial().get();
        Color c = m ? m->color : Color{0.3f, 0.3f, 0.32f, 1};
        // Roads take the plain pass: a texture's colour is folded in.
        if (const Texture* tex = m ? m->mainTexture.get() : nullptr)
            c = {c.r * tex->color.r, c.g * tex->color.g, c.b * tex->color.b, c.a};
        glBindVertexArray(road.mesh.vao);
        // No instance arrays here: the strip is in world space, one colour.
        const Mat4 identity;
        // An attribute without an array takes this constant for all vertices. The constants belong
        // to the context and not to the vertex array, so they are set for each road.
        for (GLuint col = 0; col < 4; ++col) {
            glVertexAttrib4f(3 + col, identity.m[col * 4], identity.m[col * 4 + 1],
                             identity.m[col * 4 + 2], identity.m[col * 4 + 3]);
        }
        if (c.a < 1 && !objectPass)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        glVertexAttrib4f(7, c.r, c.g, c.b, c.a);
        glVertexAttrib2f(8, m ? m->textureOffset.x : 0, m ? m->textureOffset.y : 0);
        // The third component becomes 0 by itself, so no part of the motion is left over.
        glVertexAttrib2f(12, 0, 0);
        // The same number draw() gives its instances: the place in objectOf_ plus 1.
        const auto index = std::find(objectOf_.begin(), objectOf_.end(), r) - objectOf_.begin();
        glVertexAttrib1f(13, static_cast<float>(index + 1));
        glBindTexture(GL_TEXTURE_2D, textures_.get(m ? m->mainTexture : kNone));
        // Runs of pieces in view go in one call each: their surfaces, then their trees
        // and lamps, near or far.
        const Frustum frustum(frame_.viewProj);
        // One mark per piece: 0 not drawn, 1 far, 2 near. With a radius of 42, a piece whose
        // centre is 150 away is near, as 150 - 42 = 108 is under 120; at 170 it is far.
        shown_.assign(road.pieces.size(), 0);
        for (size_t i = 0; i < road.pieces.size(); ++i) {
            const RoadPiece& rp = road.pieces[i];
            const float away = distance(rp.centre, frame_.eye);
            if (frustum.mayHold(rp.centre, rp.radius) && away <= kFarthest + rp.radius)
                shown_[i] = away - rp.radius < kPropsNearTo ? 2 : 1;
        }
        // Joining pieces works because neighbours' indices follow each other without a gap in each
        // of the three sets. For marks 2 2 1 0 1 the surfaces take two calls, the near props one
        // and the far props two.
        const auto run = [&](auto first, auto count, auto wanted) {
            for (size_t i = 0; i < road.pieces.size();) {
                if (!wanted(shown_[i])) {
                    ++i;
                    continue;
                }
                const uint32_t from = first(road.pieces[i]);
                GLsizei n = 0;
                while (i < road.pieces.size() && wanted(shown_[i]))
                    n += count(road.pieces[i++]);
                // A run may hold no trees or lamps at all. The index has already moved past it, so
                // going on cannot loop forever.
                if (n == 0)
                    continue;
                glDrawElements(GL_TRIANGLES, n, GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(static_cast<size_t>(from) * sizeof(uint32_t)));
                ++drawCalls_;
                triangles_ += n / 3;
            }
        };
        run([](const RoadPiece& p) { return p.first; }, [](const RoadPiece& p) { return p.count; },
            [](uint8_t v) { return v != 0; });
        run([](const RoadPiece& p) { return p.nearFirst; },
            [](const RoadPiece& p) { return p.nearCount; }, [](uint8_t v) { return v == 2; });
        run([](const RoadPiece& p) { return p.farFirst; },
            [](const RoadPiece& p) { return p.farCount; }, [](uint8_t v) { return v == 1; });
    }
}

}  // namespace cb::window
