// The stand-ins' registrations, and the checks that the test scenes themselves are sound.
#include <gmock/gmock.h>

#include "level_fixture.h"
#include "platform/core/type_registry.h"

namespace cb::test {

CB_REGISTER_COMPONENT(DoorsStandIn, b) {
    b.op("OpenTrainDoors", &DoorsStandIn::OpenTrainDoors);
    b.op("CloseTrainDoors", &DoorsStandIn::CloseTrainDoors);
}

CB_REGISTER_COMPONENT(ViewCycleStandIn, b) { b.op("cycleView", &ViewCycleStandIn::cycleView); }

namespace {

TEST(LevelScenes, EveryTestSceneLoadsWithoutProblems) {
    std::vector<std::string> problems;
    for (const SceneProblem& p : validateScenes(levelDataDir())) problems.push_back(p.toString());
    EXPECT_THAT(problems, ::testing::IsEmpty());
}

}  // namespace
}  // namespace cb::test
