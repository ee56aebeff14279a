#include "platform/physics/broad_phase_grid.h"

#include <algorithm>
#include <cmath>

namespace cb {
namespace {

// Column coordinates are clamped so that ranges and their products never overflow;
// far-away volumes then share the border columns, which stays correct, only slower.
constexpr double kCellLimit = double{1 << 28};

template <class T, class Pred>
bool swapEraseFirst(std::vector<T>& v, Pred pred) {
    const auto it = std::find_if(v.begin(), v.end(), pred);
    if (it == v.end())
        return false;
    *it = std::move(v.back());
    v.pop_back();
    return true;
}

}  // namespace

BroadPhaseGrid::BroadPhaseGrid(float cellSize) : invCellSize_(1.0 / double{cellSize}) {
    table_.assign(64, 0);
}

int32_t BroadPhaseGrid::cellCoord(float v) const {
    const double c = std::floor(double{v} * invCellSize_);
    return static_cast<int32_t>(std::clamp(c, -kCellLimit, kCellLimit));
}

BroadPhaseGrid::CellRange BroadPhaseGrid::rangeOf(const Aabb& box) const {
    return {cellCoord(box.min.x), cellCoord(box.min.z), cellCoord(box.max.x), cellCoord(box.max.z)};
}

size_t BroadPhaseGrid::slotOf(int32_t x, int32_t z) const {
    const uint64_t key = (uint64_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(z);
    const uint64_t h = (key ^ (key >> 29)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (table_.size() - 1);
}

uint32_t BroadPhaseGrid::cellIndex(int32_t x, int32_t z) const {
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
    cells_.push_back(Cell{x, z, {}});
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
        huge_.push_back({box, id, rec.range.x0, rec.range.z0, 0});
        return;
    }
    // Places are numbered in 32 bits: a grid that would run out lists the volume with
    // the huge ones instead, which every query scans (slower, still right).
    if (places_.size() + static_cast<size_t>(rec.range.count()) >= UINT32_MAX)
        compactPlaces();
    if (places_.size() + static_cast<size_t>(rec.range.count()) >= UINT32_MAX) {
        rec.huge = true;
        huge_.push_back({box, id, rec.range.x0, rec.range.z0, 0});
        return;
    }
    rec.placeBegin = static_cast<uint32_t>(places_.size());
    for (int32_t x = rec.range.x0; x <= rec.range.x1; ++x) {
        for (int32_t z = rec.range.z0; z <= rec.range.z1; ++z) {
            Cell& cell = findOrAddCell(x, z);
            const auto place = static_cast<uint32_t>(places_.size());
            places_.push_back({static_cast<uint32_t>(&cell - cells_.data()),
                               static_cast<uint32_t>(cell.entries.size())});
            cell.entries.push_back({box, id, rec.range.x0, rec.range.z0, place});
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
    const auto sameId = [id](const Entry& e) { return e.id == id; };
    if (rec.huge) {
        swapEraseFirst(huge_, sameId);
        return;
    }
    // Columns are never dropped, so every listed column is still there; an empty column
    // stays for the next volume that lands on it. The last entry of a column takes the
    // place of the one removed.
    const auto count = static_cast<uint32_t>(rec.range.count());
    for (uint32_t l = rec.placeBegin; l < rec.placeBegin + count; ++l) {
        const Place at = places_[l];
        std::vector<Entry>& entries = cells_[at.cell].entries;
        entries[at.pos] = entries.back();
        places_[entries[at.pos].place].pos = at.pos;
        entries.pop_back();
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
            cells_[at.cell].entries[at.pos].place = static_cast<uint32_t>(placesSpare_.size());
            placesSpare_.push_back(at);
        }
        rec.placeBegin = begin;
    }
    places_.swap(placesSpare_);
    placesDropped_ = 0;
}

}  // namespace cb
