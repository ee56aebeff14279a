// Draws the world's renderers with OpenGL 3.3: each as its primitive shape (Renderer::mesh,
// scaled by Renderer::size and its object's world scale) in its material's colour and
// main texture (with the texture offset), lit by one fixed sun; the screen is first
// cleared to the sky's colour. The view is Camera::main's; without one, a view from
// above and behind the origin.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/handle.h"

#include "platform/core/math.h"
#include "platform/window/gl.h"
#include "platform/window/texture_cache.h"

namespace cb {
class World;
class Renderer;
class Spline;
}  // namespace cb

namespace cb::window {

class PoseHistory;

// Column-major 4x4 matrices, as GL takes them.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Mat4 operator*(const Mat4& o) const;
};
// Translation, rotation, scale.
Mat4 modelMatrix(Vec3 position, Quat rotation, Vec3 scale);
// The world as seen from `position` looking along `rotation`'s forward (+z), with +x
// right and +y up, projected onto a screen of `aspect` with a vertical field of view.
Mat4 viewProjection(Vec3 position, Quat rotation, float fovDegrees, float aspect, float nearClip,
                    float farClip);

// The six planes of what a view-projection shows.
class Frustum {
  public:
    explicit Frustum(const Mat4& viewProjection);
    // False when the sphere lies wholly outside.
    bool mayHold(Vec3 centre, float radius) const;

  private:
    float planes_[6][4];
};

class WorldRenderer {
  public:
    // Needs the GL context current. Throws std::runtime_error when the shaders do not build.
    explicit WorldRenderer(TextureCache& textures);
    ~WorldRenderer();
    WorldRenderer(const WorldRenderer&) = delete;
    WorldRenderer& operator=(const WorldRenderer&) = delete;

    // Objects are drawn at their poses `alpha` of the way between two logic frames, as
    // `poses` remembers them (see pose_history.h); at their poses now without it.
    void draw(World& world, const std::vector<Renderer*>& renderers, int width, int height,
              const PoseHistory* poses = nullptr, float alpha = 1);

    // Draw calls of the last frame.
    int drawCalls() const { return drawCalls_; }
    // Renderers of the last frame left out as out of view.
    int culled() const { return culled_; }

  private:
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ebo = 0;
        GLsizei count = 0;
    };

    // What each drawn renderer hands the shader, laid out as the instance attributes read it.
    struct Instance {
        Mat4 model;
        float color[4];
        float offset[2];
        uint32_t shape;
        GLuint texture;
    };
    // A road's strip, made again when its spline, pose or width changes.
    struct RoadMesh {
        Ref<Renderer> owner;
        GpuMesh mesh;
        float length = -1, width = -1;
        Vec3 position;
        Quat rotation;
    };
    void drawRoads();
    void buildRoad(RoadMesh& road, const Spline& spline, float width);
    // Points the instance attributes of the bound vertex array at instance `first`.
    void pointInstances(size_t first);

    GLuint program_ = 0;
    GLint uViewProj_ = -1, uTex_ = -1;
    GLuint instanceBuffer_ = 0;
    std::vector<Instance> instances_;
    std::vector<Renderer*> roadList_;
    std::unordered_map<const Renderer*, RoadMesh> roads_;
    std::vector<Vec3> roadPoints_;
    GpuMesh meshes_[4];
    TextureCache& textures_;
    int drawCalls_ = 0;
    int culled_ = 0;
};

}  // namespace cb::window
