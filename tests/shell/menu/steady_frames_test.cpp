// Frames that switch promotion icons or drive the engine and brake sounds allocate
// nothing once warmed up.
#include <gtest/gtest.h>

#include "shell/SoundManager.h"
#include "shell/menu/menu_fixture.h"
#include "support/allocation_counter.h"

namespace cb::menutest {
namespace {

struct SteadyFrames : MenuWorld {};

TEST_F(SteadyFrames, IconSwitchesAllocateNothing) {
    start(kMainMenu);
    frames(8 * 4);  // past the first switch: the activation scratch is made
    const cb::testing::AllocationCount count;
    frames(16 * 4);  // three more switches
    EXPECT_EQ(count(), 0);
}

TEST_F(SteadyFrames, EngineAndBrakeSoundsEveryFrameAllocateNothing) {
    start(kSounds);
    SoundManager& sounds = *SoundManager::instance;
    auto driveFrame = [&](int i) {
        sounds.PlayTrainEngineSound(i % 2 == 0, 0.03f);
        sounds.SetHandBrakeSound();
        frame();
    };
    for (int i = 0; i < 8; ++i)
        driveFrame(i);
    mixer.events.reserve(mixer.events.size() + 64);  // the test's own record
    const cb::testing::AllocationCount count;
    for (int i = 0; i < 40; ++i)
        driveFrame(i);
    sounds.MuteSounds(true);
    sounds.MuteSounds(false);
    EXPECT_EQ(count(), 0);
}

}  // namespace
}  // namespace cb::menutest
