// Broad phase for static trigger volumes: a hashed grid of square columns on the ground
// plane (x, z), each column spanning all heights, since a city is wide and flat.
// A volume is listed in every column its bounds cover; one covering more than
// kMaxCellsPerVolume columns goes to a separate list of huge volumes that every query
// scans. Edits are incremental (insert, remove), for static volumes that rarely move.
// A query reports each volume once although it sits in several columns: a hit counts only
// in the column that holds the low corner of the two boxes' intersection.
// Data: columns in a dense array (coordinates + listings), an open-addressing table from
// coordinates to column, one record per id with the column range it was listed in, and
// where each of its listings sits (column and position), so that removal goes straight
// to them. A column's listings lie in blocks of four, bound by bound (the four min x,
// then the four max x, ...), with their ids and which of them may count in this column:
// a query tests four listings at once without a branch, folds the column check into
// the same mask, and goes over the hits of a run of blocks only.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/physics/shapes.h"

#ifdef __SSE2__
#include <xmmintrin.h>
#endif

namespace cb {

class BroadPhaseGrid {
  public:
    static constexpr int64_t kMaxCellsPerVolume = 64;

    // `cellSize` must be positive and finite (the caller checks).
    explicit BroadPhaseGrid(float cellSize);

    // Lists `id` with `box`; an id already present is moved.
    void insert(uint32_t id, const Aabb& box);
    // No-op for an id not present.
    void remove(uint32_t id);
    bool contains(uint32_t id) const { return id < records_.size() && records_[id].present; }
    size_t size() const { return count_; }
    size_t hugeCount() const { return huge_.count; }
    // Listings in columns (a volume counts once per column it is listed in) and the
    // columns made so far: together, how crowded a column is on average.
    size_t listingCount() const { return listings_; }
    size_t columnCount() const { return cells_.size(); }

    // Calls f(id) exactly once for each listed id whose box overlaps `box`: first the
    // huge volumes, then column by column (in x, then z; in the order the columns were
    // made for a query wider than them all), each column's in the order of its listings
    // (a removal moves the last one into the gap). `f` must not edit the grid.
    template <class F>
    void query(const Aabb& box, F&& f) const;

  private:
    static constexpr float kNoFloor = 1e38f;
    // Which lanes of a block may count in this column (see query()), as lane bits:
    // `lanes[0]` for a query whose low corner lies in neither this column's x nor its z,
    // `lanes[kAnyX]` for one in its x, `lanes[kAnyZ]` in its z, both in both.
    static constexpr uint32_t kAnyX = 1, kAnyZ = 2;
    struct Counting {
        uint8_t lanes[4];
    };
    // Whether the listing in `lane` has its low corner in its column's x, and in its z: a
    // query whose low corner lies in the column's z counts it when its own lies in the
    // column's x, and the other way round.
    static void setLows(Counting& c, uint32_t lane, uint32_t lowX, uint32_t lowZ) {
        const uint32_t keep = ~(1u << lane);
        c.lanes[kAnyZ] = static_cast<uint8_t>((c.lanes[kAnyZ] & keep) | (lowX << lane));
        c.lanes[kAnyX] = static_cast<uint8_t>((c.lanes[kAnyX] & keep) | (lowZ << lane));
        c.lanes[0] = c.lanes[kAnyZ] & c.lanes[kAnyX];
    }
    // Four listings side by side, bound by bound. A lane past its list's count has a NaN
    // min x (a fresh block: NaN bounds), so it overlaps nothing. The ground bounds fill the first cache line: a scan
    // whose heights all overlap reads the rest only for the counting lanes and the ids
    // of hits.
    struct alignas(64) Block {
        float minX[4], maxX[4], minZ[4], maxZ[4];
        float minY[4], maxY[4];
        uint32_t id[4];
        Counting counting;
    };
    struct Listings {
        uint32_t count = 0;
        // Every listing's height range reaches from at most `topFloor` to at least
        // `bottomCeiling` (kept through removals, set afresh when the first listing comes
        // into an empty column): a query spanning that overlaps every listing in y.
        float topFloor = kNoFloor, bottomCeiling = -kNoFloor;
        // Listing i in lane i % 4 of block i / 4; blocks past the count's are kept.
        std::vector<Block> blocks;
        std::vector<uint32_t> places;  // by listing: its entry in places_ (columns only)

        uint32_t idAt(uint32_t i) const { return blocks[i / 4].id[i % 4]; }
        void append(const Aabb& box, uint32_t id, bool lowX, bool lowZ);
        // Moves the last listing into `pos`; its position is then `pos`.
        inline void removeAt(uint32_t pos);
    };
    struct Place {
        uint32_t cell, pos;  // a listing's column in cells_ and position in its listings
    };
    struct Cell {
        int32_t x, z;
        Listings list;
    };
    struct CellRange {
        int32_t x0, z0, x1, z1;
        int64_t count() const { return (int64_t{x1} - x0 + 1) * (int64_t{z1} - z0 + 1); }
        bool holds(int32_t x, int32_t z) const { return x >= x0 && x <= x1 && z >= z0 && z <= z1; }
    };
    struct Record {
        CellRange range{};
        uint32_t placeBegin = 0;  // its listings' places, one per column of `range`
        bool present = false;
        bool huge = false;
    };
    // The query's bounds, once per lane.
    struct Probe {
#ifdef __SSE2__
        __m128 minX, maxX, minY, maxY, minZ, maxZ;
#else
        float minX, maxX, minY, maxY, minZ, maxZ;
#endif
        explicit Probe(const Aabb& box);
    };
    // A scan tests this many blocks without a branch, then calls f for their hits in
    // order: their lanes' hits fill one 64-bit mask.
    static constexpr size_t kBlocksPerRun = 16;
    // By lane bit: the listings of `b` whose box overlaps the probe's (the comparisons of
    // overlaps(), listing first); without kTestY, those whose ground bounds overlap.
    template <bool kTestY>
    static uint32_t laneHits(const Block& b, const Probe& p);
    // The hits of `blocks` blocks (at most kBlocksPerRun) from `run` that count for a
    // query of `any` (kAnyX, kAnyZ), by lane bit.
    template <bool kTestY>
    static uint64_t runHits(const Block* run, size_t blocks, const Probe& p, uint32_t any);

    // Column coordinates are clamped so that ranges and their products never overflow;
    // far-away volumes then share the border columns, which stays correct, only slower.
    static constexpr double kCellLimit = double{1 << 28};
    int32_t cellCoord(float v) const;
    CellRange rangeOf(const Aabb& box) const;
    uint32_t cellIndex(int32_t x, int32_t z) const;  // index + 1, or 0 when absent
    Cell& findOrAddCell(int32_t x, int32_t z);
    size_t slotOf(int32_t x, int32_t z) const;
    void growTable();
    void compactPlaces();
    // `any`: kAnyX when the query's low corner lies in this column's x, where every
    // listing's intersection with it starts, and kAnyZ for z.
    template <class F>
    static void scan(const Listings& list, const Aabb& box, const Probe& p, uint32_t any, F& f);

    double invCellSize_;
    std::vector<Cell> cells_;
    std::vector<uint32_t> table_;  // column index + 1; 0 marks an empty slot
    std::vector<Record> records_;  // by id
    Listings huge_;                // every lane's low bits set: no column check
    std::vector<Place> places_;  // by record, the places of its listings in a row
    std::vector<Place> placesSpare_;
    size_t placesDropped_ = 0;   // places_ entries of removed listings
    size_t count_ = 0;
    size_t listings_ = 0;
};

inline BroadPhaseGrid::Probe::Probe(const Aabb& box)
#ifdef __SSE2__
    : minX(_mm_set1_ps(box.min.x)),
      maxX(_mm_set1_ps(box.max.x)),
      minY(_mm_set1_ps(box.min.y)),
      maxY(_mm_set1_ps(box.max.y)),
      minZ(_mm_set1_ps(box.min.z)),
      maxZ(_mm_set1_ps(box.max.z)) {
}
#else
    : minX(box.min.x),
      maxX(box.max.x),
      minY(box.min.y),
      maxY(box.max.y),
      minZ(box.min.z),
      maxZ(box.max.z) {
}
#endif

void BroadPhaseGrid::Listings::removeAt(uint32_t pos) {
    // Without a branch on where the two lanes lie: the last listing is copied (onto
    // itself when it is the one removed), and its lane is left with a NaN min x, which
    // keeps it from overlapping anything. Blocks past the count stay for later listings.
    const uint32_t last = --count;
    const uint32_t t = pos % 4, l = last % 4;
    Block& from = blocks[last / 4];
    Block& to = blocks[pos / 4];
    to.minX[t] = from.minX[l];
    to.maxX[t] = from.maxX[l];
    to.minZ[t] = from.minZ[l];
    to.maxZ[t] = from.maxZ[l];
    to.minY[t] = from.minY[l];
    to.maxY[t] = from.maxY[l];
    to.id[t] = from.id[l];
    // A lane's bit in each of the four masks at once.
    constexpr uint32_t kLane0 = 0x01010101u;
    uint32_t into, of;
    std::memcpy(&into, to.counting.lanes, sizeof into);
    std::memcpy(&of, from.counting.lanes, sizeof of);
    into = (into & ~(kLane0 << t)) | (((of >> l) & kLane0) << t);
    std::memcpy(to.counting.lanes, &into, sizeof into);
    from.minX[l] = std::numeric_limits<float>::quiet_NaN();
}

inline int32_t BroadPhaseGrid::cellCoord(float v) const {
    // Clamped, then rounded down: the floor of the clamped value is the clamped floor, as
    // the limits are whole numbers. NaN takes the low limit.
    double c = double{v} * invCellSize_;
    c = c >= -kCellLimit ? (c <= kCellLimit ? c : kCellLimit) : -kCellLimit;
    const auto whole = static_cast<int32_t>(c);
    return whole - (c < static_cast<double>(whole) ? 1 : 0);
}

inline BroadPhaseGrid::CellRange BroadPhaseGrid::rangeOf(const Aabb& box) const {
    return {cellCoord(box.min.x), cellCoord(box.min.z), cellCoord(box.max.x), cellCoord(box.max.z)};
}

inline size_t BroadPhaseGrid::slotOf(int32_t x, int32_t z) const {
    const uint64_t key = (uint64_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(z);
    const uint64_t h = (key ^ (key >> 29)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (table_.size() - 1);
}

inline uint32_t BroadPhaseGrid::cellIndex(int32_t x, int32_t z) const {
    const size_t mask = table_.size() - 1;
    for (size_t i = slotOf(x, z);; i = (i + 1) & mask) {
        const uint32_t v = table_[i];
        if (v == 0)
            return 0;
        const Cell& c = cells_[v - 1];
        if (c.x == x && c.z == z)
            return v;
    }
}

template <bool kTestY>
uint32_t BroadPhaseGrid::laneHits(const Block& b, const Probe& p) {
#ifdef __SSE2__
    __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmple_ps(_mm_load_ps(b.minX), p.maxX),
                                      _mm_cmple_ps(p.minX, _mm_load_ps(b.maxX))),
                           _mm_and_ps(_mm_cmple_ps(_mm_load_ps(b.minZ), p.maxZ),
                                      _mm_cmple_ps(p.minZ, _mm_load_ps(b.maxZ))));
    if constexpr (kTestY) {
        in = _mm_and_ps(in, _mm_and_ps(_mm_cmple_ps(_mm_load_ps(b.minY), p.maxY),
                                       _mm_cmple_ps(p.minY, _mm_load_ps(b.maxY))));
    }
    return static_cast<uint32_t>(_mm_movemask_ps(in));
#else
    uint32_t lanes = 0;
    for (int k = 0; k < 4; ++k) {
        bool hit = (b.minX[k] <= p.maxX) & (p.minX <= b.maxX[k]) & (b.minZ[k] <= p.maxZ) &
                   (p.minZ <= b.maxZ[k]);
        if constexpr (kTestY)
            hit &= (b.minY[k] <= p.maxY) & (p.minY <= b.maxY[k]);
        lanes |= uint32_t{hit} << k;
    }
    return lanes;
#endif
}

template <bool kTestY>
uint64_t BroadPhaseGrid::runHits(const Block* run, size_t blocks, const Probe& p, uint32_t any) {
    // The column check comes with the mask.
    const auto hitsOf = [&](size_t i) {
        return uint64_t{laneHits<kTestY>(run[i], p) & run[i].counting.lanes[any]} << (4 * i);
    };
    uint64_t hits = 0;
    if (blocks == kBlocksPerRun) {
#pragma GCC unroll 16
        for (size_t i = 0; i < kBlocksPerRun; ++i)
            hits |= hitsOf(i);
    } else {
        for (size_t i = 0; i < blocks; ++i)
            hits |= hitsOf(i);
    }
    return hits;
}

template <class F>
void BroadPhaseGrid::scan(const Listings& list, const Aabb& box, const Probe& p, uint32_t any,
                          F& f) {
    // Columns of a flat town hold listings of about one height, mostly all met by the
    // query: their y comparisons would all hold, so they are left out.
    const bool testY = !(box.min.y <= list.topFloor && box.max.y >= list.bottomCeiling);
    const Block* run = list.blocks.data();
    for (size_t left = (size_t{list.count} + 3) / 4; left != 0;) {
        const size_t blocks = std::min(kBlocksPerRun, left);
        uint64_t hits = testY ? runHits<true>(run, blocks, p, any)
                              : runHits<false>(run, blocks, p, any);
        for (; hits != 0; hits &= hits - 1) {
            const int lane = std::countr_zero(hits);
            f(run[lane / 4].id[lane % 4]);
        }
        run += blocks;
        left -= blocks;
    }
}

template <class F>
void BroadPhaseGrid::query(const Aabb& box, F&& f) const {
    const Probe probe(box);
    scan(huge_, box, probe, kAnyX | kAnyZ, f);
    const CellRange range = rangeOf(box);
    // The column of the intersection's low corner is the larger of the two low columns
    // (columns grow with the coordinate), so it is this one when the listing's or the
    // query's low column is this one, in x and in z.
    if (range.count() <= static_cast<int64_t>(cells_.size())) {
        for (int32_t x = range.x0; x <= range.x1; ++x) {
            const uint32_t anyX = x == range.x0 ? kAnyX : 0;
            for (int32_t z = range.z0; z <= range.z1; ++z) {
                if (const uint32_t c = cellIndex(x, z))
                    scan(cells_[c - 1].list, box, probe, anyX | (z == range.z0 ? kAnyZ : 0), f);
            }
        }
    } else {
        // A query wider than the occupied area: walk the columns instead of the range.
        for (const Cell& cell : cells_) {
            if (range.holds(cell.x, cell.z))
                scan(cell.list, box, probe,
                     (cell.x == range.x0 ? kAnyX : 0) | (cell.z == range.z0 ? kAnyZ : 0), f);
        }
    }
}

}  // namespace cb
