// The autopilot on the shipped game: every level completed from a fresh store, and the
// roads that end a level early, each driven on the real content.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/autopilot.h"
#include "content_fixture.h"
#include "platform/store/settings_store.h"
#include "progress/StoreKeys.h"

namespace cb::content_test {
namespace {

std::vector<double> levelTimes() {
    Json g = readJson(shippedData() / "scenes/gameplay.json");
    Json* levels = findPath(g, "Game/Levels");
    return (*component(*levels, "LevelsController"))["levelTime"].get<std::vector<double>>();
}

app::AutopilotOptions options(const fs::path& store, int first, int last) {
    app::AutopilotOptions o;
    o.dataDir = shippedData().string();
    o.storePath = store.string();
    o.firstLevel = first;
    o.lastLevel = last;
    return o;
}

TEST(Autopilot, CompletesEveryLevelFromAFreshStore) {
    TempDir dir("autopilot");
    const fs::path storeFile = dir.path() / "store.db";
    std::ostringstream progress;
    app::AutopilotOptions o = options(storeFile, 1, 12);
    o.progress = &progress;
    const app::AutopilotReport report = app::runAutopilot(o);
    std::ostringstream table;
    app::printTable(report, table);
    ASSERT_EQ(report.levels.size(), 12u) << table.str();
    EXPECT_TRUE(report.allCompleted()) << table.str();
    EXPECT_EQ(report.errors, 0) << (report.firstErrors.empty() ? "" : report.firstErrors[0]);
    for (const app::LevelOutcome& l : report.levels)
        EXPECT_EQ(l.tries, 1) << "level " << l.level << " needed a second try";
    // One progress line per level, then the table's rows.
    EXPECT_NE(progress.str().find("level 12: completed in "), std::string::npos) << progress.str();
    EXPECT_NE(table.str().find("12 of 12 levels completed"), std::string::npos) << table.str();

    const std::unique_ptr<SettingsStore> store = SettingsStore::open(storeFile.string());
    EXPECT_EQ(store->getInt(StoreKeys::kLevelsUnlocked), 12);
    EXPECT_EQ(store->getInt(StoreKeys::kPlayerCash), 1000 + 12 * 5000);
    const std::vector<double> limits = levelTimes();
    ASSERT_EQ(limits.size(), 12u);
    for (int level = 1; level <= 12; ++level) {
        const std::string key = StoreKeys::levelTimeValue(level);
        ASSERT_TRUE(store->hasKey(key)) << key;
        EXPECT_LT(store->getInt(key), limits[level - 1]) << "level " << level;
        EXPECT_EQ(store->getInt(key), static_cast<int>(report.levels[level - 1].seconds));
    }
}

// Each careless road, on the first level of a fresh store: the level ends there, nothing is
// unlocked or paid.
TEST(Autopilot, CarelessDrivingEndsTheLevel) {
    const struct {
        app::Slip slip;
        const char* result;
    } cases[] = {
        {app::Slip::SkipStop, "game over: \"你没有在站台停车\""},
        {app::Slip::IgnoreTurns, "game over: \"你忘了转弯\""},
        {app::Slip::Dawdle, "time up"},
    };
    const double limit = levelTimes().at(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        TempDir dir("autopilot_slip");
        app::AutopilotOptions o = options(dir.path() / "store.db", 1, 1);
        o.slip = c.slip;
        o.attempts = 1;
        const app::AutopilotReport report = app::runAutopilot(o);
        ASSERT_EQ(report.levels.size(), 1u);
        const app::LevelOutcome& l = report.levels[0];
        EXPECT_EQ(l.result, c.result);
        EXPECT_EQ(l.tries, 1);
        EXPECT_EQ(l.unlocked, 1);
        EXPECT_EQ(l.cash, 1000);
        if (c.slip == app::Slip::Dawdle)
            EXPECT_GE(l.seconds, limit - 1);  // the offer comes in the last second
        else
            EXPECT_LT(l.seconds, limit);
    }
}

// A level that the store has not unlocked: the autopilot watches the videos that unlock
// the levels before it, one each, and plays it; without videos it reports it locked.
TEST(Autopilot, ALockedLevelIsUnlockedByVideosOrReported) {
    TempDir dir("autopilot_locked");
    app::AutopilotOptions o = options(dir.path() / "store.db", 3, 3);
    app::AutopilotReport report = app::runAutopilot(o);
    ASSERT_EQ(report.levels.size(), 1u);
    EXPECT_EQ(report.levels[0].result, "completed");
    EXPECT_EQ(report.levels[0].unlocked, 4);  // two videos, then the level's own unlock
    EXPECT_EQ(report.levels[0].cash, 1000 + 5000);

    TempDir none("autopilot_novideo");
    o = options(none.path() / "store.db", 3, 3);
    o.videos = false;
    report = app::runAutopilot(o);
    ASSERT_EQ(report.levels.size(), 1u);
    EXPECT_EQ(report.levels[0].result, "locked");
    EXPECT_EQ(report.levels[0].unlocked, 1);
    EXPECT_FALSE(report.allCompleted());
}

// The command: a progress line per level and the table on standard output; bad level
// ranges refused before anything runs.
TEST(Autopilot, TheCommandPrintsProgressAndTheTable) {
    TempDir dir("autoplay_command");
    const fs::path out = dir.path() / "out.txt";
    auto run = [&](const std::string& levels) {
        const std::string command = std::string(CITYBUS_BINARY) +
                                    " play --headless --autoplay --data '" +
                                    shippedData().string() + "' --store :memory: --levels " +
                                    levels + " > '" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out);
        return std::make_pair(WEXITSTATUS(status),
                              std::string(std::istreambuf_iterator<char>(in), {}));
    };
    const auto [ok, text] = run("1-1");
    EXPECT_EQ(ok, 0) << text;
    EXPECT_NE(text.find("level 1: completed in "), std::string::npos) << text;
    EXPECT_NE(text.find("level  result"), std::string::npos) << text;
    EXPECT_NE(text.find("1 of 1 levels completed"), std::string::npos) << text;
    for (const char* bad : {"0-3", "3-2", "1-13", "x"}) {
        const auto [status, message] = run(bad);
        EXPECT_EQ(status, 2) << bad;
        EXPECT_NE(message.find("--levels takes A-B"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace cb::content_test
