// The game plays the same on every display: the window runs fixed logic frames of 1/60 s
// whatever the display's rate, and the brake, which grows by 0.1 a frame, stops the bus in
// the same distance at 30, 60 and 144 Hz.
#include <gtest/gtest.h>

#include "drive_fixture.h"
#include "platform/core/frame_accumulator.h"
#include "platform/ui/press_control.h"

namespace cb::test {
namespace {

struct DisplayRates : DriveTest {
    DisplayRates() : DriveTest(FrameAccumulator::kFrameSeconds) {}

    // Cruises at 8, then a display of `hz` shows the player pressing the brake after a
    // second; the press is input of the first logic frame after it. Returns the distance
    // from the press to the halt.
    float brakeDistance(double hz) {
        throttle().setValue(8);
        setSpeed(8);
        frame();
        EXPECT_EQ(front().speed(), 8);
        auto& brake = component<PressControl>("Canvas/Brake");
        FrameAccumulator logic;
        double shown = 0;
        float from = 0;
        bool pressed = false;
        for (int i = 0; i < static_cast<int>(hz * 8); ++i) {
            shown += 1 / hz;
            for (int n = logic.advance(1 / hz); n > 0; --n) {
                frameWithInput([&] {
                    if (!pressed && shown >= 1) {
                        from = front().position();
                        pressed = brake.press();
                    }
                });
            }
        }
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(train().hasTrainStopped);
        EXPECT_TRUE(brake.release());
        return front().position() - from;
    }
};

TEST_F(DisplayRates, TheBrakeStopsTheBusInTheSameDistanceAt30_60And144Hz) {
    loadReady();
    const float at60 = brakeDistance(60);
    EXPECT_GT(at60, 2);
    for (const double hz : {30.0, 144.0}) {
        SCOPED_TRACE(hz);
        // The same frames, from a different place on the road: equal to float rounding.
        EXPECT_NEAR(brakeDistance(hz), at60, 1e-4);
    }
}

}  // namespace
}  // namespace cb::test
