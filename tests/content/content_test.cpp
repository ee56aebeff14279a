// The shipped data: it is what the generator writes from tools/contentgen/city.json, and it
// holds the game the flow and the levels ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "content_fixture.h"

namespace cb::content_test {
namespace {

// Regenerates the shipped data into a temporary directory and compares it with the committed
// files, then reads the JSON itself, without starting the engine, to check levels, markers,
// environments and menu scenes. The fixture finds the gameplay scene through build.json and keeps
// a pointer to its level list, so its tests rely on SetUp having succeeded. The generation test
// stands apart from the fixture: it works on whole files through the helpers here and is skipped
// where python3 is absent.
bool haveCommand(const std::string& command) {
    // `command -v` exits with 0 only when the shell can resolve the name, so the status alone
    // gives the answer and the output is thrown away.
    return std::system(("command -v " + command + " > /dev/null 2>&1").c_str()) == 0;
}

std::string readText(const fs::path& file) {
    // Binary mode keeps line endings as they are, so two files compare byte for byte. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Directories themselves are not listed, so an empty one makes no difference between two
        // trees. Paths are taken relative to the root, which lets sets from different roots be
        // compared.
        if (e.is_regular_file())
            out.insert(fs::relative(e.path(), root).generic_string());
    }
    return out;
}

TEST(Content, CommittedDataIsAFreshGeneration) {
    if (!haveCommand("python3"))
        GTEST_SKIP() << "python3 is not installed; tools/install-deps.sh installs it";
    TempDir out("contentgen");
    // The single quotes keep a path with spaces in it one argument for the shell.
    const std::string command = "python3 '" +
                                (sourceDir() / "tools/contentgen/contentgen.py").string() +
                                "' --out '" + out.path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::set<std::string> generated = filesUnder(out.path());
    const std::set<std::string> shipped = filesUnder(shippedData());
    // Compares the names both ways, so a left-over file in data/ fails as well as a missing one.
    // The loop below walks the generated names only and could not see a left-over.
    EXPECT_EQ(generated, shipped)
        << "data/ holds files the generator does not write, or lacks some";
    for (const std::string& file : generated) {
        EXPECT_EQ(readText(out.path() / file), readText(shippedData() / file))
            << "data/" << file
            << " differs from a fresh generation: run tools/contentgen/contentgen.py";
    }
}

class Shipped : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, which is why the tests may
    // dereference `levels` without checking it.
    void SetUp() override {
        build = readJson(shippedData() / "build.json");
        for (const Json& e : build) {
            if (e["name"] == "Gameplay")
                gameplay = readJson(shippedData() / e["file"].get<std::string>());
        }
        // `gameplay` is still null here when no build entry is named "Gameplay".
        ASSERT_FALSE(gameplay.is_null());
        // The pointer leads into `gameplay`, so that document must not be reassigned or
        // restructured while a test uses `levels`.
        levels = findPath(gameplay, "Game/Levels");
        ASSERT_NE(levels, nullptr);
    }
    Json scene(const std::string& name) {
        for (const Json& e : build) {
            if (e["name"] == name)
                return readJson(shippedData() / e["file"].get<std::string>());
        }
        return {};
    }
    Json build, gameplay;
    Json* levels = nullptr;
};

TEST_F(Shipped, TwelveLevelsInThreeEnvironmentsEachAChainOfTwoToFiveStops) {
    const Json& controller = *component(*levels, "LevelsController");
    // Stops the test on a wrong count, because the loop below indexes twelve levels and the
    // controller's tables by the same number.
    ASSERT_EQ((*levels)["children"].size(), 12u);
    EXPECT_EQ(controller["EnvNoForEachLevel"], Json::parse("[1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3]"));
    std::set<int> reverseIn;
    for (size_t i = 0; i < 12; ++i) {
        const Json& level = (*levels)["children"][i];
        int stops = 0;
        bool passengerAfterEachLeg = true;
        const Json& tasks = level["children"];
        for (size_t t = 0; t < tasks.size(); ++t) {
            const std::string name = tasks[t]["name"];
            // rfind with position 0 matches only at the start of the name, so this is a prefix
            // test.
            if (name.rfind("DrivingTask", 0) != 0)
                continue;
            ++stops;
            // The settings are read from the first component, so the order of a driving task's
            // components matters to this test.
            const Json& cfg = tasks[t]["components"][0];
            if (cfg.value("shouldReverse", false))
                reverseIn.insert(controller["EnvNoForEachLevel"][i].get<int>());
            // Each leg must be followed at once by another kind of task, the last leg included.
            // The bound is tested before tasks[t + 1] is read. A level that ends on DrivingTask2
            // fails at t + 1 == size, and the flag then stays false.
            passengerAfterEachLeg =
                passengerAfterEachLeg && t + 1 < tasks.size() &&
                tasks[t + 1]["name"].get<std::string>().find("Task") != std::string::npos &&
                tasks[t + 1]["name"].get<std::string>().rfind("DrivingTask", 0) != 0;
        }
        SCOPED_TRACE("level " + std::to_string(i + 1));
        EXPECT_GE(stops, 2);
        EXPECT_LE(stops, 5);
        EXPECT_TRUE(passengerAfterEachLeg);
        EXPECT_GT(controller["levelTime"][i].get<double>(), 0);
    }
    EXPECT_EQ(reverseIn, (std::set<int>{1, 2, 3})) << "every district has a reverse leg";
}

TEST_F(Shipped, MarkersWarnOfTheirTurnAndStopsHaveTheirZones) {
    Json parts = readJson(shippedData() / "templates/gameplay_parts.json");
    Json& marker = parts["templates"]["TurnMarker"];
    ASSERT_NE(component(marker, "TurnType"), nullptr);
    EXPECT_EQ(marker["children"][0]["tag"], "SimpleTurn");
    Json& stop = parts["templates"]["Stop"];
    EXPECT_EQ((*findPath(stop, "Parking/Zone"))["tag"], "Parking");
    EXPECT_EQ((*findPath(stop, "Parking/Alert"))["tag"], "Alert");
    EXPECT_EQ((*findPath(stop, "Waiting/Slots"))["children"].size(), 3u);
}

TEST_F(Shipped, EnvironmentsHaveTheirTurnsWaterAndScenery) {
    for (int env = 1; env <= 3; ++env) {
        Json* root = findPath(gameplay, "Game/Env" + std::to_string(env));
        ASSERT_NE(root, nullptr);
        SCOPED_TRACE("environment " + std::to_string(env));
        std::set<std::string> sides;
        for (const Json& marker : (*findPath(*root, "SimpleTurns/Forward"))["children"]) {
            ASSERT_EQ(marker.value("template", ""), "TurnMarker");
            // A marker is a template instance, and its own values stand under "set" with component
            // and field joined by a dot.
            sides.insert(marker["set"]["TurnType.m_turnDirection"].get<std::string>());
        }
        // Equality asks for both directions at least once and for no other value.
        EXPECT_EQ(sides, (std::set<std::string>{"Left", "Right"}));
        EXPECT_FALSE((*findPath(*root, "TurnGroups"))["children"].empty()) << "junctions";
        EXPECT_FALSE((*findPath(*root, "Connections"))["children"].empty());
        const bool water = findObject(*root, "River") != nullptr;
        const bool turned = findObject(*root, "Riverside") != nullptr;
        // Only the second environment may have the river and its riverside; finding either in the
        // first or third fails too.
        EXPECT_EQ(water, env == 2);
        EXPECT_EQ(turned, env == 2);
    }
    // Levels 10 and 11 take the second branch of a connection.
    for (int level : {10, 11}) {
        // Levels count from 1 and the array from 0, so level 10 is child 9.
        const Json& tasks = (*levels)["children"][level - 1]["children"];
        // Tasks without components are passed over first, since a const lookup of an absent key is
        // not allowed.
        const bool second = std::any_of(tasks.begin(), tasks.end(), [](const Json& t) {
            return t.contains("components") && t["components"][0].value("followDirection", false);
        });
        EXPECT_TRUE(second) << "level " << level;
    }
}

TEST_F(Shipped, ShopBicyclesIconsAndTheFlow) {
    std::vector<std::string> names;
    for (const Json& e : build)
        names.push_back(e["name"]);
    // The order counts as much as the names, because scenes are loaded by their position in this
    // list: "Gameplay" stands at index 5.
    EXPECT_EQ(names, (std::vector<std::string>{"Splash", "MainMenu", "VehicleShop", "LevelSelect",
                                               "Loading", "Gameplay", "BicycleSelection",
                                               "ModeSelection"}));
    Json shop = scene("VehicleShop");
    const Json& selection = *component(*findPath(shop, "Shop"), "VehicleSelection");
    EXPECT_GE(selection["set_vehicle_cash"].size(), 5u);
    // The two tables describe the same vehicles entry by entry, so their lengths must agree.
    EXPECT_EQ(selection["vehicle_specification"].size(), selection["set_vehicle_cash"].size());
    Json bikes = scene("BicycleSelection");
    EXPECT_EQ((*component(*findPath(bikes, "Bikes"), "BicycleSelection"))["bikes"].size(), 4u);
    Json menu = scene("MainMenu");
    Json* icons = findPath(menu, "Canvas/GameIcons");
    ASSERT_NE(icons, nullptr);
    EXPECT_GE((*icons)["children"].size(), 2u);
    ASSERT_NE(findPath(menu, "Canvas/Consent"), nullptr);
}

}  // namespace
}  // namespace cb::content_test
