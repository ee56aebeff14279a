// Trigger space: finds which trigger volumes overlap at each fixed step and reports
// Enter, Stay and Leave contacts between them, in a stable order. It knows nothing of
// scene objects; the caller maps a volume to its owner through `sortKey` and `user`.
//
// Must: never test two static volumes against each other; scale to ~100k static and
// ~1k moving volumes; report each overlapping pair once per step; drop the contacts of a
// removed volume without a Leave; detect stale handles instead of following them;
// allocate nothing in a steady step (buffers grow, then keep their capacity).
// Assumes: single thread; volumes sit in a wide, flat world (ground plane x, z) so a grid
// of columns prunes well; sort keys are unique per volume (ties fall back to the slot).
//
// Algorithm per step():
//  0. drop the contacts of volumes removed since the last step (removal only marks them,
//     so unloading a scene of many volumes costs no scan of the contacts per volume);
//  1. moving-moving: sort the moving volumes' bounds by min x, sweep, test each pair once;
//  2. moving-static: query each moving volume's bounds in the static grid (each static at
//     most once per query, see broad_phase_grid.h);
//  3. candidate pairs that pass the bounds test get the exact shape test;
//  4. the overlapping pairs are sorted by (sortKey a, sortKey b) and merged with the
//     previous step's sorted pairs: only-old -> Leave, only-new -> Enter, both -> Stay;
//  5. the two pair arrays swap roles (double buffer).
// Data: slots (shape, bounds, keys, generation) addressed by index; a free list of
// slots; the static grid; a dense list of the moving slots; the sorted pair arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/physics/broad_phase_grid.h"
#include "platform/physics/shapes.h"

namespace cb {

// Names a volume; a handle outlives its volume safely: it is then stale, not alive.
struct VolumeHandle {
    static constexpr uint32_t kInvalidIndex = 0xFFFFFFFFu;
    uint32_t index = kInvalidIndex;
    uint32_t generation = 0;
    friend constexpr bool operator==(VolumeHandle, VolumeHandle) = default;
};

enum class Motion { Static, Moving };
enum class ContactPhase { Enter, Stay, Leave };

// `a` is the volume with the smaller sort key.
struct ContactEvent {
    ContactPhase phase;
    VolumeHandle a, b;
    uint64_t userA, userB;
};

class TriggerSpace {
  public:
    static constexpr float kDefaultCellSize = 16.0f;

    // `cellSize`: side of a static-grid column in world units; aim for about the size of
    // a typical volume. An invalid size is reported and replaced by the default.
    explicit TriggerSpace(float cellSize = kDefaultCellSize);

    // Adds a volume; returns an invalid handle (and logs an error) for an invalid shape.
    VolumeHandle add(const Shape& worldShape, Motion motion, uint64_t sortKey, uint64_t user);
    // Drops the volume and its contacts silently: no Leave ever comes for it.
    // False (with a warning) for a stale handle.
    bool remove(VolumeHandle handle);
    // New world pose; a static volume is moved in the grid. False (with a log line) for a
    // stale handle or an invalid shape; the volume then keeps its pose.
    bool update(VolumeHandle handle, const Shape& worldShape);
    bool alive(VolumeHandle handle) const;

    // Computes the current overlaps and replaces the content of `out` with this step's
    // events: first every Leave, then every Enter, then every Stay, each group sorted by
    // (sortKey of a, sortKey of b). A pair gets at most one event per step; Stay means
    // the pair overlapped at the previous step too.
    void step(std::vector<ContactEvent>& out);

    size_t volumeCount() const { return volumeCount_; }
    // Overlapping pairs found by the last step, less those of volumes removed since.
    size_t contactCount() const;
    float cellSize() const { return cellSize_; }

  private:
    struct Slot {
        Shape shape;
        Aabb box;
        uint64_t sortKey = 0;
        uint64_t user = 0;
        uint32_t generation = 1;
        uint32_t movingIndex = 0;  // position in moving_, for moving volumes
        Motion motion = Motion::Static;
        bool live = false;
    };
    // a precedes b in (sortKey, slot) order; the generations tell a pair whose volume
    // was removed (and its slot perhaps reused) since the pair was found.
    struct Pair {
        uint64_t keyA, keyB;
        uint32_t slotA, slotB;
        uint32_t genA, genB;
    };
    struct SweepItem {
        float minX;
        uint32_t slot;
    };

    const Slot* find(VolumeHandle handle) const;
    bool current(const Pair& p) const;
    void dropStaleContacts();
    void addPair(uint32_t s, uint32_t t);
    void findPairs();
    void emitEvents(std::vector<ContactEvent>& out);
    ContactEvent eventOf(ContactPhase phase, const Pair& p) const;

    float cellSize_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    std::vector<uint32_t> moving_;  // slots of the moving volumes
    BroadPhaseGrid statics_;
    size_t volumeCount_ = 0;
    bool removedSinceStep_ = false;

    std::vector<SweepItem> sweep_;
    std::vector<Pair> contacts_;  // sorted; the overlaps of the last step
    std::vector<Pair> found_;     // this step's overlaps while they are computed
    std::vector<ContactEvent> enters_, stays_;
};

}  // namespace cb
