// Keys this frame. The front-end owns one Input, sets it on world.services().input,
// reports the key events it saw with pressKey/releaseKey in the frame's input phase (or
// between frames, for the next one), and calls beginFrame() after each frame, which
// clears that frame's edges.
//
// A key is held from pressKey until releaseKey; getKeyDown is true only in the frame in
// which it went down, getKeyUp only in the frame in which it came up. Pressing a held key
// again makes no new edge (auto-repeat is not a press).
//
// Keys are named by strings in data and scripts ("Escape", "D", "Up", "Space", ...).
// Resolve a name once with keyFromName and query by Key, so the frame loop does no
// string work. The string overloads look the name up on each call; with an unknown name
// they do nothing and answer false, so callers that take names from outside should
// resolve them first and report what keyFromName refuses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cb {

// clang-format off
enum class Key : uint8_t {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Escape, Space, Enter, Backspace, Tab,
    Up, Down, Left, Right,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};
// clang-format on

constexpr size_t kKeyCount = static_cast<size_t>(Key::Count);

// The key with this exact (case-sensitive) name: "A".."Z", "0".."9", "Escape", "Space",
// "Enter", "Backspace", "Tab", "Up", "Down", "Left", "Right", "LeftShift", "RightShift",
// "LeftControl", "RightControl", "LeftAlt", "RightAlt", "F1".."F12".
std::optional<Key> keyFromName(std::string_view name);
std::string_view keyName(Key key);

class Input {
  public:
    // Starts a frame: clears the down and up edges of the frame before.
    void beginFrame();

    void pressKey(Key key);
    void releaseKey(Key key);
    // False (and nothing changes) for an unknown name.
    bool pressKey(std::string_view name);
    bool releaseKey(std::string_view name);

    bool getKey(Key key) const { return held_[index(key)]; }
    bool getKeyDown(Key key) const { return down_[index(key)]; }
    bool getKeyUp(Key key) const { return up_[index(key)]; }
    // False for an unknown name.
    bool getKey(std::string_view name) const;
    bool getKeyDown(std::string_view name) const;
    bool getKeyUp(std::string_view name) const;

    // Releases every held key without edges (e.g. when the window loses focus).
    void releaseAll();

  private:
    // Out-of-range values (Key::Count) map to a spare slot that is never set.
    static size_t index(Key key) {
        const auto i = static_cast<size_t>(key);
        return i < kKeyCount ? i : kKeyCount;
    }
    std::array<bool, kKeyCount + 1> held_{};
    std::array<bool, kKeyCount + 1> down_{};
    std::array<bool, kKeyCount + 1> up_{};
};

}  // namespace cb
