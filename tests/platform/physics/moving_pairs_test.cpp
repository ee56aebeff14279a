// Moving volumes against moving volumes in the trigger space, against a plain loop over
// every pair: a ring of spheres driving nose to tail at exactly touching distance (the
// pairs sit on the edge of touching at every step, and the candidates are found again as
// the ring turns), with volumes that jump far and back, grow and shrink, turn into boxes
// and back, are removed, re-added in a freed slot, or dropped on top of others; and
// volumes that turn back, zigzag or pass each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/physics/trigger_space.h"
#include "reference_pairs.h"
#include "shape_helpers.h"

namespace cb {
namespace {

using test::ball;
using test::box;
using test::ReferenceEvents;
using test::referenceEvents;
using Lines = std::vector<std::string>;

// A polygon of `corners` straight sides round a circle of `circumference`, walked by arc
// length (as a road of straight segments), lying at `origin`.
struct Ring {
    Vec3 origin;
    float circumference;
    int corners;

    Vec3 at(float s) const {
        const float side = circumference / static_cast<float>(corners);
        s = std::fmod(s, circumference);
        if (s < 0)
            s += circumference;
        const int i = std::min(static_cast<int>(s / side), corners - 1);
        const float t = (s - static_cast<float>(i) * side) / side;
        const float radius = circumference / (2 * kPi);
        const auto corner = [&](int k) {
            const float a = 2 * kPi * static_cast<float>(k % corners) / static_cast<float>(corners);
            return Vec3{radius * std::cos(a), 0, radius * std::sin(a)};
        };
        const Vec3 p = corner(i), q = corner(i + 1);
        return origin + p + (q - p) * t;
    }
};

struct Volume {
    VolumeHandle handle;
    Shape shape;
    uint64_t key;
    bool wantsStay;
};

// The space and the reference side by side; volumes by key (the key is also the user
// value and the event's name).
class MovingScene {
  public:
    void add(uint64_t key, const Shape& shape, bool wantsStay = false) {
        const VolumeHandle h = space_.add(shape, Motion::Moving, key, key);
        ASSERT_TRUE(space_.alive(h));
        if (!wantsStay)
            space_.setWantsStay(h, false);
        volumes_[key] = {h, shape, key, wantsStay};
    }
    void move(uint64_t key, const Shape& shape) {
        Volume& v = volumes_.at(key);
        v.shape = shape;
        ASSERT_TRUE(space_.update(v.handle, shape));
    }
    void remove(uint64_t key) {
        ASSERT_TRUE(space_.remove(volumes_.at(key).handle));
        volumes_.erase(key);
        std::erase_if(previous_, [key](const auto& p) { return p.first == key || p.second == key; });
    }
    void wantStay(uint64_t key, bool wants) {
        volumes_.at(key).wantsStay = wants;
        space_.setWantsStay(volumes_.at(key).handle, wants);
    }
    bool has(uint64_t key) const { return volumes_.count(key) != 0; }
    VolumeHandle handle(uint64_t key) const { return volumes_.at(key).handle; }

    // Steps both; the events must be the reference's, in its order.
    void stepAndCompare() {
        std::vector<ContactEvent> events;
        space_.step(events);
        Lines got;
        for (const ContactEvent& e : events) {
            const char* phase = e.phase == ContactPhase::Enter   ? "Enter"
                                : e.phase == ContactPhase::Leave ? "Leave"
                                                                 : "Stay";
            got.push_back(cat(phase, " ", e.userA, " ", e.userB));
        }
        EXPECT_EQ(got, reference());
        EXPECT_EQ(space_.contactCount(), previous_.size());
    }

    size_t enters = 0, leaves = 0, stays = 0;

  private:
    using KeyPair = test::KeyPair;

    Lines reference() {
        std::set<KeyPair> now;
        for (auto i = volumes_.begin(); i != volumes_.end(); ++i) {
            for (auto j = std::next(i); j != volumes_.end(); ++j) {
                const Shape& a = i->second.shape;
                const Shape& b = j->second.shape;
                // The space tests the bounds first: on the very edge of touching, rounding
                // may part the bounds of shapes that the shape test has touching.
                if (overlaps(bounds(a), bounds(b)) && overlaps(a, b))
                    now.insert({i->first, j->first});
            }
        }
        const auto line = [](const char* phase, const KeyPair& p) {
            return cat(phase, " ", p.first, " ", p.second);
        };
        const ReferenceEvents events = referenceEvents(previous_, now, line, [&](const KeyPair& p) {
            return volumes_.at(p.first).wantsStay || volumes_.at(p.second).wantsStay;
        });
        leaves += events.leave.size();
        enters += events.enter.size();
        stays += events.stay.size();
        previous_ = now;
        return events.all();
    }

    TriggerSpace space_;
    std::map<uint64_t, Volume> volumes_;
    std::set<KeyPair> previous_;
};

TEST(MovingPairs, ARingOfTouchingSpheresMatchesEveryPairTested) {
    const struct {
        const char* name;
        Vec3 origin;
        float radius;  // of each sphere: the spacing is twice that
    } cases[] = {{"near the origin", {0.5f, 0, -0.25f}, 0.5f},
                 {"far out", {40000, 0, -25000}, 0.5f},
                 {"large spheres", {-300, 2, 120}, 1.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kCount = 40;
        const float spacing = 2 * c.radius;
        const Ring ring{c.origin, spacing * kCount, 24};
        constexpr float kSpeed = 0.2f;  // per step
        MovingScene scene;
        // Keys 1..kCount along the ring; two of them want Stay.
        for (int i = 0; i < kCount; ++i)
            scene.add(1 + i, ball(ring.at(spacing * static_cast<float>(i)), c.radius), i == 0 || i == 30);
        std::map<uint64_t, float> place;  // arc length of each sphere on the ring
        std::map<uint64_t, float> radius;
        for (int i = 0; i < kCount; ++i) {
            place[1 + i] = spacing * static_cast<float>(i);
            radius[1 + i] = c.radius;
        }
        // A sphere resting beside the ring, reaching into it: the ring's spheres come up
        // to it from a clearance, so their budgets, not exact tests, say when they touch.
        const Vec3 post = ring.at(5.5f * spacing);
        const Vec3 outward = normalized(Vec3{post.x - c.origin.x, 0, post.z - c.origin.z});
        scene.add(300, ball(post + outward * (1.6f * c.radius), c.radius));
        uint64_t nextKey = 100;
        for (int step = 0; step < 160; ++step) {
            SCOPED_TRACE(step);
            const bool resting = step >= 30 && step < 36;
            for (auto& [key, s] : place) {
                // Each a little ahead of or behind the ring's pace by turns, so that
                // neighbours part and touch again, through exactly touching.
                if (!resting)
                    s += kSpeed + 0.01f * std::sin(0.3f * static_cast<float>(step) +
                                                   static_cast<float>(key));
                Vec3 at = ring.at(s);
                if (key == 6 && (step == 20 || step == 21))
                    at += Vec3{300, 0, -200};  // far away for two steps, then back in line
                if (key == 10 && step >= 40 && step < 50)
                    radius[key] *= 1.06f;  // grows into both neighbours, then shrinks back
                if (key == 10 && step >= 50 && step < 60)
                    radius[key] /= 1.06f;
                if (key == 13 && step >= 70 && step < 80) {
                    // A turned box, then a sphere again: it reaches past its neighbours to
                    // those after them, whose pairs had budgets worked out for the sphere.
                    scene.move(key, box(at, Vec3{3.2f, 1, 3.2f} * radius[key], {0, 35, 0}));
                    continue;
                }
                scene.move(key, ball(at, radius[key]));
            }
            if (step == 50)
                scene.wantStay(1, false);  // only 31's pairs get Stay now
            if (step == 90) {
                // Removed and another added in the same step: it takes the freed slot.
                const float s = place[4];
                scene.remove(4);
                place.erase(4);
                place[nextKey] = s;
                radius[nextKey] = c.radius;
                scene.add(nextKey++, ball(ring.at(s), c.radius));
            }
            if (step == 100) {
                scene.remove(18);
                place.erase(18);
            }
            if (step == 110) {
                // Dropped right on top of another: it enters with it and its neighbours.
                const float s = place[22];
                place[nextKey] = s;
                radius[nextKey] = c.radius;
                scene.add(nextKey++, ball(ring.at(s), c.radius), true);
            }
            scene.stepAndCompare();
            if (testing::Test::HasFailure())
                return;
        }
        // The ring's pairs flicker on the edge of touching, and each change above brings
        // its own: the comparison has seen every kind of event.
        EXPECT_GT(scene.enters, 40u);
        EXPECT_GT(scene.leaves, 20u);
        EXPECT_GT(scene.stays, 100u);
    }
}

// Volumes whose course changes or crosses: the bounds their candidates are found in lie
// mostly ahead, along the way they went, so a volume that turns back or aside leaves them
// soon after; convoys passing each other reorder the sweep, so the candidates are met in
// another order than the last time.
TEST(MovingPairs, VolumesThatTurnOrPassEachOtherMatchEveryPairTested) {
    using Course = Vec3 (*)(int volume, int step);
    const struct {
        const char* name;
        int count;
        Course at;
    } cases[] = {
        {"two convoys passing in lanes that touch", 16,
         [](int k, int step) {
             const float s = 0.35f * static_cast<float>(step);
             const float slot = 2 * static_cast<float>(k % 8);
             return k < 8 ? Vec3{slot + s, 0, 0} : Vec3{30 + slot - s, 0, 1.5f};
         }},
        {"a convoy that turns back past a resting sphere, then on again", 9,
         [](int k, int step) {
             if (k == 8)
                 return Vec3{-3.5f, 0, 0.4f};
             const float t = static_cast<float>(step);
             const float s = step < 40 ? 0.3f * t : step < 90 ? 24 - 0.3f * t : 0.3f * t - 30;
             return Vec3{2 * static_cast<float>(k) + s, 0, 0};  // nose to tail
         }},
        {"a row zigzagging across its neighbours' lanes", 12,
         [](int k, int step) {
             // A triangle wave of period 20 and height 6, each volume 3 steps behind the
             // last.
             const int phase = (step + 3 * k) % 20;
             const float wave = static_cast<float>(phase < 10 ? phase : 20 - phase) * 0.6f - 3;
             return Vec3{1.9f * static_cast<float>(k) + 0.05f * static_cast<float>(step), 0,
                         (k % 2 == 0 ? 1.0f : -1.0f) * wave};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovingScene scene;
        for (int k = 0; k < c.count; ++k)
            scene.add(1 + k, ball(c.at(k, 0), 1), k == 0);
        for (int step = 1; step < 140; ++step) {
            SCOPED_TRACE(step);
            for (int k = 0; k < c.count; ++k)
                scene.move(1 + k, ball(c.at(k, step), 1));
            scene.stepAndCompare();
            if (testing::Test::HasFailure())
                return;
        }
        EXPECT_GT(scene.enters, 10u);
        EXPECT_GT(scene.leaves, 10u);
    }
}

// A pair that touches and is then parted by more than its candidates' margin in one step
// (the candidates are found again without it) leaves; a freed slot taken by a new volume
// at the old one's place starts with an Enter, and the old pair leaves nothing behind.
TEST(MovingPairs, PartedPairsLeaveAndAFreedSlotStartsAfresh) {
    MovingScene scene;
    scene.add(1, ball({0, 0, 0}, 1));
    scene.add(2, ball({1.5f, 0, 0}, 1));
    scene.add(3, ball({40, 0, 0}, 1));
    scene.stepAndCompare();  // 1 and 2 enter
    scene.move(2, ball({60, 0, 0}, 1));
    scene.stepAndCompare();  // parted far: leaves
    scene.move(2, ball({1.5f, 0, 0}, 1));
    scene.stepAndCompare();  // back: enters again
    const VolumeHandle old = scene.handle(2);
    scene.remove(2);
    scene.add(4, ball({1.5f, 0, 0}, 1));
    EXPECT_EQ(scene.handle(4).index, old.index);  // the same slot, a new generation
    scene.stepAndCompare();  // 1 and 4 enter; 1 and 2 are gone without a Leave
    scene.move(3, ball({2, 0, 0}, 1));
    scene.stepAndCompare();
    for (int i = 0; i < 12; ++i) {
        // A crowd where they all stand, so that the candidates outgrow their first table.
        scene.add(10 + i, ball({0.3f * static_cast<float>(i), 0.2f, 0}, 1));
    }
    scene.stepAndCompare();
    scene.remove(1);
    scene.stepAndCompare();
    EXPECT_GE(scene.enters, 3u + 12u * 11u / 2u);
    EXPECT_GE(scene.leaves, 1u);
}

}  // namespace
}  // namespace cb
