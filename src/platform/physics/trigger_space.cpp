#include "platform/physics/trigger_space.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "platform/core/log.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace cb {
namespace {

constexpr float kMinCellSize = 1e-3f;
constexpr float kMaxCellSize = 1e6f;
// Automatic sizing: statics needed before the mean size says anything, the range it may
// pick from, and how far the mean may drift from the cell size before the grid is rebuilt.
constexpr size_t kMinStaticsForSizing = 64;
constexpr float kMinAutoCell = 1.0f;
constexpr float kMaxAutoCell = 1024.0f;
constexpr float kResizeRatio = 2.0f;
constexpr double kTargetOccupancy = 16.0;
// A sweep order of up to this many moving volumes is sorted by insertion, as is a longer
// one that only needs to be put back in order; a fresh longer one by std::sort.
constexpr uint32_t kInsertionSortLimit = 24;
// The kept statics are compacted once the list is twice the entries still referenced
// and at least this long.
constexpr size_t kNearbySlack = 256;
// A moving sphere's statics are gathered in its bounds grown by this much of its size.
constexpr float kGatherMargin = 1.0f;
// How much of that margin is moved from behind the volume to ahead of it (below 1, so
// that the bounds still hold the volume).
constexpr float kGatherLead = 0.9f;
// A moving volume's moving candidates are found in its bounds grown by this much of its
// size (at least two units): all are found again when one leaves them, so a wider margin
// trades that sweep for more pairs tested at each step.
constexpr float kMovingMargin = 1.0f;
// How much of that margin is moved from behind the volume to ahead of it, along the way
// it went since the candidates were last found (below 1, so that the bounds still hold
// the volume): volumes that keep their course leave their bounds later.
constexpr float kMovingLead = 0.9f;
// A pair's budget is its clearance less kBudgetSlack times the size of the numbers in
// its shape test (and kBudgetSlackFloor): many times the rounding of that test, so that
// a pair within its budget gets from the test what it got last time. Distances moved
// are rounded up by kMovedRoundUp.
constexpr float kBudgetSlack = 1e-5f;
constexpr float kBudgetSlackFloor = 1e-6f;
constexpr float kMovedRoundUp = 1.0001f;
// A non-negative double times these is rounded up, or down, past its rounding error.
constexpr double kRoundUp = 1.0 + 0x1p-51;
constexpr double kRoundDown = 1.0 - 0x1p-51;
// Events sorted as packed numbers: the two keys' offsets above an index of kIndexBits;
// as many as kRadixSortMin by their highest bits and insertion (or radix, once insertion
// has moved kInsertionBudget numbers per number), fewer by comparisons.
constexpr int kIndexBits = 22;
constexpr uint64_t kPackedIndexLimit = uint64_t{1} << kIndexBits;
constexpr size_t kRadixSortMin = 16;
constexpr size_t kInsertionBudget = 4;

bool inside(const Aabb& inner, const Aabb& outer) {
    // Without a branch per bound: the answer is nearly always yes.
#ifdef __SSE2__
    // The six bounds as two overlapping rows of four, (min, max.x) and (min.z, max); a
    // max bound's sign is flipped, so that every lane asks >= (NaN fails, as it does in
    // the plain comparisons, and -0 still equals 0).
    static_assert(sizeof(Aabb) == 6 * sizeof(float));
    const float* in = &inner.min.x;
    const float* out = &outer.min.x;
    const __m128 flipLow = _mm_set_ps(-0.0f, 0.0f, 0.0f, 0.0f);
    const __m128 flipHigh = _mm_set_ps(-0.0f, -0.0f, -0.0f, 0.0f);
    const __m128 low = _mm_cmpge_ps(_mm_xor_ps(_mm_loadu_ps(in), flipLow),
                                    _mm_xor_ps(_mm_loadu_ps(out), flipLow));
    const __m128 high = _mm_cmpge_ps(_mm_xor_ps(_mm_loadu_ps(in + 2), flipHigh),
                                     _mm_xor_ps(_mm_loadu_ps(out + 2), flipHigh));
    return _mm_movemask_ps(_mm_and_ps(low, high)) == 0xF;
#else
    return (inner.min.x >= outer.min.x) & (inner.min.y >= outer.min.y) &
           (inner.min.z >= outer.min.z) & (inner.max.x <= outer.max.x) &
           (inner.max.y <= outer.max.y) & (inner.max.z <= outer.max.z);
#endif
}

// std::sqrt without the check for a negative number (the same bits).
float root(float v) {
#ifdef __SSE2__
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v)));
#else
    return std::sqrt(v);
#endif
}

bool same(Vec3 a, Vec3 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

float checkedCellSize(float size, bool& automatic) {
    automatic = size == TriggerSpace::kAutoCellSize;
    if (automatic)
        return TriggerSpace::kDefaultCellSize;
    if (std::isfinite(size) && size >= kMinCellSize && size <= kMaxCellSize)
        return size;
    logError("trigger space: cell size ", size, " is outside [", kMinCellSize, ", ", kMaxCellSize,
             "], sizing cells from the volumes instead");
    automatic = true;
    return TriggerSpace::kDefaultCellSize;
}

template <class T, class Less>
void insertionSort(T* first, T* last, Less less) {
    for (T* i = first + (first != last); i < last; ++i) {
        T v = *i;
        T* j = i;
        for (; j > first && less(v, *(j - 1)); --j)
            *j = *(j - 1);
        *j = v;
    }
}

#ifdef __SSE2__
// By which of four statics are due (a bit each): the positions of the due ones among the
// four, in order, and how many there are.
struct DueLanes {
    alignas(16) uint32_t at[16][4];
    uint32_t count[16];
};

constexpr DueLanes makeDueLanes() {
    DueLanes lanes{};
    for (uint32_t bits = 0; bits < 16; ++bits) {
        uint32_t n = 0;
        for (uint32_t b = 0; b < 4; ++b) {
            if ((bits >> b) & 1)
                lanes.at[bits][n++] = b;
        }
        lanes.count[bits] = n;
    }
    return lanes;
}

constexpr DueLanes kDueLanes = makeDueLanes();
#endif

}  // namespace

TriggerSpace::TriggerSpace(float cellSize)
    : cellSize_(checkedCellSize(cellSize, autoCells_)), statics_(cellSize_) {}

void TriggerSpace::place(Slot& slot, const Shape& worldShape) {
    if (const auto* box = std::get_if<Obb>(&worldShape)) {
        slot.kind = Kind::Box;
        slot.frame = frameOf(*box);
        const Vec3* axis = slot.frame.axis;
        slot.aligned = axis[0] == Vec3{1, 0, 0} && axis[1] == Vec3{0, 1, 0} && axis[2] == Vec3{0, 0, 1};
        slot.radius = 0;
        slot.box = bounds(slot.frame);
    } else {
        const auto& sphere = std::get<Sphere>(worldShape);
        slot.kind = Kind::Sphere;
        slot.aligned = false;
        slot.frame.center = sphere.center;
        slot.radius = sphere.radius;
        slot.box = bounds(sphere);
    }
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
    place(slot, worldShape);
    slot.sortKey = sortKey;
    slot.user = user;
    slot.motion = motion;
    slot.live = true;
    slot.wantsStay = true;
    slot.nearbyCount = 0;
    slot.nearbyRoom = 0;
    slot.nearbyVersion = 0;
    if (motion == Motion::Static) {
        ++staticsVersion_;
        statics_.insert(index, slot.box);
        slot.extentXZ = std::max(slot.box.max.x - slot.box.min.x, slot.box.max.z - slot.box.min.z);
        staticExtentSum_ += slot.extentXZ;
        ++staticCount_;
        // Sized while a scene's statics arrive, at every doubling of their number, so
        // that the first step does not rebuild the grid of a large town.
        if ((staticCount_ & (staticCount_ - 1)) == 0)
            resizeCells();
    } else {
        slot.movingIndex = static_cast<uint32_t>(moving_.size());
        moving_.push_back(index);
        moverSpent_.push_back(slot.spent);
        movers_.push_back({slot.frame.center, slot.radius, slot.kind == Kind::Sphere,
                           slot.kind == Kind::Sphere, false, slot.wantsStay});
        // A new volume has not moved yet: its pairs are all due at its first step.
        moverPasts_.push_back({slot.frame.center, slot.radius, {}, slot.frame.center});
        sweep_.push_back(index);
        movingChanged_ = true;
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
        ++staticsVersion_;
        statics_.remove(index);
        staticExtentSum_ -= slot.extentXZ;
        --staticCount_;
    } else {
        const uint32_t last = moving_.back();
        moving_[slot.movingIndex] = last;
        movers_[slot.movingIndex] = movers_.back();
        moverSpent_[slot.movingIndex] = moverSpent_.back();
        moverPasts_[slot.movingIndex] = moverPasts_.back();
        slots_[last].movingIndex = slot.movingIndex;
        moving_.pop_back();
        movers_.pop_back();
        moverSpent_.pop_back();
        moverPasts_.pop_back();
        sweepStale_ = true;
        movingChanged_ = true;  // the candidates name the others by position in moving_
        nearbyLive_ -= slot.nearbyRoom;
        slot.nearbyCount = 0;
        slot.nearbyRoom = 0;
    }
    // Its partners go unmentioned: lists that hold it see a stale generation.
    slot.live = false;
    // A slot whose generation wraps is retired, so an old handle can never match again.
    if (++slot.generation != 0)
        freeSlots_.push_back(index);
    --volumeCount_;
    return true;
}

bool TriggerSpace::samePlace(const Slot& a, const Slot& b) {
    // Everything place() sets; a sphere's frame holds only its centre.
    if (a.kind != b.kind || a.radius != b.radius || a.aligned != b.aligned ||
        !same(a.box.min, b.box.min) || !same(a.box.max, b.box.max) ||
        !same(a.frame.center, b.frame.center))
        return false;
    if (a.kind == Kind::Sphere)
        return true;
    return same(a.frame.halfExtents, b.frame.halfExtents) && same(a.frame.axis[0], b.frame.axis[0]) &&
           same(a.frame.axis[1], b.frame.axis[1]) && same(a.frame.axis[2], b.frame.axis[2]);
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
    if (slot.motion == Motion::Static) {
        // Statics are re-placed whenever their object might have moved (a scene's first
        // step re-places all of them): one that lands where it was changes nothing.
        const Slot before = slot;
        place(slot, worldShape);
        if (samePlace(before, slot))
            return true;
        ++staticsVersion_;
        statics_.insert(handle.index, slot.box);
        staticExtentSum_ -= slot.extentXZ;
        slot.extentXZ = std::max(slot.box.max.x - slot.box.min.x, slot.box.max.z - slot.box.min.z);
        staticExtentSum_ += slot.extentXZ;
    } else {
        place(slot, worldShape);
        Mover& m = movers_[slot.movingIndex];
        m.center = slot.frame.center;
        m.radius = slot.radius;
        m.sphere = slot.kind == Kind::Sphere;
    }
    return true;
}

bool TriggerSpace::updateSlowly(VolumeHandle handle, Sphere sphere) {
    return update(handle, Shape{sphere});
}

void TriggerSpace::setWantsStay(VolumeHandle handle, bool wants) {
    if (!find(handle))
        return;
    Slot& slot = slots_[handle.index];
    if (slot.wantsStay == wants)
        return;
    slot.wantsStay = wants;
    // Moving volumes keep their statics' wishes: they read them again.
    if (slot.motion == Motion::Static)
        ++stayVersion_;
    else
        movers_[slot.movingIndex].wantsStay = wants;
}

size_t TriggerSpace::contactCount() const {
    size_t n = 0;
    for (size_t i = 0; i < movingPartners_.size(); ++i) {
        const PairName& name = movingNames_[i];
        n += movingPartners_[i].touching && current(name) ? 1 : 0;
    }
    for (const uint32_t m : moving_) {
        const Slot& slot = slots_[m];
        for (uint32_t i = 0; i < slot.nearbyCount; ++i) {
            const Nearby& s = nearby_[slot.nearbyBegin + i];
            n += s.touching && current(s.slot, s.generation) ? 1 : 0;
        }
    }
    return n;
}

bool TriggerSpace::touching(const Slot& a, const Slot& b) const {
    // The same tests as overlaps(Shape, Shape), on the axes worked out at placing.
    if (a.kind == Kind::Sphere) {
        if (b.kind == Kind::Sphere)
            return overlaps(Sphere{a.frame.center, a.radius}, Sphere{b.frame.center, b.radius});
        if (b.aligned)
            return sphereTouchesAlignedBox(a.frame.center, a.radius, b.frame.center,
                                           b.frame.halfExtents);
        return overlaps(Sphere{a.frame.center, a.radius}, b.frame);
    }
    if (b.kind == Kind::Sphere)
        return overlaps(Sphere{b.frame.center, b.radius}, a.frame);
    return overlaps(a.frame, b.frame);
}

bool TriggerSpace::sphereTouchesAlignedBox(Vec3 center, float radius, Vec3 boxCenter, Vec3 e) {
    // overlaps(Sphere, BoxFrame) with unit axes along x, y and z: each dot product is
    // the offset's own coordinate, so the sums are the same without the zero terms.
    const Vec3 d = center - boxCenter;
    const float ox = d.x - std::clamp(d.x, -e.x, e.x);
    const float oy = d.y - std::clamp(d.y, -e.y, e.y);
    const float oz = d.z - std::clamp(d.z, -e.z, e.z);
    float distSq = 0;
    distSq += ox * ox;
    distSq += oy * oy;
    distSq += oz * oz;
    return distSq <= radius * radius;
}

bool TriggerSpace::touchingNearby(const Slot& a, const Nearby& n) const {
    // The bounds first, then the shapes: exactly touching(a, its slot).
    if (!overlaps(n.box, a.box))
        return false;
    if (a.kind != Kind::Sphere)
        return touching(a, slots_[n.slot]);
    switch (n.form) {
        case Form::AlignedBox:
            return sphereTouchesAlignedBox(a.frame.center, a.radius, n.center, n.half);
        case Form::Sphere:
            return overlaps(Sphere{a.frame.center, a.radius}, Sphere{n.center, n.half.x});
        case Form::TurnedBox:
            break;
    }
    return overlaps(Sphere{a.frame.center, a.radius}, slots_[n.slot].frame);
}

float TriggerSpace::movedSince(const Mover& a, const MoverPast& past) {
    // Rounded up a little, so that it is never less than the true distance.
#ifdef __SSE2__
    // Centre and radius, and the last ones, are rows of four: length() and the change of
    // radius lane by lane, with the same operations in the same order.
    static_assert(offsetof(Mover, radius) == 3 * sizeof(float) &&
                  offsetof(MoverPast, lastRadius) == 3 * sizeof(float));
    const __m128 d = _mm_sub_ps(_mm_loadu_ps(&a.center.x), _mm_loadu_ps(&past.lastCenter.x));
    const __m128 sq = _mm_mul_ps(d, d);
    const float dd = _mm_cvtss_f32(
        _mm_add_ss(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, 1)), _mm_movehl_ps(sq, sq)));
    const float grown = _mm_cvtss_f32(_mm_shuffle_ps(d, d, 3));
    return (root(dd) + std::fabs(grown)) * kMovedRoundUp;
#else
    const Vec3 d = a.center - past.lastCenter;
    return (length(d) + std::fabs(a.radius - past.lastRadius)) * kMovedRoundUp;
#endif
}

bool TriggerSpace::sphereInside(const Mover& a, const MoverPast& past) {
    // inside(bounds(sphere), past.grown).
    const Aabb& grown = past.grown;
#ifdef __SSE2__
    // The bounds as placed, lane by lane; the fourth lanes (the radius, the high x of the
    // grown bounds and the field after them) are left out.
    static_assert(sizeof(Aabb) == 6 * sizeof(float) &&
                  offsetof(MoverPast, grown) + sizeof(Aabb) + sizeof(float) <= sizeof(MoverPast));
    const __m128 p = _mm_loadu_ps(&a.center.x);
    const __m128 r = _mm_shuffle_ps(p, p, 0xFF);
    const __m128 in = _mm_and_ps(_mm_cmpge_ps(_mm_sub_ps(p, r), _mm_loadu_ps(&grown.min.x)),
                                 _mm_cmple_ps(_mm_add_ps(p, r), _mm_loadu_ps(&grown.max.x)));
    return (_mm_movemask_ps(in) & 7) == 7;
#else
    return inside(bounds(Sphere{a.center, a.radius}), grown);
#endif
}

double TriggerSpace::dueAfter(const Slot& a, float budget) {
    // Rounded down, so that a pair is due no later than its budget allows.
    return budget > 0 ? (a.spent + double{budget}) * kRoundDown : -1.0;
}

float TriggerSpace::sizeOf(const Mover& a) {
    // How large a pair test's numbers are: the largest coordinate's size, plus the radius.
    const Vec3 c = a.center;
    return std::max(std::max(std::fabs(c.x), std::fabs(c.y)), std::fabs(c.z)) + a.radius;
}

float TriggerSpace::sizeOf(const Slot& a) {
    const Vec3 c = a.frame.center;
    return std::max(std::max(std::fabs(c.x), std::fabs(c.y)), std::fabs(c.z)) + a.radius;
}

bool TriggerSpace::settle(const Slot& a, float aSize, const Nearby& n, float& budget) const {
    // The signed distance from the sphere's centre to the other shape, less the radius:
    // how far the sphere may move, or grow, before the pair could change. Less a slack
    // many times the rounding of the shape test, it is the pair's budget; while that is
    // positive the test could only say what the sign of the distance says.
    const Vec3 d = a.frame.center - n.center;
    float signedDistance;
    if (n.form == Form::Sphere) {
        signedDistance = length(d) - n.half.x;
    } else {
        Vec3 p = d;
        if (n.form == Form::TurnedBox) {
            const BoxFrame& f = slots_[n.slot].frame;
            p = {dot(d, f.axis[0]), dot(d, f.axis[1]), dot(d, f.axis[2])};
        }
        const float qx = std::fabs(p.x) - n.half.x;
        const float qy = std::fabs(p.y) - n.half.y;
        const float qz = std::fabs(p.z) - n.half.z;
        const float inner = std::max(std::max(qx, qy), qz);
        if (inner <= 0) {
            signedDistance = inner;
        } else {
            const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f), oz = std::max(qz, 0.0f);
            signedDistance = std::sqrt(ox * ox + oy * oy + oz * oz);
        }
    }
    const float gap = signedDistance - a.radius;
    budget = std::fabs(gap) - (kBudgetSlack * (aSize + n.size) + kBudgetSlackFloor);
    if (budget > 0)
        return gap < 0;
    return touchingNearby(a, n);
}

void TriggerSpace::resizeCells() {
    if (!autoCells_ || staticCount_ < kMinStaticsForSizing || statics_.columnCount() == 0)
        return;
    // Columns should hold about kTargetOccupancy listings: crowded ones (rows of zones
    // packed along a road) are split, down to the statics' mean size, below which a
    // volume would only be listed in more columns; sparse towns keep wide columns.
    const double occupancy = static_cast<double>(statics_.listingCount()) /
                             static_cast<double>(statics_.columnCount());
    if (occupancy <= 0)
        return;
    const float mean = static_cast<float>(staticExtentSum_ / static_cast<double>(staticCount_));
    const float byOccupancy =
        cellSize_ * static_cast<float>(std::sqrt(kTargetOccupancy / occupancy));
    const float ideal = std::clamp(std::max(mean, byOccupancy), kMinAutoCell, kMaxAutoCell);
    if (ideal * kResizeRatio >= cellSize_ && ideal <= cellSize_ * kResizeRatio)
        return;
    // Rare: after a scene of volumes of another size arrives. Allocates.
    cellSize_ = ideal;
    ++staticsVersion_;
    statics_ = BroadPhaseGrid(cellSize_);
    for (uint32_t s = 0; s < slots_.size(); ++s) {
        if (slots_[s].live && slots_[s].motion == Motion::Static)
            statics_.insert(s, slots_[s].box);
    }
}

void TriggerSpace::sortMoving() {
    const auto less = [](const SweepBox& p, const SweepBox& q) {
        if (p.row != q.row)
            return p.row < q.row;
        return p.box.min.x < q.box.min.x || (p.box.min.x == q.box.min.x && p.slot < q.slot);
    };
    // The same volumes as at the last sort, at the same entries of movers_: the entries
    // of the last order are brought up to date where they lie.
    const bool same = !sweepStale_ && sweepSorted_ == sweep_.size() &&
                      sweepBoxes_.size() == sweep_.size();
    if (sweepStale_) {
        sweepStale_ = false;
        sweep_.assign(moving_.begin(), moving_.end());
        sweepSorted_ = 0;  // in no order now
    }
    // Bands a little deeper than the deepest grown bounds, so that bounds that overlap
    // lie in one band or in two next to each other, rounding included.
    float depth = 0, width = 0;
    for (const MoverPast& m : moverPasts_) {
        const Aabb& g = m.grown;
        depth = std::max(depth, g.max.z - g.min.z);
        width = std::max(width, g.max.x - g.min.x);
    }
    rowHeight_ = std::max(1.0, double{depth} * (1 + 1e-3) + 1e-3);
    sweepReach_ = double{width} * (1 + 1e-3) + 1e-3;
    const double perRow = 1.0 / rowHeight_;
    if (same) {
        for (SweepBox& b : sweepBoxes_) {
            b.box = moverPasts_[b.mover].grown;
            b.row = static_cast<int64_t>(std::floor(double{b.box.min.z} * perRow));
        }
    } else {
        sweepBoxes_.resize(sweep_.size());
        for (size_t i = 0; i < sweep_.size(); ++i) {
            const Slot& a = slots_[sweep_[i]];
            const Aabb& g = moverPasts_[a.movingIndex].grown;
            sweepBoxes_[i] = {g, sweep_[i], a.generation, a.movingIndex,
                              static_cast<int64_t>(std::floor(double{g.min.z} * perRow))};
        }
    }
    // Volumes move a little per step: the last order is nearly right. A fresh list is
    // sorted outright.
    if (sweepBoxes_.size() > kInsertionSortLimit && sweep_.size() != sweepSorted_)
        std::sort(sweepBoxes_.begin(), sweepBoxes_.end(), less);
    else
        insertionSort(sweepBoxes_.data(), sweepBoxes_.data() + sweepBoxes_.size(), less);
    for (size_t i = 0; i < sweep_.size(); ++i)
        sweep_[i] = sweepBoxes_[i].slot;
    sweepSorted_ = sweep_.size();
}

void TriggerSpace::growMoving() {
    for (size_t i = 0; i < moving_.size(); ++i) {
        const Mover& a = movers_[i];
        // A sphere's bounds as placed; a box's from its slot.
        const Aabb box = a.sphere ? bounds(Sphere{a.center, a.radius}) : slots_[moving_[i]].box;
        const Vec3 size = box.max - box.min;
        const float margin = std::max({size.x, size.z, 2.0f}) * kMovingMargin;
        MoverPast& was = moverPasts_[i];
        const Vec3 went = a.center - was.grownAt;
        was.grownAt = a.center;
        const float most = std::max({std::fabs(went.x), std::fabs(went.y), std::fabs(went.z)});
        Vec3 ahead{};
        if (most > 0 && std::isfinite(most)) {
            const float share = margin * kMovingLead / most;
            ahead = {went.x * share, went.y * share, went.z * share};
        }
        const Vec3 grow{margin, margin, margin};
        was.grown = {box.min - grow + ahead, box.max + grow + ahead};
    }
}

namespace {

// The table's index of a pair of slots: the top `bits` (at most 63) of a multiplicative hash.
size_t pairHash(uint32_t s, uint32_t t, int bits) {
    const uint64_t key = (uint64_t{s} << 32) | t;
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

}  // namespace

bool TriggerSpace::pairDue(double spentA, double spentB, double due) {
    // The two volumes' movements added up, rounded up: never before the budget is spent.
    return (spentA + spentB) * kRoundUp >= due;
}

void TriggerSpace::carryMovingPair(const SweepBox& p, const SweepBox& q) {
    // A pair found by the sweep takes over its state and budget if it was a candidate
    // before (and is due at once if either volume changed shape); a new one did not
    // touch at the last step (their grown bounds were apart) and is due at once. The
    // step tests them all afterwards. The sweep meets the pairs nearly in the order it
    // met them last time: the entry after the last one taken over is looked at before
    // the table.
    const bool first = p.slot < q.slot;
    const SweepBox& a = first ? p : q;
    const SweepBox& b = first ? q : p;
    Partner pair{a.mover, b.mover, -1.0, false};
    size_t at = carryNext_;
    bool known = at < movingNames_.size() && movingNames_[at].slotA == a.slot &&
                 movingNames_[at].slotB == b.slot;
    if (!known) {
        const size_t mask = (size_t{1} << movingTableBits_) - 1;
        for (size_t h = pairHash(a.slot, b.slot, movingTableBits_); movingTable_[h] != 0;
             h = (h + 1) & mask) {
            const PairName& name = movingNames_[movingTable_[h] - 1];
            if (name.slotA == a.slot && name.slotB == b.slot) {
                at = movingTable_[h] - 1;
                known = true;
                break;
            }
        }
    }
    if (known) {
        carryNext_ = at + 1;
        const PairName& name = movingNames_[at];
        if (name.generationA == a.generation && name.generationB == b.generation) {
            movingFound_[at] = 1;
            const Partner& old = movingPartners_[at];
            const bool reshaped = movers_[a.mover].reshaped || movers_[b.mover].reshaped;
            pair.due = reshaped ? -1.0 : old.due;
            pair.touching = old.touching;
        }
    }
    nextMovingPartners_.push_back(pair);
    nextMovingNames_.push_back({a.slot, a.generation, b.slot, b.generation});
}

void TriggerSpace::findMovingPairs() {
    // Each volume meets those after it in its band while their low x is within its
    // bounds, and those of the next band from where their low x comes within the widest
    // bounds of its own low x. `next` walks the next band; it only moves on, as the low
    // x grows along a band.
    // The two buffers take turns: both get room for twice the candidates there are at
    // once, so that a crowd gathering later seldom needs more in a steady step.
    const size_t need = 2 * movingPartners_.size();
    if (nextMovingPartners_.capacity() < need || movingPartners_.capacity() < need) {
        const size_t room = 2 * need + 64;
        for (auto* v : {&movingPartners_, &nextMovingPartners_})
            v->reserve(room);
        for (auto* v : {&movingNames_, &nextMovingNames_})
            v->reserve(room);
        movingFound_.reserve(room);
        pairsChanged_.reserve(room);
    }
    nextMovingPartners_.clear();
    nextMovingNames_.clear();
    movingFound_.assign(movingPartners_.size(), 0);
    if (movingTable_.empty()) {
        movingTableBits_ = 4;
        movingTable_.assign(size_t{1} << movingTableBits_, 0);
    }
    carryNext_ = 0;
    const SweepBox* boxes = sweepBoxes_.data();
    const size_t count = sweepBoxes_.size();
    size_t bandEnd = 0, next = 0;
    for (size_t i = 0; i < count; ++i) {
        const Aabb& a = boxes[i].box;
        const int64_t row = boxes[i].row;
        if (i == bandEnd) {
            while (bandEnd < count && boxes[bandEnd].row == row)
                ++bandEnd;
            next = bandEnd;
        }
        for (size_t j = i + 1; j < bandEnd && boxes[j].box.min.x <= a.max.x; ++j) {
            if (overlaps(a, boxes[j].box))
                carryMovingPair(boxes[i], boxes[j]);
        }
        if (bandEnd == count || boxes[bandEnd].row != row + 1)
            continue;
        const double from = double{a.min.x} - sweepReach_;
        while (next < count && boxes[next].row == row + 1 && double{boxes[next].box.min.x} < from)
            ++next;
        for (size_t j = next; j < count && boxes[j].row == row + 1 && boxes[j].box.min.x <= a.max.x;
             ++j) {
            if (overlaps(a, boxes[j].box))
                carryMovingPair(boxes[i], boxes[j]);
        }
    }
    // A last candidate not found again does not touch now (their bounds are apart): it
    // leaves if it touched. One whose volume was removed since is dropped without a Leave.
    for (size_t i = 0; i < movingPartners_.size(); ++i) {
        const PairName& name = movingNames_[i];
        if (!movingFound_[i] && movingPartners_[i].touching && current(name))
            leaves_.push_back(foundOf(name.slotA, name.slotB));
    }
    movingPartners_.swap(nextMovingPartners_);
    movingNames_.swap(nextMovingNames_);
    if (pairsChanged_.size() < movingPartners_.size())
        pairsChanged_.resize(movingPartners_.size());
    // The table of the new candidates, at most half full; made four times their number
    // when it must grow, for the same reason.
    const size_t pairs = movingPartners_.size();
    if ((size_t{1} << movingTableBits_) < 2 * pairs) {
        while ((size_t{1} << movingTableBits_) < 4 * pairs)
            ++movingTableBits_;
    }
    movingTable_.assign(size_t{1} << movingTableBits_, 0);
    const size_t mask = (size_t{1} << movingTableBits_) - 1;
    for (size_t i = 0; i < pairs; ++i) {
        size_t h = pairHash(movingNames_[i].slotA, movingNames_[i].slotB, movingTableBits_);
        while (movingTable_[h] != 0)
            h = (h + 1) & mask;
        movingTable_[h] = static_cast<uint32_t>(i + 1);
    }
}

uint32_t TriggerSpace::nextMark() {
    if (marks_.size() < slots_.size())
        marks_.resize(slots_.size(), Mark{0, 0});  // grows with the slots only
    if (++markStamp_ == 0) {
        std::fill(marks_.begin(), marks_.end(), Mark{0, 0});
        markStamp_ = 1;
    }
    return markStamp_;
}

void TriggerSpace::gatherNearby(Slot& a, uint32_t keep) {
    // Grown by the volume's own size on each side (at least two units) for a sphere, by
    // half that for other shapes, so a volume moving less than that per step queries the
    // grid every few steps only. A sphere pays a subtraction per extra static at a step,
    // other shapes a shape test, hence their narrower margin.
    const Vec3 size = a.box.max - a.box.min;
    const float margin = std::max({size.x, size.z, 2.0f}) *
                         (a.kind == Kind::Sphere ? kGatherMargin : kGatherMargin / 2);
    // Most of the margin lies ahead, along the way the volume went since it last
    // gathered: it then leaves its bounds later for the same area (and statics) kept.
    const Vec3 went = a.frame.center - a.gatheredAt;
    a.gatheredAt = a.frame.center;
    const float most = std::max({std::fabs(went.x), std::fabs(went.y), std::fabs(went.z)});
    Vec3 ahead{};
    if (most > 0 && std::isfinite(most)) {
        const float share = margin * kGatherLead / most;
        ahead = {went.x * share, went.y * share, went.z * share};
    }
    const Vec3 grow{margin, margin, margin};
    a.around = {a.box.min - grow + ahead, a.box.max + grow + ahead};
    // Room reserved once, up front, instead of growing by doubling over many steps.
    if (nearby_.capacity() < 4 * kNearbySlack) {
        nearby_.reserve(4 * kNearbySlack);
        nearbySpare_.reserve(4 * kNearbySlack);
        nearDue_.reserve(4 * kNearbySlack);
        nearDueSpare_.reserve(4 * kNearbySlack);
        gathered_.reserve(kNearbySlack);
        gatheredDue_.reserve(kNearbySlack);
    }
    // Room for a list that grows, ahead of need.
    if (gathered_.capacity() < 2 * size_t{a.nearbyCount}) {
        gathered_.reserve(4 * size_t{a.nearbyCount});
        gatheredDue_.reserve(4 * size_t{a.nearbyCount});
    }
    gathered_.clear();
    gatheredDue_.clear();
    uint32_t stayers = 0, unaligned = 0;
    statics_.query(a.around, [&](uint32_t s) {
        Mark& mark = marks_[s];
        if (keep != 0 && mark.stamp == keep) {
            // Kept from the last list, with its state and when it is due; the mark is
            // spent, so a kept static is told from one that dropped out.
            mark.stamp = 0;
            const Nearby& n = nearby_[mark.at];
            gathered_.push_back(n);
            gatheredDue_.push_back(nearDue_[mark.at]);
            stayers += n.wantsStay ? 1 : 0;
            unaligned += n.form != Form::AlignedBox ? 1 : 0;
            return;
        }
        const Slot& t = slots_[s];
        Nearby n;
        n.box = t.box;
        n.center = t.frame.center;
        n.slot = s;
        n.generation = t.generation;
        n.touching = false;
        n.wantsStay = t.wantsStay;
        if (t.kind == Kind::Sphere) {
            n.form = Form::Sphere;
            n.half = {t.radius, t.radius, t.radius};
        } else {
            n.form = t.aligned ? Form::AlignedBox : Form::TurnedBox;
            n.half = t.frame.halfExtents;
        }
        const Vec3 c = t.frame.center;
        n.size = std::max(std::max(std::fabs(c.x), std::fabs(c.y)), std::fabs(c.z)) +
                 std::max(std::max(n.half.x, n.half.y), n.half.z);
        stayers += t.wantsStay ? 1 : 0;
        unaligned += n.form != Form::AlignedBox ? 1 : 0;
        gathered_.push_back(n);
        gatheredDue_.push_back(-1.0);  // due at once
    });
    const auto count = static_cast<uint32_t>(gathered_.size());
    a.nearbyUnaligned = unaligned;
    if (dueAt_.size() < size_t{count} + 4)
        dueAt_.assign(2 * (size_t{count} + kNearbySlack), 0);
    a.nearbyStayers = stayers;
    a.nearbyVersion = staticsVersion_;
    // Kept statics carry their wishes as of the last list: if those may have changed
    // since, the version stays old and the wishes are read again.
    if (keep == 0)
        a.nearbyStayVersion = stayVersion_;
}

void TriggerSpace::placeGathered(Slot& a) {
    const auto count = static_cast<uint32_t>(gathered_.size());
    if (count > a.nearbyRoom) {
        // A new range at the end, with room to grow; the old one is left behind for
        // compactNearby().
        nearbyLive_ -= a.nearbyRoom;
        a.nearbyRoom = count + count / 2 + 4;
        a.nearbyBegin = static_cast<uint32_t>(nearby_.size());
        nearby_.resize(nearby_.size() + a.nearbyRoom);
        nearDue_.resize(nearDue_.size() + a.nearbyRoom);
        nearbyLive_ += a.nearbyRoom;
    }
    std::copy(gathered_.begin(), gathered_.end(), nearby_.begin() + a.nearbyBegin);
    std::copy(gatheredDue_.begin(), gatheredDue_.end(), nearDue_.begin() + a.nearbyBegin);
    a.nearbyCount = count;
}

void TriggerSpace::compactNearby() {
    // Ranges left behind by volumes that gathered again are dropped once they are most
    // of the list: the live ranges move to the spare list, which becomes the list.
    if (nearby_.size() < kNearbySlack || nearby_.size() < 2 * nearbyLive_)
        return;
    // Room for the live ranges twice over and what a step appends on top, by the most
    // ever live, so that a steady step allocates nothing.
    nearbyPeak_ = std::max(nearbyPeak_, nearbyLive_);
    const size_t room = 4 * std::max(nearbyPeak_, kNearbySlack);
    if (nearbySpare_.capacity() < room || nearby_.capacity() < room) {
        nearbySpare_.reserve(room);
        nearby_.reserve(room);
        nearDueSpare_.reserve(room);
        nearDue_.reserve(room);
    }
    nearbySpare_.clear();
    nearDueSpare_.clear();
    for (const uint32_t m : moving_) {
        Slot& slot = slots_[m];
        const uint32_t begin = static_cast<uint32_t>(nearbySpare_.size());
        const auto from = static_cast<std::ptrdiff_t>(slot.nearbyBegin);
        const auto to = from + static_cast<std::ptrdiff_t>(slot.nearbyCount);
        nearbySpare_.insert(nearbySpare_.end(), nearby_.begin() + from, nearby_.begin() + to);
        nearDueSpare_.insert(nearDueSpare_.end(), nearDue_.begin() + from,
                                nearDue_.begin() + to);
        nearbySpare_.resize(begin + size_t{slot.nearbyRoom});
        nearDueSpare_.resize(begin + size_t{slot.nearbyRoom});
        slot.nearbyBegin = begin;
    }
    nearby_.swap(nearbySpare_);
    nearDue_.swap(nearDueSpare_);
}

void TriggerSpace::refreshStayWishes(Slot& a) {
    uint32_t stayers = 0;
    Nearby* near = nearby_.data() + a.nearbyBegin;
    for (uint32_t i = 0; i < a.nearbyCount; ++i) {
        near[i].wantsStay = slots_[near[i].slot].wantsStay;
        stayers += near[i].wantsStay ? 1 : 0;
    }
    a.nearbyStayers = stayers;
    a.nearbyStayVersion = stayVersion_;
}

void TriggerSpace::testDueStatics(uint32_t m) {
    // The kept statics whose budget has run out are tested and given a new one; the
    // sphere keeps the least due value of them all. Nothing here moves the lists or
    // changes the sphere, so their numbers are read once.
    Slot& a = slots_[m];
    const float size = sizeOf(a);
    const double spent = a.spent;
    const uint32_t count = a.nearbyCount;
    double* const due = nearDue_.data() + a.nearbyBegin;
    Nearby* const near = nearby_.data() + a.nearbyBegin;
#ifdef __SSE2__
    // Aligned boxes only (the common case, zones along a road) go without a branch per
    // static, as which are due follows the data. Up to four are settled as one group.
    // Otherwise the positions of the due ones are written down four at a time, with the
    // least due value of the others (a due one is made NaN, which the minimum passes
    // over); then they are settled four at a time.
    if (a.nearbyUnaligned == 0 && count != 0) {
        if (count <= 4) {
            a.nextDue = settleAlignedBoxes<true>(m, size, nullptr, count);
            return;
        }
        uint32_t* const boxes = dueAt_.data();
        uint32_t* out = boxes;
        const __m128d spentLanes = _mm_set1_pd(spent);
        const __m128d never = _mm_set1_pd(std::numeric_limits<double>::infinity());
        __m128d rest = never, restHigh = never;
        // Four statics from `first` on: their due values as two pairs, and which of them
        // count. The positions of the due ones are written as one row of four, from a
        // table by which are due, and the row's end moves on by how many are.
        const auto note = [&](uint32_t first, __m128d low, __m128d high, uint32_t counted) {
            const __m128d dueLow = _mm_cmple_pd(low, spentLanes);
            const __m128d dueHigh = _mm_cmple_pd(high, spentLanes);
            rest = _mm_min_pd(_mm_or_pd(low, dueLow), rest);
            restHigh = _mm_min_pd(_mm_or_pd(high, dueHigh), restHigh);
            const uint32_t bits = (static_cast<uint32_t>(_mm_movemask_pd(dueLow)) |
                                   static_cast<uint32_t>(_mm_movemask_pd(dueHigh)) << 2) &
                                  counted;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                             _mm_add_epi32(_mm_set1_epi32(static_cast<int>(first)),
                                           _mm_load_si128(reinterpret_cast<const __m128i*>(
                                               kDueLanes.at[bits]))));
            out += kDueLanes.count[bits];
        };
        uint32_t i = 0;
        for (; i + 4 <= count; i += 4)
            note(i, _mm_loadu_pd(due + i), _mm_loadu_pd(due + i + 2), 0xF);
        // The last one to three (or none): the last four again, with those before them
        // left out (the minimum may see a value twice).
        const uint32_t first = count - 4;
        note(first, _mm_loadu_pd(due + first), _mm_loadu_pd(due + first + 2),
             (0xFu << (i + 4 - count)) & 0xF);
        const auto found = static_cast<uint32_t>(out - boxes);
        rest = _mm_min_pd(restHigh, rest);
        double next = _mm_cvtsd_f64(_mm_min_sd(rest, _mm_unpackhi_pd(rest, rest)));
        if (found != 0)
            next = std::min(next, settleAlignedBoxes<false>(m, size, boxes, found));
        a.nextDue = next;
        return;
    }
#endif
    // Other shapes among them: one by one.
    double next = std::numeric_limits<double>::infinity();
    for (uint32_t i = 0; i < count; ++i) {
        if (due[i] <= spent) {
            float budget;
            changeTo(m, near[i], settle(a, size, near[i], budget));
            due[i] = dueAfter(a, budget);
        }
        next = std::min(next, due[i]);
    }
    a.nextDue = next;
}

#ifdef __SSE2__
template <bool kFew>
double TriggerSpace::settleAlignedBoxes(uint32_t m, float aSize, uint32_t* at, uint32_t count) {
    // settle() of a sphere and an aligned box in four lanes: the same operations in the
    // same order, so the same bits (a lane's max(q, p) is the plain std::max(p, q), NaN
    // and zeros alike), with a select where settle() branches. A pair without a budget
    // is due at once: its due value, the spent total plus a budget not above zero, is
    // not above the spent total, as -1 would be. The rare pair on the very edge of
    // touching takes the exact test, and a change of state pushes its event.
    // kFew: the list's statics themselves, one to four (`at` unused), due or not: those
    // not due keep their state and due value.
    const Slot& a = slots_[m];
    Nearby* const near = nearby_.data() + a.nearbyBegin;
    double* const due = nearDue_.data() + a.nearbyBegin;
    const __m128 centerX = _mm_set1_ps(a.frame.center.x);
    const __m128 centerY = _mm_set1_ps(a.frame.center.y);
    const __m128 centerZ = _mm_set1_ps(a.frame.center.z);
    const __m128 radius = _mm_set1_ps(a.radius);
    const __m128 ownSize = _mm_set1_ps(aSize);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 slackScale = _mm_set1_ps(kBudgetSlack);
    const __m128 slackFloor = _mm_set1_ps(kBudgetSlackFloor);
    // The last float of a static's second row holds its form, touching and Stay bytes.
    static_assert(offsetof(Nearby, size) == 12 && offsetof(Nearby, half) == 16 &&
                  offsetof(Nearby, form) == 28 && offsetof(Nearby, touching) == 29);
    const __m128i touchingByte = _mm_set1_epi32(0xFF00);
    const __m128d spent = _mm_set1_pd(a.spent);
    const __m128d roundDown = _mm_set1_pd(kRoundDown);
    __m128d least = _mm_set1_pd(std::numeric_limits<double>::infinity());
    // The last group repeats its last static in the lanes left over: they give the same
    // results again, written to the same place, and report nothing.
    uint32_t few[4];
    if constexpr (kFew) {
        const uint32_t last = count - 1;
        few[0] = 0;
        few[1] = std::min(1u, last);
        few[2] = std::min(2u, last);
        few[3] = std::min(3u, last);
        at = few;
    } else {
        at[count] = at[count + 1] = at[count + 2] = at[count - 1];
    }
    for (uint32_t j = 0; j < count; j += 4) {
        const uint32_t* lane = at + j;
        Nearby& n0 = near[lane[0]];
        Nearby& n1 = near[lane[1]];
        Nearby& n2 = near[lane[2]];
        Nearby& n3 = near[lane[3]];
        __m128 x = _mm_load_ps(&n0.center.x);
        __m128 y = _mm_load_ps(&n1.center.x);
        __m128 z = _mm_load_ps(&n2.center.x);
        __m128 size = _mm_load_ps(&n3.center.x);
        _MM_TRANSPOSE4_PS(x, y, z, size);
        __m128 halfX = _mm_load_ps(&n0.half.x);
        __m128 halfY = _mm_load_ps(&n1.half.x);
        __m128 halfZ = _mm_load_ps(&n2.half.x);
        __m128 flags = _mm_load_ps(&n3.half.x);
        _MM_TRANSPOSE4_PS(halfX, halfY, halfZ, flags);
        const __m128 qx = _mm_sub_ps(_mm_andnot_ps(sign, _mm_sub_ps(centerX, x)), halfX);
        const __m128 qy = _mm_sub_ps(_mm_andnot_ps(sign, _mm_sub_ps(centerY, y)), halfY);
        const __m128 qz = _mm_sub_ps(_mm_andnot_ps(sign, _mm_sub_ps(centerZ, z)), halfZ);
        const __m128 inner = _mm_max_ps(qz, _mm_max_ps(qy, qx));
        const __m128 ox = _mm_max_ps(zero, qx);
        const __m128 oy = _mm_max_ps(zero, qy);
        const __m128 oz = _mm_max_ps(zero, qz);
        const __m128 outer = _mm_sqrt_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy)), _mm_mul_ps(oz, oz)));
        const __m128 within = _mm_cmple_ps(inner, zero);
        const __m128 signedDistance = _mm_or_ps(_mm_and_ps(within, inner), _mm_andnot_ps(within, outer));
        const __m128 gap = _mm_sub_ps(signedDistance, radius);
        const __m128 slack = _mm_add_ps(_mm_mul_ps(slackScale, _mm_add_ps(ownSize, size)), slackFloor);
        const __m128 budget = _mm_sub_ps(_mm_andnot_ps(sign, gap), slack);
        __m128d low = _mm_mul_pd(_mm_add_pd(spent, _mm_cvtps_pd(budget)), roundDown);
        __m128d high =
            _mm_mul_pd(_mm_add_pd(spent, _mm_cvtps_pd(_mm_movehl_ps(budget, budget))), roundDown);
        uint32_t dueBits = 0xF;
        if constexpr (kFew) {
            const __m128d wasLow = _mm_set_pd(due[lane[1]], due[lane[0]]);
            const __m128d wasHigh = _mm_set_pd(due[lane[3]], due[lane[2]]);
            const __m128d dueLow = _mm_cmple_pd(wasLow, spent);
            const __m128d dueHigh = _mm_cmple_pd(wasHigh, spent);
            low = _mm_or_pd(_mm_and_pd(dueLow, low), _mm_andnot_pd(dueLow, wasLow));
            high = _mm_or_pd(_mm_and_pd(dueHigh, high), _mm_andnot_pd(dueHigh, wasHigh));
            dueBits = static_cast<uint32_t>(_mm_movemask_pd(dueLow) | _mm_movemask_pd(dueHigh) << 2);
        }
        _mm_storel_pd(due + lane[0], low);
        _mm_storeh_pd(due + lane[1], low);
        _mm_storel_pd(due + lane[2], high);
        _mm_storeh_pd(due + lane[3], high);
        least = _mm_min_pd(low, _mm_min_pd(high, least));
        static constexpr uint8_t kLanes[5] = {0x0, 0x1, 0x3, 0x7, 0xF};
        const uint32_t valid = kLanes[std::min(count - j, 4u)] & dueBits;
        auto now = static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(gap, zero)));
        const uint32_t unsure =
            ~static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(budget, zero))) & valid;
        if (unsure != 0) [[unlikely]] {
            for (uint32_t b = 0; b < 4; ++b) {
                if ((unsure >> b) & 1)
                    now = (now & ~(1u << b)) | (touchingNearby(a, near[lane[b]]) ? 1u << b : 0);
            }
        }
        const auto was = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(
            _mm_and_si128(_mm_castps_si128(flags), touchingByte), _mm_setzero_si128()))));
        for (uint32_t changed = (now ^ was) & valid; changed != 0; changed &= changed - 1) {
            const auto b = static_cast<uint32_t>(__builtin_ctz(changed));
            changeTo(m, near[lane[b]], (now >> b) & 1);
        }
    }
    return _mm_cvtsd_f64(_mm_min_sd(least, _mm_unpackhi_pd(least, least)));
}
#endif

void TriggerSpace::regatherStatics(uint32_t m) {
    Slot& a = slots_[m];
    const uint32_t stamp = nextMark();
    const uint32_t oldBegin = a.nearbyBegin, oldCount = a.nearbyCount;
    if (a.kind == Kind::Sphere && a.nearbyVersion == staticsVersion_) {
        // Only the sphere left its bounds: the statics are as they were, so those found
        // again keep their state and budget, and only the new ones and those due are
        // tested. A new one did not touch at the last step, when the sphere lay inside
        // its last bounds; one not found again does not touch now.
        for (uint32_t i = oldBegin; i < oldBegin + oldCount; ++i)
            marks_[nearby_[i].slot] = {stamp, i};
        gatherNearby(a, stamp);
        for (uint32_t i = oldBegin; i < oldBegin + oldCount; ++i) {
            const Nearby& n = nearby_[i];
            if (marks_[n.slot].stamp == stamp && n.touching)
                leaves_.push_back(foundOf(m, n.slot));
        }
        placeGathered(a);  // may move nearby_: indices from here on
        testDueStatics(m);
        return;
    }
    // Last step's partners are marked; a new partner that carries the mark went on
    // overlapping, one without it enters, and a marked one not found again leaves. A
    // partner removed since carries no mark and is dropped without a Leave.
    for (uint32_t i = oldBegin; i < oldBegin + oldCount; ++i) {
        const Nearby& n = nearby_[i];
        if (n.touching && current(n.slot, n.generation))
            marks_[n.slot].stamp = stamp;
    }
    gatherNearby(a, 0);
    const bool coherent = a.kind == Kind::Sphere;
    double next = std::numeric_limits<double>::infinity();
    const float size = coherent ? sizeOf(a) : 0;
    for (size_t i = 0; i < gathered_.size(); ++i) {
        Nearby& n = gathered_[i];
        if (coherent) {
            float budget;
            n.touching = settle(a, size, n, budget);
            gatheredDue_[i] = dueAfter(a, budget);
            next = std::min(next, gatheredDue_[i]);
        } else {
            n.touching = touchingNearby(a, n);
            gatheredDue_[i] = -1;
            next = -1.0;  // due at once, should it become a sphere
        }
        if (!n.touching)
            continue;
        if (marks_[n.slot].stamp == stamp)
            marks_[n.slot].stamp = 0;
        else
            enters_.push_back(foundOf(m, n.slot));
    }
    a.nextDue = next;
    for (uint32_t i = oldBegin; i < oldBegin + oldCount; ++i) {
        const Nearby& n = nearby_[i];
        if (n.touching && marks_[n.slot].stamp == stamp && current(n.slot, n.generation)) {
            marks_[n.slot].stamp = 0;
            leaves_.push_back(foundOf(m, n.slot));
        }
    }
    placeGathered(a);
}

void TriggerSpace::trackStatics(uint32_t m) {
    Slot& a = slots_[m];
    if (a.nearbyVersion != staticsVersion_ || !inside(a.box, a.around)) {
        regatherStatics(m);
    } else if (a.kind != Kind::Sphere) {
        // Other moving shapes test every pair at every step.
        for (uint32_t i = a.nearbyBegin; i < a.nearbyBegin + a.nearbyCount; ++i)
            changeTo(m, nearby_[i], touchingNearby(a, nearby_[i]));
    } else {
        // A pair's budget is how far the sphere may move or grow from where it was when
        // the pair was tested; it is kept as the sphere's `spent` at which that runs out.
        // Only pairs that are due can have changed, and they are tested; while none is,
        // the sphere's statics cost one comparison.
        if (a.spent >= a.nextDue)
            testDueStatics(m);
    }
}

void TriggerSpace::changeTo(uint32_t m, Nearby& n, bool now) {
    if (now == n.touching)
        return;
    n.touching = now;
    (now ? enters_ : leaves_).push_back(foundOf(m, n.slot));
}

void TriggerSpace::collectStays(uint32_t m) {
    Slot& a = slots_[m];
    if (a.nearbyStayVersion != stayVersion_)
        refreshStayWishes(a);
    if (!a.wantsStay && a.nearbyStayers == 0)
        return;
    const Nearby* near = nearby_.data() + a.nearbyBegin;
    for (uint32_t i = 0; i < a.nearbyCount; ++i) {
        if (near[i].touching && (a.wantsStay || near[i].wantsStay))
            stays_.push_back(foundOf(m, near[i].slot));
    }
}

bool TriggerSpace::movingTouch(uint32_t s, uint32_t t) const {
    const Slot& a = slots_[s];
    const Slot& b = slots_[t];
    if (!overlaps(a.box, b.box))
        return false;
    // Two boxes are tested in the order of the low x of their bounds (then the slot), as
    // a sweep meets them: the separating-axis test need not round alike both ways.
    if (a.kind == Kind::Box && b.kind == Kind::Box &&
        (b.box.min.x < a.box.min.x || (b.box.min.x == a.box.min.x && t < s)))
        return touching(b, a);
    return touching(a, b);
}

template <bool kStays>
void TriggerSpace::testMovingPartners() {
    // Every pair, as the candidates lie (owner by owner): they stay as they were found,
    // only whether they touch changes, and only a pair whose budget both volumes'
    // movements have spent (or that was just found) is tested. No volume joined or left
    // since they were found, so every entry and partner is current.
    // Whether a pair is due, clear or touching depends on the data (a convoy nose to
    // tail sits on the edge of touching), so none of it is a branch: block by block (so
    // that the block's pairs and volumes are still at hand) a first pass lists the pairs
    // due, a second tests them with the answers taken by masks and lists those that
    // changed; the events are written after.
    Partner* const p = movingPartners_.data();
    const Mover* const mover = movers_.data();
    const double* const spent = moverSpent_.data();
    const size_t count = movingPartners_.size();
    uint32_t* const changed = pairsChanged_.data();
    size_t changes = 0;
    const auto testOne = [&](uint32_t i) {
        Partner& q = p[i];
        const Mover& a = mover[q.owner];
        const Mover& b = mover[q.mover];
        bool now;
        if (a.sphere & b.sphere) [[likely]] {
            // As settle() does for a static: while the spheres' clearance, less a slack
            // many times the rounding of the test, is positive, the test could only say
            // what the sign of the clearance says; the pair is due once the two have
            // moved or grown that much between them (rounded down). The answer is the
            // exact test's: the bounds, as placed, then touching()'s numbers in its order.
            const Vec3 d = b.center - a.center;
            const float dd = dot(d, d);
            const float r = a.radius + b.radius;
            const float ra = a.radius, rb = b.radius;
            const bool boundsMeet = ((a.center.x - ra) <= (b.center.x + rb)) &
                                    ((b.center.x - rb) <= (a.center.x + ra)) &
                                    ((a.center.y - ra) <= (b.center.y + rb)) &
                                    ((b.center.y - rb) <= (a.center.y + ra)) &
                                    ((a.center.z - ra) <= (b.center.z + rb)) &
                                    ((b.center.z - rb) <= (a.center.z + ra));
            const float gap = root(dd) - r;
            const float budget =
                std::fabs(gap) - (kBudgetSlack * (sizeOf(a) + sizeOf(b)) + kBudgetSlackFloor);
            now = (dd <= r * r) & boundsMeet;
            // A budget that is not positive leaves the pair due at every step: its total
            // is then at most the two volumes' spent now, which only grow.
            q.due = (spent[q.owner] + spent[q.mover] + double{budget}) * kRoundDown;
        } else {
            // Other moving shapes test every pair at every step.
            now = movingTouch(moving_[q.owner], moving_[q.mover]);
            q.due = -1.0;
        }
        changed[changes] = i;
        changes += now != q.touching;
        q.touching = now;
    };
    constexpr size_t kBlock = 128;
    uint32_t listed[kBlock];
    for (size_t begin = 0; begin < count; begin += kBlock) {
        const size_t end = std::min(count, begin + kBlock);
        size_t due = 0;
        for (size_t i = begin; i < end; ++i) {
            const Partner& q = p[i];
            listed[due] = static_cast<uint32_t>(i);
            due += pairDue(spent[q.owner], spent[q.mover], q.due);
        }
        size_t k = 0;
#ifdef __SSE2__
        // Four pairs at a time: their numbers lane by lane, with the same operations in
        // the same order as testOne()'s. A group with another shape in it goes one by one.
        for (; k + 4 <= due; k += 4) {
            Partner* q[4];
            const Mover* a[4];
            const Mover* b[4];
            bool spheres = true;
            for (int l = 0; l < 4; ++l) {
                q[l] = &p[listed[k + l]];
                a[l] = &mover[q[l]->owner];
                b[l] = &mover[q[l]->mover];
                spheres &= a[l]->sphere & b[l]->sphere;
            }
            if (!spheres) [[unlikely]] {
                for (int l = 0; l < 4; ++l)
                    testOne(listed[k + l]);
                continue;
            }
            // Rows of centre and radius, turned into lanes of x, y, z and radius.
            __m128 ax = _mm_loadu_ps(&a[0]->center.x), ay = _mm_loadu_ps(&a[1]->center.x);
            __m128 az = _mm_loadu_ps(&a[2]->center.x), ar = _mm_loadu_ps(&a[3]->center.x);
            _MM_TRANSPOSE4_PS(ax, ay, az, ar);
            __m128 bx = _mm_loadu_ps(&b[0]->center.x), by = _mm_loadu_ps(&b[1]->center.x);
            __m128 bz = _mm_loadu_ps(&b[2]->center.x), br = _mm_loadu_ps(&b[3]->center.x);
            _MM_TRANSPOSE4_PS(bx, by, bz, br);
            const __m128 dx = _mm_sub_ps(bx, ax), dy = _mm_sub_ps(by, ay), dz = _mm_sub_ps(bz, az);
            const __m128 dd =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
            const __m128 r = _mm_add_ps(ar, br);
            const auto meets = [](__m128 ac, __m128 ra, __m128 bc, __m128 rb) {
                return _mm_and_ps(_mm_cmple_ps(_mm_sub_ps(ac, ra), _mm_add_ps(bc, rb)),
                                  _mm_cmple_ps(_mm_sub_ps(bc, rb), _mm_add_ps(ac, ra)));
            };
            const __m128 close =
                _mm_and_ps(_mm_cmple_ps(dd, _mm_mul_ps(r, r)),
                           _mm_and_ps(_mm_and_ps(meets(ax, ar, bx, br), meets(ay, ar, by, br)),
                                      meets(az, ar, bz, br)));
            const __m128 gap = _mm_sub_ps(_mm_sqrt_ps(dd), r);
            // As sizeOf(): the largest coordinate's size, plus the radius.
            const __m128 sign = _mm_set1_ps(-0.0f);
            const auto sizeOfLanes = [sign](__m128 x, __m128 y, __m128 z, __m128 radius) {
                return _mm_add_ps(
                    _mm_max_ps(_mm_max_ps(_mm_andnot_ps(sign, x), _mm_andnot_ps(sign, y)),
                               _mm_andnot_ps(sign, z)),
                    radius);
            };
            const __m128 sizes =
                _mm_add_ps(sizeOfLanes(ax, ay, az, ar), sizeOfLanes(bx, by, bz, br));
            const __m128 slack = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kBudgetSlack), sizes),
                                            _mm_set1_ps(kBudgetSlackFloor));
            const __m128 budget = _mm_sub_ps(_mm_andnot_ps(sign, gap), slack);
            double sums[4];
            for (int l = 0; l < 4; ++l)
                sums[l] = spent[q[l]->owner] + spent[q[l]->mover];
            const __m128d down = _mm_set1_pd(kRoundDown);
            const __m128d low =
                _mm_mul_pd(_mm_add_pd(_mm_loadu_pd(sums), _mm_cvtps_pd(budget)), down);
            const __m128d high = _mm_mul_pd(
                _mm_add_pd(_mm_loadu_pd(sums + 2), _mm_cvtps_pd(_mm_movehl_ps(budget, budget))),
                down);
            double after[4];
            _mm_storeu_pd(after, low);
            _mm_storeu_pd(after + 2, high);
            const int touching = _mm_movemask_ps(close);
            for (int l = 0; l < 4; ++l) {
                const bool now = (touching >> l) & 1;
                q[l]->due = after[l];  // see testOne()
                changed[changes] = listed[k + l];
                changes += now != q[l]->touching;
                q[l]->touching = now;
            }
        }
#endif
        for (; k < due; ++k)
            testOne(listed[k]);
    }
    for (size_t k = 0; k < changes; ++k) {
        const Partner& q = p[changed[k]];
        (q.touching ? enters_ : leaves_).push_back(foundOf(moving_[q.owner], moving_[q.mover]));
    }
    if constexpr (kStays) {
        for (size_t i = 0; i < count; ++i) {
            const Partner& q = p[i];
            if (q.touching && (mover[q.owner].wantsStay || mover[q.mover].wantsStay))
                stays_.push_back(foundOf(moving_[q.owner], moving_[q.mover]));
        }
    }
}

TriggerSpace::Found TriggerSpace::foundOf(uint32_t s, uint32_t t) const {
    // Key, user and generation lie side by side in a slot.
    const Slot& a = slots_[s];
    const Slot& b = slots_[t];
    if (a.sortKey < b.sortKey || (a.sortKey == b.sortKey && s < t))
        return {a.sortKey, b.sortKey, {s, a.generation}, {t, b.generation}, a.user, b.user};
    return {b.sortKey, a.sortKey, {t, b.generation}, {s, a.generation}, b.user, a.user};
}

namespace {

// Writes `count` numbers, number(i) at data[i], and sorts them by their `bits` bits from
// `low` up (none above them), a byte at a time over kPasses bytes, keeping the order of
// equal ones (least significant byte first, a pass per byte); `spare` holds as many.
// Returns where the sorted numbers are.
template <int kPasses, class Number>
uint64_t* radixSort(uint64_t* data, uint64_t* spare, size_t count, int low, int bits,
                    const Number& number) {
    uint32_t counts[kPasses][256];
    int buckets[kPasses];  // the last byte may be narrower
    for (int p = 0; p < kPasses; ++p) {
        buckets[p] = 1 << std::min(8, bits - 8 * p);
        std::fill_n(counts[p], buckets[p], 0u);
    }
    for (size_t i = 0; i < count; ++i) {
        const uint64_t v = number(i);
        data[i] = v;
        for (int p = 0; p < kPasses; ++p)
            ++counts[p][(v >> (low + 8 * p)) & 0xFF];
    }
    for (int p = 0; p < kPasses; ++p) {
        const int shift = low + 8 * p;
        uint32_t* const at = counts[p];
        // A byte that all share leaves the order as it is.
        if (at[(data[0] >> shift) & 0xFF] == count)
            continue;
        uint32_t sum = 0;
        for (int d = 0; d < buckets[p]; ++d) {
            const uint32_t n = at[d];
            at[d] = sum;
            sum += n;
        }
        for (size_t i = 0; i < count; ++i) {
            const uint64_t v = data[i];
            spare[at[(v >> shift) & 0xFF]++] = v;
        }
        std::swap(data, spare);
    }
    return data;
}

// Sorts `count` unique numbers by insertion while that moves no more than `budget` of
// them in all. False when it gave up; `data` then holds the numbers in some order.
bool sortByInsertion(uint64_t* data, size_t count, size_t budget) {
    size_t moved = 0;
    for (size_t i = 1; i < count; ++i) {
        const uint64_t v = data[i];
        if (v > data[i - 1])
            continue;
        size_t j = i;
        do {
            data[j] = data[j - 1];
            --j;
        } while (j > 0 && data[j - 1] > v);
        data[j] = v;
        moved += i - j;
        if (moved > budget)
            return false;
    }
    return true;
}

// As radixSort<>, for numbers of up to 48 bits above `low`.
template <class Number>
uint64_t* radixSort(uint64_t* data, uint64_t* spare, size_t count, int low, int bits,
                    const Number& number) {
    switch ((bits + 7) / 8) {
        case 0:  // all alike: in the order made
            for (size_t i = 0; i < count; ++i)
                data[i] = number(i);
            return data;
        case 1: return radixSort<1>(data, spare, count, low, bits, number);
        case 2: return radixSort<2>(data, spare, count, low, bits, number);
        case 3: return radixSort<3>(data, spare, count, low, bits, number);
        case 4: return radixSort<4>(data, spare, count, low, bits, number);
        case 5: return radixSort<5>(data, spare, count, low, bits, number);
        default: return radixSort<6>(data, spare, count, low, bits, number);
    }
}

}  // namespace

void TriggerSpace::emit(ContactPhase phase, std::vector<Found>& found,
                        std::vector<ContactEvent>& out) {
    const auto less = [](const Found& p, const Found& q) {
        if (p.keyA != q.keyA)
            return p.keyA < q.keyA;
        if (p.keyB != q.keyB)
            return p.keyB < q.keyB;
        if (p.a.index != q.a.index)
            return p.a.index < q.a.index;
        return p.b.index < q.b.index;
    };
    const auto put = [&](const Found& f) { out.push_back({phase, f.a, f.b, f.userA, f.userB}); };
    const size_t count = found.size();
    if (count == 0)
        return;
    // The keys' offsets from the least of each, side by side, and the entry's index fit in
    // one 64-bit number when their ranges are small (sort keys are handed out in turn, so
    // in practice they are): those sort much faster than the entries, in the same order.
    // Equal keys (a caller that repeats them) are put in slot order afterwards.
    uint64_t lowA = UINT64_MAX, highA = 0, lowB = UINT64_MAX, highB = 0;
    for (const Found& f : found) {
        lowA = std::min(lowA, f.keyA);
        highA = std::max(highA, f.keyA);
        lowB = std::min(lowB, f.keyB);
        highB = std::max(highB, f.keyB);
    }
    const int bitsA = std::bit_width(highA - lowA), bitsB = std::bit_width(highB - lowB);
    if (bitsA + bitsB + kIndexBits > 64 || count >= kPackedIndexLimit) {
        std::sort(found.begin(), found.end(), less);
        for (const Found& f : found)
            put(f);
        return;
    }
    packed_.resize(count);
    packedSpare_.resize(count);
    uint64_t* packed = packed_.data();
    const Found* const entries = found.data();
    const auto number = [&](size_t i) {
        const uint64_t keys = ((entries[i].keyA - lowA) << bitsB) | (entries[i].keyB - lowB);
        return (keys << kIndexBits) | i;
    };
    // The packed numbers are unique and made in the order of their index, so a sort that
    // keeps the order of equal keys gives what sorting them whole gives.
    if (count < kRadixSortMin) {
        for (size_t i = 0; i < count; ++i)
            packed[i] = number(i);
        std::sort(packed, packed + count);
    } else {
        // The events of a step come mostly in order, by stretches: put in place by their
        // highest byte, they are sorted by insertion, unless that moves too many.
        const int bits = bitsA + bitsB;
        const int digit = std::min({8, bits, static_cast<int>(std::bit_width(count))});
        packed = radixSort<1>(packed, packedSpare_.data(), count, kIndexBits + bits - digit, digit,
                              number);
        if (!sortByInsertion(packed, count, kInsertionBudget * count)) {
            uint64_t* const other = packed == packed_.data() ? packedSpare_.data() : packed_.data();
            packed = radixSort(packed, other, count, kIndexBits, bits,
                               [packed](size_t i) { return packed[i]; });
        }
    }
    constexpr uint64_t kIndexMask = kPackedIndexLimit - 1;
    for (size_t i = 0; i < count;) {
        const uint64_t keys = packed[i] >> kIndexBits;
        if (i + 1 == count || (packed[i + 1] >> kIndexBits) != keys) [[likely]] {
            put(entries[packed[i] & kIndexMask]);
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < count && (packed[j] >> kIndexBits) == keys)
            ++j;
        tied_.clear();
        for (size_t k = i; k < j; ++k)
            tied_.push_back(entries[packed[k] & kIndexMask]);
        std::sort(tied_.begin(), tied_.end(), less);
        for (const Found& f : tied_)
            put(f);
        i = j;
    }
}

void TriggerSpace::step(std::vector<ContactEvent>& out) {
    out.clear();
    leaves_.clear();
    enters_.clear();
    stays_.clear();
    resizeCells();
    // The moving candidates are found afresh only when a volume joined or left its grown
    // bounds.
    bool regrow = movingChanged_;
    bool anyWantsStay = false;
    Mover* const mover = movers_.data();
    MoverPast* const past = moverPasts_.data();
    double* const spent = moverSpent_.data();
    const uint32_t* const moving = moving_.data();
    for (size_t i = 0; i < moving_.size(); ++i) {
        Mover& a = mover[i];
        MoverPast& was = past[i];
        // A volume that turned from a sphere into a box or back since the last step has
        // pairs whose state and budget were worked out for its other shape: its statics
        // are gathered afresh and its moving pairs tested (as the candidates are found
        // again).
        const bool reshaped = a.sphere != a.lastSphere;
        if (reshaped) [[unlikely]] {
            slots_[moving[i]].nearbyVersion = 0;
            regrow = true;
        }
        spent[i] = (spent[i] + double{movedSince(a, was)}) * kRoundUp;
        was.lastCenter = a.center;
        was.lastRadius = a.radius;
        a.lastSphere = a.sphere;
        a.reshaped = reshaped;
        anyWantsStay |= a.wantsStay;
        // A box's bounds are in its slot.
        if (a.sphere) [[likely]]
            regrow |= !sphereInside(a, was);
        else
            regrow |= !inside(slots_[moving[i]].box, was.grown);
    }
    anyMoverWantsStay_ = anyWantsStay;
    if (regrow) {
        movingChanged_ = false;
        growMoving();
        sortMoving();
        findMovingPairs();
    }
    compactNearby();
    for (size_t i = 0; i < moving_.size(); ++i) {
        const uint32_t m = moving_[i];
        // The statics read `spent` from the slot: written here, where the slot is read
        // anyway.
        slots_[m].spent = moverSpent_[i];
        trackStatics(m);
        const Slot& a = slots_[m];
        if (a.wantsStay || a.nearbyStayers != 0 || a.nearbyStayVersion != stayVersion_)
            collectStays(m);
    }
    if (anyMoverWantsStay_)
        testMovingPartners<true>();
    else
        testMovingPartners<false>();
    emit(ContactPhase::Leave, leaves_, out);
    emit(ContactPhase::Enter, enters_, out);
    emit(ContactPhase::Stay, stays_, out);
}

}  // namespace cb
