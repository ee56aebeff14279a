// The static grid on its own: after inserts, moves and removals (enough to make it tidy
// its bookkeeping), a query reports each overlapping volume exactly once, huge volumes
// first and then column by column, against a test of every box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "platform/physics/broad_phase_grid.h"

namespace cb {
namespace {

// The column of a coordinate, as the grid numbers them (clamped far away).
int64_t columnOf(float v, float cellSize) {
    const double c = std::floor(double{v} / double{cellSize});
    return static_cast<int64_t>(std::clamp(c, -double{1 << 28}, double{1 << 28}));
}

bool isHuge(const Aabb& box, float cellSize) {
    const int64_t x = columnOf(box.max.x, cellSize) - columnOf(box.min.x, cellSize) + 1;
    const int64_t z = columnOf(box.max.z, cellSize) - columnOf(box.min.z, cellSize) + 1;
    return x * z > BroadPhaseGrid::kMaxCellsPerVolume;
}

// Queries `grid` and checks the answer against every box in `boxes`: the same ids, each
// once; the huge ones first; then each column's hits together (a hit belongs to the
// column of the low corner of its intersection with the query).
void expectQuery(const BroadPhaseGrid& grid, float cellSize, const std::map<uint32_t, Aabb>& boxes,
                 const Aabb& query) {
    std::vector<uint32_t> seen;
    grid.query(query, [&](uint32_t id) { seen.push_back(id); });
    std::multiset<uint32_t> got(seen.begin(), seen.end());
    std::multiset<uint32_t> expected;
    for (const auto& [id, box] : boxes) {
        if (overlaps(box, query))
            expected.insert(id);
    }
    ASSERT_EQ(got, expected);
    bool pastHuge = false;
    std::set<std::pair<int64_t, int64_t>> done;
    std::pair<int64_t, int64_t> current{};
    for (const uint32_t id : seen) {
        const Aabb& box = boxes.at(id);
        if (isHuge(box, cellSize)) {
            ASSERT_FALSE(pastHuge) << "huge volume " << id << " after a column's hit";
            continue;
        }
        const std::pair<int64_t, int64_t> column{
            columnOf(std::max(box.min.x, query.min.x), cellSize),
            columnOf(std::max(box.min.z, query.min.z), cellSize)};
        if (!pastHuge || column != current) {
            ASSERT_TRUE(done.insert(column).second) << "column visited twice, id " << id;
            current = column;
        }
        pastHuge = true;
    }
}

TEST(BroadPhaseGrid, QueriesMatchEveryBoxTestedAfterMovesAndRemovals) {
    // Small cells list most boxes in many columns (some among the huge ones); large
    // cells put many boxes in one column.
    for (const float cellSize : {0.7f, 4.0f, 64.0f}) {
        SCOPED_TRACE(cellSize);
        BroadPhaseGrid grid(cellSize);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> at(-80, 80), size(0.1f, 6);
        const auto randomBox = [&] {
            const Vec3 c{at(rng), at(rng) * 0.1f, at(rng)};
            const float scale = rng() % 40 == 0 ? 10.0f : 1.0f;
            const Vec3 h = Vec3{size(rng), size(rng), size(rng)} * scale;
            return Aabb{c - h, c + h};
        };
        std::map<uint32_t, Aabb> boxes;
        const auto check = [&] {
            for (int q = 0; q < 30; ++q)
                expectQuery(grid, cellSize, boxes, randomBox());
            // Wider than everything: the grid walks its columns instead of the range.
            expectQuery(grid, cellSize, boxes, {{-1e4f, -1e4f, -1e4f}, {1e4f, 1e4f, 1e4f}});
            EXPECT_EQ(grid.size(), boxes.size());
        };
        for (uint32_t id = 0; id < 3000; ++id) {
            boxes[id] = randomBox();
            grid.insert(id, boxes[id]);
        }
        check();
        // Moved in place (insert again), removed, and removed and added back.
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            for (uint32_t id = 0; id < 3000; ++id) {
                const uint32_t pick = rng() % 4;
                if (pick == 0 && boxes.count(id)) {
                    boxes[id] = randomBox();
                    grid.insert(id, boxes[id]);
                } else if (pick == 1) {
                    grid.remove(id);  // also for an id already gone: no-op
                    boxes.erase(id);
                } else if (pick == 2 && !boxes.count(id)) {
                    boxes[id] = randomBox();
                    grid.insert(id, boxes[id]);
                }
            }
            check();
            if (testing::Test::HasFailure())
                return;
        }
        for (uint32_t id = 0; id < 3000; ++id)
            grid.remove(id);
        boxes.clear();
        check();
        EXPECT_EQ(grid.listingCount(), 0u);
        EXPECT_EQ(grid.hugeCount(), 0u);
    }
}

TEST(BroadPhaseGrid, BoxesOnColumnEdgesFarAwayAndHugeAreFoundOnce) {
    // Columns of 4: boxes whose faces lie exactly on column lines, touching ones (closed
    // intervals), negative and signed-zero coordinates, points, boxes at the coordinate
    // limit (far columns share the clamped border ones at tiny cells), huge ones, and
    // boxes of NaN height among flat ones.
    const float lim = kMaxShapeCoordinate;
    const float below4 = std::nextafter(4.0f, 0.0f), above4 = std::nextafter(4.0f, 8.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Aabb> boxes = {
        {{0, 0, 0}, {4, 1, 4}},
        {{4, 0, 4}, {8, 1, 8}},
        {{-4, 0, -4}, {-0.0f, 1, -0.0f}},
        {{-8, -1, 0}, {-4, 0, 4}},
        {{4, 0, -4}, {4, 0, 0}},  // flat, on a column line
        {{2, 0.5f, 2}, {2, 0.5f, 2}},  // a point
        {{below4, 0, below4}, {below4, 1, below4}},
        {{above4, 0, above4}, {above4, 1, above4}},
        {{-lim, -lim, -lim}, {-lim + 1, -lim + 1, -lim + 1}},
        {{lim - 1, 0, lim - 1}, {lim, 1, lim}},
        {{-lim, 0, 3}, {lim, 1, 5}},  // huge, a thin strip across the world
        {{-100, 0, -100}, {100, 1, 100}},  // huge
        {{-2, 5, -2}, {2, 6, 2}},  // above the others: y decides
        {{1, 0, 1}, {3, 1, 3}},
        {{-3, 0, 1}, {-1, 1, 3}},
        {{1, nan, 1}, {2, 1, 2}},  // overlaps nothing, in a column of flat boxes
        {{1, 0, 1}, {2, nan, 2}},
    };
    const std::vector<Aabb> queries = {
        {{0, 0, 0}, {4, 1, 4}},
        {{4, 1, 4}, {4, 1, 4}},  // one corner point
        {{-0.0f, 0, -0.0f}, {0, 0, 0}},
        {{below4, 0, below4}, {below4, 0, below4}},
        {{above4, 0, above4}, {8, 0, 8}},
        {{-8, -1, -4}, {-4, -1, 0}},
        {{-lim, -lim, -lim}, {-lim, -lim, -lim}},
        {{lim, 1, lim}, {lim, 1, lim}},
        {{-lim, -lim, -lim}, {lim, lim, lim}},
        {{-1, 4.5f, -1}, {1, 5, 1}},
        {{-1, 6.5f, -1}, {1, 7, 1}},
        {{-5, 0, -5}, {5, 1, 5}},
        {{7, 0, 3}, {9, 0, 3.5f}},
        {{-lim, 0, -lim}, {-lim + 3, 0, -lim + 3}},
    };
    for (const float cellSize : {4.0f, 1.0f, 1e-3f}) {
        SCOPED_TRACE(cellSize);
        BroadPhaseGrid grid(cellSize);
        std::map<uint32_t, Aabb> listed;
        const auto checkAll = [&] {
            for (const Aabb& q : queries) {
                SCOPED_TRACE(testing::Message() << "query " << (&q - queries.data()));
                expectQuery(grid, cellSize, listed, q);
            }
            EXPECT_EQ(grid.size(), listed.size());
        };
        for (uint32_t id = 0; id < boxes.size(); ++id) {
            listed[id * 3 + 1] = boxes[id];  // ids with gaps
            grid.insert(id * 3 + 1, boxes[id]);
        }
        checkAll();
        // Each moved half a column, then every other removed, then all back in their
        // places (reusing freed positions inside the columns' blocks).
        for (auto& [id, box] : listed) {
            box = {box.min + Vec3{cellSize / 2, 0, -cellSize / 2},
                   box.max + Vec3{cellSize / 2, 0, -cellSize / 2}};
            box.min.x = std::min(box.min.x, lim);
            box.max.x = std::min(box.max.x, lim);
            box.min.z = std::max(box.min.z, -lim);
            box.max.z = std::max(box.max.z, -lim);
            grid.insert(id, box);
        }
        checkAll();
        for (uint32_t id = 0; id < boxes.size(); id += 2) {
            grid.remove(id * 3 + 1);
            listed.erase(id * 3 + 1);
        }
        checkAll();
        for (uint32_t id = 0; id < boxes.size(); ++id) {
            listed[id * 3 + 1] = boxes[id];
            grid.insert(id * 3 + 1, boxes[id]);
        }
        checkAll();
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(BroadPhaseGrid, HitsOfAColumnComeInTheOrderTheyWereListed) {
    // Many boxes in one column, more than a scan tests at once: a query over all of them
    // reports them as listed, and after a removal the last listed takes the gap.
    BroadPhaseGrid grid(1000);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 150; ++i) {
        const uint32_t id = (i * 37) % 151;
        const float x = static_cast<float>(i % 10);
        grid.insert(id, {{x, 0, 1}, {x + 1, 1, 2}});
        ids.push_back(id);
    }
    const Aabb all{{0, 0, 0}, {20, 1, 3}};
    std::vector<uint32_t> seen;
    grid.query(all, [&](uint32_t id) { seen.push_back(id); });
    EXPECT_EQ(seen, ids);

    grid.remove(ids[3]);
    ids[3] = ids.back();
    ids.pop_back();
    seen.clear();
    grid.query(all, [&](uint32_t id) { seen.push_back(id); });
    EXPECT_EQ(seen, ids);

    // A query of part of them keeps that order among the hits.
    std::vector<uint32_t> some;
    for (uint32_t i = 0; i < ids.size(); ++i) {
        const uint32_t listed = i == 3 ? 149 : i;  // the moved one was listed last
        if (listed % 10 >= 4 && listed % 10 <= 6)
            some.push_back(ids[i]);
    }
    seen.clear();
    grid.query({{4.5f, 0, 0}, {6.5f, 1, 3}}, [&](uint32_t id) { seen.push_back(id); });
    EXPECT_EQ(seen, some);
}

}  // namespace
}  // namespace cb
