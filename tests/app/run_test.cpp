// The citybus command end to end: the demo data, scripted input, the event log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/citybus_run.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

using Result = cb::support::CommandRun;

// Hands the arguments to the shared test helper and returns what it gathered: the exit status, the
// raw output, and the log lines parsed as JSON.
Result citybus(std::vector<std::string> args) {
    return cb::support::runCitybus(std::move(args));
}

// The process id in the file name keeps test processes running at the same time from overwriting
// each other's scripts. Within one process only the name tells files apart, so a test that needs
// two at once must pass two names. The caller removes the file.
fs::path writeScript(const std::string& name, const std::string& text) {
    const fs::path p =
        fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".json");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the command opens it.
    std::ofstream(p) << text;
    return p;
}

// The demo scene: a turntable and a button.
const std::string kData = std::string(CITYBUS_SOURCE_DIR) + "/tests/app/data";

TEST(Run, PlaysAScriptAndLogsSceneDumpAndEnd) {
    // The dump comes before the 3.5 s wait, so it shows the state just after the click, while the
    // full turn is logged later in the run.
    const fs::path script = writeScript("demo", R"([
        {"frames": 2},
        {"click": "Canvas/ReverseButton"},
        {"dump": ["scene", "timeScale", "active:Canvas/ReverseButton", "text:Canvas/ReverseButton"]},
        {"seconds": 3.5}
    ])");
    const Result r =
        citybus({"run", "--data", kData, "--store", ":memory:", "--script", script.string()});
    // Removed before the checks, since a failed ASSERT returns from the test at once and would
    // leave the file behind.
    fs::remove(script);
    ASSERT_EQ(r.status, 0) << r.text;
    // Scene, dump and end make three lines at least. Stopping here on fewer also keeps front() and
    // back() below off an empty list.
    ASSERT_GE(r.lines.size(), 3u) << r.text;
    EXPECT_EQ(r.lines.front(), Json::parse(R"({"event": "scene", "index": 0, "name": "Demo"})"));
    const Json* dump = nullptr;
    int turns = 0;
    // value() falls back to an empty string, so lines without an event or a msg are passed over.
    // The dump pointer refers into r.lines and stays valid because r is const and outlives it.
    for (const Json& l : r.lines) {
        if (l.value("event", "") == "dump")
            dump = &l;
        if (l.value("msg", "") == "Turntable turned once")
            ++turns;
    }
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ((*dump)["scene"]["name"], "Demo");
    EXPECT_EQ((*dump)["active:Canvas/ReverseButton"], true);
    EXPECT_EQ((*dump)["text:Canvas/ReverseButton"], "反转");
    // The sweep is 120 * 3.5 = 420 degrees: past 360 once, and well short of a second turn at 720.
    EXPECT_EQ(turns, 1);  // 120 degrees a second for 3.5 s
    EXPECT_EQ(r.lines.back()["event"], "end");
    EXPECT_EQ(r.lines.back()["status"], 0);
}

TEST(Run, TheScriptFormatsExampleRunsOnTheShippedGame) {
    // The example of docs/script-format.md, as a reader would copy it.
    std::ifstream doc(std::string(CITYBUS_SOURCE_DIR) + "/docs/script-format.md");
    std::stringstream all;
    all << doc.rdbuf();
    const std::string text = all.str();
    // The search for the code block starts at this word, so JSON blocks that stand earlier in the
    // document are not taken for the example.
    const size_t example = text.find("Example");
    ASSERT_NE(example, std::string::npos);
    const size_t begin = text.find("```json\n", example);
    ASSERT_NE(begin, std::string::npos);
    // The opening fence with its "json" and newline is 8 characters long, so begin + 8 is where
    // the script starts and the next fence closes it. With begin at 100 and end at 150, the script
    // is the 42 characters from 108 on.
    const size_t end = text.find("```", begin + 8);
    const fs::path script = writeScript("doc_example", text.substr(begin + 8, end - begin - 8));
    const Result r = citybus({"run", "--data", std::string(CITYBUS_SOURCE_DIR) + "/data", "--store",
                              ":memory:", "--script", script.string()});
    EXPECT_EQ(r.status, 0) << r.text;
    const auto dumps = r.events("dump");
    ASSERT_EQ(dumps.size(), 1u) << r.text;
    EXPECT_EQ(dumps[0]["scene"]["name"], "VehicleShop");
    fs::remove(script);
}

TEST(Run, ARectDumpLaysTheObjectOutAsTheWindowWouldAtTheSizeAsked) {
    // Waiting for the consent button makes sure the canvas is up before it is measured. If the
    // button does not appear within 10 s the run fails, and the status check below reports it.
    const fs::path script = writeScript("rect_dump", R"([
        {"until": {"active": "Canvas/Consent/OkButton"}, "timeout": 10},
        {"dump": ["rect:Canvas/PlayButton", "rect:720x1280:Canvas/PlayButton",
                  "rect:Canvas/Consent/NoSuchThing", "rect:Menu"]}
    ])");
    const Result r = citybus({"run", "--data", std::string(CITYBUS_SOURCE_DIR) + "/data", "--store",
                              ":memory:", "--script", script.string()});
    EXPECT_EQ(r.status, 0) << r.text;
    const auto dumps = r.events("dump");
    ASSERT_EQ(dumps.size(), 1u) << r.text;
    // Centred on the reference screen; the tall one keeps the reference width whole.
    EXPECT_EQ(dumps[0]["rect:Canvas/PlayButton"], Json::parse("[490, 300, 300, 90]"));
    // The scale is 720 / 1280 = 0.5625, so 300 by 90 becomes 168.75 by 50.625. The button stays
    // centred across: 490 + 150 = 640 is half of 1280, and 275.625 + 84.375 = 360 is half of 720.
    EXPECT_EQ(dumps[0]["rect:720x1280:Canvas/PlayButton"],
              Json::parse("[275.625, 606.25, 168.75, 50.625]"));
    // A dump reports a missing object as null and the run still ends with status 0, unlike a click
    // on a missing object, which fails the run.
    EXPECT_TRUE(dumps[0]["rect:Canvas/Consent/NoSuchThing"].is_null());
    EXPECT_TRUE(dumps[0]["rect:Menu"].is_null());  // not laid out
    fs::remove(script);
}

// Status 2 stands for a command line or script that is malformed, status 1 for a well-formed
// request that could not be carried out, such as a scene or object that does not exist or a wait
// that ran out.
TEST(Run, FailuresExitNonZeroNamingTheProblem) {
    struct Case {
        std::vector<std::string> args;
        std::string script;
        int status;
        std::string message;
    };
    // Steps are counted from 0, so the misspelt second step is reported as step 1.
    const std::vector<Case> cases = {
        {{"--scene", "9"}, "", 1, "no scene with build index 9"},
        {{"--scene", "Nowhere"}, "", 1, "Nowhere"},
        {{}, R"([{"frames": 1}, {"clik": "A"}])", 2, "step 1: unknown step"},
        {{}, R"([{"click": "Canvas/Missing"}])", 1, "step 0: no object at"},
        {{},
         R"([{"until": {"active": "Nope"}, "timeout": 0.5}])",
         1,
         "step 0: timed out after 0.5 s"},
        {{"--frames", "-3"}, "", 2, "--frames takes a whole number"},
        {{"--bogus"}, "", 2, "unknown option \"--bogus\""},
    };
    for (const Case& c : cases) {
        // One frame is enough here, and it keeps a case that is wrongly accepted from running on.
        // The case's own arguments follow, so "--frames -3" comes after a valid "--frames 1" and
        // must still be refused.
        std::vector<std::string> args = {"run",      "--data",   kData, "--store",
                                         ":memory:", "--frames", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        fs::path script;
        // Cases without a script leave the path empty, which also tells the clean-up below that
        // there is no file to remove.
        if (!c.script.empty()) {
            script = writeScript("bad", c.script);
            args.insert(args.end(), {"--script", script.string()});
        }
        const Result r = citybus(args);
        if (!script.empty())
            fs::remove(script);
        SCOPED_TRACE(c.message);
        // EXPECT rather than ASSERT, so one failing case does not hide the cases after it.
        EXPECT_EQ(r.status, c.status) << r.text;
        EXPECT_NE(r.text.find(c.message), std::string::npos) << r.text;
    }
}

// The splash of the navigation test data moves on after 6 s with a page-change host call.
TEST(Run, HostCallsAreLoggedAndReviewModeAnswersThemLocally) {
    const std::string shellData = std::string(CITYBUS_SOURCE_DIR) + "/tests/shell/data";
    // Each comparison adds 0 or 1, so the sum is the number of log lines with that event.
    const auto count = [](const Result& r, const char* event) {
        int n = 0;
        for (const Json& l : r.lines)
            n += l.value("event", "") == event;
        return n;
    };
    // Seven seconds leave one to spare after the splash moves on at 6 s.
    const Result normal =
        citybus({"run", "--data", shellData, "--store", ":memory:", "--seconds", "7"});
    ASSERT_EQ(normal.status, 0) << normal.text;
    // The match is on the raw text, so it also pins the key order and the compact spacing of the
    // log line.
    EXPECT_NE(normal.text.find(R"({"args":[],"event":"host","method":"ShowADChangePage"})"),
              std::string::npos)
        << normal.text;
    EXPECT_EQ(count(normal, "scene"), 2);
    const Result review = citybus(
        {"run", "--data", shellData, "--store", ":memory:", "--seconds", "7", "--review-mode"});
    // No host call is logged in this mode, yet the second scene must still load, which shows that
    // the splash does not get stuck waiting for the host.
    EXPECT_EQ(count(review, "host"), 0) << review.text;
    EXPECT_EQ(count(review, "scene"), 2);
}

TEST(Run, SameSeedAndScriptGiveTheSameLog) {
    const auto a =
        citybus({"run", "--data", kData, "--store", ":memory:", "--seconds", "4", "--seed", "7"});
    const auto b =
        citybus({"run", "--data", kData, "--store", ":memory:", "--seconds", "4", "--seed", "7"});
    // Without this check, two runs that failed in the same way would pass the comparison.
    EXPECT_EQ(a.status, 0);
    // The whole output is compared, so anything that differs from run to run, such as a clock time
    // or a process id, would break this test if it were logged.
    EXPECT_EQ(a.text, b.text);
}

// What a run did, recorded, replays to the same log: the shipped game's first level by
// clicks and host messages, ended by the back key.
TEST(Run, ARecordedRunReplaysToTheSameLogFrameForFrame) {
    const std::string game = std::string(CITYBUS_SOURCE_DIR) + "/data";
    std::ifstream in(std::string(CITYBUS_SOURCE_DIR) + "/tests/window/scripts/game_complete.json");
    Json steps = Json::parse(in);
    // The level script is a bare JSON array, so further steps can be appended. The frames after
    // the key give the game time to act on it and quit.
    steps.push_back({{"frames", 30}});
    steps.push_back({{"key", "Escape"}});
    steps.push_back({{"frames", 100}});
    const fs::path script = writeScript("played", steps.dump());
    // Only the path is wanted here: the empty file is a placeholder that --record fills.
    const fs::path recording = writeScript("recorded", "");
    const Result played = citybus({"run", "--data", game, "--store", ":memory:", "--script",
                                   script.string(), "--record", recording.string()});
    // The replay gets neither the original script nor a seed on its command line; both the steps
    // and the seed come from the recording.
    const Result replayed =
        citybus({"run", "--data", game, "--store", ":memory:", "--script", recording.string()});
    std::ifstream recorded(recording);
    // With exceptions turned off, a bad recording gives a discarded value instead of a throw. The
    // files below are then still removed, and the is_object() check reports the problem.
    const Json r = Json::parse(recorded, nullptr, false);
    fs::remove(script);
    fs::remove(recording);
    // Both statuses are checked before the logs are compared, so a failed run shows its own output
    // first.
    ASSERT_EQ(played.status, 0) << played.text;
    ASSERT_EQ(replayed.status, 0) << replayed.text;
    EXPECT_EQ(played.events("quit").size(), 1u);
    EXPECT_EQ(played.text, replayed.text);
    // The waits became frames; the host's messages and the key are there in their frames.
    ASSERT_TRUE(r.is_object());
    // No --seed was passed, so this is the seed a run uses by default, written out in the
    // recording.
    EXPECT_EQ(r["seed"], 1);
    int messages = 0, keys = 0, untils = 0;
    for (const Json& s : r["steps"]) {
        messages += s.contains("message");
        // The script's "key" step is recorded as a key going down, so that is the form to look
        // for.
        keys += s.contains("keyDown") && s["keyDown"] == "Escape";
        untils += s.contains("until");
    }
    // The number belongs to the level script loaded above and may have to change along with it.
    EXPECT_EQ(messages, 4);
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(untils, 0);
}

TEST(Run, EveryCommandHasHelp) {
    for (const char* command : {"run", "validate"}) {
        const Result r = citybus({command, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.text.find(std::string("usage: citybus ") + command), std::string::npos);
    }
    EXPECT_EQ(citybus({"--help"}).status, 0);
    EXPECT_EQ(citybus({"fly"}).status, 2);
    const Result version = citybus({"--version"});
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // output begins with "citybus ".
    EXPECT_EQ(version.text.rfind("citybus ", 0), 0u) << version.text;
}

TEST(Validate, ShippedDataIsCleanAndABrokenCopyListsEveryProblem) {
    EXPECT_EQ(citybus({"validate", "--data", kData}).status, 0);

    const fs::path dir =
        fs::temp_directory_path() / ("citybus_bad_data_" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, so old files cannot add
    // problems of their own.
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "build.json") << R"([{"index": 0, "name": "A", "file": "scenes/a.json"},
                                            {"index": 1, "name": "B", "file": "scenes/b.json"}])";
    // X holds an unknown type and a property of the wrong kind. Y is sound, and its components are
    // there to show that known types draw no complaint.
    std::ofstream(dir / "scenes/a.json") << R"({"objects": [
        {"name": "X", "components": [{"type": "NoSuchType"}, {"type": "Spinner", "degreesPerSecond": "fast"}]},
        {"name": "Y", "components": [{"type": "Renderer"}, {"type": "Camera"}, {"type": "SkySettings"}]}]})";
    std::ofstream(dir / "scenes/b.json") << R"({"objects": [{"name": "Y", "children": 3}]})";
    // One run must report the problems of both scene files, so validation may not stop at the
    // first.
    Result r = citybus({"validate", "--data", dir.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.text.find("NoSuchType"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("scenes/a.json: /objects/0/components/1/degreesPerSecond"),
              std::string::npos)
        << r.text;
    EXPECT_NE(r.text.find("scenes/b.json: /objects/0/children"), std::string::npos) << r.text;
    // Types that only scene data names are linked into the program all the same.
    EXPECT_EQ(r.text.find("/objects/1/components"), std::string::npos) << r.text;

    // The game's own data checks run on every component, inactive ones included.
    std::ofstream(dir / "build.json") << R"([{"index": 0, "name": "A", "file": "scenes/a.json"}])";
    // Two children make two levels. EnvNoForEachLevel has one entry and must be reported, while
    // levelTime has two and must not be.
    std::ofstream(dir / "scenes/a.json") << R"({"objects": [{"name": "Levels", "active": false,
        "components": [{"type": "LevelsController", "EnvNoForEachLevel": [1], "levelTime": [60, 60]}],
        "children": [{"name": "Level1"}, {"name": "Level2"}]}]})";
    r = citybus({"validate", "--data", dir.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.text.find("scenes/a.json: /: Levels (LevelsController): EnvNoForEachLevel has 1 "
                          "entries for 2 levels"),
              std::string::npos)
        << r.text;
    EXPECT_EQ(r.text.find("levelTime has"), std::string::npos) << r.text;

    // A scene path that leads out of the data folder is refused, and the problem is placed at the
    // entry in build.json that names it.
    std::ofstream(dir / "build.json")
        << R"([{"index": 0, "name": "A", "file": "../outside.json"}])";
    r = citybus({"validate", "--data", dir.string()});
    fs::remove_all(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.text.find("build.json: /0/file"), std::string::npos) << r.text;
}

}  // namespace
