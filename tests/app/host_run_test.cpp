// The runner with its desktop host: rewarded videos by their time or not at all, and a
// quit from the back key that ends the run cleanly.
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

// Plays short scripted sessions through `citybus run` and judges them by exit status and by the
// events the run reports. run() turns a script string into a file and a command line, and
// citybus() hands that to the shared test helper. The store is in memory, so no progress carries
// over from one run to the next.
const std::string kHostData = std::string(CITYBUS_SOURCE_DIR) + "/tests/shell/host/data";

using RunResult = cb::support::CommandRun;

RunResult citybus(std::vector<std::string> args) {
    return cb::support::runCitybus(std::move(args));
}

// `citybus run` on the host test data with `script`.
RunResult run(const std::string& script, const std::vector<std::string>& extra = {}) {
    // The process id in the name keeps test programs running side by side from overwriting one
    // another's script.
    const fs::path file =
        fs::temp_directory_path() / ("cb_host_script_" + std::to_string(::getpid()) + ".json");
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before the command opens it.
    std::ofstream(file) << script;
    std::vector<std::string> args = {"run",      kHostData,  "--store",
                                     ":memory:", "--script", file.string()};
    // The option goes in just after "run", which puts it in front of the folder: run --data FOLDER
    // --store :memory: --script FILE, then the extra options.
    args.insert(args.begin() + 1, "--data");
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = citybus(args);
    fs::remove(file);
    return r;
}

// Boot, then the shop; ask for a coin video; look one frame later and a second later.
const std::string kCoinVideo = R"([
    {"message": {"object": "SceneController", "op": "GotoScene", "arg": 2}},
    {"frames": 2},
    {"dump": ["active:Canvas/NoVideo"]},
    {"click": "Canvas/Coins"},
    {"frames": 1},
    {"dump": ["store"]},
    {"seconds": 1.5},
    {"dump": ["store", "active:Canvas/NoVideo"]}
])";

TEST(HostRun, CoinVideosPayAfterTheirTimeOrShowTheNotAvailablePanel) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int cashAtOnce;
        int cashLater;
        bool panelLater;
    };
    // The reward is 20000 on top of the starting 1000. With a one-second video the dump after one
    // frame still reads 1000, and the dump 1.5 seconds later reads 21000.
    const std::vector<Case> cases = {
        {"default, next frame", {}, 21000, 21000, false},
        {"a second long", {"--video-seconds", "1"}, 1000, 21000, false},
        {"no videos", {"--no-videos"}, 1000, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = run(kCoinVideo, c.options);
        ASSERT_EQ(r.status, 0) << r.text;
        const auto dumps = r.events("dump");
        // Fatal, because the checks below index three dumps.
        ASSERT_EQ(dumps.size(), 3u) << r.text;
        EXPECT_EQ(dumps[0]["active:Canvas/NoVideo"], false);
        EXPECT_EQ(dumps[1]["store"]["PlayerCash"], c.cashAtOnce);
        EXPECT_EQ(dumps[2]["store"]["PlayerCash"], c.cashLater);
        EXPECT_EQ(dumps[2]["active:Canvas/NoVideo"], c.panelLater);
        const auto host = r.events("host");
        ASSERT_FALSE(host.empty());
        // The request reaches the host in all three cases, even when no video can be shown; what
        // differs is the answer.
        EXPECT_EQ(host.back()["method"], "showVideo");
        EXPECT_EQ(host.back()["args"], Json::array({"coin"}));
    }
}

TEST(HostRun, TheBackKeyQuitsAndTheRunEndsCleanlyAfterThatFrame) {
    const std::string script = R"([{"frames": 2}, {"key": "Escape"}, {"frames": 100}])";
    for (const bool review : {false, true}) {
        SCOPED_TRACE(review ? "review mode" : "host exit");
        const RunResult r = run(script, review ? std::vector<std::string>{"--review-mode"}
                                               : std::vector<std::string>{});
        EXPECT_EQ(r.status, 0) << r.text;
        // Both modes report the quit itself once; they differ in whether the host's exit is
        // called, which is counted below.
        ASSERT_EQ(r.events("quit").size(), 1u) << r.text;
        const auto end = r.events("end");
        ASSERT_EQ(end.size(), 1u);
        EXPECT_EQ(end[0]["status"], 0);
        EXPECT_LT(end[0]["frames"].get<int>(), 10);  // the 100 frames after the key never ran
        int exits = 0;
        for (const Json& h : r.events("host"))
            exits += h["method"] == "exit";
        EXPECT_EQ(exits, review ? 0 : 1);
    }
}

TEST(HostRun, VideoOptionsAreCheckedAndDescribed) {
    // Status 2 stands for a refused command line, as opposed to 1 for a run that failed.
    const RunResult bad = run("[]", {"--video-seconds", "-1"});
    EXPECT_EQ(bad.status, 2) << bad.text;
    const RunResult help = citybus({"run", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.text.find("--video-seconds S"), std::string::npos);
    EXPECT_NE(help.text.find("--no-videos"), std::string::npos);
}

}  // namespace
