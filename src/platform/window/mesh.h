// The shapes a Renderer draws, as triangle lists in the renderer's local units: a unit box
// and sphere centred on the origin, a unit plane in x-z facing up, a cylinder of diameter
// 1 and height 1 along y. Scaled by Renderer::size when drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/renderer.h"

namespace cb::window {

// `color` is the vertex's own colour; `paint` how much of it takes the renderer's material
// colour and texture (1: all, as the plain shapes; 0: windows, tyres and the like keep
// theirs). `anim` says how the vertex moves with its instance's motion (see models.h):
// kind (0 none, 1 swing, 2 spin, 3 slide, 4 steer: w is the pivot's x), pivot y, pivot z,
// sign.
struct MeshVertex {
    float position[3];
    float normal[3];
    float uv[2];
    float color[3] = {1, 1, 1};
    float paint = 1;
    float anim[4] = {0, 0, 0, 0};
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;  // triangles
};

// A road has no shape of its own (see makeStrip): it gets the box.
MeshData makeMesh(MeshShape shape);

// A flat strip of `width` along a polyline in the x-z plane at each point's own height,
// for roads along splines. Fewer than two points make an empty mesh.
MeshData makeStrip(const std::vector<Vec3>& points, float width);

}  // namespace cb::window
