// A level of the route scene played by the citybus command with scripted input only: the
// throttle up, the throttle down inside the stop's parking zone, the open-doors button, the
// close-doors button. The event log must show each step in order: the driving task opened
// and the vehicle placed, the speed shown, the stop reached (the passenger task opened),
// the riders out, the waiting passengers in, and the level complete with its cash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/citybus_run.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string kData = std::string(CITYBUS_SOURCE_DIR) + "/tests/vehicle/route/data";

struct RunLog : cb::support::CommandRun {
    int logLine(const std::string& msg, int from = 0) const {
        return find([&](const Json& j) { return j.value("msg", "") == msg; }, from);
    }
    int dump(int step) const {
        return find([&](const Json& j) {
            return j.value("event", "") == "dump" && j.value("step", -1) == step;
        });
    }
};

RunLog citybus(std::vector<std::string> args) {
    return RunLog{cb::support::runCitybus(std::move(args))};
}

RunLog playTheRoute() {
    return citybus(
        {"run", "--data", kData, "--store", ":memory:", "--script", kData + "/script.json"});
}

TEST(Route, ScriptedInputDrivesFromLevelStartThroughAStopToCompletion) {
    const RunLog r = playTheRoute();
    ASSERT_EQ(r.status, 0) << r.text;
    for (const Json& j : r.lines)
        EXPECT_NE(j.value("level", ""), "error") << j.dump();

    // Level start: the driving task opens and the vehicle is placed on its route.
    const int start = r.logLine("yo: -1");
    ASSERT_GE(start, 0) << r.text;
    const int placed = r.logLine("currentBusStop:Stop1 (SceneObject)", start);
    EXPECT_GT(placed, start);
    EXPECT_GT(r.logLine("m_SplineControllers [1]:Back (SplineFollower)", placed), placed);
    const int first = r.dump(1);
    ASSERT_GE(first, 0) << r.text;
    EXPECT_EQ(r.lines[first]["active:Game/Levels/Level1/DrivingTask1"], true);
    EXPECT_EQ(r.lines[first]["active:Canvas/HUD/PlayerUI"], true);
    EXPECT_EQ(r.lines[first]["active:Game/City/Stop1/Parking"], true);
    EXPECT_EQ(r.lines[first]["text:Canvas/HUD/YourSpeed/Value"], "0");

    // Driving at the throttle's 5 into the alert zone.
    const int alert = r.dump(4);
    ASSERT_GT(alert, first);
    EXPECT_EQ(r.lines[alert]["text:Canvas/HUD/YourSpeed/Value"], "50");

    // Halted inside the parking zone: the driving task closes, the passenger task opens.
    const int stopped = r.logLine("yo: 0", alert);
    ASSERT_GT(stopped, alert) << r.text;
    const int atStop = r.dump(8);
    ASSERT_GT(atStop, stopped);
    const Json& s = r.lines[atStop];
    EXPECT_EQ(s["active:Game/Levels/Level1/PickingTask1"], true);
    EXPECT_EQ(s["active:Game/City/Stop1/Parking"], false);
    EXPECT_EQ(s["active:Canvas/HUD/PlayerUI"], false);
    EXPECT_EQ(s["active:Game/Bus/Front/FrontPart/Riders"], true);
    EXPECT_EQ(s["active:Game/City/Stop1/Waiting"], true);
    EXPECT_EQ(s["text:Canvas/HUD/YourSpeed/Value"], "0");

    // Doors open: the riders walk out, then the waiting passengers walk in.
    const int out = r.logLine("isoutside", atStop);
    ASSERT_GT(out, atStop) << r.text;
    const int boarded = r.dump(11);
    ASSERT_GT(boarded, out);
    const Json& b = r.lines[boarded];
    EXPECT_EQ(b["active:Canvas/HUD/OpenDoorButton"], false);
    EXPECT_EQ(b["active:Game/Bus/Front/FrontPart/Riders/Slots/Slot1/Figure"], false);
    EXPECT_EQ(b["active:Game/Bus/Front/FrontPart/Riders/Slots/Slot2/Child"], false);
    EXPECT_EQ(b["active:Game/City/Stop1/Waiting"], false);

    // Doors closed: the last task closes and the level is complete.
    const int closed = r.logLine("yo: 1", boarded);
    ASSERT_GT(closed, boarded) << r.text;
    const int ad = r.find([](const Json& j) { return j.value("method", "") == "ShowAD"; }, closed);
    EXPECT_GT(ad, closed);
    const int done = r.dump(14);
    ASSERT_GT(done, closed);
    const Json& d = r.lines[done];
    EXPECT_EQ(d["active:Canvas/Screens/LastLevelComplete"], true);
    EXPECT_EQ(d["active:Canvas/Screens/GameOver"], false);
    EXPECT_EQ(d["active:Game/Levels/Level1/PickingTask1"], false);
    EXPECT_EQ(d["active:Game/Bus/Front/FrontPart/Riders"], false);
    EXPECT_EQ(d["store"]["PlayerCash"], 5000);
    EXPECT_TRUE(d["store"].contains("levelTimeValue1"));

    const Json& end = r.lines.back();
    EXPECT_EQ(end.value("event", ""), "end");
    EXPECT_EQ(end.value("status", -1), 0);
}

// Passing through the zone without halting loses the level instead.
TEST(Route, DrivingThroughTheParkingZoneIsGameOver) {
    const fs::path script =
        fs::temp_directory_path() / ("route_through_" + std::to_string(::getpid()) + ".json");
    std::ofstream(script) << R"([
        {"frames": 3},
        {"slider": "Canvas/HUD/PlayerUI/SpeedSlider", "value": 8},
        {"until": {"active": "Canvas/Screens/GameOver"}, "timeout": 40},
        {"dump": ["active:Game/Levels/Level1/DrivingTask1", "text:Canvas/Screens/GameOver/Reason"]}
    ])";
    const RunLog r =
        citybus({"run", "--data", kData, "--store", ":memory:", "--script", script.string()});
    fs::remove(script);
    ASSERT_EQ(r.status, 0) << r.text;
    const int dump = r.dump(3);
    ASSERT_GE(dump, 0) << r.text;
    EXPECT_EQ(r.lines[dump]["active:Game/Levels/Level1/DrivingTask1"], true);
    EXPECT_EQ(r.lines[dump]["text:Canvas/Screens/GameOver/Reason"], "\"你没有在站台停车\"");
    EXPECT_EQ(r.logLine("yo: 0"), -1);
}

}  // namespace
