// The window's frame figures: percentiles of known samples, late frames, and the figures
// kept apart per scene.
#include <gtest/gtest.h>

#include <sstream>

#include "app/frame_stats.h"
#include "app/play.h"

namespace cb::app {
namespace {

// The p95 is the value at rank ceil(0.95 x count) of the sorted samples: three samples give
// ceil(2.85) = 3, so the largest, and four give ceil(3.8) = 4. No samples must give zeros, not a
// division by zero.
TEST(FrameStats, SummarizesMeanMedianP95AndMost) {
    struct Case {
        std::vector<float> values;
        double mean, median, p95, most;
    };
    std::vector<float> hundred;
    for (int i = 100; i >= 1; --i)  // given out of order
        hundred.push_back(static_cast<float>(i));
    const Case cases[] = {
        {{}, 0, 0, 0, 0},
        {{4}, 4, 4, 4, 4},
        {{3, 1, 2}, 2, 2, 3, 3},
        {{1, 2, 3, 10}, 4, 2.5, 10, 10},  // even: the middle two's mean
        {hundred, 50.5, 50.5, 95, 100},   // rank ceil(95) = 95
    };
    // The sample count is printed on failure to tell the cases apart, which works because their
    // sizes all differ.
    for (const Case& c : cases) {
        const FrameStats::Summary s = FrameStats::summarize(c.values);
        EXPECT_EQ(s.count, c.values.size());
        EXPECT_DOUBLE_EQ(s.mean, c.mean) << c.values.size();
        EXPECT_DOUBLE_EQ(s.median, c.median) << c.values.size();
        EXPECT_DOUBLE_EQ(s.p95, c.p95) << c.values.size();
        EXPECT_DOUBLE_EQ(s.most, c.most) << c.values.size();
    }
}

// At 60 a second a period is 16.7 ms and the limit 25 ms, so 0.0251 and 0.051 are late. At 30 the
// limit is 50 ms and only 0.051 is. The rate is given when asking, so the same samples serve both.
TEST(FrameStats, CountsFramesMoreThanHalfAPeriodLate) {
    FrameStats stats(8);
    stats.addFrame(0.005, 0.001, 3, -1);  // the first has no gap
    stats.addFrame(0.005, 0.001, 3, 1.0 / 60);
    stats.addFrame(0.005, 0.001, 3, 0.0249);  // just under 1.5 periods
    stats.addFrame(0.005, 0.001, 3, 0.0251);
    stats.addFrame(0.005, 0.001, 3, 0.051);
    EXPECT_EQ(stats.lateFrames(60), 2u);
    EXPECT_EQ(stats.lateFrames(30), 1u);
}

// Gameplay's render times of 8 and 10 ms give mean and median 9 and p95 10; Menu's 2 and 4 ms,
// from two separate visits, give 3, 3 and 4. The overall rate is 4 frames / 0.5 s = 8.
TEST(FrameStats, KeepsEachScenesFiguresApart) {
    FrameStats stats(8);
    stats.enterScene("Menu");
    stats.addLogic(0.001);
    stats.addFrame(0.002, 0, 0, -1);
    stats.enterScene("Gameplay");
    stats.addLogic(0.003);
    stats.addFrame(0.008, 0, 20, 1.0 / 60);
    stats.addFrame(0.010, 0, 30, 1.0 / 60);
    stats.enterScene("Menu");  // back again: counted with its first visit
    stats.addFrame(0.004, 0, 0, 1.0 / 60);
    stats.setWallSeconds(0.5);
    std::ostringstream out;
    stats.print(out, 60);
    const std::string text = out.str();
    EXPECT_NE(text.find("4 frames in 0.50 s, 8.00 frames a second"), std::string::npos) << text;
    const size_t menu = text.find("  Menu: 2 frames");
    const size_t game = text.find("  Gameplay: 2 frames, 0 late, 1 logic frames");
    ASSERT_NE(menu, std::string::npos) << text;
    ASSERT_NE(game, std::string::npos) << text;
    // Searching from the scene's own heading keeps a match in earlier text from counting.
    EXPECT_NE(text.find("render ms: mean 9.00, median 9.00, p95 10.00, most 10.00", game),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("render ms: mean 3.00, median 3.00, p95 4.00", menu), std::string::npos)
        << text;
    EXPECT_NE(text.find("draw calls: mean 25.00", game), std::string::npos) << text;
}

// The similar `--stats` must not switch the figures on.
TEST(FrameStats, IsAskedForByItsOption) {
    EXPECT_TRUE(parsePlayOptions({"--frame-stats"}).frameStats);
    EXPECT_FALSE(parsePlayOptions({"--stats"}).frameStats);
}

}  // namespace
}  // namespace cb::app
