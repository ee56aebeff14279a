// Broad phase for static trigger volumes: a hashed grid of square columns on the ground
// plane (x, z), each column spanning all heights, since a city is wide and flat.
// A volume is listed in every column its bounds cover; one covering more than
// kMaxCellsPerVolume columns goes to a separate list of huge volumes that every query
// scans. Edits are incremental (insert, remove), for static volumes that rarely move.
// A query reports each volume once although it sits in several columns: a hit counts only
// in the column that holds the low corner of the two boxes' intersection.
// Data: columns in a dense array (coordinates + entries with a copy of each box, so a
// query reads contiguous memory), an open-addressing table from coordinates to column,
// one record per id with the column range it was listed in, and where each of its
// listings sits (column and position), so that removal goes straight to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/physics/shapes.h"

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
    size_t hugeCount() const { return huge_.size(); }
    // Listings in columns (a volume counts once per column it is listed in) and the
    // columns made so far: together, how crowded a column is on average.
    size_t listingCount() const { return listings_; }
    size_t columnCount() const { return cells_.size(); }

    // Calls f(id) exactly once for each listed id whose box overlaps `box`.
    template <class F>
    void query(const Aabb& box, F&& f) const;

  private:
    struct Entry {
        Aabb box;
        uint32_t id;
        int32_t x0, z0;  // the column of the box's low corner
        uint32_t place;  // its entry in places_
    };
    struct Place {
        uint32_t cell, pos;  // a listing's column in cells_ and position in its entries
    };
    struct Cell {
        int32_t x, z;
        std::vector<Entry> entries;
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

    int32_t cellCoord(float v) const;
    CellRange rangeOf(const Aabb& box) const;
    uint32_t cellIndex(int32_t x, int32_t z) const;  // index + 1, or 0 when absent
    Cell& findOrAddCell(int32_t x, int32_t z);
    size_t slotOf(int32_t x, int32_t z) const;
    void growTable();
    void compactPlaces();
    template <class F>
    void visitCell(const Cell& cell, const Aabb& box, int32_t x0, int32_t z0, F& f) const;

    double invCellSize_;
    std::vector<Cell> cells_;
    std::vector<uint32_t> table_;  // column index + 1; 0 marks an empty slot
    std::vector<Record> records_;  // by id
    std::vector<Entry> huge_;
    std::vector<Place> places_;  // by record, the places of its listings in a row
    std::vector<Place> placesSpare_;
    size_t placesDropped_ = 0;   // places_ entries of removed listings
    size_t count_ = 0;
    size_t listings_ = 0;
};

template <class F>
void BroadPhaseGrid::visitCell(const Cell& cell, const Aabb& box, int32_t x0, int32_t z0,
                               F& f) const {
    // The column of the intersection's low corner is the larger of the two low columns
    // (columns grow with the coordinate), so the hit's column needs no rounding here.
    for (const Entry& e : cell.entries) {
        if (!overlaps(e.box, box))
            continue;
        if ((e.x0 > x0 ? e.x0 : x0) == cell.x && (e.z0 > z0 ? e.z0 : z0) == cell.z)
            f(e.id);
    }
}

template <class F>
void BroadPhaseGrid::query(const Aabb& box, F&& f) const {
    for (const Entry& e : huge_) {
        if (overlaps(e.box, box))
            f(e.id);
    }
    const CellRange range = rangeOf(box);
    if (range.count() <= static_cast<int64_t>(cells_.size())) {
        for (int32_t x = range.x0; x <= range.x1; ++x) {
            for (int32_t z = range.z0; z <= range.z1; ++z) {
                if (const uint32_t c = cellIndex(x, z))
                    visitCell(cells_[c - 1], box, range.x0, range.z0, f);
            }
        }
    } else {
        // A query wider than the occupied area: walk the columns instead of the range.
        for (const Cell& cell : cells_) {
            if (range.holds(cell.x, cell.z))
                visitCell(cell, box, range.x0, range.z0, f);
        }
    }
}

}  // namespace cb
