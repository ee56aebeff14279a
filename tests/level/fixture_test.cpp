// The stand-ins' registrations, and the checks that the test scenes themselves are sound.
#include <gmock/gmock.h>

#include "level_fixture.h"
#include "platform/core/type_registry.h"

namespace cb::test {

CB_REGISTER_COMPONENT(DoorsStandIn, b) {
    b.op("OpenTrainDoors", &DoorsStandIn::OpenTrainDoors);
    b.op("CloseTrainDoors", &DoorsStandIn::CloseTrainDoors);
}

namespace {

// Every test scene loads; the validator's data checks find exactly the faults that the
// short-tables scene carries on purpose.
TEST(LevelScenes, EveryTestSceneLoadsAndOnlyTheShortTablesAreFlagged) {
    std::vector<std::string> problems;
    for (const SceneProblem& p : validateScenes(levelDataDir()))
        problems.push_back(p.toString());
    EXPECT_THAT(
        problems,
        ::testing::ElementsAre(
            "scenes/short_tables.json: /: Game/Levels (LevelsController): EnvNoForEachLevel has 2 "
            "entries for 5 levels",
            "scenes/short_tables.json: /: Game/Levels (LevelsController): levelTime has 1 entries "
            "for 5 levels"));
}

}  // namespace
}  // namespace cb::test
