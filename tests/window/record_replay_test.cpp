// A session in the window, driven by synthetic input and recorded with --record, replays
// headless (`citybus run --script`) to the window's own event log, line for line, and
// leaves the same store behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/store/settings_store.h"
#include "display_test.h"

namespace cb::window {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string kGameData = CITYBUS_SOURCE_DIR "/data";

std::string readFile(const fs::path& file) {
    std::stringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

std::vector<Json> lines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(Json::parse(line, nullptr, false));
    return out;
}

class RecordReplay : public test::DisplayTest<RecordReplay> {
  protected:
    RecordReplay() : DisplayTest("citybus_replay") {}
    std::string path(const char* name) const { return (dir_ / name).string(); }

    // Plays `script` in the window (each run on a store of its own, fresh), recording it,
    // then replays the recording headless on another fresh store; both logs compared.
    void playRecordAndReplay(const std::string& script) {
        ASSERT_EQ(test::runProgram(
                      {CITYBUS_BINARY, "play", "--data", kGameData, "--store", path("window.db"),
                       "--script", script, "--record", path("window.json"), "--log",
                       path("window.log"), "--speed", "8", "--seconds", "0.5"},
                      display_->environment()),
                  0)
            << readFile(path("window.log"));
        ASSERT_EQ(test::runProgram(
                      {CITYBUS_BINARY, "run", "--data", kGameData, "--store", path("replay.db"),
                       "--script", path("window.json"), "--log", path("replay.log")},
                      {}),
                  0)
            << readFile(path("replay.log"));
        windowLog = readFile(path("window.log"));
        recording = Json::parse(readFile(path("window.json")), nullptr, false);
        ASSERT_FALSE(windowLog.empty());
        // Line for line, with the same frames and times: the same game.
        const std::vector<Json> window = lines(windowLog);
        const std::vector<Json> replay = lines(readFile(path("replay.log")));
        ASSERT_EQ(window.size(), replay.size());
        for (size_t i = 0; i < window.size(); ++i)
            ASSERT_EQ(window[i], replay[i]) << "line " << i;
    }
    // The steps of the recording of kind `kind` (e.g. "click"), optionally on `target`.
    int recorded(const char* kind, const std::string& target = {}) const {
        int n = 0;
        for (const Json& step : recording["steps"])
            n += step.contains(kind) && (target.empty() || step[kind] == target);
        return n;
    }

    std::string windowLog;
    Json recording;
};


TEST_F(RecordReplay, TheFirstLevelPlayedInTheWindowReplaysHeadlessToTheSameLogAndStore) {
    // The autopilot's hands make the player: its session, recorded headless, is what the
    // window is given to play (clicks, throttle and turn slider drags, door buttons).
    ASSERT_EQ(test::runProgram(
                  {CITYBUS_BINARY, "play", "--data", kGameData, "--headless", "--autoplay",
                   "--levels", "1", "--store", path("pilot.db"), "--record", path("pilot.json")},
                  {}),
              0);
    playRecordAndReplay(path("pilot.json"));
    EXPECT_GT(recorded("slider"), 0);
    EXPECT_GT(recorded("click", "Game/Canvas/HUD/CloseDoorButton"), 0);
    // The level was completed, and both runs stored the same progress.
    auto window = SettingsStore::open(path("window.db"));
    auto replay = SettingsStore::open(path("replay.db"));
    ASSERT_TRUE(window->hasKey("levelTimeValue1"));
    EXPECT_EQ(window->getInt("LevelsUnlocked"), 2);
    EXPECT_EQ(window->entries(), replay->entries());
}

TEST_F(RecordReplay, KeyboardKeysAreRecordedAsWhatTheyDid) {
    // Scripted keys reach the window as keyboard events: the HUD keys move the throttle,
    // hold the brake and pause, and the recording holds those widget actions and the keys.
    playRecordAndReplay(CITYBUS_SOURCE_DIR "/tests/window/scripts/game_keys.json");
    EXPECT_GE(recorded("slider", "Game/Canvas/HUD/PlayerUI/SpeedSlider"), 6);
    EXPECT_EQ(recorded("press"), 1);
    EXPECT_EQ(recorded("release"), 1);
    EXPECT_EQ(recorded("keyDown", "Up"), 6);
    EXPECT_EQ(recorded("keyUp", "Up"), 6);
    EXPECT_EQ(recorded("keyDown", "P"), 2);
    EXPECT_EQ(recording["seed"], 1);
    EXPECT_NE(windowLog.find(R"("method":"ShowAD")"), std::string::npos);  // the pause's ad
}

}  // namespace
}  // namespace cb::window
