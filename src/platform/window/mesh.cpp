/*
 * Generates the plain shapes and the road strips as indexed triangle lists, computing positions,
 * normals and texture coordinates and leaving the other vertex fields at their defaults.
 * makeMesh() picks a fixed shape, while makeStrip() follows a given polyline. Vertices are shared
 * only where position, normal and texture coordinate all agree, so hard edges and texture seams
 * have doubled vertices.
 */
#include "platform/window/mesh.h"

#include <cmath>
#include <numbers>

namespace cb::window {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The corners run origin, +u, +u+v, +v, and the indices split them along the diagonal from the
// first to the third. The normal is stored as given and not checked against u and v, so the caller
// must keep them in agreement.
void quad(MeshData& m, Vec3 origin, Vec3 u, Vec3 v, Vec3 normal) {
    const auto base = static_cast<uint32_t>(m.vertices.size());
    const Vec3 corners[4] = {origin, origin + u, origin + u + v, origin + v};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        m.vertices.push_back({{corners[i].x, corners[i].y, corners[i].z},
                              {normal.x, normal.y, normal.z},
                              {uvs[i][0], uvs[i][1]}});
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        m.indices.push_back(base + i);
}

// For each face u x v equals the normal passed with it: the first has x cross y, which is +z. Six
// faces with their own four corners make 24 vertices and 36 indices.
MeshData box() {
    MeshData m;
    const float h = 0.5f;
    quad(m, {-h, -h, h}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    quad(m, {h, -h, -h}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1});
    quad(m, {h, -h, h}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0});
    quad(m, {-h, -h, -h}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
    quad(m, {-h, h, h}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0});
    quad(m, {-h, -h, -h}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    return m;
}

MeshData plane() {
    MeshData m;
    quad(m, {-0.5f, 0, -0.5f}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0});
    return m;
}

MeshData sphere() {
    MeshData m;
    constexpr int rings = 8, segments = 12;
    // Rings run from the top pole to the bottom one. Each has segments + 1 vertices, because the
    // last repeats the first one's position with u = 1 instead of 0; otherwise the last column
    // would squeeze the whole texture backwards. That makes 9 x 13 = 117 vertices.
    for (int r = 0; r <= rings; ++r) {
        const float phi = kPi * static_cast<float>(r) / rings;
        for (int s = 0; s <= segments; ++s) {
            const float theta = 2 * kPi * static_cast<float>(s) / segments;
            const Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi),
                         std::sin(phi) * std::sin(theta)};
            m.vertices.push_back(
                {{n.x * 0.5f, n.y * 0.5f, n.z * 0.5f},
                 {n.x, n.y, n.z},
                 {static_cast<float>(s) / segments, static_cast<float>(r) / rings}});
        }
    }
    for (uint32_t r = 0; r < rings; ++r) {
        for (uint32_t s = 0; s < segments; ++s) {
            // A ring is 13 vertices long, so with r = 1 and s = 0, a is 13 and b, the vertex below
            // it, is 26. At each pole one triangle of the pair has two corners in the same place
            // and covers nothing.
            const uint32_t a = r * (segments + 1) + s, b = a + segments + 1;
            for (uint32_t i : {a, b, a + 1, a + 1, b, b + 1})
                m.indices.push_back(i);
        }
    }
    return m;
}

MeshData cylinder() {
    MeshData m;
    constexpr int segments = 12;
    // The side, then the two caps, each with its own normals.
    for (int s = 0; s <= segments; ++s) {
        const float theta = 2 * kPi * static_cast<float>(s) / segments;
        const float x = std::cos(theta), z = std::sin(theta);
        const float u = static_cast<float>(s) / segments;
        m.vertices.push_back({{x * 0.5f, -0.5f, z * 0.5f}, {x, 0, z}, {u, 0}});
        m.vertices.push_back({{x * 0.5f, 0.5f, z * 0.5f}, {x, 0, z}, {u, 1}});
    }
    for (uint32_t s = 0; s < segments; ++s) {
        // Bottom and top vertices alternate, so column s starts at 2 * s and a + 2 is the bottom
        // of the next column.
        const uint32_t a = 2 * s;
        for (uint32_t i : {a, a + 1, a + 2, a + 2, a + 1, a + 3})
            m.indices.push_back(i);
    }
    for (float y : {-0.5f, 0.5f}) {
        const auto centre = static_cast<uint32_t>(m.vertices.size());
        // With y at -0.5 or 0.5, y * 2 is the cap's unit normal, down or up.
        m.vertices.push_back({{0, y, 0}, {0, y * 2, 0}, {0.5f, 0.5f}});
        for (int s = 0; s <= segments; ++s) {
            const float theta = 2 * kPi * static_cast<float>(s) / segments;
            const float x = std::cos(theta), z = std::sin(theta);
            m.vertices.push_back(
                {{x * 0.5f, y, z * 0.5f}, {0, y * 2, 0}, {0.5f + x / 2, 0.5f + z / 2}});
        }
        for (uint32_t s = 0; s < segments; ++s) {
            for (uint32_t i : {centre, centre + 1 + s, centre + 2 + s})
                m.indices.push_back(i);
        }
    }
    return m;
}

}  // namespace

MeshData makeMesh(MeshShape shape) {
    switch (shape) {
        case MeshShape::Box:
            return box();
        case MeshShape::Sphere:
            return sphere();
        case MeshShape::Plane:
            return plane();
        case MeshShape::Cylinder:
            return cylinder();
        case MeshShape::Road:
            break;  // made along its spline by makeStrip
    }
    return box();
}

MeshData makeStrip(const std::vector<Vec3>& points, float width) {
    MeshData m;
    if (points.size() < 2)
        return m;
    float along = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        // An inner point takes its direction from its two neighbours, so both pieces that meet
        // there share one edge without a gap; an end point uses its only segment. Height is
        // dropped to keep the strip level from side to side.
        const Vec3 prev = points[i > 0 ? i - 1 : 0];
        const Vec3 next = points[i + 1 < points.size() ? i + 1 : i];
        Vec3 dir = next - prev;
        dir.y = 0;
        const float len = length(dir);
        // Doubled points give no direction: take the sideways of the x axis.
        const Vec3 side = len > 1e-6f ? Vec3{dir.z / len, 0, -dir.x / len} : Vec3{0, 0, 1};
        if (i > 0)
            along += distance(points[i], points[i - 1]);
        const Vec3 l = points[i] - side * (width / 2), r = points[i] + side * (width / 2);
        // Dividing by the width keeps the texture's proportions: on a strip 4 wide, v reaches 2.5
        // after 10 units. The length includes climbs, and a width of zero or less divides by 1.
        const float v = along / (width > 0 ? width : 1);
        m.vertices.push_back({{l.x, l.y, l.z}, {0, 1, 0}, {0, v}});
        m.vertices.push_back({{r.x, r.y, r.z}, {0, 1, 0}, {1, v}});
    }
    // Each point added a left and a right vertex, so three points give 6 vertices and two pieces
    // of 6 indices.
    for (uint32_t i = 0; i + 1 < points.size(); ++i) {
        const uint32_t a = 2 * i;
        for (uint32_t k : {a, a + 1, a + 2, a + 2, a + 1, a + 3})
            m.indices.push_back(k);
    }
    return m;
}

}  // namespace cb::window
