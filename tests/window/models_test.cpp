// The mesh builder's shapes and the models made from them, without a display.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/window/mesh_builder.h"
#include "platform/window/models.h"

namespace cb::window {
namespace {

float polygonArea(const std::vector<Vec2f>& p) {
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vec2f u = p[i], v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return std::fabs(a) / 2;
}

float trianglesArea(const std::vector<Vec2f>& p, const std::vector<uint32_t>& t) {
    float a = 0;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const Vec2f u = p[t[i]], v = p[t[i + 1]], w = p[t[i + 2]];
        a += std::fabs((v.x - u.x) * (w.y - u.y) - (v.y - u.y) * (w.x - u.x)) / 2;
    }
    return a;
}

TEST(Triangulate, FillsConvexAndConcaveOutlinesOfEitherWindingExactly) {
    const std::vector<std::vector<Vec2f>> outlines = {
        {{0, 0}, {2, 0}, {2, 1}, {0, 1}},                                       // square
        {{0, 0}, {0, 1}, {2, 1}, {2, 0}},                                       // clockwise
        {{0, 0}, {4, 0}, {4, 1}, {6, 2}, {4, 3}, {4, 4}, {0, 4}, {1, 2}},       // notched
        {{-1, 0}, {1, 0}, {1, 2}, {2, 2}, {0, 4}, {-2, 2}, {-1, 2}},            // an arrow
    };
    for (const auto& o : outlines) {
        const std::vector<uint32_t> t = triangulate(o);
        ASSERT_EQ(t.size(), 3 * (o.size() - 2));
        EXPECT_NEAR(trianglesArea(o, t), polygonArea(o), 1e-4f);
    }
    EXPECT_TRUE(triangulate({{0, 0}, {1, 1}}).empty());
}

// Every index points at a vertex, every normal is of unit length, and the positions lie
// in the box [lo, hi].
void expectSound(const MeshData& m, Vec3 lo, Vec3 hi) {
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (uint32_t i : m.indices)
        ASSERT_LT(i, m.vertices.size());
    for (const MeshVertex& v : m.vertices) {
        EXPECT_NEAR(std::hypot(v.normal[0], v.normal[1], v.normal[2]), 1, 1e-3);
        EXPECT_GE(v.position[0], lo.x - 1e-4f);
        EXPECT_GE(v.position[1], lo.y - 1e-4f);
        EXPECT_GE(v.position[2], lo.z - 1e-4f);
        EXPECT_LE(v.position[0], hi.x + 1e-4f);
        EXPECT_LE(v.position[1], hi.y + 1e-4f);
        EXPECT_LE(v.position[2], hi.z + 1e-4f);
    }
}

TEST(MeshBuilder, ShapesStayInsideWhatTheyWereAskedFor) {
    struct Case {
        const char* name;
        void (*make)(MeshBuilder&);
        Vec3 lo, hi;
    };
    const Case cases[] = {
        {"box", [](MeshBuilder& b) { b.box({1, 2, 3}, {2, 4, 6}); }, {0, 0, 0}, {2, 4, 6}},
        {"bevelled box", [](MeshBuilder& b) { b.box({0, 0, 0}, {2, 1, 4}, 0.2f); },
         {-1, -0.5f, -2}, {1, 0.5f, 2}},
        // A bevel larger than the box is clamped rather than turning it inside out.
        {"huge bevel", [](MeshBuilder& b) { b.box({0, 0, 0}, {1, 1, 1}, 5); },
         {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {"cylinder", [](MeshBuilder& b) { b.cylinder({0, 0, 0}, {0, 0, 3}, 0.5f); },
         {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 3}},
        {"lathe", [](MeshBuilder& b) { b.lathe({{0, 0}, {1, 0.5f}, {0.5f, 2}}, {0, 1, 0}); },
         {-1, 1, -1}, {1, 3, 1}},
        {"extrusion", [](MeshBuilder& b) {
             b.extrude({{0, 0}, {2, 0}, {1, 1}}, -1, 1, 2, {0, 0, 0});
         }, {0, -1, 0}, {2, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshData m;
        MeshBuilder b(m);
        c.make(b);
        expectSound(m, c.lo, c.hi);
    }
}

TEST(MeshBuilder, ADashedStripKeepsOnlyItsDashes) {
    MeshData solid, dashed;
    MeshBuilder(solid).strip({{0, 0, 0}, {0, 0, 20}}, 1, 0.1f);
    MeshBuilder(dashed).strip({{0, 0, 0}, {0, 0, 10}, {0, 0, 20}}, 1, 0.1f, 0, 3, 5);
    EXPECT_EQ(solid.vertices.size(), 4u);
    // Dashes at 0-3, 5-8, 10-13 and 15-18: four quads, whatever the points in between.
    EXPECT_EQ(dashed.vertices.size(), 16u);
    for (const MeshVertex& v : dashed.vertices) {
        const float z = v.position[2];
        EXPECT_LE(std::fmod(z + 1e-3f, 5.0f), 3.0f + 2e-3f) << "z = " << z;
        EXPECT_FLOAT_EQ(v.position[1], 0.1f);
    }
}

TEST(MeshBuilder, ColoursPaintAndMotionGoWithTheShapesMadeAfterThem) {
    MeshData m;
    MeshBuilder b(m);
    b.color({1, 0, 0, 1}, 0);
    b.anim(2, 0.5f, 1, 1);
    b.box({0, 0, 0}, {1, 1, 1});
    const size_t first = m.vertices.size();
    b.none();
    b.color({0, 0, 1, 1}, 1);
    b.box({0, 0, 0}, {1, 1, 1});
    EXPECT_FLOAT_EQ(m.vertices[0].color[0], 1);
    EXPECT_FLOAT_EQ(m.vertices[0].paint, 0);
    EXPECT_FLOAT_EQ(m.vertices[0].anim[0], 2);
    EXPECT_FLOAT_EQ(m.vertices[first].color[2], 1);
    EXPECT_FLOAT_EQ(m.vertices[first].paint, 1);
    EXPECT_FLOAT_EQ(m.vertices[first].anim[0], 0);
}

class PickModel : public ::testing::Test {
  protected:
    PickModel() { world.setActiveScene(world.createScene("street", 1)); }

    Renderer& add(const char* name, const char* material, MeshShape shape, Vec3 size,
                  SceneObject* parent = nullptr, const char* texture = nullptr) {
        SceneObject& o = world.createObject(name, parent);
        Renderer& r = o.addComponent<Renderer>();
        auto m = std::make_shared<Material>(material);
        if (texture)
            m->mainTexture = std::make_shared<Texture>(texture);
        r.setSharedMaterial(m);
        r.mesh = shape;
        r.size = size;
        return r;
    }

    World world;
};

TEST_F(PickModel, KindsComeFromMaterialsNamesAndPlaces) {
    SceneObject& env = world.createObject("Env2");
    SceneObject& blocks = world.createObject("Buildings", &env);
    struct Case {
        Renderer* renderer;
        ModelKind kind;
        int variant;
    };
    const Case cases[] = {
        {&add("FrontHalf", "BusBody", MeshShape::Box, {3, 3.2f, 15}, nullptr, "BusTexture3"),
         ModelKind::Bus, 3},
        {&add("Vehicle4", "ShopBody4", MeshShape::Box, {4, 4, 12}), ModelKind::Bus, 4},
        {&add("Bike2", "BikeBody2", MeshShape::Box, {0.6f, 2, 3}), ModelKind::Bicycle, 2},
        {&add("Shelter", "Shelter", MeshShape::Box, {2, 3, 6}), ModelKind::Shelter, 0},
        {&add("B0", "Building3", MeshShape::Box, {12, 9, 12}, &blocks), ModelKind::Building, 16},
        {&add("Car1", "Car", MeshShape::Box, {2, 1.5f, 4}), ModelKind::Car, 0},
        // A number out of the range of kinds falls back to the first.
        {&add("Vehicle9", "ShopBody9", MeshShape::Box, {4, 4, 12}), ModelKind::Bus, 0},
        // The shape must fit: a bus material on a sphere is drawn as the sphere.
        {&add("Odd", "BusBody", MeshShape::Sphere, {1, 1, 1}), ModelKind::Plain, 0},
        {&add("Ground", "Ground1", MeshShape::Plane, {100, 1, 100}), ModelKind::Plain, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer->object().name());
        const ModelKey k = pickModel(*c.renderer);
        EXPECT_EQ(k.kind, c.kind);
        EXPECT_EQ(k.variant, c.variant);
    }
    EXPECT_EQ(pickModel(*cases[0].renderer).part, ModelPart::Front);
}

TEST_F(PickModel, APassengerIsAPersonStandingOnTheGroundAndTheBayMarksItsAlertZone) {
    Renderer& granny = add("Granny", "FigureCoat", MeshShape::Cylinder, {0.6f, 1.8f, 0.6f});
    const ModelKey person = pickModel(granny);
    EXPECT_EQ(person.kind, ModelKind::Person);
    EXPECT_TRUE(standsOnOrigin(person.kind));
    const MeshData body = buildModel(person);
    float lo = 1e9f, hi = -1e9f;
    for (const MeshVertex& v : body.vertices) {
        lo = std::min(lo, v.position[1]);
        hi = std::max(hi, v.position[1]);
    }
    EXPECT_NEAR(lo, 0, 0.01f);  // feet on the ground, not sunk into it
    EXPECT_NEAR(hi, 1.8f, 0.15f);

    SceneObject& parking = world.createObject("Parking");
    Renderer& zone = add("Zone", "ParkingPaint", MeshShape::Plane, {4, 1, 16}, &parking);
    zone.object().setTag("Parking");
    SceneObject& alert = world.createObject("Alert", &parking);
    alert.setTag("Alert");
    alert.transform().setLocalPosition({0, 0, -26});
    const ModelKey bay = pickModel(zone);
    EXPECT_EQ(bay.kind, ModelKind::Parking);
    EXPECT_EQ(bay.extra, -26);
    // The paint covers the zone and reaches to the alert zone ahead.
    const MeshData paint = buildModel(bay);
    float zmin = 1e9f, zmax = -1e9f;
    for (const MeshVertex& v : paint.vertices) {
        zmin = std::min(zmin, v.position[2]);
        zmax = std::max(zmax, v.position[2]);
    }
    EXPECT_FLOAT_EQ(zmax, 8);
    EXPECT_LT(zmin, -26);
}

TEST(Models, EveryKindMakesASoundMeshAndBusesDifferByKind) {
    for (ModelKind kind : {ModelKind::Bus, ModelKind::Bicycle, ModelKind::Person,
                           ModelKind::Shelter, ModelKind::Parking, ModelKind::Building,
                           ModelKind::Car, ModelKind::Boat}) {
        ModelKey k;
        k.kind = kind;
        k.size[0] = 400;
        k.size[1] = 400;
        k.size[2] = 1200;
        k.variant = kind == ModelKind::Building ? 8 : 0;
        const MeshData m = buildModel(k);
        expectSound(m, {-1000, -1000, -1000}, {1000, 1000, 1000});
    }
    // Five buses, five meshes: no two of them alike.
    std::vector<size_t> sizes;
    for (uint8_t v = 0; v < 5; ++v) {
        ModelKey k;
        k.kind = ModelKind::Bus;
        k.variant = v;
        k.size[0] = 400;
        k.size[1] = 400;
        k.size[2] = 1200;
        const MeshData m = buildModel(k);
        float top = -1e9f;
        for (const MeshVertex& vert : m.vertices)
            top = std::max(top, vert.position[1]);
        sizes.push_back(m.vertices.size() * 1000 + static_cast<size_t>(top * 10));
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
        for (size_t j = i + 1; j < sizes.size(); ++j)
            EXPECT_NE(sizes[i], sizes[j]) << "buses " << i << " and " << j;
    }
    EXPECT_TRUE(buildModel(ModelKey{}).vertices.empty());
}

// A bus as the game sizes it (3 x 3.2 x 15 units), in one of its parts.
ModelKey gameBus(uint8_t variant, ModelPart part) {
    ModelKey k;
    k.kind = ModelKind::Bus;
    k.variant = variant;
    k.part = part;
    k.size[0] = 300;
    k.size[1] = 320;
    k.size[2] = 1500;
    return k;
}

// The distance along the ray from `o` in direction `d` to the nearest triangle of `m`;
// infinity when it meets none.
float firstHit(const MeshData& m, Vec3 o, Vec3 d) {
    float best = INFINITY;
    const auto at = [&](uint32_t i) {
        const float* p = m.vertices[i].position;
        return Vec3{p[0], p[1], p[2]};
    };
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const Vec3 a = at(m.indices[i]), e1 = at(m.indices[i + 1]) - a, e2 = at(m.indices[i + 2]) - a;
        const Vec3 p = cross(d, e2);
        const float det = dot(e1, p);
        if (std::fabs(det) < 1e-9f)
            continue;
        const Vec3 s = o - a;
        const float u = dot(s, p) / det;
        const Vec3 q = cross(s, e1);
        const float v = dot(d, q) / det;
        const float t = dot(e2, q) / det;
        if (u >= 0 && v >= 0 && u + v <= 1 && t > 1e-4f)
            best = std::min(best, t);
    }
    return best;
}

TEST(Models, EveryBusHasACabThatTheDriverLooksOutOfThroughTheWindscreen) {
    // The game's bus halves: a front half, and a whole bus as the shop shows it.
    for (ModelPart part : {ModelPart::Front, ModelPart::Whole}) {
        for (uint8_t variant = 0; variant < 5; ++variant) {
            SCOPED_TRACE("variant " + std::to_string(variant));
            ModelKey k = gameBus(variant, part);
            const MeshData m = buildModel(k);
            const float hx = 3 * 0.96f / 2;
            const Vec3 eye{-hx + kDriverEye[0], -1.6f + kDriverEye[1], 7.5f - kDriverEye[2]};
            // Ahead, a little down and to either side: out through the open windscreen,
            // nothing in the way before the bus's front end.
            for (Vec3 d : {Vec3{0, -0.14f, 1}, Vec3{0.35f, -0.1f, 1}, Vec3{-0.3f, 0, 1},
                           Vec3{0.2f, 0.12f, 1}}) {
                EXPECT_EQ(firstHit(m, eye, normalized(d)), INFINITY)
                    << "looking " << d.x << ", " << d.y << ", " << d.z;
            }
            // Down, up, back and to the door side the cab is closed, near the eye.
            for (Vec3 d : {Vec3{0, -1, 0}, Vec3{0, 1, 0}, Vec3{0, 0, -1}, Vec3{1, 0, 0}}) {
                EXPECT_LT(firstHit(m, eye, d), 3.0f) << "looking " << d.x << ", " << d.y << ", " << d.z;
            }
            // Lower, the steering wheel and the dashboard, in front of the driver.
            EXPECT_LT(firstHit(m, eye, normalized(Vec3{0, -0.6f, 1})), 1.5f);
        }
    }
}

TEST(Models, TheWindscreenIsAPaneAcrossTheOpeningTheDriverLooksThrough) {
    for (ModelPart part : {ModelPart::Front, ModelPart::Whole}) {
        for (uint8_t variant = 0; variant < 5; ++variant) {
            SCOPED_TRACE("variant " + std::to_string(variant));
            ModelKey k = gameBus(variant, part);
            ASSERT_TRUE(hasGlass(k));
            k.glass = 1;
            const MeshData glass = buildModel(k);
            const float hx = 3 * 0.96f / 2;
            const Vec3 eye{-hx + kDriverEye[0], -1.6f + kDriverEye[1], 7.5f - kDriverEye[2]};
            // Every way out through the opening meets the pane, just before the front end.
            for (Vec3 d : {Vec3{0, -0.14f, 1}, Vec3{0.35f, -0.1f, 1}, Vec3{-0.3f, 0, 1},
                           Vec3{0.2f, 0.12f, 1}}) {
                const Vec3 dir = normalized(d);
                const float t = firstHit(glass, eye, dir);
                ASSERT_LT(t, 2.0f) << "looking " << d.x << ", " << d.y << ", " << d.z;
                EXPECT_NEAR((eye + dir * t).z, 7.5f, 0.1f);
            }
        }
    }
    // Nothing else has any: a rear half, a building.
    ModelKey rear;
    rear.kind = ModelKind::Bus;
    rear.part = ModelPart::Rear;
    rear.size[0] = 300;
    rear.size[1] = 320;
    rear.size[2] = 1500;
    EXPECT_FALSE(hasGlass(rear));
    rear.glass = 1;
    EXPECT_TRUE(buildModel(rear).vertices.empty());
    ModelKey house = rear;
    house.kind = ModelKind::Building;
    house.glass = 0;
    EXPECT_FALSE(hasGlass(house));
}

// A vehicle going round a circle of `radius` (+ bends towards +x, - towards -x) at
// `speed` (negative: backing), 60 frames a second for `seconds`; the steering wheel's
// angle as the renderer hands it to the cab at the end.
float wheelAfter(float radius, float speed, float seconds, float wheelbase) {
    SteerTrack track;
    const float r = std::fabs(radius), side = radius < 0 ? -1.0f : 1.0f;
    const float dt = 1.0f / 60;
    float s = 40, angle = 0;
    Vec3 last{};
    for (int frame = 0; frame * dt < seconds; ++frame) {
        Vec3 p, f;
        if (radius == 0) {
            p = {0, 0, s};
            f = {0, 0, 1};
        } else {
            const float t = s / r;
            p = {side * (r - r * std::cos(t)), 0, r * std::sin(t)};
            f = {side * std::sin(t), 0, std::cos(t)};
        }
        angle = steeringWheelAngle(track.update(p, f, frame == 0 ? p : last, wheelbase, dt));
        last = p;
        s += speed * dt;
    }
    return angle;
}

TEST(Models, TheSteeringWheelTurnsWithTheBendTheBusTakes) {
    const float lock = kFrontLock * kSteeringRatio;
    struct Case {
        const char* what;
        float radius, speed, seconds;
        float want;  // the wheel's angle, radians
    } cases[] = {
        {"straight on", 0, 10, 3, 0},
        {"a bend to the right", 40, 10, 3, kSteeringRatio * std::atan(6.0f / 40)},
        {"a bend to the left", -40, 10, 3, -kSteeringRatio * std::atan(6.0f / 40)},
        {"a tight bend, at the lock", 4, 5, 3, lock},
        {"backing round a bend to the right", 40, -5, 4, kSteeringRatio * std::atan(6.0f / 40)},
        {"standing in a bend", 40, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(wheelAfter(c.radius, c.speed, c.seconds, 6), c.want, 0.05f);
    }
    // Leaving the bend, the wheel comes back to the middle.
    SteerTrack track;
    const float dt = 1.0f / 60;
    track.angle = 0.4f;
    track.update({0, 0, 0}, {0, 0, 1}, {0, 0, 0}, 6, dt);
    float z = 0;
    for (int i = 0; i < 120; ++i, z += 0.2f)
        track.update({0, 0, z + 0.2f}, {0, 0, 1}, {0, 0, z}, 6, dt);
    EXPECT_NEAR(track.angle, 0, 0.01f);
    // A bad pose does not poison what is kept.
    track.update({0, 0, NAN}, {0, 0, 1}, {0, 0, z}, 6, dt);
    EXPECT_TRUE(std::isfinite(track.angle));
}

TEST(Models, TheSteeringWheelsRimTurnsInItsOwnPlaneAboutTheHub) {
    for (uint8_t variant = 0; variant < 5; ++variant) {
        SCOPED_TRACE("variant " + std::to_string(variant));
        ModelKey k = gameBus(variant, ModelPart::Front);
        const MeshData m = buildModel(k);
        // The axis the shader turns the wheel about: square to the leaning rim.
        const Vec3 axis{0, std::sin(kWheelLean), std::cos(kWheelLean)};
        int turning = 0;
        float widest = 0;
        for (const MeshVertex& v : m.vertices) {
            if (static_cast<int>(v.anim[0] + 0.5f) != 4)
                continue;
            ++turning;
            const Vec3 q = Vec3{v.position[0], v.position[1], v.position[2]} -
                           Vec3{v.anim[3], v.anim[1], v.anim[2]};
            // On the rim's plane (to within the rim's thickness), and no further out than it.
            EXPECT_LT(std::fabs(dot(q, axis)), 0.03f);
            widest = std::max(widest, length(q));
        }
        EXPECT_GT(turning, 100);
        EXPECT_GT(widest, 0.2f);
        EXPECT_LT(widest, 0.26f);
        // Only the front half has a cab.
        k.part = ModelPart::Rear;
        for (const MeshVertex& v : buildModel(k).vertices)
            ASSERT_NE(static_cast<int>(v.anim[0] + 0.5f), 4);
    }
}

}  // namespace
}  // namespace cb::window
