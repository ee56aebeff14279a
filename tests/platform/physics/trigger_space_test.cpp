// The trigger space on its own: contact phases, ordering, removal, stale handles, and a
// cross-check against testing every pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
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

const char* phaseName(ContactPhase p) {
    switch (p) {
        case ContactPhase::Enter:
            return "Enter";
        case ContactPhase::Stay:
            return "Stay";
        case ContactPhase::Leave:
            return "Leave";
    }
    return "?";
}

// "Enter 1 2": the phase and the two volumes' user values, a first.
std::vector<std::string> describe(const std::vector<ContactEvent>& events) {
    std::vector<std::string> out;
    for (const ContactEvent& e : events) {
        out.push_back(cat(phaseName(e.phase), " ", e.userA, " ", e.userB));
    }
    return out;
}

using Lines = std::vector<std::string>;

TEST(TriggerSpace, MovingSpherePassingAStaticBoxEntersStaysLeaves) {
    TriggerSpace space;
    space.add(box({0, 0, 0}, {2, 1, 2}), Motion::Static, 1, 1);
    const VolumeHandle sphere = space.add(ball({-6, 0, 0}, 1), Motion::Moving, 2, 2);
    const struct {
        float x;
        Lines events;
    } steps[] = {
        // Touching the face counts; the pair stays from the step it enters on.
        {-6, {}},           {-3.5f, {}},       {-3, {"Enter 1 2", "Stay 1 2"}},
        {-1, {"Stay 1 2"}}, {2, {"Stay 1 2"}}, {3, {"Stay 1 2"}},
        {3.5f, {"Leave 1 2"}}, {6, {}},
    };
    std::vector<ContactEvent> events;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.x);
        ASSERT_TRUE(space.update(sphere, ball({s.x, 0, 0}, 1)));
        space.step(events);
        EXPECT_EQ(describe(events), s.events);
        EXPECT_EQ(space.contactCount(), s.events.empty() || s.events[0][0] == 'L' ? 0u : 1u);
    }
}

TEST(TriggerSpace, StaticPairsAreNeverReported) {
    TriggerSpace space;
    space.add(box({0, 0, 0}, {2, 2, 2}), Motion::Static, 1, 1);
    const VolumeHandle second = space.add(ball({1, 0, 0}, 2), Motion::Static, 2, 2);
    std::vector<ContactEvent> events;
    space.step(events);
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(space.update(second, ball({0, 0, 0}, 3)));
    space.step(events);
    EXPECT_TRUE(events.empty());

    space.add(ball({0, 0, 0}, 1), Motion::Moving, 3, 3);
    space.step(events);
    EXPECT_EQ(describe(events), (Lines{"Enter 1 3", "Enter 2 3", "Stay 1 3", "Stay 2 3"}));
}

TEST(TriggerSpace, MovingPairsAreReportedWithTheSmallerSortKeyFirst) {
    TriggerSpace space;
    const VolumeHandle high = space.add(ball({0, 0, 0}, 1), Motion::Moving, 7, 700);
    const VolumeHandle low = space.add(box({1, 0, 0}, {1, 1, 1}), Motion::Moving, 3, 300);
    std::vector<ContactEvent> events;
    space.step(events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].phase, ContactPhase::Enter);
    EXPECT_EQ(events[1].phase, ContactPhase::Stay);
    EXPECT_EQ(events[0].a, low);
    EXPECT_EQ(events[0].b, high);
    EXPECT_EQ(events[0].userA, 300u);
    EXPECT_EQ(events[0].userB, 700u);
}

TEST(TriggerSpace, RemovedVolumeLeavesSilentlyAndReaddingEntersAgain) {
    TriggerSpace space;
    space.add(ball({0, 0, 0}, 1), Motion::Moving, 1, 1);
    VolumeHandle zone = space.add(box({0, 0, 0}, {2, 2, 2}), Motion::Static, 2, 2);
    std::vector<ContactEvent> events;
    space.step(events);
    ASSERT_EQ(describe(events), (Lines{"Enter 1 2", "Stay 1 2"}));

    ASSERT_TRUE(space.remove(zone));
    EXPECT_EQ(space.contactCount(), 0u);
    EXPECT_EQ(space.volumeCount(), 1u);
    space.step(events);
    EXPECT_TRUE(events.empty());

    const VolumeHandle again = space.add(box({0, 0, 0}, {2, 2, 2}), Motion::Static, 2, 2);
    EXPECT_EQ(again.index, zone.index);
    EXPECT_NE(again.generation, zone.generation);
    space.step(events);
    EXPECT_EQ(describe(events), (Lines{"Enter 1 2", "Stay 1 2"}));

    // Removed and re-added between two steps, same slot and key: a fresh Enter.
    ASSERT_TRUE(space.remove(again));
    zone = space.add(box({0, 0, 0}, {2, 2, 2}), Motion::Static, 2, 2);
    EXPECT_EQ(zone.index, again.index);
    space.step(events);
    ASSERT_EQ(describe(events), (Lines{"Enter 1 2", "Stay 1 2"}));
    EXPECT_EQ(events[0].b, zone);
}

TEST(TriggerSpace, RemovingAMovingVolumeKeepsTheOthersMoving) {
    TriggerSpace space;
    space.add(box({0, 0, 0}, {1, 1, 1}), Motion::Static, 1, 1);
    const VolumeHandle first = space.add(ball({0, 0, 0}, 1), Motion::Moving, 2, 2);
    const VolumeHandle second = space.add(ball({10, 0, 0}, 1), Motion::Moving, 3, 3);
    std::vector<ContactEvent> events;
    space.step(events);
    ASSERT_TRUE(space.remove(first));
    ASSERT_TRUE(space.update(second, ball({0, 0, 0}, 1)));
    space.step(events);
    EXPECT_EQ(describe(events), (Lines{"Enter 1 3", "Stay 1 3"}));
}

TEST(TriggerSpace, StaleHandlesAreDetected) {
    TriggerSpace space;
    const VolumeHandle old = space.add(ball({0, 0, 0}, 1), Motion::Moving, 1, 1);
    ASSERT_TRUE(space.remove(old));
    // The new volume takes the old one's slot.
    const VolumeHandle current = space.add(ball({0, 0, 0}, 1), Motion::Moving, 1, 1);
    space.add(box({0, 0, 0}, {1, 1, 1}), Motion::Static, 2, 2);
    ASSERT_EQ(current.index, old.index);

    const struct {
        const char* name;
        VolumeHandle handle;
    } cases[] = {
        {"default", VolumeHandle{}},
        {"index out of range", VolumeHandle{1000, 1}},
        {"removed", old},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture cap;
        EXPECT_FALSE(space.alive(c.handle));
        EXPECT_FALSE(space.update(c.handle, ball({50, 0, 0}, 1)));
        EXPECT_FALSE(space.remove(c.handle));
        EXPECT_EQ(cap.count(LogLevel::Warning), 2);
        EXPECT_TRUE(cap.contains(LogLevel::Warning, "stale volume handle"));
    }
    EXPECT_TRUE(space.alive(current));
    EXPECT_EQ(space.volumeCount(), 2u);
    std::vector<ContactEvent> events;
    space.step(events);
    EXPECT_EQ(describe(events), (Lines{"Enter 1 2", "Stay 1 2"}));
}

TEST(TriggerSpace, InvalidInputIsReportedAndChangesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    LogCapture cap;
    TriggerSpace space(-1);
    EXPECT_TRUE(cap.contains(LogLevel::Error, "cell size"));
    EXPECT_EQ(space.cellSize(), TriggerSpace::kDefaultCellSize);

    const VolumeHandle bad = space.add(ball({nan, 0, 0}, 1), Motion::Moving, 9, 9);
    EXPECT_FALSE(space.alive(bad));
    EXPECT_EQ(space.volumeCount(), 0u);
    EXPECT_TRUE(cap.contains(LogLevel::Error, "invalid shape"));

    const VolumeHandle sphere = space.add(ball({0, 0, 0}, 1), Motion::Moving, 1, 1);
    const VolumeHandle zone = space.add(box({0, 0, 0}, {1, 1, 1}), Motion::Static, 2, 2);
    cap.clear();
    EXPECT_FALSE(space.update(sphere, ball({50, 0, 0}, -1)));
    EXPECT_FALSE(space.update(zone, box({50, 0, 0}, {1, 1, 1}, {nan, 0, 0})));
    EXPECT_EQ(cap.count(LogLevel::Error), 2);
    std::vector<ContactEvent> events;
    space.step(events);
    EXPECT_EQ(describe(events), (Lines{"Enter 1 2", "Stay 1 2"}));  // both kept their poses
}

TEST(TriggerSpace, EventsComeLeaveEnterStayEachSortedByKeys) {
    TriggerSpace space;
    // Added out of key order, so slot order differs from key order.
    space.add(box({0, 0, 0}, {1, 1, 1}), Motion::Static, 50, 50);
    space.add(box({10, 0, 0}, {1, 1, 1}), Motion::Static, 20, 20);
    const VolumeHandle m30 = space.add(ball({0, 0, 0}, 1), Motion::Moving, 30, 30);
    space.add(box({20, 0, 0}, {1, 1, 1}), Motion::Static, 40, 40);
    const VolumeHandle m10 = space.add(ball({10, 0, 0}, 1), Motion::Moving, 10, 10);
    std::vector<ContactEvent> events;
    space.step(events);
    EXPECT_EQ(describe(events), (Lines{"Enter 10 20", "Enter 30 50", "Stay 10 20", "Stay 30 50"}));

    // 10 stays with 20, 30 leaves 50 and enters 20 and 40 (and meets 10); the entered
    // pairs stay at once, among the others in key order.
    ASSERT_TRUE(space.update(m30, ball({15, 0, 0}, 5)));
    space.step(events);
    EXPECT_EQ(describe(events),
              (Lines{"Leave 30 50", "Enter 10 30", "Enter 20 30", "Enter 30 40", "Stay 10 20",
                     "Stay 10 30", "Stay 20 30", "Stay 30 40"}));

    ASSERT_TRUE(space.update(m10, ball({0, 0, 0}, 1)));
    space.step(events);
    EXPECT_EQ(describe(events),
              (Lines{"Leave 10 20", "Leave 10 30", "Enter 10 50", "Stay 10 50", "Stay 20 30",
                     "Stay 30 40"}));
}

TEST(TriggerSpace, StayComesForPairsWhereAVolumeWantsIt) {
    TriggerSpace space;
    const VolumeHandle zone = space.add(box({0, 0, 0}, {2, 2, 2}), Motion::Static, 1, 1);
    const VolumeHandle bus = space.add(ball({0, 0, 0}, 1), Motion::Moving, 2, 2);
    space.add(ball({0.5f, 0, 0}, 1), Motion::Moving, 3, 3);
    space.setWantsStay(zone, false);
    space.setWantsStay(bus, false);
    std::vector<ContactEvent> events;
    space.step(events);
    // Volume 3 still wants Stay, so its pairs get it; the zone and the bus's pair does not.
    EXPECT_EQ(describe(events), (Lines{"Enter 1 2", "Enter 1 3", "Enter 2 3", "Stay 1 3", "Stay 2 3"}));
    space.step(events);
    EXPECT_EQ(describe(events), (Lines{"Stay 1 3", "Stay 2 3"}));
    space.setWantsStay(bus, true);
    space.step(events);
    EXPECT_EQ(describe(events), (Lines{"Stay 1 2", "Stay 1 3", "Stay 2 3"}));
    EXPECT_EQ(space.contactCount(), 3u);

    // A static's wish changing while the moving volumes keep it among their statics.
    space.setWantsStay(bus, false);
    space.step(events);
    EXPECT_EQ(describe(events), (Lines{"Stay 1 3", "Stay 2 3"}));
    space.setWantsStay(zone, true);
    space.step(events);
    EXPECT_EQ(describe(events), (Lines{"Stay 1 2", "Stay 1 3", "Stay 2 3"}));
    space.setWantsStay(zone, false);
    space.step(events);
    EXPECT_EQ(describe(events), (Lines{"Stay 1 3", "Stay 2 3"}));
}

// Automatic cells split where zones are packed (and the contacts stay what they were),
// and stay wide in a sparse town.
TEST(TriggerSpace, AutomaticCellsFollowHowCrowdedTheColumnsAre) {
    const struct {
        const char* name;
        float spacing;  // between the centres of boxes of size 2 on a row
        bool split;
    } cases[] = {{"a packed row", 0.05f, true}, {"a sparse town", 40.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TriggerSpace space;
        for (int i = 0; i < 2000; ++i)
            space.add(box({i * c.spacing, 0, 0}, {1, 1, 1}), Motion::Static, 1 + i, 0);
        const VolumeHandle probe = space.add(ball({10 * c.spacing, 0, 0}, 0.5f), Motion::Moving, 9999, 0);
        std::vector<ContactEvent> events;
        space.step(events);
        const size_t first = events.size();
        EXPECT_EQ(space.cellSize() < TriggerSpace::kDefaultCellSize, c.split);
        EXPECT_GE(space.cellSize(), 1.0f) << "never below the boxes' size";
        // Once resized, the same contacts: a step that changes nothing is all Stay.
        ASSERT_TRUE(space.update(probe, ball({10 * c.spacing, 0, 0}, 0.5f)));
        space.step(events);
        EXPECT_EQ(events.size(), space.contactCount());
        EXPECT_GT(space.contactCount(), 0u);
        EXPECT_EQ(first, 2 * space.contactCount());
    }
}

TEST(TriggerSpace, VolumesSpanningManyCellsAreReportedOncePerStep) {
    TriggerSpace space(4);
    space.add(box({0, 0, 0}, {100, 5, 100}), Motion::Static, 1, 1);  // more cells than listed
    space.add(box({30, 0, 0}, {10, 5, 10}, {0, 30, 0}), Motion::Static, 2, 2);  // many cells
    space.add(ball({-60, 0, -60}, 1), Motion::Static, 3, 3);
    space.add(box({60, 0, 60}, {1, 1, 1}), Motion::Static, 4, 4);
    space.add(ball({25, 0, 0}, 15), Motion::Moving, 10, 10);
    space.add(ball({0, 0, 0}, 1000), Motion::Moving, 11, 11);  // wider than the whole grid
    const Lines pairs = {"1 10", "1 11", "2 10", "2 11", "3 11", "4 11", "10 11"};
    std::vector<ContactEvent> events;
    for (const bool first : {true, false, false}) {
        space.step(events);
        Lines expected;
        for (const char* phase : {"Enter ", "Stay "}) {
            if (!first && phase[0] == 'E')
                continue;
            for (const std::string& p : pairs)
                expected.push_back(phase + p);
        }
        EXPECT_EQ(describe(events), expected);
    }
}

// ---------------------------------------------------------------------------------------
// Cross-check against every pair tested in a plain loop.

struct RefVolume {
    VolumeHandle handle;
    Shape shape;
    Motion motion;
    uint64_t key;
    Vec3 velocity;  // per step, for volumes that keep their course
};

class BruteForceScene {
  public:
    // Creepers: moving spheres that keep a course along x or z of at most `drift` per
    // step, growing and shrinking if asked, among static boxes (some along the axes) and spheres,
    // in a scene around `origin`. Otherwise moving shapes of both kinds take a new
    // direction of up to 1.5 at every step.
    struct Creepers {
        float drift;
        Vec3 origin;
        bool growing;
    };

    BruteForceScene(float cellSize, uint32_t seed) : space_(cellSize), rng_(seed) {}
    BruteForceScene(float cellSize, uint32_t seed, Creepers creepers)
        : space_(cellSize), rng_(seed), creepers_(creepers), origin_(creepers.origin) {}

    void addRandom(Motion motion) {
        const uint64_t key = (nextId_++ * 2654435761u) % 4294967291u;  // unique, unordered
        Shape shape;
        Vec3 course{};
        if (creepers_) {
            std::uniform_real_distribution<float> radius(0.5f, 2), speed(-creepers_->drift,
                                                                         creepers_->drift);
            if (motion == Motion::Moving) {
                shape = Sphere{randomPoint(), radius(rng_)};
                // Along an axis, so that it runs squarely into what lies ahead.
                course = pick(2) == 0 ? Vec3{speed(rng_), 0, 0} : Vec3{0, 0, speed(rng_)};
            } else {
                shape = randomShape(randomPoint());
                if (auto* b = std::get_if<Obb>(&shape); b && pick(2) == 0)
                    b->rotation = Quat::identity();
            }
        } else {
            shape = randomShape(randomPoint());
        }
        const VolumeHandle h = space_.add(shape, motion, key, key);
        ASSERT_TRUE(space_.alive(h));
        volumes_.push_back({h, shape, motion, key, course});
    }

    // Scripted scenes: volumes placed, moved and removed by the test, by position in the
    // order they were added (`key` is that position's sort key and user value).
    size_t addShape(const Shape& shape, Motion motion, uint64_t key) {
        const VolumeHandle h = space_.add(shape, motion, key, key);
        EXPECT_TRUE(space_.alive(h));
        volumes_.push_back({h, shape, motion, key, {}});
        return volumes_.size() - 1;
    }
    void setShape(size_t i, const Shape& shape) {
        volumes_[i].shape = shape;
        EXPECT_TRUE(space_.update(volumes_[i].handle, shape));
    }
    const Shape& shapeAt(size_t i) const { return volumes_[i].shape; }
    size_t size() const { return volumes_.size(); }
    void removeAt(size_t i) {
        ASSERT_TRUE(space_.remove(volumes_[i].handle));
        const uint64_t key = volumes_[i].key;
        std::erase_if(previous_,
                      [key](const auto& p) { return p.first == key || p.second == key; });
        volumes_.erase(volumes_.begin() + static_cast<ptrdiff_t>(i));
    }

    void removeRandom() {
        const size_t i = pick(volumes_.size());
        ASSERT_TRUE(space_.remove(volumes_[i].handle));
        const uint64_t key = volumes_[i].key;
        std::erase_if(previous_,
                      [key](const auto& p) { return p.first == key || p.second == key; });
        volumes_.erase(volumes_.begin() + static_cast<ptrdiff_t>(i));
    }

    // Moving volumes drift a little and turn; one static volume jumps elsewhere (not
    // among creepers).
    void move() {
        for (RefVolume& v : volumes_) {
            if (v.motion != Motion::Moving)
                continue;
            if (creepers_) {
                std::uniform_real_distribution<float> wobble(-0.01f, 0.01f);
                Sphere& sphere = std::get<Sphere>(v.shape);
                sphere.center += v.velocity + Vec3{0, wobble(rng_), 0};
                if (creepers_->growing)
                    sphere.radius *= 1 + wobble(rng_);
                ASSERT_TRUE(space_.update(v.handle, v.shape));
                continue;
            }
            std::uniform_real_distribution<float> step(-1.5f, 1.5f);
            const Vec3 delta{step(rng_), step(rng_) * 0.3f, step(rng_)};
            if (auto* b = std::get_if<Obb>(&v.shape)) {
                b->center += delta;
                b->rotation = b->rotation * Quat::euler({step(rng_) * 5, step(rng_) * 10, 0});
            } else {
                std::get<Sphere>(v.shape).center += delta;
            }
            ASSERT_TRUE(space_.update(v.handle, v.shape));
        }
        if (creepers_)
            return;  // statics stay, or the moving volumes would gather them at every step
        for (RefVolume& v : volumes_) {
            if (v.motion == Motion::Static && pick(4) == 0) {
                v.shape = randomShape(randomPoint());
                ASSERT_TRUE(space_.update(v.handle, v.shape));
                break;
            }
        }
    }

    // Steps the space and the reference; returns the number of events.
    size_t stepAndCompare() {
        std::vector<ContactEvent> got;
        space_.step(got);
        const Lines expected = referenceStep();
        EXPECT_EQ(describeWithHandles(got), expected);
        EXPECT_EQ(space_.contactCount(), previous_.size());
        return got.size();
    }

    size_t enters = 0, stays = 0, leaves = 0;

  private:
    using KeyPair = test::KeyPair;

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

    Vec3 randomPoint() {
        // Creepers move little, so they crowd closer.
        const float side = creepers_ ? 25.0f : 60.0f;
        std::uniform_real_distribution<float> xz(-side, side), y(0, 8);
        return origin_ + Vec3{xz(rng_), y(rng_), xz(rng_)};
    }

    Shape randomShape(Vec3 at) {
        std::uniform_real_distribution<float> size(0.3f, 5), angle(0, 360);
        const float scale = pick(20) == 0 ? 8.0f : 1.0f;  // a few big ones
        if (pick(2) == 0)
            return Sphere{at, size(rng_) * scale};
        return Obb{at, Quat::euler({angle(rng_), angle(rng_), angle(rng_)}),
                   Vec3{size(rng_), size(rng_), size(rng_)} * scale};
    }

    Lines describeWithHandles(const std::vector<ContactEvent>& events) {
        Lines out;
        for (const ContactEvent& e : events) {
            out.push_back(cat(phaseName(e.phase), " ", e.userA, "@", e.a.index, ".", e.a.generation,
                              " ", e.userB, "@", e.b.index, ".", e.b.generation));
        }
        return out;
    }

    Lines referenceStep() {
        std::map<uint64_t, const RefVolume*> byKey;
        for (const RefVolume& v : volumes_)
            byKey[v.key] = &v;
        std::set<KeyPair> current;
        for (size_t i = 0; i < volumes_.size(); ++i) {
            for (size_t j = i + 1; j < volumes_.size(); ++j) {
                const RefVolume& a = volumes_[i];
                const RefVolume& b = volumes_[j];
                if (a.motion == Motion::Static && b.motion == Motion::Static)
                    continue;
                // The space tests the bounds first: on the very edge of touching, rounding
                // may part the bounds of shapes that the shape test has touching.
                if (overlaps(bounds(a.shape), bounds(b.shape)) && overlaps(a.shape, b.shape))
                    current.insert(std::minmax(a.key, b.key));
            }
        }
        const auto line = [&](const char* phase, const KeyPair& p) {
            const VolumeHandle a = byKey.at(p.first)->handle, b = byKey.at(p.second)->handle;
            return cat(phase, " ", p.first, "@", a.index, ".", a.generation, " ", p.second, "@",
                       b.index, ".", b.generation);
        };
        // Every current pair stays, those that enter now included.
        const ReferenceEvents events =
            referenceEvents(previous_, current, line, [](const KeyPair&) { return true; });
        leaves += events.leave.size();
        enters += events.enter.size();
        stays += events.stay.size();
        previous_ = current;
        return events.all();
    }

    TriggerSpace space_;
    std::mt19937 rng_;
    std::optional<Creepers> creepers_;
    Vec3 origin_{};
    std::vector<RefVolume> volumes_;
    std::set<KeyPair> previous_;
    uint64_t nextId_ = 1;
};

TEST(TriggerSpace, MatchesAllPairsReferenceOnARandomScene) {
    // Small cells put most volumes in many cells or in the huge list; large cells put many
    // volumes in one cell.
    for (const float cellSize : {0.5f, 4.0f, 64.0f}) {
        SCOPED_TRACE(cellSize);
        BruteForceScene scene(cellSize, 1234);
        for (int i = 0; i < 200; ++i)
            scene.addRandom(Motion::Static);
        for (int i = 0; i < 100; ++i)
            scene.addRandom(Motion::Moving);
        for (int step = 0; step < 25; ++step) {
            SCOPED_TRACE(step);
            scene.move();
            if (step % 3 == 1) {
                scene.removeRandom();
                scene.addRandom(step % 2 ? Motion::Moving : Motion::Static);
            }
            scene.stepAndCompare();
            if (testing::Test::HasFailure())
                return;
        }
        // The scene must exercise every kind of event, or the comparison proves little.
        EXPECT_GT(scene.enters, 100u);
        EXPECT_GT(scene.stays, 100u);
        EXPECT_GT(scene.leaves, 100u);
    }
}

// Volumes that creep along a course, a little per step, spend many steps near the edge of
// touching, where a step that skips pairs it thinks unchanged would go wrong first; far
// from the origin the rounding of the shape tests is coarser.
TEST(TriggerSpace, MatchesAllPairsReferenceWhileVolumesCreepPastEachOther) {
    const struct {
        const char* name;
        Vec3 origin;
        bool growing;
    } cases[] = {{"near the origin", {}, false},
                 {"far out", {40000, -300, 25000}, false},
                 {"growing and shrinking", {200, 0, -150}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BruteForceScene scene(TriggerSpace::kAutoCellSize, 99, {0.12f, c.origin, c.growing});
        for (int i = 0; i < 300; ++i)
            scene.addRandom(Motion::Static);
        for (int i = 0; i < 60; ++i)
            scene.addRandom(Motion::Moving);
        for (int step = 0; step < 120; ++step) {
            SCOPED_TRACE(step);
            scene.move();
            if (step % 20 == 7) {
                scene.removeRandom();
                scene.addRandom(Motion::Static);
            }
            scene.stepAndCompare();
            if (testing::Test::HasFailure())
                return;
        }
        EXPECT_GT(scene.enters, 100u);
        EXPECT_GT(scene.leaves, 100u);
    }
}

// Moving volumes against moving volumes, where the space keeps candidates and budgets: a
// convoy of spheres exactly touching one after the other (the sum of radii equals their
// spacing), driving in step, resting, one jumping far and back, one growing, moving boxes
// among them, volumes removed and added mid-run; near the origin and far out. The
// reference tests every pair at every step.
TEST(TriggerSpace, MovingPairsMatchAllPairsReferenceInAConvoy) {
    const struct {
        const char* name;
        Vec3 origin;
        Vec3 heading;  // per step
    } cases[] = {{"along x near the origin", {0.25f, 0, -0.5f}, {0.2f, 0, 0}},
                 {"slanted near the origin", {3, 1, 2}, {0.137f, 0, 0.091f}},
                 {"slanted far out", {40000, 0, -25000}, {0.137f, 0, 0.091f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BruteForceScene scene(TriggerSpace::kAutoCellSize, 5);
        const Vec3 along = normalized(c.heading);
        constexpr int kConvoy = 16;
        for (int i = 0; i < kConvoy; ++i)
            scene.addShape(ball(c.origin + along * (1.0f * static_cast<float>(i)), 0.5f),
                           Motion::Moving, 10 + i);
        // Two boxes that drive along beside the convoy, turned, touching each other.
        const Vec3 side{-along.z, 0, along.x};
        const size_t boxA = scene.addShape(box(c.origin + side * 1.4f, {0.5f, 0.5f, 0.5f}, {0, 30, 0}),
                                           Motion::Moving, 100);
        const size_t boxB = scene.addShape(
            box(c.origin + side * 1.4f + along * 1.2f, {0.5f, 0.5f, 0.5f}, {0, 75, 0}), Motion::Moving, 101);
        size_t events = 0;
        for (int step = 0; step < 150; ++step) {
            SCOPED_TRACE(step);
            const bool resting = step >= 40 && step < 60;
            for (size_t i = 0; i < scene.size(); ++i) {
                Shape shape = scene.shapeAt(i);
                if (auto* s = std::get_if<Sphere>(&shape)) {
                    if (!resting)
                        s->center += c.heading;
                    if (i == 3 && step >= 80 && step < 100)
                        s->radius *= 1.1f;  // grows into its neighbours, then shrinks
                    if (i == 3 && step >= 100 && step < 120)
                        s->radius /= 1.1f;
                } else {
                    auto& b = std::get<Obb>(shape);
                    b.center += c.heading * (i == boxA ? 1.0f : 1.003f);
                }
                scene.setShape(i, shape);
            }
            if (step == 70 || step == 72) {
                // Far away, then back where it was a step later.
                Sphere s = std::get<Sphere>(scene.shapeAt(7));
                s.center += Vec3{step == 70 ? 500.0f : -500.0f, 0, 0};
                scene.setShape(7, s);
            }
            if (step == 120)
                scene.removeAt(5);  // the others behind it renumber
            if (step == 125)
                scene.addShape(ball(std::get<Sphere>(scene.shapeAt(4)).center + along, 0.5f),
                               Motion::Moving, 50);  // takes the gap back, touching both
            events += scene.stepAndCompare();
            if (testing::Test::HasFailure())
                return;
        }
        (void)boxB;
        // The convoy's pairs, the boxes' and the grown sphere's come and go.
        EXPECT_GE(scene.enters, 20u);
        EXPECT_GE(scene.leaves, 5u);
        EXPECT_GT(scene.stays, 500u);
        EXPECT_GT(events, 0u);
    }
}

// Spheres driving past rows of zones, as buses along a road: on the road, beside it at
// exactly touching distance (face and edge) and just clear of it. Statics are gathered
// with most of their margin ahead of where a sphere went, so the spheres turn back,
// turn aside, stop, jump far and back; zones are added, moved and removed on their way.
TEST(TriggerSpace, SpheresThatTurnBackOrJumpAgreeWithEveryPairTested) {
    const struct {
        const char* name;
        Vec3 origin;
    } cases[] = {{"near the origin", {0, 0, 0}}, {"far out", {30000, 0, -20000}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BruteForceScene scene(TriggerSpace::kAutoCellSize, 7);
        uint64_t key = 1;
        for (int j = 0; j < 40; ++j) {
            for (const float side : {0.0f, 3.0f, -3.0f, 3.3f, -5.0f}) {
                const Vec3 at = c.origin + Vec3{j * 1.4f, 0, side};
                scene.addShape(box(at, {2, 2, 2}), Motion::Static, key++);
            }
        }
        // Corner to corner with the sphere that drives along z = 0 (see below).
        const size_t corner = scene.addShape(box(c.origin + Vec3{20, 0, -6}, {1, 1, 1}),
                                             Motion::Static, key++);
        std::vector<size_t> spheres;
        for (int i = 0; i < 6; ++i) {
            const Vec3 at = c.origin + Vec3{2.0f + i * 7.0f, 0, i % 2 == 0 ? 0.0f : 0.05f * i};
            spheres.push_back(scene.addShape(ball(at, 1), Motion::Moving, 1000 + i));
        }
        for (int step = 0; step < 220; ++step) {
            SCOPED_TRACE(step);
            Vec3 way{};
            if (step < 60)
                way = {0.2f, 0, 0};
            else if (step < 100)
                way = {-0.23f, 0, 0};  // back the way it came
            else if (step < 140)
                way = {0.15f, 0, -0.15f};  // aside, towards the rows beside the road
            else if (step >= 160 && step < 200)
                way = {0, 0, 0.2f};  // across the rows
            for (size_t k = 0; k < spheres.size(); ++k) {
                Sphere s = std::get<Sphere>(scene.shapeAt(spheres[k]));
                s.center += way * (1.0f + 0.1f * static_cast<float>(k));
                if (step == 150 && k % 2 == 0)
                    s.center.z += 500;  // far away, and back two steps later
                if (step == 152 && k % 2 == 0)
                    s.center.z -= 500;
                scene.setShape(spheres[k], s);
            }
            if (step == 70)
                scene.addShape(box(c.origin + Vec3{10, 0, 0.5f}, {1, 2, 1}), Motion::Static, key++);
            if (step == 110)
                scene.setShape(corner, box(c.origin + Vec3{24, 0, -3}, {1, 1, 1}, {0, 30, 0}));
            if (step == 180) {
                scene.removeAt(3);  // a zone beside the road; those added after renumber
                for (size_t& k : spheres)
                    --k;
            }
            scene.stepAndCompare();
            if (testing::Test::HasFailure())
                return;
        }
        EXPECT_GT(scene.enters, 200u);
        EXPECT_GT(scene.leaves, 200u);
    }
}

// Spheres that touch a row of zones exactly, on a face, an edge or a corner (the sums of
// the shape test come out at exactly the squared radius), glide along it, turn into it
// and back out, while zones join and leave the row, near the origin and far out. Each
// sphere keeps a different number of zones, so the due ones come in groups of every
// size; many pairs sit on the very edge of touching, where only the exact test decides.
TEST(TriggerSpace, SpheresTouchingZonesExactlyAgreeWithEveryPairTested) {
    const struct {
        const char* name;
        Vec3 origin;
    } places[] = {{"near the origin", {0, 0, 0}}, {"far out", {4096, 0, -2048}}};
    // Zones of half-extent 2: a row along x at z = 0, each touching the next, and a row
    // at z = -12 packed four to a zone's width. Each sphere starts exactly touching: its
    // offset from the face, edge or corner it touches gives the squared radius.
    const struct {
        const char* name;
        Vec3 start;
        float radius;
        bool glides;  // along x, a quarter a step, still exactly touching
        Vec3 into;    // then a quarter a step into the zones, and back out
    } spheres[] = {
        {"a face", {0, 0, 3}, 1, true, {0, 0, -0.25f}},
        {"an edge", {0, 5, 6}, 5, true, {0, 0, -0.25f}},    // 3 and 4 off the edge
        {"a corner", {40, 5, 8}, 7, false, {0, -0.25f, 0}},  // 2, 3 and 6 off the corner
        {"a packed row's face", {0, 0, -15}, 1, true, {0, 0, 0.25f}},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        BruteForceScene scene(TriggerSpace::kAutoCellSize, 11);
        uint64_t key = 1;
        std::vector<size_t> zones;
        for (int j = 0; j < 10; ++j)
            zones.push_back(scene.addShape(box(place.origin + Vec3{j * 4.0f, 0, 0}, {2, 2, 2}),
                                           Motion::Static, key++));
        for (int j = 0; j < 24; ++j)
            scene.addShape(box(place.origin + Vec3{j * 1.0f, 0, -12}, {2, 2, 2}), Motion::Static,
                           key++);
        std::vector<size_t> balls;
        for (const auto& b : spheres)
            balls.push_back(scene.addShape(ball(place.origin + b.start, b.radius), Motion::Moving, 1000 + key++));
        for (int step = 0; step < 200; ++step) {
            SCOPED_TRACE(step);
            for (size_t k = 0; k < balls.size(); ++k) {
                const auto& b = spheres[k];
                Vec3 at = place.origin + b.start;
                if (b.glides)
                    at.x += 0.25f * static_cast<float>(std::min(step, 120));
                else if (step % 3 == 1)
                    at += Vec3{0.25f, 0.25f, 0.25f};  // just clear, and back
                if (step >= 120 && step < 140)
                    at += b.into * static_cast<float>(step - 119);
                if (step >= 140 && step < 160)
                    at += b.into * static_cast<float>(160 - step);
                if (step >= 80 && step < 82 && k != 1) {
                    // To the other row, exactly touching there, or far away; and back.
                    at += k == 0 ? Vec3{0, 0, -18} : k == 3 ? Vec3{0, 0, 18} : Vec3{300, 0, 0};
                }
                scene.setShape(balls[k], ball(at, b.radius));
            }
            if (step == 40) {
                // A crowd joins around the path: the lists outgrow their room.
                for (int j = 0; j < 12; ++j)
                    scene.addShape(box(place.origin + Vec3{14 + j * 0.5f, 0, 1}, {2, 2, 2}),
                                   Motion::Static, key++);
            }
            if (step == 60)
                scene.setShape(zones[6], box(place.origin + Vec3{24, 0, 0.25f}, {2, 2, 2}));
            if (step == 90) {
                scene.removeAt(zones[7]);  // those added after it renumber
                for (size_t& k : balls)
                    --k;
            }
            scene.stepAndCompare();
            if (testing::Test::HasFailure())
                return;
        }
        EXPECT_GT(scene.enters, 60u);
        EXPECT_GT(scene.leaves, 60u);
    }
}

// A moving volume that turns from a sphere into a box and back, while it creeps past
// static zones and a moving sphere: pairs worked out for one shape must not stand for the
// other.
TEST(TriggerSpace, AVolumeThatChangesShapeAgreesWithEveryPairTested) {
    BruteForceScene scene(TriggerSpace::kAutoCellSize, 3);
    for (int i = 0; i < 12; ++i)
        scene.addShape(box({i * 2.5f, 0, 1.6f}, {1, 1, 0.5f}), Motion::Static, 1 + i);
    const size_t shifter = scene.addShape(ball({-2, 0, 0}, 0.3f), Motion::Moving, 50);
    const size_t other = scene.addShape(ball({-2, 0, -2.6f}, 0.6f), Motion::Moving, 51);
    for (int step = 0; step < 240; ++step) {
        SCOPED_TRACE(step);
        const Vec3 at{-2 + step * 0.13f, 0, 0};
        // The box reaches the zones and the other volume, by far more than the sphere
        // moves or shrinks; the sphere reaches neither.
        if ((step / 5) % 2 == 0)
            scene.setShape(shifter, ball(at, 0.3f));
        else
            scene.setShape(shifter, box(at, {0.3f, 0.3f, 2.2f}, {0, 10, 0}));
        scene.setShape(other, ball(at + Vec3{0, 0, -2.6f}, 0.6f));
        scene.stepAndCompare();
        if (testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(scene.enters, 40u);
    EXPECT_GT(scene.leaves, 40u);
}

// Equal sort keys, and keys too large to pack, put events in the documented order too:
// by the keys, then by the slots.
TEST(TriggerSpace, EventsOfEqualOrLargeKeysComeInKeyThenSlotOrder) {
    for (const uint64_t base : {uint64_t{5}, uint64_t{1} << 40}) {
        SCOPED_TRACE(base);
        TriggerSpace space;
        // Statics with one key (three of them), moving spheres with another, all touching.
        std::vector<VolumeHandle> zones, balls;
        for (int i = 0; i < 3; ++i)
            zones.push_back(space.add(box({i * 3.0f, 0, 0}, {1, 1, 1}), Motion::Static, base, 10 + i));
        for (int i = 0; i < 3; ++i)
            balls.push_back(
                space.add(ball({(2 - i) * 3.0f, 0, 0}, 0.5f), Motion::Moving, base + 1, 20 + i));
        std::vector<ContactEvent> events;
        space.step(events);
        // Zone i touches the ball at its x, which is ball 2 - i.
        Lines expected;
        for (const char* phase : {"Enter", "Stay"}) {
            for (int i = 0; i < 3; ++i)
                expected.push_back(cat(phase, " ", 10 + i, " ", 20 + (2 - i)));
        }
        EXPECT_EQ(describe(events), expected);
        for (size_t i = 1; i < events.size(); ++i) {
            if (events[i].phase == events[i - 1].phase) {
                EXPECT_LT(events[i - 1].a.index, events[i].a.index);
            }
        }
    }
}

// Many events in each phase, with keys packed close, far above zero, too far apart to
// pack, repeated, and spread by one outlier: each phase comes in (key of a, key of b,
// slot of a, slot of b) order, a naming the smaller key, with the pairs that touch.
TEST(TriggerSpace, ManyEventsComeInKeyThenSlotOrderWhateverTheKeys) {
    constexpr int kZones = 200;
    struct Keys {
        const char* name;
        uint64_t (*zone)(int shuffled);
        uint64_t (*ball)(int shuffled);
    };
    const Keys cases[] = {
        {"close", [](int i) { return uint64_t(i); }, [](int i) { return uint64_t(1000 + i); }},
        {"far above zero", [](int i) { return (uint64_t{1} << 40) + 7 * uint64_t(i); },
         [](int i) { return (uint64_t{1} << 40) + 5000 + uint64_t(i); }},
        {"too far apart", [](int i) { return uint64_t(i) << 44; },
         [](int i) { return uint64_t(3 * i + 1); }},
        {"repeated", [](int i) { return uint64_t(i % 3); },
         [](int i) { return uint64_t(100 + i % 5); }},
        // All but one of the zones share a key far below the outlier's: their events
        // share a highest byte and come in no order of the balls' keys.
        {"one far outlier", [](int i) { return i == 0 ? uint64_t{1} << 30 : uint64_t{7}; },
         [](int i) { return uint64_t(1000 + i); }},
    };
    for (const Keys& keys : cases) {
        SCOPED_TRACE(keys.name);
        TriggerSpace space;
        std::map<uint32_t, uint64_t> keyOf;  // by slot
        std::vector<VolumeHandle> balls(kZones);
        // Zone i lies at x = 3 i, ball i on it; keys and slots follow other orders.
        for (int i = 0; i < kZones; ++i) {
            const VolumeHandle h = space.add(box({3.0f * i, 0, 0}, {1, 1, 1}), Motion::Static,
                                             keys.zone((i * 71) % kZones), 0);
            keyOf[h.index] = keys.zone((i * 71) % kZones);
        }
        for (int i = kZones - 1; i >= 0; --i) {
            balls[i] = space.add(ball({3.0f * i, 0, 0}, 0.5f), Motion::Moving,
                                 keys.ball((i * 37) % kZones), 0);
            keyOf[balls[i].index] = keys.ball((i * 37) % kZones);
        }
        const auto check = [&](const std::vector<ContactEvent>& events, size_t leaves,
                               size_t enters, size_t stays) {
            std::map<ContactPhase, size_t> counts;
            using Order = std::tuple<int, uint64_t, uint64_t, uint32_t, uint32_t>;
            std::optional<Order> last;
            for (const ContactEvent& e : events) {
                ++counts[e.phase];
                const uint64_t ka = keyOf.at(e.a.index), kb = keyOf.at(e.b.index);
                EXPECT_TRUE(ka < kb || (ka == kb && e.a.index < e.b.index));
                const int rank = e.phase == ContactPhase::Leave ? 0
                                 : e.phase == ContactPhase::Enter ? 1
                                                                   : 2;
                const Order now{rank, ka, kb, e.a.index, e.b.index};
                if (last) {
                    ASSERT_LT(*last, now);
                }
                last = now;
            }
            EXPECT_EQ(counts[ContactPhase::Leave], leaves);
            EXPECT_EQ(counts[ContactPhase::Enter], enters);
            EXPECT_EQ(counts[ContactPhase::Stay], stays);
        };
        std::vector<ContactEvent> events;
        space.step(events);
        check(events, 0, kZones, kZones);
        // Each ball moves on to the next zone; the last one past the end.
        for (int i = 0; i < kZones; ++i)
            ASSERT_TRUE(space.update(balls[i], ball({3.0f * (i + 1), 0, 0}, 0.5f)));
        space.step(events);
        check(events, kZones, kZones - 1, kZones - 1);
    }
}

// A sphere hovering across the edge of another shape, by a few rounding steps of its
// coordinates, so that many steps sit on the very edge of touching: the space says at
// every step what the shape test says, near the origin and far out.
TEST(TriggerSpace, ASphereHoveringOnTheEdgeOfAShapeAgreesWithTheShapeTest) {
    const Vec3 edgeward = normalized(Vec3{1, 0, 1});
    const Vec3 slanted = normalized(Vec3{1, 0.3f, 1});
    const struct {
        const char* name;
        Shape zone;
        Vec3 edge;    // a point on the zone's surface
        Vec3 normal;  // the surface's outward normal there
        float radius;
        float reach;  // the width of the band across the edge
    } cases[] = {
        {"a box's edge near the origin", Obb{{0.37f, 1, 0.11f}, Quat::identity(), {2, 2, 2}},
         {2.37f, 1.3f, 2.11f}, edgeward, 1.1f, 4e-6f},
        {"a box's edge far out", Obb{{40000.37f, 1, 25000.11f}, Quat::identity(), {2, 2, 2}},
         {40002.37f, 1.3f, 25002.11f}, edgeward, 1.3f, 0.04f},
        {"a sphere near the origin", Sphere{{0.37f, 1, 0.11f}, 0.7f},
         Vec3{0.37f, 1, 0.11f} + slanted * 0.7f, slanted, 1.1f, 4e-6f},
        {"a sphere far out", Sphere{{40000.37f, 1, 25000.11f}, 0.7f},
         Vec3{40000.37f, 1, 25000.11f} + slanted * 0.7f, slanted, 1.3f, 0.04f},
        {"a turned box's face", Obb{{0.37f, 1, 0.11f}, Quat::euler({0, 45, 0}), {2, 2, 2}},
         Vec3{0.37f, 1.3f, 0.11f} + edgeward * 2, edgeward, 0.9f, 4e-6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TriggerSpace space;
        space.add(c.zone, Motion::Static, 1, 1);
        const Vec3 start = c.edge + c.normal * (c.radius - c.reach / 2);
        const VolumeHandle sphere = space.add(Sphere{start, c.radius}, Motion::Moving, 2, 2);
        std::vector<ContactEvent> events;
        bool touching = false;
        int changes = 0;
        constexpr int kSteps = 4000;
        for (int step = 0; step < kSteps; ++step) {
            SCOPED_TRACE(step);
            // Out and back in the band across the edge, and a little sideways.
            const int out = step < kSteps / 2 ? step : kSteps - step;
            const float t = static_cast<float>((out * 7919) % 1000) * (c.reach / 1000);
            const float sideways = static_cast<float>(step % 7) * (c.reach / 5);
            const Sphere s{start + c.normal * t + Vec3{sideways, 0, -sideways}, c.radius};
            ASSERT_TRUE(space.update(sphere, s));
            space.step(events);
            const bool now = overlaps(Shape{s}, c.zone);
            changes += now != touching ? 1 : 0;
            ASSERT_EQ(space.contactCount(), now ? 1u : 0u);
            touching = now;
        }
        EXPECT_GT(changes, 100) << "the sphere must cross the edge to and fro";
    }
}

}  // namespace
}  // namespace cb
