#include "platform/physics/trigger_space.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"

namespace cb {
namespace {

constexpr float kMinCellSize = 1e-3f;
constexpr float kMaxCellSize = 1e6f;

float checkedCellSize(float size) {
    if (std::isfinite(size) && size >= kMinCellSize && size <= kMaxCellSize)
        return size;
    logError("trigger space: cell size ", size, " is outside [", kMinCellSize, ", ", kMaxCellSize,
             "], using ", TriggerSpace::kDefaultCellSize);
    return TriggerSpace::kDefaultCellSize;
}

}  // namespace

TriggerSpace::TriggerSpace(float cellSize)
    : cellSize_(checkedCellSize(cellSize)), statics_(cellSize_) {}

const TriggerSpace::Slot* TriggerSpace::find(VolumeHandle handle) const {
    if (handle.index >= slots_.size())
        return nullptr;
    const Slot& slot = slots_[handle.index];
    return slot.live && slot.generation == handle.generation ? &slot : nullptr;
}

bool TriggerSpace::alive(VolumeHandle handle) const {
    return find(handle) != nullptr;
}

VolumeHandle TriggerSpace::add(const Shape& worldShape, Motion motion, uint64_t sortKey,
                               uint64_t user) {
    if (!isValid(worldShape)) {
        logError("trigger space: invalid shape for a new volume (sort key ", sortKey,
                 "); volume not added");
        return {};
    }
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else if (slots_.size() < VolumeHandle::kInvalidIndex) {
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    } else {
        logError("trigger space: no free volume slot (sort key ", sortKey, "); volume not added");
        return {};
    }
    Slot& slot = slots_[index];
    slot.shape = worldShape;
    slot.box = bounds(worldShape);
    slot.sortKey = sortKey;
    slot.user = user;
    slot.motion = motion;
    slot.live = true;
    if (motion == Motion::Static) {
        statics_.insert(index, slot.box);
    } else {
        slot.movingIndex = static_cast<uint32_t>(moving_.size());
        moving_.push_back(index);
    }
    ++volumeCount_;
    return {index, slot.generation};
}

bool TriggerSpace::remove(VolumeHandle handle) {
    if (!find(handle)) {
        logWarning("trigger space: remove of a stale volume handle (index ", handle.index,
                   ", generation ", handle.generation, ")");
        return false;
    }
    const uint32_t index = handle.index;
    Slot& slot = slots_[index];
    if (slot.motion == Motion::Static) {
        statics_.remove(index);
    } else {
        const uint32_t last = moving_.back();
        moving_[slot.movingIndex] = last;
        slots_[last].movingIndex = slot.movingIndex;
        moving_.pop_back();
    }
    removedSinceStep_ = true;  // its contacts go at the next step, see dropStaleContacts
    slot.live = false;
    // A slot whose generation wraps is retired, so an old handle can never match again.
    if (++slot.generation != 0)
        freeSlots_.push_back(index);
    --volumeCount_;
    return true;
}

bool TriggerSpace::update(VolumeHandle handle, const Shape& worldShape) {
    if (!find(handle)) {
        logWarning("trigger space: update of a stale volume handle (index ", handle.index,
                   ", generation ", handle.generation, ")");
        return false;
    }
    Slot& slot = slots_[handle.index];
    if (!isValid(worldShape)) {
        logError("trigger space: invalid shape for volume with sort key ", slot.sortKey,
                 "; pose kept");
        return false;
    }
    slot.shape = worldShape;
    slot.box = bounds(worldShape);
    if (slot.motion == Motion::Static)
        statics_.insert(handle.index, slot.box);
    return true;
}

bool TriggerSpace::current(const Pair& p) const {
    const Slot& a = slots_[p.slotA];
    const Slot& b = slots_[p.slotB];
    return a.live && b.live && a.generation == p.genA && b.generation == p.genB;
}

void TriggerSpace::dropStaleContacts() {
    if (!removedSinceStep_)
        return;
    removedSinceStep_ = false;
    std::erase_if(contacts_, [this](const Pair& p) { return !current(p); });
}

size_t TriggerSpace::contactCount() const {
    if (!removedSinceStep_)
        return contacts_.size();
    return static_cast<size_t>(std::count_if(contacts_.begin(), contacts_.end(),
                                             [this](const Pair& p) { return current(p); }));
}

void TriggerSpace::addPair(uint32_t s, uint32_t t) {
    const Slot& a = slots_[s];
    const Slot& b = slots_[t];
    if (a.sortKey < b.sortKey || (a.sortKey == b.sortKey && s < t)) {
        found_.push_back({a.sortKey, b.sortKey, s, t, a.generation, b.generation});
    } else {
        found_.push_back({b.sortKey, a.sortKey, t, s, b.generation, a.generation});
    }
}

namespace {
template <class P>
bool pairLess(const P& p, const P& q) {
    if (p.keyA != q.keyA)
        return p.keyA < q.keyA;
    if (p.keyB != q.keyB)
        return p.keyB < q.keyB;
    if (p.slotA != q.slotA)
        return p.slotA < q.slotA;
    return p.slotB < q.slotB;
}
}  // namespace

void TriggerSpace::findPairs() {
    found_.clear();

    // Moving against moving: sweep along x over bounds sorted by their low end.
    sweep_.clear();
    for (const uint32_t m : moving_)
        sweep_.push_back({slots_[m].box.min.x, m});
    std::sort(sweep_.begin(), sweep_.end(), [](const SweepItem& p, const SweepItem& q) {
        return p.minX < q.minX || (p.minX == q.minX && p.slot < q.slot);
    });
    for (size_t i = 0; i < sweep_.size(); ++i) {
        const Slot& a = slots_[sweep_[i].slot];
        for (size_t j = i + 1; j < sweep_.size() && sweep_[j].minX <= a.box.max.x; ++j) {
            const Slot& b = slots_[sweep_[j].slot];
            if (overlaps(a.box, b.box) && overlaps(a.shape, b.shape)) {
                addPair(sweep_[i].slot, sweep_[j].slot);
            }
        }
    }

    // Moving against static: the grid reports each static once per query.
    for (const uint32_t m : moving_) {
        const Slot& a = slots_[m];
        statics_.query(a.box, [&](uint32_t s) {
            if (overlaps(a.shape, slots_[s].shape))
                addPair(m, s);
        });
    }

    std::sort(found_.begin(), found_.end(), pairLess<Pair>);
}

ContactEvent TriggerSpace::eventOf(ContactPhase phase, const Pair& p) const {
    const Slot& a = slots_[p.slotA];
    const Slot& b = slots_[p.slotB];
    return {phase, {p.slotA, a.generation}, {p.slotB, b.generation}, a.user, b.user};
}

void TriggerSpace::emitEvents(std::vector<ContactEvent>& out) {
    enters_.clear();
    stays_.clear();
    size_t i = 0, j = 0;
    while (i < contacts_.size() || j < found_.size()) {
        if (j == found_.size() || (i < contacts_.size() && pairLess(contacts_[i], found_[j]))) {
            out.push_back(eventOf(ContactPhase::Leave, contacts_[i++]));
        } else if (i == contacts_.size() || pairLess(found_[j], contacts_[i])) {
            enters_.push_back(eventOf(ContactPhase::Enter, found_[j++]));
        } else {
            stays_.push_back(eventOf(ContactPhase::Stay, found_[j]));
            ++i;
            ++j;
        }
    }
    out.insert(out.end(), enters_.begin(), enters_.end());
    out.insert(out.end(), stays_.begin(), stays_.end());
}

void TriggerSpace::step(std::vector<ContactEvent>& out) {
    out.clear();
    dropStaleContacts();
    findPairs();
    emitEvents(out);
    contacts_.swap(found_);
}

}  // namespace cb
