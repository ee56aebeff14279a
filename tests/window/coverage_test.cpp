// What a player sees, from the object pass beside a screenshot (FILE.objects.json): the
// shipped game under a virtual display, driven by script to the places that matter.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/store/settings_store.h"
#include "platform/window/png_io.h"
#include "display_test.h"

namespace cb::window {
namespace {

namespace fs = std::filesystem;

const std::string kGameData = CITYBUS_SOURCE_DIR "/data";

class ObjectCoverage : public test::DisplayTest<ObjectCoverage> {
  protected:
    ObjectCoverage() : DisplayTest("citybus_coverage") {}

    // Plays the shipped game with `script` (a file of tests/window/scripts, or steps) and
    // returns the objects of the screenshot.
    nlohmann::json objectsOfSteps(const nlohmann::json& steps) {
        const std::string file = (dir_ / "steps.json").string();
        std::ofstream(file) << steps.dump();
        return objects(file, 0);
    }
    nlohmann::json objects(const std::string& script, double after = 0,
                           const std::string& store = ":memory:", const std::string& size = "") {
        const std::string file = (dir_ / "shot.png").string();
        std::vector<std::string> argv = {CITYBUS_BINARY, "play",  "--data",       data_,
                                         "--store",      store,      "--screenshot", file,
                                         "--after",      std::to_string(after), "--script",
                                         script.find('/') == std::string::npos
                                             ? CITYBUS_SOURCE_DIR "/tests/window/scripts/" + script
                                             : script};
        if (!size.empty()) {
            argv.push_back("--size");
            argv.push_back(size);
        }
        EXPECT_EQ(test::runProgram(argv, display_->environment(), 240), 0);
        std::ifstream in(file + ".objects.json");
        const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        EXPECT_TRUE(j.is_object()) << "no objects beside the screenshot";
        return j.is_object() ? j : nlohmann::json::object();
    }

    // Plays level 2 (opened in a fresh store) into its third leg, which is driven in
    // reverse (its fifth task), two seconds under way, then `more` steps.
    nlohmann::json objectsOfReverseLeg(const nlohmann::json& more) {
        const std::string store = (dir_ / "settings.db").string();
        EXPECT_TRUE(SettingsStore::open(store)->setInt("LevelsUnlocked", 2));
        std::ifstream in(CITYBUS_SOURCE_DIR "/tests/window/scripts/game_level_select.json");
        nlohmann::json steps = nlohmann::json::parse(in);
        const auto add = [&steps](nlohmann::json step) { steps.push_back(std::move(step)); };
        add(nlohmann::json::object({{"click", "Canvas/Scroll/Content/Level2/Select"}}));
        add(nlohmann::json::object({{"frames", 5}}));
        add(nlohmann::json::object({{"click", "Canvas/PlayButton"}}));
        add(nlohmann::json::object({{"until", {{"active", "Canvas/Objective/OkButton"}}}, {"timeout", 5}}));
        add(nlohmann::json::object({{"click", "Canvas/Objective/OkButton"}}));
        add(nlohmann::json::object(
            {{"until", {{"active", "Game/Canvas/HUD/PlayerUI"}}}, {"timeout", 15}}));
        for (int i = 0; i < 4; ++i) {
            add(nlohmann::json::object({{"frames", 10}}));
            add(nlohmann::json::object({{"message", {{"object", "Levels"}, {"op", "ChangeTask"}}}}));
        }
        add(nlohmann::json::object({{"frames", 10}}));
        add(nlohmann::json::object({{"slider", "Game/Canvas/HUD/PlayerUI/SpeedSlider"}, {"value", 8}}));
        add(nlohmann::json::object({{"seconds", 2}}));
        for (const auto& step : more)
            add(step);
        const std::string file = (dir_ / "steps.json").string();
        std::ofstream(file) << steps.dump();
        return objects(file, 0, store);
    }

    // The driver's view: the cab frames the picture (roof along the top, dashboard and
    // wheel along the bottom, a pillar at the side) and the windscreen leaves most of it
    // to the street ahead, in the middle, and the city.
    static void expectTheCabFramesTheStreet(const nlohmann::json& j) {
        nlohmann::json cab;
        for (const auto& o : j.value("objects", nlohmann::json::array()))
            cab = o["model"] == "bus front" ? o : cab;
        ASSERT_TRUE(cab.is_object()) << "the cab is not drawn";
        const auto box = cab["box"];
        EXPECT_EQ(box[1].get<int>(), 0);
        EXPECT_EQ(box[1].get<int>() + box[3].get<int>(), 720);
        EXPECT_EQ(box[0].get<int>(), 0);
        EXPECT_GT(cab["share"].get<double>(), 0.1);
        EXPECT_LT(cab["share"].get<double>(), 0.6);
        double road = 0, roadX = 0;
        for (const auto& o : j["objects"]) {
            if (o["path"].get<std::string>().find("/Streets/") != std::string::npos &&
                o["share"].get<double>() > road) {
                road = o["share"].get<double>();
                roadX = o["centre"][0].get<double>();
            }
        }
        EXPECT_GT(road, 0.15);
        EXPECT_GT(roadX, 1280 / 3.0);
        EXPECT_LT(roadX, 2 * 1280 / 3.0);
        EXPECT_GT(share(j, "/Buildings/"), 0.05);
    }

    std::string data_ = kGameData;  // the game data played

    // The share of the picture covered by objects whose path holds `part`, summed.
    static double share(const nlohmann::json& j, const std::string& part) {
        double sum = 0;
        for (const auto& o : j.value("objects", nlohmann::json::array())) {
            if (o["path"].get<std::string>().find(part) != std::string::npos)
                sum += o["share"].get<double>();
        }
        return sum;
    }

};


TEST_F(ObjectCoverage, AtTheFirstStopsAlertZoneTheChaseViewShowsTheBayTheStopAndTheCity) {
    const nlohmann::json j = objects("level1_alert.json");
    ASSERT_EQ(j.value("width", 0), 1280);
    ASSERT_EQ(j.value("height", 0), 720);
    // The bay the player must halt in is painted over the road, in clear view ahead of
    // the bus (a patch of some 40 by 45 pixels at this distance).
    EXPECT_GT(share(j, "Stops/Stop1/Parking/Zone"), 0.0015);
    // The bus, the first stop's shelter and its waiting passengers, and buildings.
    EXPECT_GT(share(j, "Half"), 0.01);
    EXPECT_GT(share(j, "Stops/Stop1/Shelter"), 0.0005);
    EXPECT_GT(share(j, "Stops/Stop1/Waiting/Slots/"), 0.00005);
    EXPECT_GT(share(j, "/Buildings/"), 0.1);
    // Entries are well formed: the box holds the centre and at least the pixels counted.
    for (const auto& o : j["objects"]) {
        const auto b = o["box"];
        const double cx = o["centre"][0].get<double>(), cy = o["centre"][1].get<double>();
        EXPECT_GE(cx, b[0].get<double>());
        EXPECT_LE(cx, b[0].get<double>() + b[2].get<double>());
        EXPECT_GE(cy, b[1].get<double>());
        EXPECT_LE(cy, b[1].get<double>() + b[3].get<double>());
        EXPECT_LE(o["pixels"].get<long>(), b[2].get<long>() * b[3].get<long>());
    }
}

TEST_F(ObjectCoverage, TheDriverViewLooksOutOfTheCabThroughTheWindscreenOntoTheRoad) {
    // Level 1 under way, then the HUD's view button once: the driver's view.
    expectTheCabFramesTheStreet(objects("level1_driver.json"));
    // In a reverse leg the driver sits in the cab at the other end, looking the way the
    // bus travels.
    SCOPED_TRACE("reverse leg");
    expectTheCabFramesTheStreet(objectsOfReverseLeg(nlohmann::json::array(
        {{{"click", "Game/Canvas/HUD/CameraButton"}}, {{"frames", 10}}})));
}

TEST_F(ObjectCoverage, TheMainMenuShowsALiveCityBehindItsButtons) {
    // A few seconds into the menu: the camera has ridden some way behind the bus.
    const nlohmann::json j = objects("game_menu.json", 3);
    EXPECT_GT(share(j, "Env1/Buildings/"), 0.15);
    EXPECT_GT(share(j, "Env1/Streets/Ring"), 0.05);
    EXPECT_GT(share(j, "Env1/Bus/Body"), 0.02);
    EXPECT_GT(share(j, "Env1/Ground"), 0.005);
    // The promotion icon in the top right corner (110 units square, 20 in from the
    // edges) is a tile that names its game: light letters on its colour, not a blank.
    Pixels shot;
    ASSERT_EQ(readPng((dir_ / "shot.png").string(), shot), "");
    ASSERT_EQ(shot.width, 1280);
    long light = 0, tile = 0, all = 0;
    for (int y = 40; y < 110; ++y) {
        for (int x = 1162; x < 1248; ++x) {
            const uint8_t* p = &shot.rgba[(static_cast<size_t>(y) * 1280 + static_cast<size_t>(x)) * 4];
            ++all;
            light += p[0] > 200 && p[1] > 200 && p[2] > 200;
            tile += p[0] > 180 && p[1] < 150 && p[2] < 120;  // the first icon's orange
        }
    }
    EXPECT_GT(light, all / 20) << "no title on the icon";
    EXPECT_GT(tile, all / 3) << "the icon is not its colour";
    // Live: two seconds later the camera has moved on, and the buildings with it.
    const nlohmann::json later = objects("game_menu.json", 5);
    double moved = 0;
    for (const auto& a : j["objects"]) {
        for (const auto& b : later["objects"]) {
            if (a["path"] == b["path"] && a["path"].get<std::string>().find("/Buildings/") != std::string::npos)
                moved = std::max(moved, std::fabs(a["centre"][0].get<double>() - b["centre"][0].get<double>()));
        }
    }
    EXPECT_GT(moved, 20);
}

TEST_F(ObjectCoverage, InAPortraitWindowTheMenusBusIsWhollyInThePicture) {
    const nlohmann::json j = objects("game_menu.json", 3, ":memory:", "720x1280");
    ASSERT_EQ(j.value("width", 0), 720);
    bool found = false;
    for (const auto& o : j["objects"]) {
        if (o["path"] != "Env1/Bus/Body")
            continue;
        found = true;
        const auto& box = o["box"];  // left, top, width, height
        EXPECT_GT(box[0].get<int>(), 4);
        EXPECT_LT(box[0].get<int>() + box[2].get<int>(), 720 - 4);
        EXPECT_GT(o["share"].get<double>(), 0.01);
    }
    EXPECT_TRUE(found) << "the bus is not in sight";
}

TEST_F(ObjectCoverage, WhatTheInterfaceHidesIsNotCountedAsInSight) {
    // A wall filling the view; an opaque panel over the left half of the window, a light
    // shade over the top right quarter.
    const fs::path data = dir_ / "data";
    fs::create_directories(data / "scenes");
    std::ofstream(data / "build.json") << R"([{"index": 0, "name": "Wall", "file": "scenes/wall.json"}])";
    std::ofstream(data / "scenes/wall.json") << R"({"name": "Wall",
      "assets": [{"name": "Paint", "kind": "Material", "color": [0.7, 0.6, 0.5]}],
      "objects": [
        {"name": "Wall", "components": [
          {"type": "Renderer", "mesh": "box", "material": "Paint", "size": [60, 60, 1]}]},
        {"name": "MainCamera", "tag": "MainCamera", "position": [0, 0, -10],
         "components": [{"type": "Camera", "fieldOfView": 60}]},
        {"name": "Canvas", "children": [
          {"name": "Cover", "components": [
            {"type": "RectLayout", "rect": [0, 0, 640, 720], "anchor": [0, 0]},
            {"type": "Image", "color": "#303438FF"}]},
          {"name": "Shade", "components": [
            {"type": "RectLayout", "rect": [640, 0, 640, 360], "anchor": [1, 0]},
            {"type": "Image", "color": "#00000040"}]}]}]})";
    data_ = data.string();
    const nlohmann::json j = objectsOfSteps(nlohmann::json::array({{{"frames", 5}}}));
    ASSERT_EQ(j.value("width", 0), 1280);
    const long half = 640L * 720;
    EXPECT_EQ(j.value("interface", 0L), half);
    ASSERT_EQ(j["objects"].size(), 1u);
    const nlohmann::json wall = j["objects"][0];
    EXPECT_EQ(wall["path"], "Wall");
    // In sight: the right half only, the shade's quarter included.
    EXPECT_EQ(wall["pixels"].get<long>(), half);
    EXPECT_EQ(wall["hidden"].get<long>(), half);
    EXPECT_NEAR(wall["share"].get<double>(), 0.5, 1e-9);
    EXPECT_EQ(wall["box"], nlohmann::json::array({640, 0, 640, 720}));
    EXPECT_NEAR(wall["centre"][0].get<double>(), 960, 0.01);
}

TEST_F(ObjectCoverage, AtTheStopPassengersWalkAndTheNameBoardReadsTheStopsName) {
    // Level 1 as the autopilot drove it, to the first stop with the doors open: the view
    // from the platform, riders walking out.
    const nlohmann::json j = objects("level1_stop.json");
    nlohmann::json board;
    for (const auto& o : j.value("objects", nlohmann::json::array()))
        board = o["path"] == "Game/Env1/Stops/Stop1/NameBoard" ? o : board;
    ASSERT_TRUE(board.is_object()) << "the stop's name board is not in sight";
    EXPECT_EQ(board["model"], "sign");
    EXPECT_GT(board["share"].get<double>(), 0.002);
    EXPECT_GT(share(j, "Stops/Stop1/Shelter"), 0.02);
    EXPECT_GT(share(j, "Game/Bus/Front/Riders/Slots/"), 0.001);
    // Lettered: inside its border the board is the stop's blue with light letters (as
    // light as the board's face is lit: white in the sun, grey in the shade).
    Pixels shot;
    ASSERT_EQ(readPng((dir_ / "shot.png").string(), shot), "");
    const auto box = board["box"];
    const int x0 = box[0].get<int>() + box[2].get<int>() / 5, x1 = box[0].get<int>() + box[2].get<int>() * 4 / 5;
    const int y0 = box[1].get<int>() + box[3].get<int>() / 4, y1 = box[1].get<int>() + box[3].get<int>() * 3 / 4;
    long light = 0, blue = 0, all = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &shot.rgba[(static_cast<size_t>(y) * static_cast<size_t>(shot.width) + static_cast<size_t>(x)) * 4];
            ++all;
            light += p[0] > 80 && p[1] > 80 && p[2] > 80;
            blue += p[2] > p[0] + 40;
        }
    }
    ASSERT_GT(all, 100);
    EXPECT_GT(light, all / 12) << "no letters on the board";
    EXPECT_GT(blue, all / 3) << "the board is not the stop's blue";
}

TEST_F(ObjectCoverage, InAReverseLegTheChaseViewFollowsTheBusFromBehindAsItTravels) {
    const nlohmann::json j = objectsOfReverseLeg({});
    // The bus's rear end is nearest the camera, low in the picture, and its front lies
    // ahead, higher up, as in a forward leg: the view faces the way the bus travels.
    double rear = -1, front = -1;
    for (const auto& o : j.value("objects", nlohmann::json::array())) {
        if (o["model"] == "bus rear")
            rear = o["centre"][1].get<double>();
        if (o["model"] == "bus front")
            front = o["centre"][1].get<double>();
    }
    ASSERT_GT(rear, 0) << "the bus's rear is not drawn";
    ASSERT_GT(front, 0) << "the bus's front is not drawn";
    EXPECT_GT(rear, front);
    EXPECT_GT(rear, 720 / 2.0);
}

TEST_F(ObjectCoverage, EachVehicleChosenInTheShopIsBroughtToTheMiddleOfThePicture) {
    std::ifstream in(CITYBUS_SOURCE_DIR "/tests/window/scripts/game_shop.json");
    const nlohmann::json toShop = nlohmann::json::parse(in);
    for (int vehicle : {0, 2, 4}) {
        SCOPED_TRACE("vehicle " + std::to_string(vehicle));
        nlohmann::json steps = toShop;
        steps.push_back(
            nlohmann::json::object({{"click", "Canvas/Vehicles/Vehicle" + std::to_string(vehicle)}}));
        steps.push_back(nlohmann::json::object({{"seconds", 4}}));
        const nlohmann::json j = objectsOfSteps(steps);
        const std::string path = "Showroom/Vehicle" + std::to_string(vehicle);
        const nlohmann::json all = j.value("objects", nlohmann::json::array());
        nlohmann::json seen;
        for (const auto& o : all)
            seen = o["path"] == path ? o : seen;
        ASSERT_TRUE(seen.is_object()) << path << " is not drawn";
        // Its pixels are centred in the middle third of the picture, and it is the
        // largest vehicle there.
        const double cx = seen["centre"][0].get<double>(), cy = seen["centre"][1].get<double>();
        EXPECT_GT(cx, 1280 / 3.0);
        EXPECT_LT(cx, 2 * 1280 / 3.0);
        EXPECT_GT(cy, 720 / 4.0);
        EXPECT_LT(cy, 3 * 720 / 4.0);
        EXPECT_GT(seen["share"].get<double>(), 0.05);
        for (const auto& o : all) {
            const std::string p = o["path"];
            if (p.rfind("Showroom/Vehicle", 0) == 0 && p != path) {
                EXPECT_LT(o["pixels"].get<long>(), seen["pixels"].get<long>()) << p;
            }
        }
    }
}

}  // namespace
}  // namespace cb::window
