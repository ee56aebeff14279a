// Frames of the passenger walk and of followers meeting zones allocate nothing, apart
// from the frames in which something happens (a passenger counted, a group sent in, a
// log line).
#include <string>

#include "route_fixture.h"
#include "support/allocation_counter.h"

namespace cb::test {
namespace {

struct SteadyTest : RouteTest {
    // Runs `frames` frames; returns the allocations of those in which `state()` did not
    // change.
    template <class F>
    long allocationsOfQuietFrames(int frames, F state) {
        long total = 0;
        for (int i = 0; i < frames; ++i) {
            const auto before = state();
            ::cb::testing::AllocationCount count;
            frame();
            const long made = count();
            count.pause();
            if (state() == before)
                total += made;
        }
        return total;
    }
};

TEST_F(SteadyTest, WalkingPassengersAllocateNothing) {
    play(1);
    driveByHand();
    stops().LockBusStops(1, false);
    at("Game/Env1/Stops/Stop1/Waiting").setActive(true);
    at("Game/Bus").transform().setPosition({0, 0, -300});
    at("Game/Bus/Body/Riding").setActive(true);
    frames(4);
    auto& riding = component<PassengersController>("Game/Bus/Body/Riding");
    auto& waiting = component<PassengersController>("Game/Env1/Stops/Stop1/Waiting");
    train().OpenTrainDoors();
    frames(40);  // the first riders are on their way
    const auto state = [&] {
        return std::to_string(riding.passengersOutCount) + "/" +
               std::to_string(riding.shouldStartMoving) + "/" +
               std::to_string(waiting.passengersInCount) + "/" + std::to_string(log.lines().size());
    };
    EXPECT_EQ(allocationsOfQuietFrames(400, state), 0);
    EXPECT_TRUE(riding.isOutside) << "the whole walk was measured";
    EXPECT_GT(waiting.passengersInCount, 0);
}

TEST_F(SteadyTest, FollowersDrivingPastZonesAllocateNothing) {
    play(1);
    driveByHand();
    // The junction road: a turn indicator, a junction trigger and a fork.
    for (SplineFollower* f : {&front(), &back()}) {
        f->setSpline(&spline("Game/Env1/Roads/Jn"));
        f->setSpeed(20);
        f->play();
    }
    frames(2);
    const auto state = [&] { return log.lines().size(); };
    EXPECT_EQ(allocationsOfQuietFrames(700, state), 0);
    EXPECT_EQ(front().spline()->object().name(), "JnA") << "past the zones and the fork";
    EXPECT_FALSE(gameOverShown());
}

}  // namespace
}  // namespace cb::test
