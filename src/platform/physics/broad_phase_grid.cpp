#include "platform/physics/broad_phase_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cb {
BroadPhaseGrid::BroadPhaseGrid(float cellSize) : invCellSize_(1.0 / double{cellSize}) {
    table_.assign(64, 0);
}

void BroadPhaseGrid::Listings::append(const Aabb& box, uint32_t id, bool lowX, bool lowZ) {
    const uint32_t lane = count % 4;
    if (lane == 0) {
        constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
        Ground g;
        Heights h;
        for (int k = 0; k < 4; ++k) {
            g.minX[k] = g.maxX[k] = g.minZ[k] = g.maxZ[k] = kNone;
            h.minY[k] = h.maxY[k] = kNone;
        }
        ground.push_back(g);
        heights.push_back(h);
        counting.push_back(Counting::of(0, 0));
    }
    Ground& g = ground.back();
    g.minX[lane] = box.min.x;
    g.maxX[lane] = box.max.x;
    g.minZ[lane] = box.min.z;
    g.maxZ[lane] = box.max.z;
    heights.back().minY[lane] = box.min.y;
    heights.back().maxY[lane] = box.max.y;
    ids.push_back(id);
    const uint32_t block = static_cast<uint32_t>(ground.size() - 1);
    setLows(block, lane, lowX, lowZ);
    // A NaN height stays: no query then spans the column's heights, and each is tested.
    topFloor = box.max.y == box.max.y ? std::min(topFloor, box.max.y) : box.max.y;
    bottomCeiling = box.min.y == box.min.y ? std::max(bottomCeiling, box.min.y) : box.min.y;
    ++count;
}

void BroadPhaseGrid::Listings::setLows(uint32_t block, uint32_t lane, bool lowX, bool lowZ) {
    // A query in this column's z needs a listing's low corner in its x, and the other way.
    const Counting c = counting[block];
    uint32_t xs = c.lanes[kAnyZ], zs = c.lanes[kAnyX];
    xs = (xs & ~(1u << lane)) | (uint32_t{lowX} << lane);
    zs = (zs & ~(1u << lane)) | (uint32_t{lowZ} << lane);
    counting[block] = Counting::of(xs, zs);
}

void BroadPhaseGrid::Listings::removeAt(uint32_t pos) {
    const uint32_t last = count - 1;
    const uint32_t t = pos % 4, l = last % 4;
    Ground& to = ground[pos / 4];
    Ground& from = ground[last / 4];
    to.minX[t] = from.minX[l];
    to.maxX[t] = from.maxX[l];
    to.minZ[t] = from.minZ[l];
    to.maxZ[t] = from.maxZ[l];
    heights[pos / 4].minY[t] = heights[last / 4].minY[l];
    heights[pos / 4].maxY[t] = heights[last / 4].maxY[l];
    const Counting moved = counting[last / 4];
    setLows(pos / 4, t, (moved.lanes[kAnyZ] >> l) & 1, (moved.lanes[kAnyX] >> l) & 1);
    ids[pos] = ids[last];
    ids.pop_back();
    if (!places.empty()) {
        places[pos] = places[last];
        places.pop_back();
    }
    --count;
    if (count == 0) {
        topFloor = kNoFloor;
        bottomCeiling = -kNoFloor;
    }
    if (l == 0) {
        ground.pop_back();
        heights.pop_back();
        counting.pop_back();
        return;
    }
    constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
    from.minX[l] = from.maxX[l] = from.minZ[l] = from.maxZ[l] = kNone;
    heights[last / 4].minY[l] = heights[last / 4].maxY[l] = kNone;
    setLows(last / 4, l, false, false);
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
            if (huge_.ids[pos] == id) {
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
        if (at.pos < list.count)
            places_[list.places[at.pos]].pos = at.pos;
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
