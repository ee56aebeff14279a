// Fixed logic frames under a display of any rate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/frame_accumulator.h"

namespace cb {
namespace {

// Checks how display time of any rate is cut into fixed logic frames: advance returns how many to
// run now, and alpha gives the leftover as a fraction of one frame.
struct RateCase {
    double displayHz;
    int minPerDisplayFrame, maxPerDisplayFrame;
};

TEST(FrameAccumulator, EveryDisplayRateRunsSixtyLogicFramesASecond) {
    // At 50 Hz a display frame is worth 60 / 50 = 1.2 logic frames, so it runs 1 or 2; at 144 Hz
    // it is worth about 0.42, so 0 or 1.
    const RateCase cases[] = {{30, 2, 2}, {60, 1, 1}, {144, 0, 1}, {240, 0, 1}, {50, 1, 2}};
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.displayHz);
        FrameAccumulator acc;
        int total = 0, least = 100, most = 0;
        const int displayed = static_cast<int>(std::lround(c.displayHz * 10));
        for (int i = 0; i < displayed; ++i) {
            const int n = acc.advance(1 / c.displayHz);
            total += n;
            least = std::min(least, n);
            most = std::max(most, n);
            EXPECT_GE(acc.alpha(), 0.0f);
            EXPECT_LT(acc.alpha(), 1.0f);
        }
        EXPECT_EQ(total, 600);  // ten seconds
        EXPECT_EQ(least, c.minPerDisplayFrame);
        EXPECT_EQ(most, c.maxPerDisplayFrame);
    }
}

TEST(FrameAccumulator, AlphaSaysHowFarTheDisplayIsPastTheLastLogicFrame) {
    FrameAccumulator acc(0.25);
    EXPECT_EQ(acc.advance(0.125), 0);
    EXPECT_FLOAT_EQ(acc.alpha(), 0.5f);
    // 0.125 + 0.1875 = 0.3125 gives one frame of 0.25 and leaves 0.0625, a quarter of a frame.
    EXPECT_EQ(acc.advance(0.1875), 1);
    EXPECT_FLOAT_EQ(acc.alpha(), 0.25f);
}

TEST(FrameAccumulator, AStallRunsAtMostTheCapAndDropsTheRest) {
    FrameAccumulator acc(1.0 / 60, 8);
    // 2 s would be 120 frames.
    EXPECT_EQ(acc.advance(2.0), 8);
    EXPECT_EQ(acc.advance(1.0 / 60), 1);  // nothing of the stall was kept
    for (double bad : {-1.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        // Infinity counts as invalid, not as a long stall, so it does not run the cap.
        EXPECT_EQ(acc.advance(bad), 0) << bad;
    }
}

}  // namespace
}  // namespace cb
