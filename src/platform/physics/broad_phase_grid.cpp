#include "platform/physics/broad_phase_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cb {
BroadPhaseGrid::BroadPhaseGrid(float cellSize) : invCellSize_(1.0 / double{cellSize}) {
    table_.assign(64, 0);
}

namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

}  // namespace

void BroadPhaseGrid::Listings::append(const Aabb& box, uint32_t id, bool lowX, bool lowZ) {
    const uint32_t lane = count % 4;
    if (count == 4 * blocks.size()) {
        Block empty;
        for (int k = 0; k < 4; ++k) {
            empty.minX[k] = empty.maxX[k] = empty.minZ[k] = empty.maxZ[k] = kNone;
            empty.minY[k] = empty.maxY[k] = kNone;
            empty.id[k] = 0;
        }
        empty.counting = {{0, 0, 0, 0xF}};
        blocks.push_back(empty);
    }
    Block& b = blocks[count / 4];
    b.minX[lane] = box.min.x;
    b.maxX[lane] = box.max.x;
    b.minZ[lane] = box.min.z;
    b.maxZ[lane] = box.max.z;
    b.minY[lane] = box.min.y;
    b.maxY[lane] = box.max.y;
    b.id[lane] = id;
    setLows(b.counting, lane, lowX, lowZ);
    // A NaN height stays: no query then spans the column's heights, and each is tested.
    if (count == 0) {
        topFloor = kNoFloor;
        bottomCeiling = -kNoFloor;
    }
    topFloor = box.max.y == box.max.y ? std::min(topFloor, box.max.y) : box.max.y;
    bottomCeiling = box.min.y == box.min.y ? std::max(bottomCeiling, box.min.y) : box.min.y;
    ++count;
}

BroadPhaseGrid::Cell& BroadPhaseGrid::findOrAddCell(int32_t x, int32_t z) {
    if ((cells_.size() + 1) * 2 > table_.size())
        growTable();
    const size_t mask = table_.size() - 1;
    size_t i = slotOf(x, z);
    for (;; i = (i + 1) & mask) {
        const uint32_t v = table_[i];
        if (v == 0)
            break;
        Cell& c = cells_[v - 1];
        if (c.x == x && c.z == z)
            return c;
    }
    cells_.push_back(Cell{x, z, Listings{}});
    table_[i] = static_cast<uint32_t>(cells_.size());
    return cells_.back();
}

void BroadPhaseGrid::growTable() {
    table_.assign(table_.size() * 2, 0);
    const size_t mask = table_.size() - 1;
    for (size_t c = 0; c < cells_.size(); ++c) {
        size_t i = slotOf(cells_[c].x, cells_[c].z);
        while (table_[i] != 0)
            i = (i + 1) & mask;
        table_[i] = static_cast<uint32_t>(c + 1);
    }
}

void BroadPhaseGrid::insert(uint32_t id, const Aabb& box) {
    remove(id);
    if (id >= records_.size())
        records_.resize(size_t{id} + 1);
    Record& rec = records_[id];
    rec.range = rangeOf(box);
    rec.huge = rec.range.count() > kMaxCellsPerVolume;
    rec.present = true;
    ++count_;
    if (rec.huge) {
        huge_.append(box, id, true, true);
        return;
    }
    // Places are numbered in 32 bits: a grid that would run out lists the volume with
    // the huge ones instead, which every query scans (slower, still right).
    if (places_.size() + static_cast<size_t>(rec.range.count()) >= UINT32_MAX)
        compactPlaces();
    if (places_.size() + static_cast<size_t>(rec.range.count()) >= UINT32_MAX) {
        rec.huge = true;
        huge_.append(box, id, true, true);
        return;
    }
    rec.placeBegin = static_cast<uint32_t>(places_.size());
    for (int32_t x = rec.range.x0; x <= rec.range.x1; ++x) {
        for (int32_t z = rec.range.z0; z <= rec.range.z1; ++z) {
            Cell& cell = findOrAddCell(x, z);
            cell.list.places.push_back(static_cast<uint32_t>(places_.size()));
            places_.push_back({static_cast<uint32_t>(&cell - cells_.data()), cell.list.count});
            cell.list.append(box, id, x == rec.range.x0, z == rec.range.z0);
            ++listings_;
        }
    }
}

void BroadPhaseGrid::remove(uint32_t id) {
    if (!contains(id))
        return;
    Record& rec = records_[id];
    rec.present = false;
    --count_;
    if (rec.huge) {
        for (uint32_t pos = 0; pos < huge_.count; ++pos) {
            if (huge_.idAt(pos) == id) {
                huge_.removeAt(pos);
                break;
            }
        }
        return;
    }
    // Columns are never dropped, so every listed column is still there; an empty column
    // stays for the next volume that lands on it. The last entry of a column takes the
    // place of the one removed.
    const auto count = static_cast<uint32_t>(rec.range.count());
    for (uint32_t l = rec.placeBegin; l < rec.placeBegin + count; ++l) {
        const Place at = places_[l];
        Listings& list = cells_[at.cell].list;
        list.removeAt(at.pos);
        // The listing moved into the gap (the one removed, if it was the last) has its
        // place told where it lies now.
        std::vector<uint32_t>& places = list.places;
        places[at.pos] = places.back();
        places_[places[at.pos]].pos = at.pos;
        places.pop_back();
        --listings_;
    }
    placesDropped_ += count;
    if (placesDropped_ > 1024 && placesDropped_ * 2 > places_.size())
        compactPlaces();
}

void BroadPhaseGrid::compactPlaces() {
    // The places of removed listings are dropped once they are most of the list; the
    // spare list keeps its room, so that volumes moved again and again stop allocating.
    placesSpare_.clear();
    for (Record& rec : records_) {
        if (!rec.present || rec.huge)
            continue;
        const auto begin = static_cast<uint32_t>(placesSpare_.size());
        const auto count = static_cast<uint32_t>(rec.range.count());
        for (uint32_t l = rec.placeBegin; l < rec.placeBegin + count; ++l) {
            const Place at = places_[l];
            cells_[at.cell].list.places[at.pos] = static_cast<uint32_t>(placesSpare_.size());
            placesSpare_.push_back(at);
        }
        rec.placeBegin = begin;
    }
    places_.swap(placesSpare_);
    placesDropped_ = 0;
}

}  // namespace cb
