// Transforms and the hierarchy: world pose through parents, re-parenting, Euler angles,
// facing a point, sibling order and finding objects by path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "core_fixture.h"

namespace cb::test {
namespace {

// A 3x4 affine matrix built the slow, obvious way, to check the transform against.
struct Affine {
    // Three rows of four: columns 0 to 2 hold the turned and scaled axes, column 3 the
    // translation. The default is the identity, and the fourth row, 0 0 0 1, is implied.
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    static Affine trs(Vec3 t, Quat r, Vec3 s) {
        Affine a;
        // Each column is where one local axis lands: scaled first, then turned. Translation goes
        // in last, so a point is scaled, turned and moved in that order.
        const Vec3 cols[3] = {r.rotate({s.x, 0, 0}), r.rotate({0, s.y, 0}), r.rotate({0, 0, s.z})};
        for (int c = 0; c < 3; ++c) {
            a.m[0][c] = cols[c].x;
            a.m[1][c] = cols[c].y;
            a.m[2][c] = cols[c].z;
        }
        a.m[0][3] = t.x;
        a.m[1][3] = t.y;
        a.m[2][3] = t.z;
        return a;
    }
    Affine operator*(const Affine& o) const {
        Affine r;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j) {
                // The implied fourth row of o adds this matrix's own translation to column 3 and
                // nothing to the others. Two pure moves of 1 and 2 along x give 1 + 1 * 2 = 3.
                float v = j == 3 ? m[i][3] : 0.0f;
                for (int k = 0; k < 3; ++k)
                    v += m[i][k] * o.m[k][j];
                r.m[i][j] = v;
            }
        }
        return r;
    }
    Vec3 apply(Vec3 p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
};

// Uses local values alone and multiplies the parent's matrix on the left, all the way to the root.
// No world pose is read, so a stale cache in Transform cannot leak into the expected value.
Affine worldMatrix(const SceneObject& o) {
    const Transform& t = o.transform();
    const Affine local = Affine::trs(t.localPosition(), t.localRotation(), t.localScale());
    return o.parent() ? worldMatrix(*o.parent()) * local : local;
}

void expectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Compares by angle, not by component, since q and -q are the same turn with opposite numbers. The
// components are printed only on failure.
void expectSameRotation(Quat a, Quat b, float degrees = 0.01f) {
    EXPECT_LT(angleBetween(a, b), degrees)
        << a.x << " " << a.y << " " << a.z << " " << a.w << " vs " << b.x << " " << b.y << " "
        << b.z << " " << b.w;
}

using Transforms = CoreTest;

TEST_F(Transforms, WorldPoseComposesThroughTheParentChain) {
    SceneObject& a = make("a");
    SceneObject& b = make("b", &a);
    SceneObject& c = make("c", &b);
    a.transform().setLocalPosition({10, 0, 0});
    a.transform().setLocalRotation(Quat::axisAngle(Vec3::up(), 90));
    a.transform().setLocalScale({2, 2, 2});
    b.transform().setLocalPosition({1, 0, 0});
    b.transform().setLocalRotation(Quat::axisAngle(Vec3::right(), 90));
    c.transform().setLocalPosition({0, 0, 1});
    // a turns x to -z and doubles: b sits at (10, 0, -2); b turns z to -y, then a turns it.
    expectNear(b.transform().position(), {10, 0, -2});
    // By hand: c's (0, 0, 1) is turned by b to (0, -1, 0) and moved to (1, -1, 0). Then a doubles
    // it to (2, -2, 0), turns it to (0, -2, -2) and moves it to (10, -2, -2).
    expectNear(c.transform().position(), worldMatrix(c).apply({}));
    expectNear(c.transform().position(), {10, -2, -2});
    expectSameRotation(c.transform().rotation(),
                       Quat::axisAngle(Vec3::up(), 90) * Quat::axisAngle(Vec3::right(), 90));
}

TEST_F(Transforms, NonUniformScaleUnderARotatedChildIsAppliedInTheRightSpace) {
    SceneObject& stretched = make("stretched");
    SceneObject& turned = make("turned", &stretched);
    SceneObject& leaf = make("leaf", &turned);
    // The stretch must act after the child's turn, along the parent's x. Applied along the leaf's
    // own x instead, it would give (0, 0, -2).
    stretched.transform().setLocalScale({2, 1, 1});
    turned.transform().setLocalRotation(Quat::axisAngle(Vec3::up(), 90));
    leaf.transform().setLocalPosition({1, 0, 0});
    // Turned maps local x onto world -z, which the x stretch leaves alone.
    expectNear(leaf.transform().position(), {0, 0, -1});
    expectNear(leaf.transform().position(), worldMatrix(leaf).apply({}));
    // A point off every axis shows a swapped axis or sign that the origin would hide. The leaf's
    // offset makes it (1.3, -2, 5), the turn (5, -2, -1.3), and the stretch (10, -2, -1.3).
    const Vec3 p{0.3f, -2, 5};
    expectNear(leaf.transform().transformPoint(p), worldMatrix(leaf).apply(p));
    expectNear(leaf.transform().inverseTransformPoint(leaf.transform().transformPoint(p)), p);
}

TEST_F(Transforms, SetWorldPositionAndRotationUnderAParent) {
    SceneObject& parent = make("parent");
    SceneObject& child = make("child", &parent);
    parent.transform().setLocalPosition({1, 2, 3});
    parent.transform().setLocalEulerAngles({0, 45, 0});
    parent.transform().setLocalScale({2, 3, 4});
    // A world position has to be taken back through the parent's move, turn and uneven scale
    // before it is stored as a local one. Reading it back runs the same chain forwards.
    child.transform().setPosition({-4, 5, 6});
    expectNear(child.transform().position(), {-4, 5, 6});
    const Quat target = Quat::euler({10, 20, 30});
    child.transform().setRotation(target);
    expectSameRotation(child.transform().rotation(), target);
    // The step is along world x: the child is turned and its parent scaled by 2, yet x goes from
    // -4 to exactly -3 and y and z stay.
    child.transform().translate({1, 0, 0});
    expectNear(child.transform().position(), {-3, 5, 6});
}

TEST_F(Transforms, ReparentingKeepsTheWorldPose) {
    SceneObject& from = make("from");
    SceneObject& to = make("to");
    SceneObject& item = make("item", &from);
    from.transform().setLocalPosition({5, 0, 0});
    from.transform().setLocalEulerAngles({0, 30, 0});
    to.transform().setLocalPosition({0, 0, 7});
    to.transform().setLocalEulerAngles({0, -60, 10});
    // The scale is uniform on purpose of exactness: under an uneven scale, a turned child's world
    // shape can't in general be written as a local move, turn and scale.
    to.transform().setLocalScale({2, 2, 2});
    item.transform().setLocalPosition({1, 1, 1});
    item.transform().setLocalEulerAngles({15, 0, 0});
    const Vec3 position = item.transform().position();
    const Quat rotation = item.transform().rotation();

    // By default setParent rewrites the local pose so the world pose stays. The item's world scale
    // is 1 and the new parent's is 2, so its local scale becomes 1 / 2 = 0.5.
    item.setParent(&to);
    EXPECT_EQ(item.parent(), &to);
    expectNear(item.transform().position(), position);
    expectSameRotation(item.transform().rotation(), rotation, 0.05f);
    expectNear(item.transform().localScale(), {0.5f, 0.5f, 0.5f});
    expectNear(item.transform().lossyScale(), {1, 1, 1});

    // With no parent the local pose is the world pose, so the scale returns to 0.5 * 2 = 1.
    item.setParent(nullptr);
    EXPECT_EQ(item.parent(), nullptr);
    expectNear(item.transform().position(), position);
    expectNear(item.transform().localScale(), {1, 1, 1});
}

TEST_F(Transforms, ReparentingWithoutKeepingThePoseKeepsTheLocalPose) {
    SceneObject& to = make("to");
    to.transform().setLocalPosition({0, 10, 0});
    SceneObject& item = make("item");
    item.transform().setLocalPosition({1, 0, 0});
    // With false the local numbers stay and the world pose follows the new parent: (1, 0, 0) under
    // (0, 10, 0) lands at (1, 10, 0).
    item.setParent(&to, false);
    expectNear(item.transform().localPosition(), {1, 0, 0});
    expectNear(item.transform().position(), {1, 10, 0});
}

TEST_F(Transforms, ReparentingUnderItselfOrADescendantIsRefused) {
    LogCapture log;
    SceneObject& a = make("a");
    SceneObject& b = make("b", &a);
    // Accepting this would close the loop a, b, a, and a walk up the parents would not end. Each
    // refusal leaves the hierarchy as it was and logs one error.
    a.setParent(&b);
    a.setParent(&a);
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(b.parent(), &a);
    EXPECT_EQ(log.count(LogLevel::Error), 2);
}

TEST_F(Transforms, ReparentingUnderAnInactiveParentDeactivatesAndBack) {
    SceneObject& hidden = make("hidden", nullptr, false);
    SceneObject& item = make("item");
    probe(item, "i");
    // The item's own active flag stays set; only its parent hides it. That is enough to run
    // disable, and leaving the parent runs enable again, but create does not run a second time.
    item.setParent(&hidden);
    EXPECT_FALSE(item.activeInHierarchy());
    item.setParent(nullptr);
    EXPECT_TRUE(item.activeInHierarchy());
    EXPECT_EQ(trace, (Trace{"i.create", "i.enable", "i.disable", "i.enable"}));
}

TEST_F(Transforms, ReparentingMovesTheSubtreeToTheParentsScene) {
    const int other = world->createScene("other", 2);
    SceneObject& there = world->createObject("there", nullptr, true, other);
    SceneObject& item = make("item");
    SceneObject& leaf = make("leaf", &item);
    // The scene belongs to the whole tree, so the leaf changes scene with the item although only
    // the item was re-parented. The old root path stops resolving.
    item.setParent(&there);
    EXPECT_EQ(item.scene(), other);
    EXPECT_EQ(leaf.scene(), other);
    EXPECT_EQ(world->findPath("there/item/leaf"), &leaf);
    EXPECT_EQ(world->findPath("item"), nullptr);
}

class EulerRoundTrip : public CoreTest, public ::testing::WithParamInterface<Vec3> {};

// Several angle triples can name one rotation, so the read-back is compared as a rotation and the
// angles are only held to a range. For {45, 370, -725}, the triple {45, 10, 355} would be one
// right answer.
TEST_P(EulerRoundTrip, ReadBackGivesTheSameRotationWithAnglesInRange) {
    const Vec3 d = GetParam();
    SceneObject& o = make("o");
    o.transform().setLocalEulerAngles(d);
    const Vec3 e = o.transform().localEulerAngles();
    for (float v : {e.x, e.y, e.z}) {
        EXPECT_GE(v, 0.0f);
        // The bound is strict because a tiny negative angle plus 360 can round to exactly 360 in
        // float.
        EXPECT_LT(v, 360.0f);
    }
    expectSameRotation(Quat::euler(e), Quat::euler(d), 0.02f);
}

// The values crowd around x of 90 and -90 from both sides, go past them, need whole turns taken
// off, as 370 and -725 do, and sit just either side of zero where the range wraps.
INSTANTIATE_TEST_SUITE_P(Table, EulerRoundTrip,
                         ::testing::Values(Vec3{0, 0, 0}, Vec3{10, 20, 30}, Vec3{-10, -20, -30},
                                           Vec3{0, 180, 0}, Vec3{0, -90, 0}, Vec3{45, 370, -725},
                                           Vec3{89, 10, 20}, Vec3{89.5f, 10, 20},
                                           Vec3{89.9f, 30, 40}, Vec3{90, 0, 0}, Vec3{90, 30, 40},
                                           Vec3{-90, 30, 40}, Vec3{-89.7f, 30, 40}, Vec3{270, 5, 5},
                                           Vec3{120, 0, 0}, Vec3{180, 0, 180}, Vec3{359.999f, 0, 0},
                                           Vec3{-0.0001f, 0, 0}));

TEST_F(Transforms, EulerAnglesReadBackAsWritten) {
    SceneObject& o = make("o");
    o.transform().setLocalEulerAngles({10, -30, 370});
    // Stricter than the round trip above: the same triple must come back, wrapped into range. So
    // -30 becomes 330 and 370 becomes 10.
    expectNear(o.transform().localEulerAngles(), {10, 330, 10}, 1e-3f);
    o.transform().setLocalEulerAngles({0, 180, 0});
    // A half turn about y equals {180, 0, 180} as a rotation, so this pins which of the two is
    // read back.
    expectNear(o.transform().localEulerAngles(), {0, 180, 0}, 1e-3f);
}

TEST_F(Transforms, LookAtTurnsForwardToThePoint) {
    SceneObject& parent = make("parent");
    // The tilted parent makes the eye's local and world axes differ, so a lookAt that treated the
    // target or the turn as local would miss.
    parent.transform().setLocalEulerAngles({0, 70, 20});
    SceneObject& eye = make("eye", &parent);
    eye.transform().setLocalPosition({1, 2, 3});
    for (Vec3 target : {Vec3{10, 2, 3}, Vec3{-5, 0, 0}, Vec3{1, 50, 3.001f}, Vec3{0, 0, -9}}) {
        eye.transform().lookAt(target);
        // The target is a world point, so the wanted direction starts from the eye's world
        // position, which the parent's turn has moved away from (1, 2, 3).
        const Vec3 want = normalized(target - eye.transform().position());
        expectNear(eye.transform().forward(), want, 1e-3f);
    }
    eye.transform().lookAt({10, 2, 3});
    // The parent's 20 degree tilt must not carry over: the head is kept up in world space.
    EXPECT_GT(eye.transform().up().y, 0.9f) << "level look keeps the head up";
    const Quat before = eye.transform().rotation();
    eye.transform().lookAt(eye.transform().position());  // no direction: unchanged
    expectSameRotation(eye.transform().rotation(), before);
    // Here the direction lies along world up, so up can't settle the roll. Only forward is
    // checked.
    eye.transform().lookAt(eye.transform().position() + Vec3{0, 5, 0});  // straight up
    expectNear(eye.transform().forward(), {0, 1, 0}, 1e-3f);
}

TEST_F(Transforms, LocalRotationIsKeptUnit) {
    SceneObject& o = make("o");
    // The length is the root of 8, about 2.83, so this is stored as roughly (0, 0.707, 0, 0.707),
    // a quarter turn about y.
    o.transform().setLocalRotation({0, 2, 0, 2});
    const Quat q = o.transform().localRotation();
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    // A zero quaternion has no length to divide by; the identity is stored in its place.
    o.transform().setLocalRotation({0, 0, 0, 0});
    EXPECT_EQ(o.transform().localRotation(), Quat::identity());
}

// A rotation is stored as normalising it gives, bit for bit, however often and in
// whatever order it is set: values that differ only in the sign of a zero are different
// rotations to store.
TEST_F(Transforms, ALocalRotationSetAgainIsStoredAsTheFirstTime) {
    SceneObject& o = make("o");
    Transform& t = o.transform();
    // The squares add up to 0.95, so normalising changes the bits and the stored value differs
    // from the one passed in.
    const Quat skew{0.1f, 0.2f, 0.3f, 0.9f};
    t.setLocalRotation(skew);
    const Quat first = t.localRotation();
    // Puts another rotation in between, so the next write of skew can't match what is stored.
    t.setLocalRotation({0, 0, 0, 2});
    EXPECT_TRUE(sameBits(t.localRotation(), Quat::identity()));
    t.setLocalRotation(skew);
    EXPECT_TRUE(sameBits(t.localRotation(), first));
    // This time skew is also the last value set. A shortcut for repeated writes must leave the
    // same bits as the full path.
    t.setLocalRotation(skew);
    EXPECT_TRUE(sameBits(t.localRotation(), first));

    t.setLocalRotation({-0.0f, 0.6f, 0, 0.8f});
    EXPECT_TRUE(std::signbit(t.localRotation().x));
    // The two values compare equal with ==, as -0 equals 0, so a shortcut that skipped equal
    // writes would leave the old sign in place.
    t.setLocalRotation({0.0f, 0.6f, 0, 0.8f});
    EXPECT_FALSE(std::signbit(t.localRotation().x));
}

// The world pose written at once is the one setPosition then setRotation write, bit for
// bit, at the root and under a moved, turned and scaled parent.
TEST_F(Transforms, PositionAndRotationAtOnceAreThoseSetOneAfterTheOther) {
    SceneObject& parent = make("parent");
    parent.transform().setLocalPosition({1, 2, 3});
    parent.transform().setLocalEulerAngles({5, 45, 10});
    parent.transform().setLocalScale({2, 3, 4});
    SceneObject& root = make("root");
    // Three settings: no parent, a parent that was never moved, and one whose move, turn and
    // uneven scale all have to be undone.
    for (SceneObject* under : {static_cast<SceneObject*>(nullptr), &root, &parent}) {
        SCOPED_TRACE(under ? under->name() : "none");
        SceneObject& once = make("once", under);
        SceneObject& twice = make("twice", under);
        const Vec3 p{-4, 5, 6.5f};
        const Quat q = Quat::euler({10, 20, 30});
        once.transform().setPositionAndRotation(p, q);
        twice.transform().setPosition(p);
        twice.transform().setRotation(q);
        const Vec3 a = once.transform().localPosition(), b = twice.transform().localPosition();
        // The bytes are compared because float equality takes -0 for 0 and a tolerance would hide
        // a different order of arithmetic.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof(Vec3)), 0);
        EXPECT_TRUE(sameBits(once.transform().localRotation(), twice.transform().localRotation()));
        EXPECT_TRUE(sameBits(once.transform().rotation(), twice.transform().rotation()));
    }
}

// The reads for many poses at once, and position() read before the cache is checked,
// give the bits of transformPoint and lossyScale, -0 included, at a root and at a child
// of a root, with and without the cache filled.
TEST_F(Transforms, NearRootReadsGiveTheBitsOfTheCachedReads) {
    const float nz = -0.0f;
    // In float addition -0 + 0 gives 0, while -0 + -0 stays -0. A fast path that skips adding a
    // zero can therefore change the sign bit, and these positions bring that out.
    const Vec3 rootAt[] = {{3, 4, 5}, {nz, nz, nz}, {nz, 0, 2}};
    // One plain scale, one stretch and one mirror: with the last two the root's lossy scale is not
    // one, so a near-root read must refuse.
    const Vec3 rootScale[] = {{1, 1, 1}, {2, 1, 1}, {-1, 1, 1}};
    // In turn: at the root's origin, at the origin with negative zeros, off the origin, and scaled
    // with a flipped axis.
    const struct {
        Vec3 at, scale;
    } childPose[] = {{{}, {1, 1, 1}}, {{nz, 0, nz}, {1, 1, 1}}, {{1, 2, 3}, {1, 1, 1}},
                     {{}, {1, -2, 1}}};
    const Vec3 points[] = {{}, {nz, nz, nz}, {0.5f, -1, 2}};
    SceneObject& root = make("root");
    SceneObject& child = make("child", &root);
    SceneObject& leaf = make("leaf", &child);  // deeper: the cached path
    // Counts the reads that were answered as near-root ones, for the check at the end.
    int near = 0;
    // Compares the different ways to read one pose. The order of the calls matters, as a read may
    // fill the cache and so hide a fault in the one after it.
    const auto check = [&](const SceneObject& o, Vec3 p, bool cached) {
        SCOPED_TRACE(o.name());
        const Transform& t = o.transform();
        const Vec3 origin = t.position();  // first, while the cache may be unchecked
        Transform::NearRootPose pose{};
        // May refuse. The checks that follow up to the early return hold either way; those after
        // it hold only for a near-root answer.
        const bool isNear = t.readNearRoot(p, pose);
        Vec3 point, lossy;
        t.pointAndScale(p, point, lossy);
        // Taken before the remaining reads, so the later check shows that reading alone leaves the
        // version as it is.
        const uint64_t version = t.poseVersion();
        if (cached)
            (void)t.position();
        EXPECT_TRUE(sameBits(point, t.transformPoint(p)));
        EXPECT_TRUE(sameBits(lossy, t.lossyScale()));
        // A root's position is its local one as it is; a child's is where its origin goes.
        EXPECT_TRUE(sameBits(origin, o.parent() ? t.transformPoint(Vec3{}) : t.localPosition()));
        EXPECT_EQ(t.poseVersion(), version);
        if (!isNear)
            return;
        ++near;
        // The leaf is two levels below the root, so a near-root answer for it would leave out a
        // level.
        EXPECT_NE(&o, &leaf);
        EXPECT_TRUE(sameBits(pose.point, point));
        // A near-root pose carries a point and a version but no scale is checked from it, so it
        // may be given only where the lossy scale is exactly one.
        EXPECT_TRUE(sameBits(lossy, Vec3::one()));
        EXPECT_EQ(pose.version, version);
        // The kept form names the same root, which holds at once and gives the same point.
        bool child = false;
        // The kept form is a pointer to the root's transform plus a flag: a root names itself with
        // the flag false, a child names its parent with the flag true.
        const Transform* r = t.nearRoot(p, child);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r, o.parent() ? &o.parent()->transform() : &t);
        EXPECT_EQ(child, o.parent() != nullptr);
        // nearRootPoint takes no argument, so it is read only after nearRootHolds has said yes for
        // the same p.
        EXPECT_TRUE(r->nearRootHolds(p, child, t.poseEpoch() + 1));
        EXPECT_TRUE(sameBits(r->nearRootPoint(), point));
    };
    // The loops make 2 * 3 * 3 * 4 = 72 poses, each checked for two cache settings, three points
    // and three objects: 1296 checks in all.
    for (const bool turned : {false, true}) {
        root.transform().setLocalRotation(turned ? Quat::euler({10, 30, 0}) : Quat::identity());
        for (const Vec3 at : rootAt) {
            for (const Vec3 scale : rootScale) {
                for (const auto& own : childPose) {
                    // The child first: its pose version must follow the later write.
                    child.transform().setLocalPosition(own.at);
                    child.transform().setLocalScale(own.scale);
                    root.transform().setLocalPosition(at);
                    root.transform().setLocalScale(scale);
                    // The uncached pass has to come first, straight after the writes, because the
                    // checks themselves read the pose and may fill the cache.
                    for (const bool cached : {false, true}) {
                        for (const Vec3 p : points) {
                            for (const SceneObject* o : {&root, &child, &leaf})
                                check(*o, p, cached);
                        }
                    }
                }
            }
        }
    }
    // Without this the test would still pass if readNearRoot refused every time.
    EXPECT_GT(near, 0);
}

// A near-root read kept across changes: while its root says it holds, the root's point
// is the child's point and the child is unscaled; a change of the root's pose is seen
// through the root's last write.
TEST_F(Transforms, AKeptNearRootReadHoldsOnlyWhileItGivesTheChildsPoint) {
    SceneObject& root = make("root");
    SceneObject& child = make("child", &root);
    SceneObject& sibling = make("sibling", &root);
    SceneObject& elsewhere = make("elsewhere");
    root.transform().setLocalPosition({1, 2, 3});
    Transform& t = child.transform();
    // The steps build on each other: each starts from the pose and parents the one before left, so
    // their order is part of the test.
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"nothing", [] {}},
        {"the root moves", [&] { root.transform().setLocalPosition({4, 0, -1}); }},
        {"the root turns", [&] { root.transform().setLocalEulerAngles({0, 30, 0}); }},
        {"the child moves", [&] { t.setLocalPosition({1, 0, 0}); }},
        {"the child back", [&] { t.setLocalPosition({}); }},
        {"the child scaled", [&] { t.setLocalScale({2, 2, 2}); }},
        {"the child unscaled", [&] { t.setLocalScale({1, 1, 1}); }},
        {"the child turns", [&] { t.setLocalEulerAngles({10, 0, 0}); }},
        {"a sibling moves", [&] { sibling.transform().setLocalPosition({5, 5, 5}); }},
        {"the root scaled", [&] { root.transform().setLocalScale({1, 3, 1}); }},
        {"the root unscaled", [&] { root.transform().setLocalScale({1, 1, 1}); }},
        {"the child moved to another root", [&] { child.setParent(&elsewhere, false); }},
        {"the root made a child", [&] { root.setParent(&elsewhere, false); }},
        {"the root a root again", [&] { root.setParent(nullptr, false); }},
    };
    int held = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        bool isChild = false;
        // Asked afresh before every step, so each change is judged against a read that was right
        // just before it. A null result means there is nothing to keep for this step.
        const Transform* r = t.nearRoot({}, isChild);
        // Handed back to nearRootHolds after the change, so that it can tell writes made since
        // this read.
        const uint64_t since = t.poseEpoch() + 1;
        const uint64_t written = r ? r->rootWrittenAt() : 0;
        const Vec3 before = t.transformPoint({});
        s.change();
        // Refusing is allowed at any step; what must not happen is to hold and be wrong. When the
        // child goes to the other root, the old root is still asked: its own point is (4, 0, -1),
        // while the child's is now (0, 0, 0).
        if (!r || !r->nearRootHolds({}, isChild, since))
            continue;
        ++held;
        EXPECT_TRUE(sameBits(r->nearRootPoint(), t.transformPoint({})));
        EXPECT_TRUE(sameBits(t.lossyScale(), Vec3::one()));
        // A caller may use the root's last write to skip work, so if that mark hasn't moved while
        // the read holds, the child's point must have the same bits as before the step.
        if (r->rootWrittenAt() == written) {
            EXPECT_TRUE(sameBits(before, t.transformPoint({})));
        }
    }
    EXPECT_GE(held, 3);  // nothing, and the root moving or turning
}

// --- hierarchy ---

TEST_F(Transforms, SiblingOrder) {
    SceneObject& parent = make("parent");
    SceneObject& a = make("a", &parent);
    SceneObject& b = make("b", &parent);
    SceneObject& c = make("c", &parent);
    EXPECT_EQ(c.siblingIndex(), 2u);
    // Moving a child shifts the others and keeps their order: a, b, c becomes c, a, b. Sending a
    // past the end then gives c, b, a.
    c.setSiblingIndex(0);
    EXPECT_EQ(parent.child(0), &c);
    EXPECT_EQ(parent.child(1), &a);
    EXPECT_EQ(parent.child(2), &b);
    a.setSiblingIndex(99);  // past the end: last
    EXPECT_EQ(parent.child(2), &a);
    EXPECT_EQ(a.siblingIndex(), 2u);
    SceneObject& root2 = make("root2");
    // A root counts its place among the roots of its scene, where parent already holds index 0.
    EXPECT_EQ(root2.siblingIndex(), 1u);
    root2.setSiblingIndex(0);
    EXPECT_EQ(world->scene(sceneHandle)->roots.front().get(), &root2);
}

TEST_F(Transforms, ChildOutOfRangeIsAnErrorNotACrash) {
    LogCapture log;
    SceneObject& parent = make("parent");
    make("only", &parent);
    EXPECT_NE(parent.child(0), nullptr);
    EXPECT_EQ(parent.child(1), nullptr);
    // The largest size_t. A bounds check that adds one to the index would wrap to 0 and let it
    // through.
    EXPECT_EQ(parent.child(static_cast<size_t>(-1)), nullptr);
    EXPECT_EQ(log.count(LogLevel::Error), 2);
    EXPECT_TRUE(log.contains("parent"));
}

TEST_F(Transforms, FindByPathIncludesInactiveObjects) {
    SceneObject& hud = make("HUD");
    SceneObject& panel = make("Panel", &hud, false);
    SceneObject& button = make("OpenDoorButton", &panel);
    EXPECT_EQ(hud.find("Panel/OpenDoorButton"), &button);
    EXPECT_EQ(hud.find("Panel"), &panel);
    // An empty relative path is the object itself, but an empty part between two slashes matches
    // no child. An empty world path has no object to start from and gives null.
    EXPECT_EQ(hud.find(""), &hud);
    EXPECT_EQ(hud.find("Panel/Nope"), nullptr);
    EXPECT_EQ(hud.find("Panel//OpenDoorButton"), nullptr);
    EXPECT_EQ(world->findPath("HUD/Panel/OpenDoorButton"), &button);
    EXPECT_EQ(button.path(), "HUD/Panel/OpenDoorButton");
    EXPECT_EQ(world->findPath("Panel"), nullptr) << "paths start at a scene root";
    EXPECT_EQ(world->findPath(""), nullptr);
}

TEST_F(Transforms, FindPathLooksInEveryLoadedSceneSurvivorsFirst) {
    SceneObject& here = make("Shared");
    make("OnlyHere", &here);
    const int other = world->createScene("other", 2);
    SceneObject& there = world->createObject("Shared", nullptr, false, other);
    SceneObject& deep = world->createObject("Deep", &there);
    // The active scene's Shared has no Deep, so the search must go on to the next root instead of
    // stopping at the first matching name. The Shared it finds is inactive, which doesn't exclude
    // it.
    EXPECT_EQ(world->findPath("Shared/Deep"), &deep) << "a root of that name without it is skipped";
    EXPECT_EQ(world->findPath("Shared"), &here);
    SceneObject& kept = world->createObject("Shared", nullptr, true, other);
    world->keepAcrossLoads(kept);
    // Three roots now share the name. The persistent scene is searched first, so the kept one wins
    // although it was made last.
    EXPECT_EQ(world->findPath("Shared"), &kept);
}

TEST_F(Transforms, ObjectsCannotBeParentedAcrossWorlds) {
    LogCapture log;
    // This world is destroyed at the end of the test, before the fixture's, so a link between the
    // two would outlive one of its ends.
    World other;
    SceneObject& stranger = other.createObject("stranger");
    SceneObject& mine = make("mine");
    mine.setParent(&stranger);
    EXPECT_EQ(mine.parent(), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Error, "another world"));
}

}  // namespace
}  // namespace cb::test

namespace cb::test {
namespace {

// World poses are cached; each case reads every pose (filling the cache), changes the
// hierarchy or a local pose, and reads them again against matrices built from scratch.
struct CacheCase {
    // Becomes the end of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores, as gtest requires.
    const char* name;
    // Gets the tree the test builds: a over b over c, with d a separate root. It may re-parent,
    // create or destroy, and may check poses along the way.
    std::function<void(World&, SceneObject& a, SceneObject& b, SceneObject& c, SceneObject& d)>
        change;
};

class CachedPose : public CoreTest, public ::testing::WithParamInterface<CacheCase> {};

// Checks each world read of one object against a value rebuilt from local poses alone. The calls
// also fill the cache, so a case uses this both to check and to set up the next change.
void expectPoseOf(const SceneObject& o) {
    SCOPED_TRACE(o.name());
    const Affine m = worldMatrix(o);
    expectNear(o.transform().position(), m.apply({}));
    const Vec3 p{0.5f, -1, 2};
    expectNear(o.transform().transformPoint(p), m.apply(p));
    // Each ancestor's rotation goes on the left, and scale plays no part, so the expected rotation
    // stays a pure turn even under an uneven scale.
    Quat q = o.transform().localRotation();
    for (const SceneObject* up = o.parent(); up; up = up->parent())
        q = up->transform().localRotation() * q;
    expectSameRotation(o.transform().rotation(), q);
    // The lossy scale is the plain product of the scales, axis by axis, with the turns between
    // levels ignored. It is therefore not the matrix's true stretch when a scaled parent has a
    // turned child.
    Vec3 s = o.transform().localScale();
    for (const SceneObject* up = o.parent(); up; up = up->parent())
        s = mul(up->transform().localScale(), s);
    expectNear(o.transform().lossyScale(), s);
    // True only if every level is exactly the identity. A parent moved by 1 with a child moved by
    // -1 puts the child at the world origin, yet isIdentity has to be false.
    bool identity = true;
    for (const SceneObject* up = &o; up; up = up->parent()) {
        const Transform& t = up->transform();
        identity = identity && t.localPosition() == Vec3{} &&
                   t.localRotation() == Quat::identity() && t.localScale() == Vec3::one();
    }
    EXPECT_EQ(o.transform().isIdentity(), identity);
}

// The flow is: build the tree, read every pose to fill the cache, note versions and poses, run the
// case, then read again. Skipping the first read would leave nothing stale to catch.
TEST_P(CachedPose, ReadsFollowEveryChange) {
    // a > b > c, and d a root of its own.
    SceneObject& a = make("a");
    SceneObject& b = make("b", &a);
    SceneObject& c = make("c", &b);
    SceneObject& d = make("d");
    a.transform().setLocalPosition({10, 0, 0});
    a.transform().setLocalEulerAngles({0, 90, 0});
    b.transform().setLocalPosition({1, 2, 0});
    b.transform().setLocalScale({2, 1, 1});
    c.transform().setLocalPosition({0, 0, 3});
    c.transform().setLocalEulerAngles({30, 0, 0});
    d.transform().setLocalPosition({-5, 0, 5});
    d.transform().setLocalEulerAngles({0, 0, 45});
    for (SceneObject* o : {&a, &b, &c, &d})
        expectPoseOf(*o);
    // Held by reference that knows when its object is gone: a case may destroy one.
    const Ref<SceneObject> all[] = {Ref<SceneObject>(&a), Ref<SceneObject>(&b),
                                    Ref<SceneObject>(&c), Ref<SceneObject>(&d)};
    // A pose version that stays promises the same world pose.
    struct Seen {
        uint64_t version;
        Vec3 position, scale;
    };
    const auto seen = [](const SceneObject& o) {
        const Transform& t = o.transform();
        // Braced initialisers run left to right, so the version is read before the position and
        // scale it vouches for.
        return Seen{t.poseVersion(), t.position(), t.lossyScale()};
    };
    Seen before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = seen(*all[i].get());
    GetParam().change(*world, a, b, c, d);
    for (int i = 0; i < 4; ++i) {
        // The case destroyed this object, so there is no pose left to compare.
        if (!all[i])
            continue;
        expectPoseOf(*all[i].get());
        const Seen now = seen(*all[i].get());
        // The promise runs one way: an unchanged version means the same bits, while a new version
        // with an unchanged pose is allowed. The pose check above has already caught a version
        // that stood still over a real change.
        if (now.version == before[i].version) {
            EXPECT_TRUE(sameBits(now.position, before[i].position)) << all[i]->name();
            EXPECT_TRUE(sameBits(now.scale, before[i].scale)) << all[i]->name();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CachedPose,
    ::testing::Values(
        CacheCase{"RootMoves",
                  [](World&, SceneObject& a, SceneObject&, SceneObject&, SceneObject&) {
                      a.transform().setLocalPosition({0, 4, 0});
                  }},
        CacheCase{"RootTurnsAndScales",
                  [](World&, SceneObject& a, SceneObject&, SceneObject&, SceneObject&) {
                      // Both writes land on the root with no read between them, and the uneven
                      // scale then acts on the turned levels below.
                      a.transform().setLocalRotation(Quat::euler({10, 20, 30}));
                      a.transform().setLocalScale({1, 3, 0.5f});
                  }},
        CacheCase{"MiddleMovesAfterTheLeafWasRead",
                  [](World&, SceneObject&, SceneObject& b, SceneObject& c, SceneObject&) {
                      (void)c.transform().position();
                      // A world position on the middle level: it is first converted through a, and
                      // c, whose pose was read just before, must follow b.
                      b.transform().setPosition({7, 7, 7});
                  }},
        // World rotations below a root are built when read: turns read only through
        // positions in between must still reach the rotation read last.
        CacheCase{"TurnsReadOnlyThroughPositionsInBetween",
                  [](World&, SceneObject& a, SceneObject& b, SceneObject& c, SceneObject&) {
                      a.transform().setLocalRotation(Quat::euler({0, 0, 60}));
                      (void)c.transform().position();
                      b.transform().setLocalEulerAngles({20, 0, 0});
                      (void)c.transform().position();
                      // Moves the root without turning it. The two turns before it were picked up
                      // by position reads alone and must still show in the rotation read at the
                      // end.
                      a.transform().setLocalPosition({1, 1, 1});
                      (void)b.transform().position();
                  }},
        CacheCase{"LeafMovesByWorldPosition",
                  [](World&, SceneObject&, SceneObject&, SceneObject& c, SceneObject&) {
                      // The world pose is set through b's uneven scale and a's turn, so the local
                      // values stored are far from the numbers given.
                      c.transform().setPosition({1, 1, 1});
                      c.transform().setRotation(Quat::euler({0, 45, 0}));
                  }},
        CacheCase{"MiddleReparentedKeepingItsPose",
                  [](World&, SceneObject&, SceneObject& b, SceneObject&, SceneObject& d) {
                      // The pose of b is converted for its new parent, but c's local pose isn't
                      // touched: c must notice that its ancestors are now b and d.
                      b.setParent(&d);
                  }},
        CacheCase{"MiddleReparentedKeepingItsLocalPose",
                  [](World&, SceneObject&, SceneObject& b, SceneObject&, SceneObject& d) {
                      // With the local pose kept, b and c both jump in the world although neither
                      // had its own numbers written.
                      b.setParent(&d, false);
                  }},
        CacheCase{"LeafBecomesARoot", [](World&, SceneObject&, SceneObject&, SceneObject& c,
                                         SceneObject&) { c.setParent(nullptr, false); }},
        CacheCase{"RootMovedWhileInactiveThenActivated",
                  [](World&, SceneObject& a, SceneObject&, SceneObject&, SceneObject&) {
                      a.setActive(false);
                      // A write to an inactive object still has to outdate the cached poses below
                      // it, since activating it is not a change of pose.
                      a.transform().setLocalPosition({-3, 0, 0});
                      a.setActive(true);
                  }},
        CacheCase{"LeafReparentedOutOfADestroyedParent",
                  [](World& w, SceneObject&, SceneObject& b, SceneObject& c, SceneObject& d) {
                      // c has to leave before b is destroyed. Afterwards b is skipped by the final
                      // check, and c must follow d's move without looking at its former parent.
                      c.setParent(&d);
                      w.destroyImmediate(b);
                      d.transform().setLocalPosition({0, -1, 0});
                  }},
        CacheCase{"ChildCreatedUnderAMovedParent",
                  [](World& w, SceneObject& a, SceneObject&, SceneObject&, SceneObject&) {
                      a.transform().setLocalPosition({2, 2, 2});
                      SceneObject& e = w.createObject("e", &a);
                      e.transform().setLocalPosition({1, 0, 0});
                      // Checked here because the test's own loop knows only a, b, c and d.
                      expectPoseOf(e);
                  }},
        // Reads from the leaf only, between changes at every level: each read must see
        // the changes above it that no read of the levels between has picked up.
        CacheCase{"ChangesAtEveryLevelReadFromTheLeaf",
                  [](World&, SceneObject& a, SceneObject& b, SceneObject& c, SceneObject& d) {
                      a.transform().setLocalPosition({0, 4, 0});
                      expectPoseOf(c);
                      b.transform().setLocalPosition({0, 0, -2});
                      a.transform().setLocalRotation(Quat::euler({0, 0, 60}));
                      expectPoseOf(c);
                      c.transform().setLocalScale({1, 2, 1});
                      b.setParent(&d);
                      // The first read of c since both its own scale and its grandparent changed,
                      // so the two kinds of change have to be picked up together.
                      expectPoseOf(c);
                      d.transform().setLocalEulerAngles({90, 0, 0});
                      expectPoseOf(c);
                  }},
        // A sibling's read brings the middle up to date; the leaf, read next, must still
        // see that the middle changed since the leaf's own pose was built.
        CacheCase{"MiddleMovesAndASiblingIsReadFirst",
                  [](World& w, SceneObject&, SceneObject& b, SceneObject& c, SceneObject&) {
                      SceneObject& e = w.createObject("e", &b);
                      expectPoseOf(e);
                      b.transform().setLocalPosition({3, 0, 0});
                      // This read refreshes b on the way, so b no longer looks out of date when c
                      // is read next. c has to compare with what b was when c's own pose was
                      // built.
                      expectPoseOf(e);
                      expectPoseOf(c);
                  }},
        // A root's scale back at exactly one: a child at its origin is mapped by the
        // move alone again.
        CacheCase{"RootScaledAndBackToOne",
                  [](World&, SceneObject& a, SceneObject&, SceneObject&, SceneObject&) {
                      // The read after this line makes the stretched state take hold, so that
                      // going back to one has something to undo.
                      a.transform().setLocalScale({2, 1, 1});
                      (void)a.transform().transformPoint({});
                      a.transform().setLocalScale({1, 1, 1});
                  }},
        // A root read as a root, then made a child: its reads now go through its parent.
        CacheCase{"RootBecomesAChildKeepingItsLocalPose",
                  [](World&, SceneObject&, SceneObject&, SceneObject& c, SceneObject& d) {
                      (void)d.transform().position();
                      (void)d.transform().isIdentity();
                      // d ends three levels below a, and whatever its earlier reads kept about
                      // being a root must no longer be used.
                      d.setParent(&c, false);
                  }},
        // A root that comes to rest at the origin is the identity, and stops being it
        // when it moves again.
        CacheCase{"RootMovesToTheOriginAndAway",
                  [](World&, SceneObject&, SceneObject&, SceneObject&, SceneObject& d) {
                      d.transform().setLocalPosition({});
                      d.transform().setLocalRotation(Quat::identity());
                      // d started at (-5, 0, 5) with a 45 degree turn and a scale of one, so
                      // clearing the position and rotation is enough.
                      EXPECT_TRUE(d.transform().isIdentity());
                      d.transform().setLocalPosition({0, 1, 0});
                  }},
        // Each tree keeps its own epoch: a subtree that moves to another tree and back
        // must follow the changes of the tree it is in at each read.
        CacheCase{"MiddleMovesToAnotherTreeAndBack",
                  [](World&, SceneObject& a, SceneObject& b, SceneObject& c, SceneObject& d) {
                      b.setParent(&d, false);
                      expectPoseOf(c);
                      d.transform().setLocalPosition({0, 6, 0});
                      expectPoseOf(c);
                      b.setParent(&a, false);
                      expectPoseOf(c);
                      // Left unread here, so the test's final check is the first to see it. If c
                      // still followed d's tree, it would miss this move.
                      a.transform().setLocalPosition({1, -6, 0});
                  }},
        // Writes in two trees between two reads of one of them.
        CacheCase{"WritesInTwoTreesBetweenReads",
                  [](World& w, SceneObject& a, SceneObject&, SceneObject& c, SceneObject& d) {
                      SceneObject& e = w.createObject("e", &d);
                      expectPoseOf(c);
                      expectPoseOf(e);
                      d.transform().setLocalPosition({0, 0, 1});
                      // Only d's tree was written since c was last read, so c must come out
                      // unchanged, and this read must not make the write to d look as if it had
                      // been seen.
                      expectPoseOf(c);
                      a.transform().setLocalPosition({0, 0, 2});
                      d.transform().setLocalPosition({0, 0, 3});
                      // e sits at d's origin, so it must read (0, 0, 3): the latest write, not the
                      // 1 from before the write to a.
                      expectPoseOf(e);
                  }},
        // The leaf leaves its tree, whose root then goes: the leaf's checks must not
        // reach into the root that went.
        CacheCase{"LeafLeavesARootThatIsThenDestroyed",
                  [](World& w, SceneObject& a, SceneObject&, SceneObject& c, SceneObject& d) {
                      c.setParent(&d);
                      w.destroyImmediate(a);
                      d.transform().setLocalPosition({0, -1, 0});
                      expectPoseOf(c);
                      // Keeps the world pose and makes c a root. The position set next is then its
                      // world position, (0, 1, 0), with d's move no longer counted.
                      c.setParent(nullptr);
                      c.transform().setLocalPosition({0, 1, 0});
                  }},
        // A root made a child and then a root again.
        CacheCase{"RootBecomesAChildAndARootAgain",
                  [](World&, SceneObject&, SceneObject&, SceneObject& c, SceneObject& d) {
                      d.setParent(&c, false);
                      expectPoseOf(d);
                      d.setParent(nullptr, false);
                      expectPoseOf(d);
                      c.transform().setLocalPosition({0, 2, 0});
                      // With both trees written after the split, d must read (0, 3, 0) and take
                      // nothing from c, its parent a moment ago.
                      d.transform().setLocalPosition({0, 3, 0});
                  }},
        // Two new parents made together, never moved: the leaf must still follow the
        // move from one to the other.
        CacheCase{"LeafMovesBetweenTwoParentsMadeTogether",
                  [](World& w, SceneObject&, SceneObject&, SceneObject& c, SceneObject&) {
                      // e and f have the same pose and a like history, so a check that compares
                      // only their versions or marks could take one for the other.
                      SceneObject& e = w.createObject("e");
                      SceneObject& f = w.createObject("f");
                      expectPoseOf(e);
                      expectPoseOf(f);
                      c.setParent(&e, false);
                      expectPoseOf(c);
                      c.setParent(&f, false);
                      // Written while c is under f and not read there. Back under e, c must be at
                      // (0, 0, 3), its local position; following f by mistake would give (0, 0,
                      // 12).
                      f.transform().setLocalPosition({0, 0, 9});
                      c.setParent(&e, false);
                      expectPoseOf(c);
                  }}),
    [](const ::testing::TestParamInfo<CacheCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cb::test
