// End to end: the Java desktop host, in a `java` process with -Xcheck:jni, loads the built
// library and drives the real game from a fresh store; its ad thread answers the videos.
// Afterwards the store is read with the store's own reader. No JNI warning is allowed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/store/settings_store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct JavaRun {
    int status = -1;
    std::string text;  // stdout and stderr together
    std::vector<Json> lines;
    std::vector<Json> events(const std::string& name) const {
        std::vector<Json> out;
        for (const Json& l : lines) {
            if (l.is_object() && l.value("event", "") == name)
                out.push_back(l);
        }
        return out;
    }
};

// A scratch folder named after the running test.
fs::path scratch() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::temp_directory_path() /
                         ("cb_java_host_" + std::to_string(::getpid()) + "_" + test->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Under the sanitizers: their runtime goes first into the VM's process (a `java` has none
// of its own), with the C++ runtime whose throw it wraps, and leaves the VM's own SIGSEGV (null
// checks, safepoints) to it. Leak checking is off in that process: its tracer faults on the VM's
// guarded thread stacks, and without stack scanning every pointer the VM keeps on a stack reads as
// a leak. Leaks of the game and the bridge are checked in-process, by this program's other tests
// and the JNI host's.
std::vector<std::string> environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        if (s.rfind("ASAN_OPTIONS=", 0) != 0 && s.rfind("LD_PRELOAD=", 0) != 0)
            env.push_back(s);
    }
#ifdef CITYBUS_SANITIZER_PRELOAD
    env.push_back(std::string("LD_PRELOAD=") + CITYBUS_SANITIZER_PRELOAD);
    env.push_back(
        "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
        "allow_user_segv_handler=1:detect_leaks=0:abort_on_error=1");
#endif
    return env;
}

// java -Xcheck:jni -cp JARS MAIN ARGS..., without a shell.
JavaRun java(const std::string& mainClass, std::vector<std::string> args, const fs::path& dir) {
    std::vector<std::string> argv = {CITYBUS_JAVA,
                                     "-Xcheck:jni",
                                     "-Xmx128m",
                                     "-cp",
                                     std::string(CITYBUS_HOST_JAR) + ":" + CITYBUS_HOST_TEST_JAR,
                                     mainClass};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> env = environment();
    std::vector<char*> cenv;
    for (auto& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);

    const fs::path out = dir / "out.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    JavaRun r;
    pid_t pid = 0;
    if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::stringstream all;
    all << std::ifstream(out).rdbuf();
    r.text = all.str();
    std::istringstream lines(r.text);
    for (std::string line; std::getline(lines, line);) {
        Json j = Json::parse(line, nullptr, false);
        if (!j.is_discarded())
            r.lines.push_back(j);
    }
    return r;
}

// The desktop host with the game's own data, a store in `dir` and `script`.
JavaRun host(const fs::path& dir, const std::string& script, std::vector<std::string> extra = {},
             const char* mainClass = "citybus.host.DesktopActivity",
             std::vector<std::string> before = {}) {
    const fs::path file = dir / "script.json";
    std::ofstream(file) << script;
    std::vector<std::string> args = std::move(before);
    for (const std::string& a :
         {std::string("--lib"), std::string(CITYBUS_JNI_LIB), std::string("--data"),
          std::string(CITYBUS_SOURCE_DIR) + "/data", std::string("--store"),
          (dir / "store.db").string(), std::string("--script"), file.string()})
        args.push_back(a);
    args.insert(args.end(), extra.begin(), extra.end());
    return java(mainClass, args, dir);
}

void expectCleanJni(const JavaRun& r) {
    EXPECT_EQ(r.text.find("WARNING"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("FATAL"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("ERROR: AddressSanitizer"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("runtime error:"), std::string::npos) << r.text;
}

// Splash, consent, shop; a coin video; the level select; its unlock video; the back key.
// With videos, the cash label reads 21000 once the reward is in; without, the panel that
// says so is closed and a message takes the player on.
std::string flow(bool videos) {
    const std::string waitForCash =
        videos ? R"({"until": {"text": "Canvas/Cash", "equals": "21000"}, "timeout": 10},)"
               : R"({"seconds": 1},)";
    const std::string closePanel =
        videos ? "" : R"({"click": "Canvas/VideoNotAvailable/CloseButton"}, {"frames": 2},)";
    // The shop's play button, or a message with a whole-number argument.
    const std::string toLevelSelect =
        videos ? R"({"click": "Canvas/Panel/Unlocked/PlayButton"},)"
               : R"({"message": {"object": "SceneController", "op": "GotoScene", "arg": 3}},)";
    return R"([
 {"until": {"active": "Canvas/Consent/OkButton"}, "timeout": 10},
 {"click": "Canvas/Consent/OkButton"},
 {"frames": 5},
 {"click": "Canvas/PlayButton"},
 {"until": {"active": "Canvas/CoinVideo"}, "timeout": 5},
 {"frames": 2},
 {"dump": ["store", "scene"]},
 {"click": "Canvas/CoinVideo"},
 )" + waitForCash +
           R"(
 {"dump": ["store", "active:Canvas/VideoNotAvailable"]},
 )" + closePanel +
           R"(
 )" + toLevelSelect +
           R"(
 {"until": {"active": "Canvas/Scroll/Content/Level2/Video"}, "timeout": 5},
 {"dump": ["scene"]},
 {"click": "Canvas/Scroll/Content/Level2/Video"},
 {"seconds": 1},
 {"dump": ["store", "active:Canvas/VideoNotAvailable"]},
 {"key": "Escape"},
 {"seconds": 100}
])";
}

TEST(JavaHost, FromAFreshStoreItsAdThreadPaysTheCoinVideoAndUnlocksALevel) {
    const fs::path dir = scratch();
    const JavaRun r = host(dir, flow(true), {"--video-ms", "200"});
    ASSERT_EQ(r.status, 0) << r.text;
    expectCleanJni(r);
    const auto dumps = r.events("dump");
    ASSERT_EQ(dumps.size(), 4u) << r.text;
    EXPECT_EQ(dumps[0]["scene"]["name"], "VehicleShop");
    EXPECT_EQ(dumps[0]["store"]["PlayerCash"], 1000);
    EXPECT_EQ(dumps[0]["store"].contains("LevelsUnlocked"), false);
    EXPECT_EQ(dumps[1]["store"]["PlayerCash"], 21000);
    EXPECT_EQ(dumps[2]["scene"]["name"], "LevelSelect");
    EXPECT_EQ(dumps[3]["store"]["LevelsUnlocked"], 2);
    EXPECT_EQ(dumps[3]["active:Canvas/VideoNotAvailable"], false);

    // The game asked on its thread; the answers came from the ad thread.
    std::vector<std::string> videos;
    for (const Json& h : r.events("host")) {
        EXPECT_EQ(h["thread"], "game") << h;
        if (h["method"] == "showVideo")
            videos.push_back(h["args"][0]);
    }
    EXPECT_EQ(videos, (std::vector<std::string>{"coin", "unlockLevel"}));
    const auto answers = r.events("video");
    ASSERT_EQ(answers.size(), 2u) << r.text;
    EXPECT_EQ(answers[0]["op"], "GetCashReward");
    EXPECT_EQ(answers[1]["op"], "GetReward");
    for (const Json& a : answers) {
        EXPECT_EQ(a["thread"], "ad");
        EXPECT_EQ(a["sent"], true);
    }
    // The back key reached the host's exit, which ended the loop long before the
    // script's last 100 seconds.
    const auto host = r.events("host");
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(host.back()["method"], "exit");
    const auto end = r.events("end");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0]["status"], 0);
    EXPECT_LT(end[0]["frames"].get<long long>(), 60 * 60);

    const auto store = cb::SettingsStore::open((dir / "store.db").string());
    ASSERT_TRUE(store->isPersistent());
    EXPECT_EQ(store->getInt("PlayerCash"), 21000);
    EXPECT_EQ(store->getInt("LevelsUnlocked"), 2);
    EXPECT_EQ(store->getInt("UserConsent"), 1);
    fs::remove_all(dir);
}

TEST(JavaHost, ANotAvailableAnswerChangesNothingButShowsThePanel) {
    const fs::path dir = scratch();
    const JavaRun r = host(dir, flow(false), {"--video-ms", "100", "--no-videos"});
    ASSERT_EQ(r.status, 0) << r.text;
    expectCleanJni(r);
    const auto dumps = r.events("dump");
    ASSERT_EQ(dumps.size(), 4u) << r.text;
    EXPECT_EQ(dumps[1]["store"]["PlayerCash"], 1000);
    EXPECT_EQ(dumps[1]["active:Canvas/VideoNotAvailable"], true);
    EXPECT_EQ(dumps[2]["scene"]["name"], "LevelSelect");
    EXPECT_EQ(dumps[3]["store"]["LevelsUnlocked"], 1);
    EXPECT_EQ(dumps[3]["active:Canvas/VideoNotAvailable"], true);
    const auto answers = r.events("video");
    ASSERT_EQ(answers.size(), 2u) << r.text;
    EXPECT_EQ(answers[0]["op"], "NoCashRewardForUser");
    EXPECT_EQ(answers[1]["op"], "NoRewardForUser");

    const auto store = cb::SettingsStore::open((dir / "store.db").string());
    EXPECT_EQ(store->getInt("PlayerCash"), 1000);
    EXPECT_EQ(store->getInt("LevelsUnlocked"), 1);
    fs::remove_all(dir);
}

TEST(JavaHost, MessagesFromFourJavaThreadsAtOnceAllArriveOnTheGameThreadInEachThreadsOrder) {
    constexpr int kThreads = 4, kEach = 250;
    const fs::path dir = scratch();
    const JavaRun r =
        host(dir, R"([{"frames": 10}])", {"--seconds", "120"}, "citybus.hosttest.MessageBurst",
             {std::to_string(kThreads), std::to_string(kEach)});
    ASSERT_EQ(r.status, 0) << r.text.substr(0, 4000);
    expectCleanJni(r);
    const auto burst = r.events("burst");
    ASSERT_EQ(burst.size(), 1u) << r.text.substr(0, 4000);
    EXPECT_EQ(burst[0]["heard"], kThreads * kEach);

    // AdController.showVideo passed each on to the host, on the game thread.
    std::vector<int> next(kThreads, 0);
    int heard = 0;
    bool ordered = true, onGameThread = true;
    for (const Json& h : r.events("host")) {
        if (h["method"] != "showVideo")
            continue;
        const std::string arg = h["args"][0];
        ASSERT_EQ(arg.rfind("burst:", 0), 0u) << arg;
        const size_t colon = arg.find(':', 6);
        const int t = std::stoi(arg.substr(6, colon - 6));
        const int i = std::stoi(arg.substr(colon + 1));
        ASSERT_TRUE(t >= 0 && t < kThreads) << arg;
        ordered = ordered && i == next[static_cast<size_t>(t)];
        next[static_cast<size_t>(t)] = i + 1;
        onGameThread = onGameThread && h["thread"] == "game";
        ++heard;
    }
    EXPECT_EQ(heard, kThreads * kEach);
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(onGameThread);
    EXPECT_EQ(next, std::vector<int>(kThreads, kEach));
    ASSERT_EQ(r.events("end").size(), 1u);
    EXPECT_EQ(r.events("end")[0]["status"], 0);
    fs::remove_all(dir);
}

TEST(JavaHost, TheNativesRefuseBadInputAndCallsFromTheWrongPlaceWithJavaExceptions) {
    const fs::path dir = scratch();
    const JavaRun r =
        java("citybus.hosttest.NativeChecks",
             {CITYBUS_JNI_LIB, std::string(CITYBUS_SOURCE_DIR) + "/tests/app/jni_lib/data"}, dir);
    EXPECT_EQ(r.status, 0) << r.text;
    expectCleanJni(r);
    int checks = 0;
    for (const Json& l : r.lines) {
        if (!l.contains("check"))
            continue;
        ++checks;
        EXPECT_TRUE(l["ok"].get<bool>()) << l["check"] << ": " << l["detail"];
    }
    EXPECT_EQ(checks, 27) << r.text;  // every check ran
    ASSERT_EQ(r.events("end").size(), 1u) << r.text;
    fs::remove_all(dir);
}

TEST(JavaHost, ABadScriptOrOptionIsRefusedBeforeTheGameRuns) {
    const fs::path dir = scratch();
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> extra;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"unknown step", R"([{"frames": 1}, {"jump": 3}])", {}, "step 1: unknown step"},
        {"not JSON", "[", {}, "script"},
        {"unknown option", "[]", {"--fast"}, "unknown option --fast"},
        {"bad video time", "[]", {"--video-ms", "-5"}, "--video-ms takes a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JavaRun r = host(dir, c.script, c.extra);
        EXPECT_EQ(r.status, 2) << r.text;
        EXPECT_NE(r.text.find(c.says), std::string::npos) << r.text;
        EXPECT_TRUE(r.events("end").empty()) << r.text;
    }
    EXPECT_FALSE(fs::exists(dir / "store.db"));
    fs::remove_all(dir);
}

}  // namespace
