/*
 * Passes inputs between threads through one vector under a mutex, reserved to full capacity at the
 * start.
 */
#include "platform/host/host_inbox.h"

#include <utility>

namespace cb {

HostInbox::HostInbox(size_t capacity) : capacity_(capacity) {
    queue_.reserve(capacity_);
}

bool HostInbox::post(HostInput input) {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= capacity_)
        return false;
    queue_.push_back(std::move(input));
    return true;
}

void HostInbox::take(std::vector<HostInput>& out) {
    // Emptied before locking, since this buffer becomes the next queue.
    out.clear();
    std::lock_guard lock(mutex_);
    queue_.swap(out);
}

size_t HostInbox::size() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace cb
