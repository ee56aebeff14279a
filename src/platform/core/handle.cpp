/*
 * Hands out table slots and takes them back, linking freed ones through nextFree into a last-in,
 * first-out list; the table grows only when that list is empty.
 */
#include "platform/core/handle.h"

namespace cb {

namespace {
// 0 means an empty list, as slot 0 is never handed out.
uint32_t& freeHead() {
    static uint32_t head = 0;
    return head;
}
size_t& live() {
    static size_t n = 0;
    return n;
}
}  // namespace

ObjectId ObjectTable::acquire(Object* object) {
    auto& s = slots();
    uint32_t index = freeHead();
    if (index != 0) {
        freeHead() = s[index].nextFree;
    } else {
        index = static_cast<uint32_t>(s.size());
        s.push_back({});
    }
    s[index].object = object;
    ++live();
    return {index, s[index].generation};
}

void ObjectTable::release(ObjectId id) {
    // Stops a repeated release from putting a slot on the list twice.
    if (!alive(id))
        return;
    auto& s = slots();
    Slot& slot = s[id.index];
    slot.object = nullptr;
    // Generation 0 is reserved for "no object"; skip it on wrap-around.
    if (++slot.generation == 0)
        slot.generation = 1;
    slot.nextFree = freeHead();
    freeHead() = id.index;
    --live();
}

size_t ObjectTable::liveCount() {
    return live();
}

}  // namespace cb
