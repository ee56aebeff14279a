// Followers stepping round splines, passing points and following on at connections,
// allocate nothing in steady frames.
#include <gtest/gtest.h>

#include "spline_fixture.h"
#include "support/allocation_counter.h"

namespace cb::testing {
namespace {

// Follows on at every connection, as a junction would.
class TakeFirst : public Component {
  public:
    int reached = 0;
    int taken = 0;
    void OnCPReached(ControlPointReached& e) {
        ++reached;
        if (e.connection() && e.follow(0)) {
            ++taken;
            e.follower().setSpline(&e.spline());
            e.follower().setRelativePosition(e.relativePosition());
        }
    }
};

using SplineAllocations = SplineWorld;

TEST_F(SplineAllocations, SteadyFramesAllocateNothing) {
    // Two loops that touch at one point: followers change loop there each time round.
    Spline& east =
        spline("East", namedPoints({{0, 0, 0}, {20, 0, 0}, {20, 0, 20}, {0, 0, 20}}), true, true);
    Spline& west = spline("West", namedPoints({{0, 0, 0}, {0, 0, -20}, {-20, 0, -20}, {-20, 0, 0}}),
                          false, true);
    connect({{&east, "CP0000"}, {&west, "CP0000"}});
    std::vector<TakeFirst*> junctions;
    for (int i = 0; i < 200; ++i) {
        SplineFollower& f = follower(i % 2 ? &east : &west, static_cast<float>(i % 60), 30);
        f.setDampingDirection(0.5f);
        auto& j = f.object().addComponent<TakeFirst>();
        f.addControlPointListener<&TakeFirst::OnCPReached>(j);
        junctions.push_back(&j);
    }
    frames(5, 1.0 / 60);

    AllocationCount count;
    frames(240, 1.0 / 60);
    EXPECT_EQ(count(), 0);
    EXPECT_GT(junctions[0]->taken, 0);
    EXPECT_GT(junctions[0]->reached, junctions[0]->taken);
}

}  // namespace
}  // namespace cb::testing
