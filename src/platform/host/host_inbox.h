// What a host activity sends the game from its own threads (rewards, touches, keys),
// held until the game thread takes it at the start of its next frame.
//
// Any thread may post; only the game thread takes. The inbox is bounded: a post that
// finds it full is refused (false) and nothing is queued, so a host that floods it
// cannot grow the game's memory without end. Entries keep the order in which their
// posts took the lock, so the posts of one thread arrive in the order it made them.
//
// take() swaps the queue with the caller's buffer: once both have grown, taking
// allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/value.h"

namespace cb {

// The phases of a pointer, numbered as the phone's touch events number them.
enum class PointerPhase : int32_t { Down = 0, Up = 1, Move = 2, Cancel = 3 };

struct HostInput {
    enum class Kind : uint8_t { Message, Pointer, Key };
    Kind kind = Kind::Message;
    std::string object;  // Message: the receiving object's name
    std::string name;    // Message: the operation; Key: the key's name
    Value arg;           // Message
    int32_t pointerId = 0;
    float x = 0, y = 0;  // Pointer: surface pixels, from the top left
    PointerPhase phase = PointerPhase::Down;
};

class HostInbox {
  public:
    static constexpr size_t kDefaultCapacity = 1024;

    explicit HostInbox(size_t capacity = kDefaultCapacity);
    HostInbox(const HostInbox&) = delete;
    HostInbox& operator=(const HostInbox&) = delete;

    // Any thread. False when the inbox is full (the input is dropped).
    bool post(HostInput input);
    // The game thread: replaces `out` with everything posted since the last take.
    void take(std::vector<HostInput>& out);

    size_t capacity() const { return capacity_; }
    size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::vector<HostInput> queue_;
    const size_t capacity_;
};

}  // namespace cb
