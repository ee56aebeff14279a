// A small instance of the route workload keeps its enter and leave counts frame by frame:
// the trigger step may get faster, it may not find other contacts. The expected counts
// are in data/route_counts.txt, one line per frame: "<frame> <enters> <leaves>".
// CITYBUS_WRITE_ROUTE_COUNTS=<file> writes the counts of this build there instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/route_workload.h"

namespace cb {
namespace {

constexpr int kFollowers = 16;
constexpr int kZones = 700;
constexpr int kFrames = 600;

std::string countsOfThisBuild() {
    testing::RouteWorkload route(kFollowers, kZones);
    std::ostringstream out;
    int64_t enters = route.enters(), leaves = route.leaves();
    out << 0 << ' ' << enters << ' ' << leaves << '\n';
    for (int frame = 1; frame <= kFrames; ++frame) {
        route.frame();
        out << frame << ' ' << route.enters() - enters << ' ' << route.leaves() - leaves << '\n';
        enters = route.enters();
        leaves = route.leaves();
    }
    return out.str();
}

TEST(RouteWorkload, EntersAndLeavesFrameByFrameAreThoseOnRecord) {
    const std::string counts = countsOfThisBuild();
    if (const char* target = std::getenv("CITYBUS_WRITE_ROUTE_COUNTS")) {
        std::ofstream(target) << counts;
        GTEST_SKIP() << "counts written to " << target;
    }
    std::ifstream file(CITYBUS_SOURCE_DIR "/tests/platform/physics/data/route_counts.txt");
    ASSERT_TRUE(file) << "no data/route_counts.txt";
    std::stringstream expected;
    expected << file.rdbuf();
    // Line by line, so that a failure names the first frame that differs.
    std::istringstream want(expected.str()), got(counts);
    std::string w, g;
    int line = 0;
    int64_t totalEnters = 0;
    while (std::getline(want, w)) {
        ASSERT_TRUE(std::getline(got, g)) << "this build stops after line " << line;
        ASSERT_EQ(w, g) << "first difference at line " << line;
        std::istringstream fields(w);
        int64_t frame = 0, enters = 0;
        fields >> frame >> enters;
        totalEnters += enters;
        ++line;
    }
    EXPECT_FALSE(std::getline(got, g)) << "this build has more lines than the record";
    EXPECT_EQ(line, kFrames + 1);
    // A record of nothing would prove nothing.
    EXPECT_GT(totalEnters, kFollowers * 10);
}

}  // namespace
}  // namespace cb
