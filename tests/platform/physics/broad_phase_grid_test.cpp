// The static grid on its own: after inserts, moves and removals (enough to make it tidy
// its bookkeeping), a query reports each overlapping volume exactly once.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "platform/physics/broad_phase_grid.h"

namespace cb {
namespace {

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
            for (int q = 0; q < 30; ++q) {
                const Aabb query = randomBox();
                std::map<uint32_t, int> seen;
                grid.query(query, [&](uint32_t id) { ++seen[id]; });
                std::map<uint32_t, int> expected;
                for (const auto& [id, box] : boxes) {
                    if (overlaps(box, query))
                        expected[id] = 1;
                }
                ASSERT_EQ(seen, expected);
            }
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
    }
}

}  // namespace
}  // namespace cb
