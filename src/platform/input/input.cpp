/*
 * Turns key events into a held state plus one-frame down and up edges, kept in three arrays with
 * one slot per key. Edges come from comparing an event with the held state, so they last until
 * beginFrame clears them. The overloads by name resolve the name, then use the Key versions.
 */
#include "platform/input/input.h"

#include <string_view>

namespace cb {

namespace {

// Indexed by Key; every key has exactly one name.
// clang-format off
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "Escape", "Space", "Enter", "Backspace", "Tab",
    "Up", "Down", "Left", "Right",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
};
// clang-format on

}  // namespace

// The position in the table is the enum value, so both lists must keep the same order: "0" is
// found at 26, after the 26 letters, and gives Digit0.
std::optional<Key> keyFromName(std::string_view name) {
    for (size_t i = 0; i < kKeyCount; ++i) {
        if (kKeyNames[i] == name)
            return static_cast<Key>(i);
    }
    return std::nullopt;
}

std::string_view keyName(Key key) {
    const auto i = static_cast<size_t>(key);
    return i < kKeyCount ? kKeyNames[i] : std::string_view{};
}

// held_ is left alone, so a key stays held across frames.
void Input::beginFrame() {
    down_.fill(false);
    up_.fill(false);
}

void Input::pressKey(Key key) {
    const size_t i = index(key);
    // Writing is refused here so that the spare slot stays false and the getters can read it
    // unchecked.
    if (i == kKeyCount)
        return;
    // Tested before held_ is set, or no press would make an edge. A press and release within one
    // frame leave both edges set and the key not held.
    if (!held_[i])
        down_[i] = true;
    held_[i] = true;
}

void Input::releaseKey(Key key) {
    const size_t i = index(key);
    if (i == kKeyCount)
        return;
    if (held_[i])
        up_[i] = true;
    held_[i] = false;
}

bool Input::pressKey(std::string_view name) {
    const auto key = keyFromName(name);
    if (key)
        pressKey(*key);
    return key.has_value();
}

bool Input::releaseKey(std::string_view name) {
    const auto key = keyFromName(name);
    if (key)
        releaseKey(*key);
    return key.has_value();
}

bool Input::getKey(std::string_view name) const {
    const auto key = keyFromName(name);
    return key && getKey(*key);
}

bool Input::getKeyDown(std::string_view name) const {
    const auto key = keyFromName(name);
    return key && getKeyDown(*key);
}

bool Input::getKeyUp(std::string_view name) const {
    const auto key = keyFromName(name);
    return key && getKeyUp(*key);
}

void Input::releaseAll() {
    // A releaseKey that arrives later finds the key not held and makes no up edge; the next press
    // makes a down edge again.
    held_.fill(false);
}

}  // namespace cb
