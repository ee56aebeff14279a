/*
 * Builds solids, turned shapes and painted strips by appending vertices and indices to one mesh,
 * so several calls add up to a single model. Colour, paint and animation are state: set them
 * before the shapes they should apply to, and they stay until set again. Flat faces go through
 * quad() and triangle(), which work out the normal from the corner order, while round surfaces
 * supply their own normals for smooth shading. Indices count from the mesh's size at the time, so
 * a shape can follow whatever is already there.
 */
#include "platform/window/mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cb::window {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The fallback replaces a vector too short to have a direction, which keeps a division by zero out
// of the normals.
Vec3 unit(Vec3 v, Vec3 fallback) {
    const float l = length(v);
    return l > 1e-8f ? v * (1 / l) : fallback;
}

// Twice the signed area of the triangle, positive when a, b, c run counter-clockwise: (0,0),
// (1,0), (0,1) gives 1.
float area2(Vec2f a, Vec2f b, Vec2f c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Works for either winding, since it only asks whether p lies on differing sides of the edges. A
// point on an edge or corner gives a zero and counts as inside.
bool inside(Vec2f p, Vec2f a, Vec2f b, Vec2f c) {
    const float d1 = area2(a, b, p), d2 = area2(b, c, p), d3 = area2(c, a, p);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

}  // namespace

// Returns index triples into the outline, wound the same way as the outline, n - 2 of them on
// success. The result is empty for fewer than three points or when no corner can be cut.
std::vector<uint32_t> triangulate(const std::vector<Vec2f>& outline) {
    std::vector<uint32_t> tris;
    const size_t n = outline.size();
    if (n < 3)
        return tris;
    // This sum is twice the enclosed area; only its sign is used, to learn which way the outline
    // runs.
    float area = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec2f a = outline[i], b = outline[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    const float turn = area >= 0 ? 1.0f : -1.0f;  // counter-clockwise ears have area > 0
    std::vector<uint32_t> left(n);
    for (size_t i = 0; i < n; ++i)
        left[i] = static_cast<uint32_t>(i);
    // Ear clipping: each pass cuts one convex corner that holds no other point.
    size_t guard = 2 * n * n + 8;
    // A pass either cuts one corner or gives up, so n points need n - 3 passes, well under the
    // guard.
    while (left.size() > 3 && guard-- > 0) {
        bool cut = false;
        for (size_t i = 0; i < left.size(); ++i) {
            const uint32_t ia = left[(i + left.size() - 1) % left.size()], ib = left[i],
                           ic = left[(i + 1) % left.size()];
            const Vec2f a = outline[ia], b = outline[ib], c = outline[ic];
            // Skips corners that bend inwards and those lying on a straight line; they may become
            // cuttable, or just remain as neighbours, once others are gone.
            if (turn * area2(a, b, c) <= 0)
                continue;
            bool empty = true;
            for (uint32_t k : left) {
                // In the L-shape (0,0), (2,0), (2,1), (1,1), (1,2), (0,2) the corner at (0,0) is
                // refused because (1,1) lies on the cut from (0,2) to (2,0). The corner at (2,0)
                // is cut first instead. A repeated point blocks the ear at its twin in the same
                // way.
                if (k != ia && k != ib && k != ic && inside(outline[k], a, b, c)) {
                    empty = false;
                    break;
                }
            }
            if (!empty)
                continue;
            tris.insert(tris.end(), {ia, ib, ic});
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            cut = true;
            break;
        }
        // Triangles already cut are dropped too, so a caller gets a whole filling or none.
        if (!cut)
            return {};
    }
    if (left.size() == 3)
        tris.insert(tris.end(), {left[0], left[1], left[2]});
    return tris;
}

// Affects only vertices added afterwards; those already in the mesh keep their colour.
void MeshBuilder::color(Color c, float paint) {
    color_[0] = c.r;
    color_[1] = c.g;
    color_[2] = c.b;
    paint_ = paint;
}

void MeshBuilder::anim(float kind, float pivotY, float pivotZ, float sign) {
    anim_[0] = kind;
    anim_[1] = pivotY;
    anim_[2] = pivotZ;
    anim_[3] = sign;
}

// Stamps the current colour, paint and animation on the vertex. It adds no index, so callers note
// the vertex count first and index from there.
void MeshBuilder::vertex(Vec3 p, Vec3 n, float u, float v) {
    MeshVertex m{{p.x, p.y, p.z}, {n.x, n.y, n.z}, {u, v}};
    std::copy(color_, color_ + 3, m.color);
    m.paint = paint_;
    std::copy(anim_, anim_ + 4, m.anim);
    out_.vertices.push_back(m);
}

// The three corners are not shared with other triangles, so the face shades flat. Its normal
// follows the corner order: swapping two corners turns it round. Corners in one line get the up
// vector.
void MeshBuilder::triangle(Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 n = unit(cross(b - a, c - a), Vec3::up());
    const auto base = static_cast<uint32_t>(out_.vertices.size());
    vertex(a, n);
    vertex(b, n);
    vertex(c, n);
    out_.indices.insert(out_.indices.end(), {base, base + 1, base + 2});
}

void MeshBuilder::quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    // When a coincides with b or d, the first cross product is zero and the normal comes from b, c
    // and d, which wind the same way. The collapsed chamfers of a bevelled box need this.
    const Vec3 n = unit(cross(b - a, d - a), unit(cross(c - b, d - b), Vec3::up()));
    const auto base = static_cast<uint32_t>(out_.vertices.size());
    vertex(a, n, 0, 0);
    vertex(b, n, 1, 0);
    vertex(c, n, 1, 1);
    vertex(d, n, 0, 1);
    out_.indices.insert(out_.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void MeshBuilder::box(Vec3 c, Vec3 s, float bevel) {
    const float hx = s.x / 2, hy = s.y / 2, hz = s.z / 2;
    // Capping the bevel at 0.45 of the shortest side leaves every flat face at least a tenth of
    // its size. A box of 2 x 1 x 0.4 with a bevel of 0.3 gets 0.18, which leaves 0.04 of straight
    // side along z. Sizes must not be negative, as clamp needs its upper bound no lower than its
    // lower one.
    const float b = std::clamp(bevel, 0.0f, 0.45f * std::min({s.x, s.y, s.z}));
    if (b <= 0) {
        const Vec3 p[8] = {c + Vec3{-hx, -hy, -hz}, c + Vec3{hx, -hy, -hz}, c + Vec3{hx, hy, -hz},
                           c + Vec3{-hx, hy, -hz},  c + Vec3{-hx, -hy, hz}, c + Vec3{hx, -hy, hz},
                           c + Vec3{hx, hy, hz},    c + Vec3{-hx, hy, hz}};
        quad(p[0], p[1], p[2], p[3]);
        quad(p[5], p[4], p[7], p[6]);
        quad(p[4], p[0], p[3], p[7]);
        quad(p[1], p[5], p[6], p[2]);
        quad(p[3], p[2], p[6], p[7]);
        quad(p[4], p[5], p[1], p[0]);
        return;
    }
    // A bevelled box is its outline with cut corners in x-y, extruded along z, with the
    // front and back faces inset by the bevel and joined by chamfers.
    const float ix = hx - b, iy = hy - b;
    const std::vector<Vec2f> outer = {{-ix, -hy}, {ix, -hy}, {hx, -iy}, {hx, iy},
                                      {ix, hy},   {-ix, hy}, {-hx, iy}, {-hx, -iy}};
    // Matches the outer outline edge for edge. Corners appear twice because each cut corner of the
    // outer outline narrows to a single inner point, so its chamfer is a triangle passed as a
    // quad.
    const std::vector<Vec2f> inner = {{-ix, -iy}, {ix, -iy}, {ix, -iy}, {ix, iy},
                                      {ix, iy},   {-ix, iy}, {-ix, iy}, {-ix, -iy}};
    const float zs[2] = {-hz + b, hz - b};
    // Each face winds as the plain box's do, its winding's normal towards the centre.
    const auto face = [&](Vec3 p, Vec3 q, Vec3 r, Vec3 t) {
        // The direction is measured at p, so p and q must be distinct. Callers pass the outer edge
        // first, as on the collapsed chamfers it is r and t that coincide.
        if (dot(cross(q - p, t - p), (p + q + r + t) * 0.25f - c) > 0)
            quad(t, r, q, p);
        else
            quad(p, q, r, t);
    };
    // Each of the eight edges gives one side and a chamfer at either end; with the two flat faces
    // below that makes 26 quads.
    for (size_t i = 0; i < outer.size(); ++i) {
        const size_t j = (i + 1) % outer.size();
        const Vec3 a{c.x + outer[i].x, c.y + outer[i].y, c.z + zs[0]};
        const Vec3 d{c.x + outer[j].x, c.y + outer[j].y, c.z + zs[0]};
        face(a, d, d + Vec3{0, 0, zs[1] - zs[0]}, a + Vec3{0, 0, zs[1] - zs[0]});
        for (int e = 0; e < 2; ++e) {
            const float zo = e == 0 ? -hz : hz;
            const float zi = zs[e];
            face(Vec3{c.x + outer[i].x, c.y + outer[i].y, c.z + zi},
                 Vec3{c.x + outer[j].x, c.y + outer[j].y, c.z + zi},
                 Vec3{c.x + inner[j].x, c.y + inner[j].y, c.z + zo},
                 Vec3{c.x + inner[i].x, c.y + inner[i].y, c.z + zo});
        }
    }
    for (float z : {-hz, hz})
        face(c + Vec3{-ix, -iy, z}, c + Vec3{ix, -iy, z}, c + Vec3{ix, iy, z},
             c + Vec3{-ix, iy, z});
}

void MeshBuilder::cylinder(Vec3 a, Vec3 b, float radius, int segments) {
    segments = std::clamp(segments, 3, 64);
    const Vec3 axis = unit(b - a, Vec3::up());
    // Any vector not parallel to the axis will do to find a sideways direction. Near the vertical,
    // up would give a cross product close to zero, so right is used.
    const Vec3 helper = std::fabs(axis.y) < 0.9f ? Vec3::up() : Vec3::right();
    const Vec3 u = unit(cross(axis, helper), Vec3::right());
    // Already of unit length, as axis and u are perpendicular unit vectors; u and v therefore span
    // a true circle.
    const Vec3 v = cross(axis, u);
    const auto base = static_cast<uint32_t>(out_.vertices.size());
    // The last pair repeats the first one's position, so the index loop needs no wrap-around.
    for (int s = 0; s <= segments; ++s) {
        const float t = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
        const Vec3 n = u * std::cos(t) + v * std::sin(t);
        vertex(a + n * radius, n);
        vertex(b + n * radius, n);
    }
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
        const uint32_t k = base + 2 * s;
        out_.indices.insert(out_.indices.end(), {k, k + 1, k + 2, k + 2, k + 1, k + 3});
    }
    // The caps have their own rim vertices because their normals run along the axis, not outwards
    // as on the side.
    for (int end = 0; end < 2; ++end) {
        const Vec3 centre = end == 0 ? a : b;
        const Vec3 n = end == 0 ? axis * -1.0f : axis;
        const auto mid = static_cast<uint32_t>(out_.vertices.size());
        vertex(centre, n);
        for (int s = 0; s <= segments; ++s) {
            const float t = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
            vertex(centre + (u * std::cos(t) + v * std::sin(t)) * radius, n);
        }
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s)
            out_.indices.insert(out_.indices.end(), {mid, mid + 1 + s, mid + 2 + s});
    }
}

void MeshBuilder::extrude(const std::vector<Vec2f>& outline, float z0, float z1, int axes,
                          Vec3 offset) {
    // Maps outline coordinates and depth to the model: by default the depth runs along z, with 1
    // along x and the outline's x becoming z, with 2 along y and the outline's y becoming z. Both
    // swaps mirror the shape, which is why the winding is tested per face below and not fixed in
    // advance.
    const auto place = [&](float x, float y, float z) {
        switch (axes) {
            case 1:
                return offset + Vec3{z, y, x};
            case 2:
                return offset + Vec3{x, z, y};
            default:
                return offset + Vec3{x, y, z};
        }
    };
    const size_t n = outline.size();
    if (n < 3)
        return;
    // Every face winds as a box's do (its winding's normal into the solid), whichever
    // way the outline runs and the axes are swapped, so that a renderer may cull the
    // faces turned away from the eye.
    const Vec3 origin = place(0, 0, 0);
    // Subtracting the mapped origin removes the offset, leaving a pure direction.
    const auto direction = [&](float x, float y, float z) { return place(x, y, z) - origin; };
    // Summed in double, since the products can be large and nearly cancel when the outline lies
    // far from its origin.
    double area = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec2f p = outline[i], q = outline[(i + 1) % n];
        area += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    const float turn = area >= 0 ? 1.0f : -1.0f;  // counter-clockwise: outward is right of p->q
    // Lets z0 and z1 come in either order: with z0 = 1 and z1 = 0 the cap at z0 is the upper one,
    // and the sign makes its outward direction point up.
    const float along = z1 >= z0 ? 1.0f : -1.0f;
    const auto inward = [](Vec3 a, Vec3 b, Vec3 d, Vec3 outward) {
        return dot(cross(b - a, d - a), outward) <= 0;
    };
    for (size_t i = 0; i < n; ++i) {
        const Vec2f p = outline[i], q = outline[(i + 1) % n];
        const Vec3 a = place(p.x, p.y, z0), b = place(q.x, q.y, z0), c = place(q.x, q.y, z1),
                   d = place(p.x, p.y, z1);
        // On a counter-clockwise outline the edge (0,0) to (1,0) gives (0,-1), away from the
        // interior above it.
        const Vec3 out = direction((q.y - p.y) * turn, -(q.x - p.x) * turn, 0);
        if (inward(a, b, d, out))
            quad(a, b, c, d);
        else
            quad(d, c, b, a);
    }
    // An outline that cannot be triangulated still gets its sides, but no caps.
    const std::vector<uint32_t> tris = triangulate(outline);
    for (float z : {z0, z1}) {
        const Vec3 out = direction(0, 0, (z == z0 ? -1.0f : 1.0f) * along);
        for (size_t t = 0; t + 2 < tris.size(); t += 3) {
            const Vec2f pa = outline[tris[t]], pb = outline[tris[t + 1]], pc = outline[tris[t + 2]];
            const Vec3 a = place(pa.x, pa.y, z), b = place(pb.x, pb.y, z), c = place(pc.x, pc.y, z);
            if (inward(a, b, c, out))
                triangle(a, b, c);
            else
                triangle(a, c, b);
        }
    }
}

// Turns a profile about the vertical through centre: a point's x is its radius and its y its
// height. Normals lie to the right of the direction of travel, so a wall listed upwards faces away
// from the axis and one listed downwards faces it.
void MeshBuilder::lathe(const std::vector<Vec2f>& profile, Vec3 centre, int segments) {
    segments = std::clamp(segments, 3, 64);
    if (profile.size() < 2)
        return;
    for (size_t i = 0; i + 1 < profile.size(); ++i) {
        const Vec2f p = profile[i], q = profile[i + 1];
        // The slope's normal in the profile's plane: out and up or down.
        const float dr = q.x - p.x, dy = q.y - p.y;
        const float len = std::sqrt(dr * dr + dy * dy);
        // From (1,0) to (0,1), dr is -1 and dy is 1, giving nr and ny of about 0.71: out and up,
        // as on a cone. A repeated point has no slope and takes the outward normal.
        const float nr = len > 0 ? dy / len : 1, ny = len > 0 ? -dr / len : 0;
        // Every piece of the profile has its own vertices, so it shades smoothly around the axis
        // but keeps a crease where two pieces meet.
        const auto base = static_cast<uint32_t>(out_.vertices.size());
        for (int s = 0; s <= segments; ++s) {
            const float t = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
            const float cx = std::cos(t), sz = std::sin(t);
            const Vec3 n{cx * nr, ny, sz * nr};
            vertex(centre + Vec3{cx * p.x, p.y, sz * p.x}, n);
            vertex(centre + Vec3{cx * q.x, q.y, sz * q.x}, n);
        }
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            const uint32_t k = base + 2 * s;
            out_.indices.insert(out_.indices.end(), {k, k + 1, k + 2, k + 2, k + 1, k + 3});
        }
    }
    for (const Vec2f& end : {profile.front(), profile.back()}) {
        // An end on the axis is already closed; one with a radius gets a disc.
        if (end.x <= 0)
            continue;
        const auto mid = static_cast<uint32_t>(out_.vertices.size());
        vertex(centre + Vec3{0, end.y, 0}, Vec3::up());
        for (int s = 0; s <= segments; ++s) {
            const float t = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
            vertex(centre + Vec3{std::cos(t) * end.x, end.y, std::sin(t) * end.x}, Vec3::up());
        }
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s)
            out_.indices.insert(out_.indices.end(), {mid, mid + 1 + s, mid + 2 + s});
    }
}

// Lays flat quads along the polyline, shifted sideways by offset and raised by lift. Dashes apply
// only when dash is positive and shorter than period; otherwise the line is solid. Each segment is
// laid separately with its ends square to it, without a joint at bends.
void MeshBuilder::strip(const std::vector<Vec3>& points, float width, float lift, float offset,
                        float dash, float period) {
    if (points.size() < 2)
        return;
    float along = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Vec3 p = points[i], q = points[i + 1];
        Vec3 dir = q - p;
        dir.y = 0;
        const float len = length(dir);
        // Doubled points and purely vertical steps have no heading, so they are skipped without
        // advancing the dash pattern.
        if (len < 1e-6f)
            continue;
        const Vec3 f = dir * (1 / len);
        const Vec3 side{f.z, 0, -f.x};
        // Each piece is cut into the dashes it holds; solid lines are one piece.
        float from = 0;
        while (from < len) {
            float to = len;
            if (dash > 0 && period > dash) {
                // The phase counts from the start of the line, so the pattern runs on across
                // points. With dash 2 and period 5, segments of 4 and 8 are painted at 0 to 2, 5
                // to 7 and 10 to 12: the second segment starts at phase 4 and skips 1 before its
                // first dash.
                const float phase = std::fmod(along + from, period);
                if (phase >= dash) {
                    from += period - phase;
                    continue;
                }
                to = std::min(len, from + (dash - phase));
            }
            // Lengths are measured on the ground, but the fraction is applied to the full segment,
            // so the pieces follow its slope.
            const Vec3 a = p + (q - p) * (from / len), b = p + (q - p) * (to / len);
            const Vec3 lo = side * (offset - width / 2), hi = side * (offset + width / 2);
            const Vec3 up{0, lift, 0};
            // This corner order winds the same way as the top face of box().
            quad(a + lo + up, a + hi + up, b + hi + up, b + lo + up);
            from = to;
        }
        along += len;
    }
}

}  // namespace cb::window
