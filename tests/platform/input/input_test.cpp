// Keys this frame: edges last one frame, holds last until release, names resolve once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/input.h"

namespace cb {
namespace {

struct KeyState {
    bool held, down, up;
    friend bool operator==(const KeyState&, const KeyState&) = default;
};

KeyState state(const Input& in, Key k) {
    return {in.getKey(k), in.getKeyDown(k), in.getKeyUp(k)};
}

TEST(Input, EdgesLastOneFrameAndHoldLastsUntilRelease) {
    Input in;
    // Each row: what happens in a frame, and the state of D seen in that frame.
    struct Frame {
        std::vector<std::string> events;  // "+D" press, "-D" release
        KeyState seen;
    };
    const std::vector<Frame> frames = {
        {{}, {false, false, false}},
        {{"+D"}, {true, true, false}},
        {{}, {true, false, false}},
        {{"+D"}, {true, false, false}},  // pressing a held key is no new edge
        {{"-D"}, {false, false, true}},
        {{}, {false, false, false}},
        {{"+D", "-D"}, {false, true, true}},  // a tap within one frame still shows its edges
        {{}, {false, false, false}},
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        in.beginFrame();
        for (const auto& e : frames[i].events) {
            if (e[0] == '+')
                in.pressKey(Key::D);
            else
                in.releaseKey(Key::D);
        }
        EXPECT_EQ(state(in, Key::D), frames[i].seen) << "frame " << i;
        EXPECT_EQ(state(in, Key::Escape), (KeyState{false, false, false})) << "frame " << i;
    }
}

TEST(Input, EveryKeyNameRoundTripsAndUnknownNamesAreRefused) {
    for (size_t i = 0; i < kKeyCount; ++i) {
        const Key k = static_cast<Key>(i);
        ASSERT_FALSE(keyName(k).empty()) << i;
        EXPECT_EQ(keyFromName(keyName(k)), k) << keyName(k);
    }
    EXPECT_EQ(keyFromName("Escape"), Key::Escape);
    EXPECT_EQ(keyFromName("D"), Key::D);
    EXPECT_EQ(keyFromName("Up"), Key::Up);
    EXPECT_EQ(keyFromName("Space"), Key::Space);
    EXPECT_EQ(keyFromName("7"), Key::Digit7);
    for (const char* bad : {"", "d", "escape", "Esc", "F13", "D ", "Count"}) {
        EXPECT_FALSE(keyFromName(bad).has_value()) << '"' << bad << '"';
    }
    EXPECT_TRUE(keyName(Key::Count).empty());
}

TEST(Input, NamedFormsMatchKeyFormsAndIgnoreUnknownNames) {
    Input in;
    EXPECT_TRUE(in.pressKey("Escape"));
    EXPECT_TRUE(in.getKeyDown("Escape"));
    EXPECT_TRUE(in.getKeyDown(Key::Escape));
    EXPECT_FALSE(in.pressKey("Bogus"));
    EXPECT_FALSE(in.getKey("Bogus"));
    EXPECT_FALSE(in.releaseKey("Bogus"));
    // Not a key: never set, never read as another key.
    in.pressKey(Key::Count);
    EXPECT_FALSE(in.getKey(Key::Count));
    EXPECT_FALSE(in.getKey(Key::A));
    in.beginFrame();
    EXPECT_TRUE(in.releaseKey("Escape"));
    EXPECT_TRUE(in.getKeyUp("Escape"));
    EXPECT_FALSE(in.getKey("Escape"));
}

TEST(Input, ReleaseAllDropsHeldKeysWithoutEdges) {
    Input in;
    in.pressKey(Key::Left);
    in.beginFrame();
    in.releaseAll();
    EXPECT_EQ(state(in, Key::Left), (KeyState{false, false, false}));
}

}  // namespace
}  // namespace cb
