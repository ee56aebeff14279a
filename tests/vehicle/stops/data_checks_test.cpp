// The data checks that `citybus validate` runs on the stop, junction and scenery data.
#include <string>
#include <vector>

#include "route_fixture.h"
#include "vehicle/JunctionType.h"
#include "vehicle/ParkingParentDetection.h"
#include "vehicle/RotateObjects.h"

namespace cb::test {
namespace {

// Calls the check registered with the component's type and collects its messages; an empty list
// means the data passed.
std::vector<std::string> problemsOf(const Component& c) {
    std::vector<std::string> problems;
    c.type()->check()(c, problems);
    return problems;
}

struct DataCheckTest : RouteTest {
    void SetUp() override { play(1); }
};

// Exactly 1 and -1 are accepted. Zero, a larger value and a fraction each give one problem, so
// direction is not merely tested for its sign.
TEST_F(DataCheckTest, AParkingGroupFacesOneOfTheTwoSenses) {
    auto& p = component<ParkingParentDetection>("Game/Env1/Stops/Stop1/Parking");
    for (float d : {1.0f, -1.0f}) {
        p.direction = d;
        EXPECT_TRUE(problemsOf(p).empty()) << d;
    }
    for (float d : {0.0f, 2.0f, -0.5f}) {
        p.direction = d;
        EXPECT_EQ(problemsOf(p).size(), 1u) << d;
    }
}

TEST_F(DataCheckTest, AJunctionTurnIndexIsSetWhereTheChoiceCounts) {
    auto& j = component<JunctionType>("Game/Env1/Junctions/Group0/JnTrigger");
    EXPECT_TRUE(problemsOf(j).empty());
    // -1 is allowed as long as usesTurnChoice is off, and refused once the choice counts. -2 is
    // refused even with the choice off.
    j.m_junctionProperties.turn_index = -1;
    EXPECT_EQ(problemsOf(j), std::vector<std::string>{
                                 "usesTurnChoice needs m_junctionProperties.turn_index 0 or more"});
    j.usesTurnChoice = false;
    EXPECT_TRUE(problemsOf(j).empty());
    j.m_junctionProperties.turn_index = -2;
    EXPECT_EQ(problemsOf(j).size(), 1u);
}

TEST_F(DataCheckTest, SceneryNamesEveryObjectAndHasAHolder) {
    auto& r = component<RotateObjects>("Game/Tram");
    EXPECT_TRUE(problemsOf(r).empty());
    // The list already holds two objects, so the null entry lands at zero-based position 2, the
    // number named in the message.
    r.ObjectsToRotate.push_back(nullptr);
    EXPECT_EQ(problemsOf(r), std::vector<std::string>{"ObjectsToRotate[2] is not set"});
    auto& leaf = at("Game/Water").addComponent<RotateObjects>();
    // The list itself is valid here, which leaves the missing child as the one problem.
    leaf.ObjectsToRotate.push_back(&at("Game/Pond"));
    EXPECT_EQ(
        problemsOf(leaf),
        std::vector<std::string>{"the objects are hung under the first child, but there is none"});
}

}  // namespace
}  // namespace cb::test
