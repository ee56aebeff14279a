// A hosted game's frames allocate nothing in steady state: with nothing sent, and with a
// finger dragging across the screen every frame (the widget walk and the inbox reuse
// their storage).
#include <gtest/gtest.h>

#include "app/jni_lib/hosted_game.h"
#include "platform/host/host_bridge.h"
#include "support/allocation_counter.h"

namespace cb::app {
namespace {

TEST(HostedGameAllocations, FramesWithNothingSentOrAFingerDraggingAllocateNothing) {
    RecordingHost host;
    HostedGameConfig config;
    config.dataDir = std::string(CITYBUS_SOURCE_DIR) + "/tests/app/jni_lib/data";
    config.storePath = ":memory:";
    HostedGame game(config, host);
    constexpr double kFrame = HostedGame::kFrameSeconds;
    // Warm up: the scene loads, the finger goes down and moves, the lists grow.
    ASSERT_TRUE(game.postPointer(0, 150, 150, PointerPhase::Down));
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(game.postPointer(0, 150.0f + static_cast<float>(i), 150, PointerPhase::Move));
        game.advance(kFrame);
    }
    {
        testing::AllocationCount count;
        for (int i = 0; i < 120; ++i)
            game.advance(kFrame);
        EXPECT_EQ(count(), 0) << "frames with nothing sent";
    }
    {
        testing::AllocationCount count;
        for (int i = 0; i < 120; ++i) {
            game.postPointer(0, 160.0f + static_cast<float>(i % 50), 150, PointerPhase::Move);
            game.advance(kFrame);
        }
        EXPECT_EQ(count(), 0) << "frames with a drag";
    }
    EXPECT_EQ(game.frames(), 270);
}

}  // namespace
}  // namespace cb::app
