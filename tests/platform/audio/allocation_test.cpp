// The engine sound's per-frame calls (pitch, is-playing, play) allocate nothing.
#include <gtest/gtest.h>

#include "support/allocation_counter.h"
#include "platform/audio/audio_source.h"
#include "platform/core/world.h"

namespace cb::testing {
namespace {

// Plays an engine clip and a repeating hiss on one source for 240 frames of 1/60 s and counts what
// the loop allocates.
TEST(AudioAllocations, PerFrameCallsAllocateNothing) {
    World world;
    world.setActiveScene(world.createScene("audio", 1));
    auto& source = world.createObject("Engine").addComponent<AudioSource>();
    auto engine = std::make_shared<AudioClip>("Engine");
    engine->length = 0.5f;
    auto hiss = std::make_shared<AudioClip>("Hiss");
    hiss->length = 0.2f;
    source.setClip(engine);
    source.playOneShot(hiss);
    // The first one-shot and frame run before counting, so storage set up on first use stays out
    // of the result.
    world.runFrame(1.0 / 60);

    long allocated = 0;
    {
        AllocationCount count;
        for (int i = 0; i < 240; ++i) {
            source.setPitch(static_cast<float>(i % 10) * 0.1f);
            // One-shots count as playing too, so play() is reached once clip and hiss are both
            // over.
            if (!source.isPlaying())
                source.play();
            if (i % 20 == 0)
                source.playOneShot(hiss);
            world.runFrame(1.0 / 60);
        }
        allocated = count();
    }
    EXPECT_EQ(allocated, 0);
}

}  // namespace
}  // namespace cb::testing
