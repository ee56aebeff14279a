// Trigger space: finds which trigger volumes overlap at each fixed step and reports
// Enter, Stay and Leave contacts between them, in a stable order. It knows nothing of
// scene objects; the caller maps a volume to its owner through `sortKey` and `user`.
//
// Must: never test two static volumes against each other; scale to ~100k static and
// ~10k moving volumes, in sparse towns and in dense rows of zones alike; report each
// overlapping pair once per step; drop the contacts of a removed volume without a Leave;
// detect stale handles instead of following them; cost what the pairs that change cost,
// not what the pairs that merely go on overlapping cost; allocate nothing in a steady
// step (buffers grow, then keep their capacity).
// Assumes: single thread; volumes sit in a wide, flat world (ground plane x, z) so a grid
// of columns prunes well; sort keys are unique per volume (ties fall back to the slot).
//
// Algorithm per step():
//  1. moving-moving: each moving volume has bounds grown by a margin of its size (most
//     of it ahead, along the way it went since they were last grown); the pairs whose
//     grown bounds overlap are the candidates, kept in one array with whether they
//     touched at the last step and when they are due. Each step lists the candidates
//     that are due, tests those without a branch on the data and reports the ones that
//     changed. When a volume leaves its grown bounds (or one joins, leaves or changes
//     shape), all are grown again around where they are, kept sorted by band of z
//     (bands as deep as the deepest grown bounds) and then by the low x of those bounds
//     (an insertion sort, as they barely reorder), and a sweep along x over each band
//     and the next lists the candidates afresh; last step's candidates are found (in
//     the order the sweep met them, else by a table of their slot pairs) and keep their
//     state and budget, new ones are due at once. A pair not among the candidates
//     cannot touch: bounds lie inside their grown bounds;
//  2. moving-static: each moving volume keeps the statics found around it, in bounds
//     grown by a margin of its size (most of it ahead, along the way the volume went
//     since it last gathered), each with whether it touched at the last step.
//     While its bounds stay inside those (and no static changed) it goes over that
//     list; otherwise it queries the static grid again (each static at most once per
//     query, see broad_phase_grid.h) and tells last step's partners from new ones by a
//     mark per slot; a sphere whose statics did not change keeps, with their state and
//     budget, those it finds again. Unless the caller fixed it, the grid's cell size
//     follows how crowded its columns are (split where zones are packed, never below the
//     statics' mean size);
//  3. a pair with a moving sphere keeps a budget: how far it may move or grow (for two
//     moving spheres, both) before the pair could change (the clearance between the
//     shapes, less a slack for rounding). Each moving volume adds up what it moves and
//     grows (`spent`, rounded up); a budget is kept as the total at which it runs out
//     (rounded down), and only pairs then due get the bounds and exact shape test (boxes
//     carry their axes, worked out when they are placed). A sphere keeps the least due
//     of its statics, so a crowd of zones that go on touching, or not touching, costs
//     one comparison; when some are due, which ones is found without a branch per
//     static, and aligned boxes are tested four at a time. Other moving shapes test
//     every pair at every step;
//  4. a pair whose state changed gives Leave or Enter; Stay comes for every touching
//     pair one of whose volumes asks for it. A partner removed since is dropped without
//     an event;
//  5. the events of each phase are sorted by (sortKey a, sortKey b), as packed numbers
//     when the keys' ranges are small: put in place by their highest bits, then by
//     insertion (they come mostly in order, by stretches), or by radix should that move
//     too many.
// Data: slots (shape, bounds, keys, generation, the statics' ranges) addressed by index;
// a free list of slots; the static grid; the moving slots in sweep order and the moving
// volumes' own dense store for their pairs (written by update() too); flat arrays of
// every moving volume's statics (a range each, with room to grow so that a regather
// mostly writes over the last list; their due totals apart) and of the moving candidate
// pairs (with their names apart, and a table of them by slots).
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
    // Asks the space to size its grid cells from the static volumes.
    static constexpr float kAutoCellSize = 0.0f;

    // `cellSize`: side of a static-grid column in world units, about the size of a
    // typical volume; kAutoCellSize starts at kDefaultCellSize and then splits crowded
    // columns (see above). An invalid size is reported and replaced by automatic sizing.
    explicit TriggerSpace(float cellSize = kAutoCellSize);

    // Adds a volume; returns an invalid handle (and logs an error) for an invalid shape.
    VolumeHandle add(const Shape& worldShape, Motion motion, uint64_t sortKey, uint64_t user);
    // Drops the volume and its contacts silently: no Leave ever comes for it.
    // False (with a warning) for a stale handle.
    bool remove(VolumeHandle handle);
    // New world pose; a static volume is moved in the grid. False (with a log line) for a
    // stale handle or an invalid shape; the volume then keeps its pose.
    bool update(VolumeHandle handle, const Shape& worldShape);
    // In line: the moving volumes' spheres come through here at every step.
    inline bool update(VolumeHandle handle, const Sphere& worldSphere);
    bool alive(VolumeHandle handle) const {
        return handle.index < slots_.size() && slots_[handle.index].live &&
               slots_[handle.index].generation == handle.generation;
    }
    // Whether the volume's pairs get Stay events (the default); a pair gets them when
    // either of its volumes wants them. A stale handle is ignored.
    void setWantsStay(VolumeHandle handle, bool wants);

    // Computes the current overlaps and replaces the content of `out` with this step's
    // events: first every Leave, then every Enter, then every Stay, each group sorted by
    // (sortKey of a, sortKey of b). Stay comes for every pair that overlaps at this step,
    // the step of its Enter included, so a pair that begins overlapping gets its Enter
    // and then, after every Enter of the step, its first Stay. A pair that no longer
    // overlaps gets its Leave and nothing else.
    void step(std::vector<ContactEvent>& out);

    size_t volumeCount() const { return volumeCount_; }
    // Overlapping pairs found by the last step, less those of volumes removed since.
    size_t contactCount() const;
    float cellSize() const { return cellSize_; }

  private:
    enum class Kind : uint8_t { Box, Sphere };
    struct Slot {
        BoxFrame frame{};  // a sphere uses frame.center
        float radius = 0;
        Kind kind = Kind::Sphere;
        Motion motion = Motion::Static;
        bool live = false;
        bool wantsStay = true;
        bool aligned = false;  // a box whose axes are exactly x, y and z
        Aabb box{};
        uint64_t sortKey = 0;
        uint64_t user = 0;
        uint32_t generation = 1;
        uint32_t movingIndex = 0;  // position in moving_ (and movers_), for moving volumes
        // This moving volume's statics around `around`, in nearby_ and nearDue_ (a range
        // with room for `nearbyRoom` of them, so that most regathers write in place), as of
        // staticsVersion_ `nearbyVersion` (0: none gathered yet), with their Stay wishes
        // as of stayVersion_ `nearbyStayVersion`; `nearbyStayers` of them want Stay.
        Aabb around{};
        uint32_t nearbyBegin = 0, nearbyCount = 0, nearbyRoom = 0;
        uint32_t nearbyStayers = 0;
        uint32_t nearbyUnaligned = 0;  // how many of them are not aligned boxes
        uint64_t nearbyVersion = 0;
        uint64_t nearbyStayVersion = 0;
        // What a moving sphere has moved and grown in all, rounded up (a copy of its
        // moverSpent_, written at each step before its statics are tracked), and the
        // least of its statics' due values (see nearDue_): below that none needs a test.
        double spent = 0;
        double nextDue = 0;
        float extentXZ = 0;  // the larger ground size of a static's bounds, for cell sizing
        // Moving-static bookkeeping: where the volume last gathered its statics.
        Vec3 gatheredAt{};
    };
    // A pair of moving candidates: the two volumes' entries in movers_ (`owner`, the one in
    // the lower slot, then the other), which hold until the candidates are found again;
    // whether the pair touched at the last step, and for two spheres when it is due, as
    // for the statics: at this sum of the two volumes' `spent` (at most their sum when it
    // was tested, or negative: at every step).
    // Its names (slots and generations) lie apart in movingNames_, read when the
    // candidates are found again.
    struct Partner {
        uint32_t owner, mover;
        double due;
        bool touching;
    };
    struct PairName {
        uint32_t slotA, generationA, slotB, generationB;  // slotA < slotB
    };
    // A moving volume's own store for the moving pairs, by position in moving_: update()
    // writes its shape here as well as in the slot, and the step's mover loop and the
    // pair tests read these dense arrays (and moverSpent_) instead of the slots. A
    // sphere's bounds are its centre less and plus its radius, worked out again when
    // needed.
    struct Mover {
        Vec3 center;   // frame.center
        float radius;  // 0 for a box
        bool sphere;
        bool lastSphere;  // its shape at the last step
        bool reshaped;  // a sphere that became a box since the last step, or the other way
        bool wantsStay;
    };
    // What only the step's mover loop and the regrow read of a moving volume.
    struct MoverPast {
        Vec3 lastCenter;  // where it was at the last step
        float lastRadius;
        Aabb grown;  // the bounds its moving candidates were found in
        Vec3 grownAt;  // where it was then
    };
    // A pair found to change, or to stay, during a step, by sort key, with what its event
    // needs of both volumes (read as the pair was found), so that emit() reads no slot.
    struct Found {
        uint64_t keyA, keyB;
        VolumeHandle a, b;
        uint64_t userA, userB;
    };
    enum class Form : uint8_t { AlignedBox, TurnedBox, Sphere };
    // A static around a moving volume, with what the shape test needs of it, so that the
    // test reads this list only (a turned box reads its axes from its slot). One cache
    // line each; the due test of an aligned box reads the first two rows of four floats.
    struct alignas(64) Nearby {
        Vec3 center;
        float size;  // its largest coordinate and extent: how large the test's numbers are
        Vec3 half;   // an aligned box's half extents; a sphere's radius in x
        Form form;
        bool touching;  // the pair overlapped at the last step
        bool wantsStay;
        Aabb box;
        uint32_t slot, generation;
    };
    // A moving volume's grown bounds in sweep order, copied so the sweep reads one array.
    struct SweepBox {
        Aabb box;
        uint32_t slot, generation, mover;  // mover: its entry in movers_
        int64_t row;  // the band of z its low corner lies in, see sortMoving()
    };

    // The helpers of the step's inner loops are inline: they are defined, and used, in
    // trigger_space.cpp only.
    const Slot* find(VolumeHandle handle) const {
        return alive(handle) ? &slots_[handle.index] : nullptr;
    }
    bool current(uint32_t slot, uint32_t generation) const {
        return slots_[slot].live && slots_[slot].generation == generation;
    }
    bool current(const PairName& name) const {
        return current(name.slotA, name.generationA) && current(name.slotB, name.generationB);
    }
    void place(Slot& slot, const Shape& worldShape);
    [[gnu::noinline]] bool updateSlowly(VolumeHandle handle, Sphere worldSphere);
    static bool samePlace(const Slot& a, const Slot& b);
    bool touching(const Slot& a, const Slot& b) const;
    inline bool touchingNearby(const Slot& a, const Nearby& n) const;
    static inline float sizeOf(const Slot& sphere);
    static inline float sizeOf(const Mover& sphere);
    static inline double dueAfter(const Slot& sphere, float budget);
    inline bool settle(const Slot& a, float aSize, const Nearby& n, float& budget) const;
    // Settles the due statics of sphere `m` at positions `at` of its list (`count` of
    // them, all aligned boxes, with room for three more), four at a time; returns the
    // least of their new due values (kFew: of the whole list, see the definition).
    template <bool kFew>
    [[gnu::always_inline]] inline double settleAlignedBoxes(uint32_t m, float aSize,
                                                            uint32_t* at, uint32_t count);
    static inline float movedSince(const Mover& a, const MoverPast& past);
    // Whether a sphere's bounds lie inside its grown bounds.
    static inline bool sphereInside(const Mover& sphere, const MoverPast& past);
    static inline bool sphereTouchesAlignedBox(Vec3 center, float radius, Vec3 boxCenter,
                                               Vec3 half);
    void resizeCells();
    void sortMoving();
    void growMoving();
    void findMovingPairs();
    bool movingTouch(uint32_t s, uint32_t t) const;
    // Whether a pair of moving candidates due at `due` must be tested at this step.
    static inline bool pairDue(double spentA, double spentB, double due);
    template <bool kStays>
    void testMovingPartners();
    [[gnu::always_inline]] inline void trackStatics(uint32_t m);
    [[gnu::noinline]] void testDueStatics(uint32_t m);
    inline void changeTo(uint32_t m, Nearby& n, bool touching);
    [[gnu::noinline]] void regatherStatics(uint32_t m);
    // Gathers into gathered_ and gatheredDue_; `keep`: a mark on the statics of the last
    // list to take over from it (0: none).
    void gatherNearby(Slot& slot, uint32_t keep);
    // Makes the gathered statics the volume's list, in its range if they fit.
    void placeGathered(Slot& slot);
    void compactNearby();
    void refreshStayWishes(Slot& slot);
    void collectStays(uint32_t m);
    inline void carryMovingPair(const SweepBox& a, const SweepBox& b);
    uint32_t nextMark();
    inline Found foundOf(uint32_t s, uint32_t t) const;
    void emit(ContactPhase phase, std::vector<Found>& found, std::vector<ContactEvent>& out);

    float cellSize_;
    bool autoCells_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    std::vector<uint32_t> moving_;  // slots of the moving volumes
    BroadPhaseGrid statics_;
    size_t volumeCount_ = 0;
    size_t staticCount_ = 0;
    double staticExtentSum_ = 0;
    uint64_t staticsVersion_ = 1;  // changes whenever a static is added, moved or removed
    uint64_t stayVersion_ = 1;     // changes whenever a static's Stay wish changes

    std::vector<uint32_t> sweep_;  // moving slots by low x of their bounds
    std::vector<SweepBox> sweepBoxes_;
    double rowHeight_ = 1;  // of the sweep's bands of z: at least any grown bounds' depth
    double sweepReach_ = 0;  // at least any grown bounds' width
    bool sweepStale_ = false;      // a moving volume was removed since the last sort
    bool movingChanged_ = false;   // a moving volume joined or left since the last step
    std::vector<Mover> movers_;    // by position in moving_
    std::vector<MoverPast> moverPasts_;  // by position in moving_
    // By position in moving_: what each has moved and grown in all, rounded up, apart so
    // that finding the pairs due reads one small array.
    std::vector<double> moverSpent_;
    bool anyMoverWantsStay_ = false;  // as of this step
    size_t sweepSorted_ = 0;       // volumes in the last sorted order (others are new)
    // Every moving candidate pair, in the order the sweep found them, and their names.
    std::vector<Partner> movingPartners_;
    std::vector<PairName> movingNames_;
    // While the candidates are found again: those found so far, and by entry of the last
    // ones, whether it was found again.
    std::vector<Partner> nextMovingPartners_;
    std::vector<PairName> nextMovingNames_;
    std::vector<uint8_t> movingFound_;
    // An open-addressed table of the candidates' entries + 1 (0: empty) by their slots,
    // built with them, so that those found again take over their state and budget.
    std::vector<uint32_t> movingTable_;
    int movingTableBits_ = 0;
    size_t carryNext_ = 0;  // the last candidate entry taken over + 1, while found again
    // The pair test's scratch list: the entries of movingPartners_ that changed at this
    // step.
    std::vector<uint32_t> pairsChanged_;
    std::vector<Nearby> nearby_;             // the moving volumes' statics around them
    std::vector<Nearby> nearbySpare_;        // the other buffer, for compacting
    // By entry of nearby_: the moving sphere's `spent` at which the pair could change and
    // must be tested again (not above its spent total, -1 say: at the next step).
    std::vector<double> nearDue_;
    std::vector<double> nearDueSpare_;
    // testDueStatics()'s positions of due statics: room for the longest list of any
    // sphere, and a group of four.
    std::vector<uint32_t> dueAt_;
    size_t nearbyLive_ = 0;                  // entries of nearby_ in the volumes' ranges
    size_t nearbyPeak_ = 0;                  // the most ever referenced at a compaction
    // A regathering volume's statics, gathered apart first: its last ones are read
    // meanwhile, and the new ones then written over them where they fit.
    std::vector<Nearby> gathered_;
    std::vector<double> gatheredDue_;
    // By slot: marks a regathering volume's partners of the last step (see nextMark),
    // and where a marked static sits in nearby_.
    struct Mark {
        uint32_t stamp, at;
    };
    std::vector<Mark> marks_;
    uint32_t markStamp_ = 0;
    std::vector<Found> leaves_, enters_, stays_;
    std::vector<uint64_t> packed_;       // emit()'s sort keys
    std::vector<uint64_t> packedSpare_;  // and the other buffer of its radix sort
    std::vector<Found> tied_;            // emit()'s entries of equal keys
};

bool TriggerSpace::update(VolumeHandle handle, const Sphere& sphere) {
    // A live moving volume that was a sphere at its last update, the common case, is
    // placed here after one test of every check; a sphere's frame holds only its centre
    // and it is never `aligned`. The rest says why it fails, or moves a static.
    if (handle.index < slots_.size()) [[likely]] {
        Slot& slot = slots_[handle.index];
        if ((slot.generation == handle.generation) & slot.live &
            (slot.motion == Motion::Moving) & (slot.kind == Kind::Sphere) & isValid(sphere))
            [[likely]] {
            slot.frame.center = sphere.center;
            slot.radius = sphere.radius;
            slot.box = bounds(sphere);
            Mover& m = movers_[slot.movingIndex];
            m.center = sphere.center;
            m.radius = sphere.radius;
            return true;
        }
    }
    return updateSlowly(handle, sphere);
}

}  // namespace cb
