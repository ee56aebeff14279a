// Faces that a renderer may cull: every face of a box or an extrusion winds with its
// normal into the solid, whichever way the outline runs and the axes are swapped.
#include <gtest/gtest.h>

#include "platform/window/mesh_builder.h"

namespace cb::window {
namespace {

Vec3 at(const MeshData& m, uint32_t i) {
    const float* p = m.vertices[i].position;
    return {p[0], p[1], p[2]};
}

// Triangles whose winding's normal points away from the centre of the (convex) solid.
int facingOut(const MeshData& m) {
    Vec3 centre = Vec3::zero();
    for (size_t i = 0; i < m.vertices.size(); ++i)
        centre = centre + at(m, static_cast<uint32_t>(i));
    centre = centre * (1.0f / static_cast<float>(m.vertices.size()));
    int out = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vec3 a = at(m, m.indices[t]), b = at(m, m.indices[t + 1]), c = at(m, m.indices[t + 2]);
        const Vec3 middle = (a + b + c) * (1.0f / 3);
        if (dot(cross(b - a, c - a), middle - centre) > 0)
            ++out;
    }
    return out;
}

TEST(MeshWinding, EveryFaceOfABoxOrAnExtrusionWindsIntoTheSolid) {
    const std::vector<Vec2f> triangle = {{-1, 0}, {1, 0}, {0, 0.7f}};  // a gable
    const std::vector<Vec2f> reversed = {{0, 0.7f}, {1, 0}, {-1, 0}};
    const std::vector<Vec2f> square = {{0, 0}, {0, 2}, {2, 2}, {2, 0}};  // clockwise
    struct Case {
        const char* name;
        const std::vector<Vec2f>* outline;
        float z0, z1;
        int axes;
    };
    const Case cases[] = {
        {"gable, kept axes", &triangle, -2, 2, 0},
        {"gable along x", &triangle, -2, 2, 1},
        {"gable flat", &triangle, -2, 2, 2},
        {"gable turned the other way", &reversed, -2, 2, 1},
        {"gable from far to near", &triangle, 2, -2, 0},
        {"clockwise square", &square, 0, 1, 2},
    };
    for (const Case& c : cases) {
        MeshData m;
        MeshBuilder b(m);
        b.extrude(*c.outline, c.z0, c.z1, c.axes, {5, 1, -3});
        ASSERT_FALSE(m.indices.empty()) << c.name;
        EXPECT_EQ(facingOut(m), 0) << c.name;
    }
    for (float bevel : {0.0f, 0.1f}) {
        MeshData m;
        MeshBuilder(m).box({1, 2, 3}, {2, 1, 4}, bevel);
        EXPECT_EQ(facingOut(m), 0) << "box, bevel " << bevel;
    }
}

}  // namespace
}  // namespace cb::window
