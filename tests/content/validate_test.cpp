// `citybus validate` on the shipped data and on broken copies of it: every problem listed,
// the exit status 1.
#include <gtest/gtest.h>

#include <sstream>

#include "app/validate.h"
#include "content_fixture.h"

namespace cb::content_test {
namespace {

// Runs the data validator on the shipped files, then on temporary copies that have been damaged on
// purpose, and searches its report for the expected texts. In the table-driven test each case
// edits one parsed JSON file and writes it back before validating, so the validator reads the
// damage from disk as it would any data. The last test puts several faults into one copy to show
// that the validator goes on after the first.
struct Validated {
    int status;
    std::string text;
};

// Catches the report in a string, so a test can search it and print it whole when an expectation
// fails.
Validated validate(const fs::path& dir) {
    std::ostringstream out;
    const int status = app::validateData(dir.string(), out);
    return {status, out.str()};
}

TEST(Validate, ShippedDataIsClean) {
    const Validated v = validate(shippedData());
    EXPECT_EQ(v.status, 0) << v.text;
    EXPECT_NE(v.text.find("ok: no problems"), std::string::npos) << v.text;
}

// A copy of the shipped data, changed by `breakIt` (scene file name -> JSON).
struct Breakage {
    // Names the case in the trace when one of its expectations fails.
    const char* what;
    const char* file;  // under data/
    // Gets the root of the parsed file and edits it in place; the caller writes the same object
    // back.
    std::function<void(Json&)> breakIt;
    std::vector<std::string> expected;  // texts that must each appear in the report
};

// Returns a reference into the given document, so a change made through it is part of what gets
// written. Level 3 with "DrivingTask1" looks up Game/Levels/Level3/DrivingTask1. A missing task
// throws, so a case cannot go on with its damage left undone.
Json& task(Json& gameplay, int level, const std::string& name) {
    Json* t = findPath(gameplay, "Game/Levels/Level" + std::to_string(level) + "/" + name);
    if (!t)
        throw std::runtime_error("no task " + name);
    return *t;
}

TEST(Validate, BrokenCopiesListEveryProblem) {
    // A case lists parts of messages, not the full report. Further problems caused by the same
    // edit do not fail it.
    const std::vector<Breakage> cases = {
        {"first leg without its route",
         "scenes/gameplay.json",
         [](Json& g) {
             (*component(task(g, 3, "DrivingTask1"), "PlayerConfig")).erase("newSpline");
         },
         {"Level3/DrivingTask1 (PlayerConfig): the level's first leg must give newSpline"}},
        {"a leg whose stop lies behind the bus",
         "scenes/gameplay.json",
         [](Json& g) {
             (*component(task(g, 2, "DrivingTask3"), "PlayerConfig")).erase("shouldReverse");
         },
         {"Level2/DrivingTask3 (PlayerConfig): the bus cannot reach stop 2 driving forward "
          "from Avenue"}},
        {"level 10 without the second branch misses its stop",
         "scenes/gameplay.json",
         [](Json& g) {
             (*component(task(g, 10, "DrivingTask3"), "PlayerConfig")).erase("followDirection");
         },
         {"Level10/DrivingTask3 (PlayerConfig): the bus cannot reach stop 12"}},
        {"stop number out of range",
         "scenes/gameplay.json",
         [](Json& g) {
             (*component(task(g, 2, "DrivingTask2"), "PlayerConfig"))["destBusTopNumber"] = 99;
         },
         {"destBusTopNumber is 99"}},
        {"active turn out of range",
         "scenes/gameplay.json",
         [](Json& g) {
             (*component(task(g, 4, "DrivingTask3"), "DrivingTaskController"))["turnsActive"] =
                 Json::array({0, 7});
         },
         {"turnsActive[1] is 7"}},
        {"a third follower",
         "scenes/gameplay.json",
         [](Json& g) {
             // One push takes the list from two entries to the three that the report counts. It
             // names ./Front again, which the bus already has, so the number of entries is at
             // fault and not a missing object.
             Json& t = *component(*findPath(g, "Game/Bus"), "TrainInputController");
             t["m_SplineControllers"].push_back("./Front");
         },
         {"m_SplineControllers has 3 entries"}},
        {"a follower without its junction check",
         "scenes/gameplay.json",
         [](Json& g) {
             // The rear follower as a plain object: a follower and its volume, no checks.
             Json& rear = *findPath(g, "Game/Bus/Rear");
             rear.erase("template");
             // Replaces the whole component list, so this one edit removes both controllers and
             // brings both expected texts. The rear follower is entry 1 of m_SplineControllers.
             rear["components"] = Json::array(
                 {{{"type", "SplineFollower"}}, {{"type", "TriggerVolume"}, {"moving", true}}});
         },
         {"Game/Bus/Rear (SplineFollower): m_SplineControllers[1] carries no JunctionController",
          "carries no SimpleTurnController"}},
        {"no inside trigger",
         "scenes/gameplay.json",
         [](Json& g) { findPath(g, "Game/Bus/Front")->at("children")[1].erase("tag"); },
         {"no volume tagged \"InsideTrigger\""}},
        {"waiting passengers who cannot be counted in",
         "templates/gameplay_parts.json",
         [](Json& parts) {
             // The edit is made in the template, but the problem is reported at a place in the
             // scene that uses it, here the first stop of Env1. The validator therefore has to
             // look at the expanded objects.
             Json& figure = parts["templates"]["Boarding"]["children"][0];
             figure["components"].erase(1);  // PassengerInsideDetection
         },
         {"Env1/Stops/Stop1/Waiting/Slots/Slot1/Granny: a waiting passenger needs "
          "PassengerInsideDetection"}},
        {"a turn entry without its junction",
         "scenes/gameplay.json",
         [](Json& g) {
             // Points the first entry at a group instead of a junction. The search goes from the
             // entry upward, so a JunctionType further down in the group does not count.
             Json& stops = *component(*findPath(g, "Game/Env1"), "BusStopManager");
             stops["Turns"][0] = "./TurnGroups/Group0";
         },
         {"Turns[0] has no JunctionType on itself or above"}},
        {"a connection that level 11 leaves by its second point, with one",
         "scenes/gameplay.json",
         [](Json& g) {
             Json& c =
                 *component(*findPath(g, "Game/Env3/Connections/RingGate"), "SplineConnection");
             // Leaves a single joined point. The damage is in the connection, yet the report names
             // level 11, whose route takes the second one.
             c["points"].erase(2);
         },
         {"level 11 crosses from CP0000 onto the second joined point, but only one is joined"}},
        {"no entry for the last completion screen",
         "scenes/gameplay.json",
         [](Json& g) {
             Json& ui = *component(*findPath(g, "Game/Canvas"), "LevelsUIManager");
             // Entry 2 is the last completion screen's. Its object stays in the scene; only the
             // table no longer leads to it.
             ui["Screens"].erase(2);
         },
         {"LastLevelCompleteScreen"}},
        {"a completion screen without a star rating",
         "scenes/gameplay.json",
         [](Json& g) {
             Json& screen = *findPath(g, "Game/Canvas/Screens/LastLevelComplete");
             // The first erase moves the animation from index 3 to index 2, so the same index
             // removes it next. Left in place, its events would call operations that nothing on
             // the object answers, which is a case of its own below.
             screen["components"].erase(2);  // StarController
             screen["components"].erase(2);  // and the animation that calls it
         },
         {"Screens/LastLevelComplete: no StarController"}},
        {"a button bound to no operation",
         "scenes/main_menu.json",
         [](Json& m) {
             (*component(*findPath(m, "Canvas/PlayButton"), "Button"))["onClick"][0]["op"] = "Fly";
         },
         {"scenes/main_menu.json: /objects/2/children/2/components/2/onClick/0", "Fly"}},
        {"an animation event no component answers",
         "scenes/gameplay.json",
         [](Json& g) {
             // Only the operation's name changes; the event stays valid in form, so the fault
             // shows only when the name is looked up among the object's components.
             Json& a = *component(*findPath(g, "Game/Canvas/Screens/LevelComplete"), "Animator");
             a["states"][0]["events"][0]["op"] = "PlayStar9";
         },
         {"calls \"PlayStar9\", which no component of this object has"}},
        {"the main menu's number",
         "scenes/splash.json",
         [](Json& s) {
             (*component(*findPath(s, "SceneController"), "SceneController"))["MainMenuSceneNo"] =
                 2;
         },
         {"MainMenuSceneNo is 2, but the main menu is build index 1"}},
        {"loading after gameplay",
         "build.json",
         [](Json& b) {
             // File and name are swapped together, so each entry still describes its own scene and
             // only the order is wrong: gameplay moves to index 4 and loading to 5.
             std::swap(b[4]["file"], b[5]["file"]);
             std::swap(b[4]["name"], b[5]["name"]);
         },
         {"the loading scene must follow the selection screens"}},
        {"the bicycle screen's scene by name",
         "build.json",
         [](Json& b) { b.erase(7); },
         {"loads the scene named \"ModeSelection\""}},
    };
    for (const Breakage& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a new copy, so the damage of one cannot show up in the report of
        // the next.
        TempDir dir("broken");
        // Recursive, because the scenes and templates lie in subdirectories and the validator
        // needs the full tree.
        fs::copy(shippedData(), dir.path(), fs::copy_options::recursive);
        Json j = readJson(dir.path() / c.file);
        c.breakIt(j);
        writeJson(dir.path() / c.file, j);
        const Validated v = validate(dir.path());
        EXPECT_EQ(v.status, 1) << v.text;
        // A missing text does not end the case, so one run shows all that are absent, with the
        // report beside them.
        for (const std::string& e : c.expected)
            EXPECT_NE(v.text.find(e), std::string::npos) << "missing: " << e << "\n" << v.text;
    }
}

TEST(Validate, SeveralProblemsAreListedTogether) {
    TempDir dir("broken_many");
    fs::copy(shippedData(), dir.path(), fs::copy_options::recursive);
    Json g = readJson(dir.path() / "scenes/gameplay.json");
    (*component(task(g, 1, "DrivingTask2"), "PlayerConfig"))["destBusTopNumber"] = 0;
    (*component(task(g, 12, "DrivingTask1"), "DrivingTaskController"))["turnsActive"] =
        Json::array({9});
    *findPath(g, "Game/Env3/Stops/Stop1") = Json{{"name", "Stop1"}};  // an empty stop
    // All three edits are in the same document, so a single write puts them on disk together.
    writeJson(dir.path() / "scenes/gameplay.json", g);
    const Validated v = validate(dir.path());
    EXPECT_EQ(v.status, 1);
    // Three edits give more than three problems, since the empty stop alone lacks two groups. The
    // stop named Stop1 is reported as busStops[0], as the table counts from 0. The total of five
    // includes one problem beyond the four spelled out here.
    for (const char* e :
         {"destBusTopNumber is 0", "turnsActive[0] is 9", "busStops[0] has no parking group",
          "busStops[0] has no waiting passenger group", "5 problems"}) {
        EXPECT_NE(v.text.find(e), std::string::npos) << "missing: " << e << "\n" << v.text;
    }
}

}  // namespace
}  // namespace cb::content_test
