// Script checking: good steps parse, bad ones name their index and what was expected.
#include <gtest/gtest.h>

#include <fstream>

#include "app/script.h"

namespace cb::app {
namespace {

using Json = nlohmann::json;

// The second argument is the frame rate that times are converted with. The steps share one struct,
// so a field's meaning depends on the kind: path holds the key name for keyDown and keyUp, and
// frames holds the timeout for until.
TEST(Script, ParsesEveryStepKind) {
    const auto steps = parseScript(Json::parse(R"([
        {"frames": 3}, {"seconds": 0.5}, {"click": "Canvas/Play"}, {"press": "Canvas/Brake"},
        {"release": "Canvas/Brake"}, {"slider": "Canvas/Throttle", "value": 0.75}, {"key": "Escape"},
        {"message": {"object": "Shop", "op": "GetCashReward", "arg": 3}},
        {"until": {"text": "Canvas/Msg", "equals": "完成"}, "timeout": 2},
        {"dump": ["store", "scene", "timeScale", "active:A/B", "text:A", "slider:A"]},
        {"host": {"fail": true}}, {"keyDown": "Up"}, {"keyUp": "Up"}
    ])"),
                                   60);
    ASSERT_EQ(steps.size(), 13u);
    EXPECT_EQ(steps[0].frames, 3);
    EXPECT_EQ(steps[1].frames, 30);  // simulated seconds become whole frames
    EXPECT_EQ(steps[5].value, 0.75);
    EXPECT_EQ(steps[7].arg.kind(), ValueKind::Int);
    EXPECT_EQ(steps[8].equals, "完成");
    // The timeout is converted like a wait: 2 s * 60 = 120 frames.
    EXPECT_EQ(steps[8].frames, 120);
    EXPECT_EQ(steps[9].dump.size(), 6u);
    EXPECT_TRUE(steps[10].fail);
    EXPECT_EQ(steps[11].kind, Step::Kind::KeyDown);
    EXPECT_EQ(steps[12].kind, Step::Kind::KeyUp);
    EXPECT_EQ(steps[12].path, "Up");
}

TEST(Script, ARecordedSessionSaysItsSeedAndStartScene) {
    const Script s = parseScriptDocument(
        Json::parse(R"({"seed": 7, "scene": "Menu", "steps": [{"frames": 2}]})"), 60);
    EXPECT_EQ(s.seed, 7u);
    EXPECT_EQ(s.scene, "Menu");
    ASSERT_EQ(s.steps.size(), 1u);
    // A build index given as a number is kept as text, so an index and a name share one field.
    EXPECT_EQ(parseScriptDocument(Json::parse(R"({"scene": 2, "steps": []})"), 60).scene, "2");
    // A bare array is still a whole script. It has no place for a seed, so the field stays unset,
    // which differs from a seed of 0.
    EXPECT_EQ(parseScriptDocument(Json::parse(R"([])"), 60).seed, std::nullopt);
}

TEST(Script, BadStepsNameTheirIndexAndTheExpectation) {
    struct Case {
        const char* script;
        const char* message;
    };
    // Problems with the document itself carry no step index. Problems inside a step name it,
    // counted from 0, whether the steps stand in a bare array or under "steps".
    const Case cases[] = {
        {R"({"frames": 1})", "a script is a JSON array"},
        {R"({"steps": [], "speed": 2})", "unexpected key \"speed\""},
        {R"({"seed": -1, "steps": []})", "\"seed\" takes a whole number"},
        {R"({"scene": "", "steps": []})", "\"scene\" takes a build index or a scene name"},
        {R"({"steps": [{"keyUp": "Nope"}]})", "step 0: \"keyUp\" takes a key name"},
        {R"([{"frames": 1}, {"frames": -1}])", "step 1: \"frames\" takes a whole number"},
        {R"([{"frames": 1.5}])", "step 0: \"frames\" takes a whole number"},
        {R"([{"seconds": "2"}])", "step 0: \"seconds\" takes a number"},
        {R"([{"click": 3}])", "step 0: \"click\" takes an object path"},
        {R"([{"slider": "A"}])", "step 0: \"slider\" needs a numeric \"value\""},
        {R"([{"key": "NoSuchKey"}])", "step 0: \"key\" takes a key name"},
        {R"([{"message": {"object": "A"}}])", "step 0: \"message\" takes"},
        {R"([{"until": {"active": "A"}}])", "step 0: \"until\" needs a \"timeout\""},
        {R"([{"until": {"text": "A"}, "timeout": 1}])", "step 0: \"until\" takes"},
        {R"([{"dump": ["everything"]}])", "step 0: dump entries are"},
        {R"([{"dump": ["text:"]}])", "step 0: dump entries are"},
        {R"([{"host": {"fail": 1}}])", "step 0: \"host\" takes"},
        {R"([{"click": "A", "extra": 1}])", "step 0: unexpected key \"extra\""},
        {R"([{"jump": 1}])", "step 0: unknown step"},
        {R"([[]])", "step 0: expected an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        try {
            parseScript(Json::parse(c.script), 60);
            // Reached only when nothing was thrown. It records a failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const ScriptError& e) {
            // Only a part of the message is compared, so the wording around it can change freely.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A script file is read like any data file: a number out of range is a ScriptError with
// its place, never an abort.
TEST(ScriptFile, ANumberOutOfRangeIsAScriptErrorWithItsPlace) {
    const std::string file = ::testing::TempDir() + "/script_range.json";
    // The number is beyond the range of a double, which ends near 1.8e308. It has to go through a
    // file, because Json::parse would throw its own exception before the script code saw the text.
    std::ofstream(file) << R"([{"frames": 1}, {"seconds": 1e400}])";
    try {
        parseScriptFile(file, 60);
        ADD_FAILURE() << "accepted";
    } catch (const ScriptError& e) {
        // The place is given twice: /1/seconds is the path to the value in the second step, and
        // column 29, counted from 1, is where 1e400 begins.
        EXPECT_NE(std::string(e.what()).find("/1/seconds: invalid JSON at line 1, column 29: the "
                                              "number 1e400 is too large"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace cb::app
