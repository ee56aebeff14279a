// Draws the world's renderers with OpenGL 3.3: each as the model made for it (models.h)
// or else its primitive shape (Renderer::mesh, scaled by Renderer::size and its object's
// world scale), in its material's colour and main texture (with the texture offset).
// Light: a sun, a sky-and-ground hemisphere, distance fog towards the sky's horizon
// colour, and soft blob shadows under vehicles and people; the sky is a gradient from
// the sky material's colour. Roads are strips along their splines with lane markings,
// kerbs, pavements, trees and lamp posts, made once per road.
//
// Repeated models share one mesh and go in one instanced call per mesh and texture; the
// meshes are made the first time a renderer needs them (scenes load them in their first
// frame). The view is Camera::main's; without one, a view from above and behind the
// origin.
//
// On request, an object pass draws every renderer in a colour of its own into an
// offscreen buffer and counts, per object, the pixels it covers in the picture.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/handle.h"

#include "platform/core/math.h"
#include "platform/window/gl.h"
#include "platform/render/color.h"
#include "platform/window/models.h"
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

// What an object covers in the picture (pixels, top row first).
struct ObjectCoverage {
    std::string path;
    std::string model;  // what it is drawn as (see modelName)
    long pixels = 0;  // in sight: not under the interface (see hideUnder)
    long hidden = 0;  // drawn, but under the interface
    float centre[2] = {0, 0};
    int box[4] = {0, 0, 0, 0};  // x, y, width, height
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

    // Multisampling of the world's edges: `samples` per pixel (0 or 1: none). The world
    // is drawn into a multisampled buffer of its own and resolved into the one bound
    // when draw() is called, so it does not hang on what the display offers.
    void setSamples(int samples) { samplesWanted_ = samples > 1 ? samples : 0; }
    // Samples per pixel of the last frame (0: none, as when the GL offers none).
    int samples() const { return samplesGot_; }

    // Draw calls of the last frame.
    int drawCalls() const { return drawCalls_; }
    // Triangles handed to the GL in the last frame (instances times their meshes').
    long triangles() const { return triangles_; }
    // Renderers of the last frame left out as out of view.
    int culled() const { return culled_; }
    // Makes the next draw() also run the object pass; coverage() then holds its figures,
    // one entry per object that covers a pixel in sight, largest first.
    void requestCoverage() { coverageWanted_ = true; }
    const std::vector<ObjectCoverage>& coverage() const { return coverage_; }
    // Counts the last object pass again without the pixels that `covered` marks (one byte
    // a pixel, nonzero where the interface drawn over the world hides it, bottom row
    // first as GL reads them): those go to each object's `hidden`. A mask of another
    // size than the picture is refused (false) and the figures stay as they are.
    bool hideUnder(const std::vector<uint8_t>& covered);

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
        float motion[3];  // walk phase and swing, or wheel turn, door opening and steering
        float id;         // index + 1 into objectOf_ in the object pass
        float away;       // from the eye
        uint32_t mesh;    // into meshes_
        uint8_t kind;     // a ModelKind
        uint8_t pass;     // kWorldPass, kLargePass or kTexturedPass
        uint8_t flags;    // kCullBack, kSeeThrough
        GLuint texture;
    };
    // What moves on a renderer's model, kept from frame to frame.
    // A model's see-through panes, drawn after everything opaque.
    std::vector<Instance> glass_;
    struct Moving {
        Ref<Renderer> owner;
        Vec3 last;
        bool seen = false;
        float travelled = 0, phase = 0;
        Ref<Component> animator;  // doors or walk
        int forward = -1;         // the walk's float parameter
        SteerTrack steer;
    };
    // A road's strip, made again when its spline, pose or width changes.
    // A stretch of a road's mesh: its indices and a sphere round it.
    struct RoadPiece {
        uint32_t first = 0;  // the surface: asphalt, pavements, kerbs, markings
        GLsizei count = 0;
        uint32_t nearFirst = 0, farFirst = 0;  // trees and lamps seen near, from afar
        GLsizei nearCount = 0, farCount = 0;
        Vec3 centre;
        float radius = 0;
    };
    struct RoadMesh {
        Ref<Renderer> owner;
        GpuMesh mesh;
        std::vector<RoadPiece> pieces;
        float length = -1, width = -1;
        Vec3 position;
        Quat rotation;
    };
    void drawRoads(bool objectPass);
    void buildRoad(RoadMesh& road, const Spline& spline, float width);
    // Points the instance attributes of the bound vertex array at instance `first`.
    void pointInstances(size_t first);
    // The mesh of a model, made on first use.
    uint32_t modelMesh(const ModelKey& key);
    void upload(GpuMesh& g, const MeshData& data);
    void motionOf(Renderer& r, int kind, float dt, Quat rotation, float wheelbase, float out[3]);
    // Instances [begin, end) of instances_, one call per run of the same mesh, texture and
    // flags; blending is left off in the object pass.
    void drawInstances(size_t begin, size_t end, bool objectPass = false);
    static constexpr uint8_t kCullBack = 1, kSeeThrough = 2;
    void drawSky();
    // Makes a pass's program current with this frame's view, light and fog.
    void use(int pass);
    void objectPass(int width, int height);
    // Binds the multisampled buffer for a picture of `width` x `height`, made or remade
    // to fit; false (nothing bound) when none is wanted or the GL cannot make it.
    bool bindMultisampled(int width, int height);
    void dropMultisampled();

    static constexpr int kWorldPass = 0, kShadowPass = 1, kObjectPass = 2, kSkyPass = 3,
                         kTexturedPass = 4, kLargePass = 5, kPasses = 6;
    struct Program {
        GLuint id = 0;
        GLint viewProj = -1, tex = -1, eye = -1, fog = -1, fogDensity = -1, skyTop = -1,
              skyLow = -1;
    };
    struct FrameLook {
        Mat4 viewProj;
        Vec3 eye;
        Color fog, skyTop;
        float fogDensity = 0;
    };
    Program programs_[kPasses];
    FrameLook frame_;
    GLuint instanceBuffer_ = 0;
    size_t instanceRoom_ = 0;
    std::vector<float> nearest_;  // per mesh, its nearest instance this frame
    std::vector<Instance> instances_;
    std::vector<Renderer*> roadList_;
    std::vector<Vec3> stopsSeen_;  // the shelters of this frame, where roads plant nothing
    std::unordered_map<const Renderer*, RoadMesh> roads_;
    std::vector<Vec3> roadPoints_;
    std::vector<uint8_t> shown_;  // per piece of the road drawn: 0 out of view, 1 far, 2 near
    std::vector<GpuMesh> meshes_;  // the four shapes, the shadow disc, then the models
    std::unordered_map<ModelKey, uint32_t, ModelKeyHash> models_;
    std::unordered_map<const Renderer*, Moving> moving_;
    size_t shadowsFrom_ = 0;  // instances_ from here on are shadows
    GLuint skyVao_ = 0;
    bool coverageWanted_ = false;
    std::vector<const Renderer*> objectOf_;
    std::vector<ObjectCoverage> coverage_;
    // The last object pass: each pixel's object number (0 for none), bottom row first,
    // and the paths and models of its objects, kept for hideUnder().
    std::vector<uint32_t> objectIds_;
    int objectWidth_ = 0, objectHeight_ = 0;
    std::vector<std::pair<std::string, std::string>> objectNames_;
    void countCoverage(const std::vector<uint8_t>* covered);

    GLuint msFbo_ = 0, msColour_ = 0, msDepth_ = 0;
    int msWidth_ = 0, msHeight_ = 0, msSamples_ = 0, msGot_ = 0;
    int samplesWanted_ = 0, samplesGot_ = 0;
    bool msFailed_ = false;  // the GL could not make it at this size: not tried again

    TextureCache& textures_;
    long triangles_ = 0;
    int drawCalls_ = 0;
    int culled_ = 0;
};

}  // namespace cb::window
