// Builds triangle meshes for models made in code: bevelled boxes, cylinders between two
// points, extrusions of 2D outlines, lathed profiles and quad strips along polylines.
//
// Every shape goes into one MeshData in the colour, paint share and animation tag set
// last (see MeshVertex), so that a whole model is one mesh and one draw call. Shapes are
// given in the model's own units; facets are flat-shaded where that reads better at a
// distance (boxes, outlines) and smooth round the axis of cylinders and lathes.
#pragma once

#include <vector>

#include "platform/core/math.h"
#include "platform/render/color.h"
#include "platform/window/mesh.h"

namespace cb::window {

struct Vec2f {
    float x = 0, y = 0;
};

class MeshBuilder {
  public:
    explicit MeshBuilder(MeshData& out) : out_(out) {}

    // What the next shapes are made of.
    void color(Color c, float paint = 0);
    // How the next shapes move (see MeshVertex::anim); none() to stop.
    void anim(float kind, float pivotY, float pivotZ, float sign);
    void none() { anim(0, 0, 0, 0); }

    // A flat quad a-b-c-d (a convex loop), its normal from the winding. Either winding
    // will do: the world's shader turns every normal towards the eye.
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d);
    void triangle(Vec3 a, Vec3 b, Vec3 c);
    // An axis-aligned box around `centre`; with `bevel` > 0 its edges are cut at 45
    // degrees by that much (clamped to under half the smallest side).
    void box(Vec3 centre, Vec3 size, float bevel = 0);
    // A closed cylinder of `radius` from `a` to `b`.
    void cylinder(Vec3 a, Vec3 b, float radius, int segments = 12);
    // The outline (x, y) in the plane z = 0, counter-clockwise or clockwise, closed and
    // simple, extruded from z = z0 to z = z1; its caps are filled by ear clipping. Then
    // moved by `offset` after the axes are swapped as `axes` says: 0 keeps them, 1 lays
    // the outline into the y-z plane (x = extrusion), 2 into the x-z plane (y = extrusion).
    void extrude(const std::vector<Vec2f>& outline, float z0, float z1, int axes = 0,
                 Vec3 offset = Vec3::zero());
    // A surface of revolution round the vertical through `centre`: each profile point is
    // (radius, height); the ends are closed when their radius is above zero.
    void lathe(const std::vector<Vec2f>& profile, Vec3 centre, int segments = 12);
    // A flat band of `width` along the polyline, `lift` above its points, facing up.
    // Dashes: when `dash` > 0, only the pieces [k*period, k*period + dash) are kept.
    void strip(const std::vector<Vec3>& points, float width, float lift, float offset = 0,
               float dash = 0, float period = 0);

  private:
    void vertex(Vec3 p, Vec3 n, float u = 0.5f, float v = 0.5f);

    MeshData& out_;
    float color_[3] = {1, 1, 1};
    float paint_ = 0;
    float anim_[4] = {0, 0, 0, 0};
};

// Triangles (index triples into `outline`) filling a simple polygon; empty for fewer than
// three points or a polygon that does not clip (self-crossing).
std::vector<uint32_t> triangulate(const std::vector<Vec2f>& outline);

}  // namespace cb::window
