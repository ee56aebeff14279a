// The citybus command against what the world may do to it: output that cannot be written,
// stores held by another game or failing underneath, names that try to forge report lines,
// options written oddly, and a player's own progress that runs must not touch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/store/settings_store.h"

namespace {

namespace fs = std::filesystem;

// Starts the built citybus binary as a child process and judges it by its exit status, its
// captured output and the store files it leaves behind. The fixture gives each test a scratch
// folder, and citybus() spawns the child with a chosen environment, waits for it and reads its
// output back. Expected statuses are 0 for success, 1 for a run that failed and 2 for refused
// options. Some tests keep a store open or locked in this process while children run, so when it
// is taken and released matters.
const std::string kGameData = std::string(CITYBUS_SOURCE_DIR) + "/data";
const std::string kDemoData = std::string(CITYBUS_SOURCE_DIR) + "/tests/app/data";

struct Outcome {
    // Stays -1 when the child could not be started or was ended by a signal, so it cannot be
    // mistaken for an exit code.
    int status = -1;
    std::string err;  // standard error
    std::string out;  // standard output, when it went to a file
};

class Hostile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so it needs a writable buffer; afterwards the string
        // holds the path of the new folder.
        std::string pattern = (fs::path(::testing::TempDir()) / "citybus_hostile_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The overload with an error code keeps a failed removal from throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Runs citybus with exactly `env` as its environment and standard output sent to
    // `stdoutFile` ("" for a file of the test's own, read back into `out`).
    Outcome citybus(std::vector<std::string> args, std::vector<std::string> env,
                    const std::string& stdoutFile = "") const {
        const std::string outFile = stdoutFile.empty() ? (dir_ / "out.txt").string() : stdoutFile;
        const std::string errFile = (dir_ / "err.txt").string();
        // The binary's path becomes argv[0], which is also the file posix_spawn runs; PATH is not
        // searched for it.
        args.insert(args.begin(), CITYBUS_BINARY);
        // These pointers lead into the strings of `args` and `env`, so neither vector may change
        // between here and the spawn. Both arrays must end in a null pointer.
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Truncating on open matters because tests call citybus() several times: a shorter second
        // output would otherwise end in the remains of the first.
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        Outcome r;
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        r.err = read(errFile);
        // A file named by the caller is not read back: reading /dev/full yields zero bytes without
        // end.
        if (stdoutFile.empty())
            r.out = read(outFile);
        return r;
    }
    // HOME lies inside the scratch folder, so whatever a run writes below it can be checked there,
    // away from the home of the person running the tests.
    std::vector<std::string> homeEnv() const {
        return {"HOME=" + (dir_ / "home").string(), "PATH=/usr/bin:/bin"};
    }
    static std::string read(const std::string& file) {
        std::stringstream s;
        // A file that is missing or empty gives an empty string, not an error.
        s << std::ifstream(file).rdbuf();
        return s.str();
    }

    fs::path dir_;
};

TEST_F(Hostile, RunsAndTheAutopilotLeaveThePlayersStoreAlone) {
    const fs::path playerStore = dir_ / "home/.local/share/citybus/settings.db";
    // Long enough for the main menu to write its volume defaults.
    Outcome r = citybus({"run", "--data", kGameData, "--seconds", "7"}, homeEnv());
    EXPECT_EQ(r.status, 0) << r.err;
    r = citybus({"play", "--headless", "--autoplay", "--levels", "1-1", "--data", kGameData},
                homeEnv());
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_FALSE(fs::exists(playerStore));
    // Checking the parent too shows that not even an empty folder was made on the way to the
    // store.
    EXPECT_FALSE(fs::exists(dir_ / "home/.local"));

    // Named, the store is used.
    auto env = homeEnv();
    // This is the counterpart of the first run: the same seven seconds do write SoundVolume once a
    // store is named, so the missing file above is not just a run that had nothing to save.
    env.push_back("CITYBUS_STORE=" + (dir_ / "named.db").string());
    r = citybus({"run", "--data", kGameData, "--seconds", "7"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(cb::SettingsStore::open((dir_ / "named.db").string())->hasKey("SoundVolume"));
}

TEST_F(Hostile, LostOutputIsAFailure) {
    // /dev/full can be opened, but writes to it fail as on a full disk. In the --log case standard
    // output goes to an ordinary file, so the failure has to come from the log.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string stdoutFile;
    } cases[] = {
        {"run, log on stdout", {"run", "--data", kDemoData, "--frames", "3"}, "/dev/full"},
        {"run --log", {"run", "--data", kDemoData, "--frames", "3", "--log", "/dev/full"}, ""},
        {"validate", {"validate", "--data", kDemoData}, "/dev/full"},
        {"help", {"run", "--help"}, "/dev/full"},
    };
    for (const auto& c : cases) {
        const Outcome r = citybus(c.args, homeEnv(), c.stdoutFile);
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        // The complaint is looked for on standard error, since standard output may be the very
        // thing that was lost.
        EXPECT_NE(r.err.find("could not be written"), std::string::npos) << c.what << ": " << r.err;
    }
    // The same commands with somewhere to write succeed.
    EXPECT_EQ(citybus({"validate", "--data", kDemoData}, homeEnv()).status, 0);
}

TEST_F(Hostile, AStoreHeldByAnotherGameIsNotTakenOver) {
    const std::string store = (dir_ / "held.db").string();
    // This handle stays open across the three child runs below; it is what makes the store count
    // as in use.
    auto owner = cb::SettingsStore::open(store);
    ASSERT_TRUE(owner->setInt("LevelsUnlocked", 6));
    const Outcome run =
        citybus({"run", "--data", kDemoData, "--frames", "2", "--store", store}, homeEnv());
    EXPECT_EQ(run.status, 1);
    // The message sits inside a JSON string, so its closing quote is escaped: after the path come
    // a backslash, a quote and then the words.
    EXPECT_NE(run.out.find(store + "\\\" is in use by another running game"), std::string::npos)
        << run.out;
    const Outcome play = citybus(
        {"play", "--headless", "--data", kDemoData, "--seconds", "0.1", "--store", store},
        homeEnv());
    EXPECT_EQ(play.status, 1);
    // Told to, play goes on without saving.
    const Outcome unsaved = citybus({"play", "--headless", "--unsaved", "--data", kDemoData,
                                     "--seconds", "0.1", "--store", store},
                                    homeEnv());
    EXPECT_EQ(unsaved.status, 0) << unsaved.out;
    EXPECT_EQ(owner->getInt("LevelsUnlocked"), 6);
    // The owner lets go before the store is opened again, so the last check reads what was saved
    // and not the state of a live handle.
    owner.reset();
    EXPECT_EQ(cb::SettingsStore::open(store)->getInt("LevelsUnlocked"), 6);
}

TEST_F(Hostile, AWriteThatFailsEndsTheRun) {
    const std::string store = (dir_ / "stuck.db").string();
    // The temporary handle closes at the end of this line, leaving an existing store file that
    // nobody holds when the lock is taken.
    cb::SettingsStore::open(store)->setInt("x", 1);
    // Another connection holds the write lock for the whole run: every write fails.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes SQLite's write lock at once. A plain BEGIN would take no lock until its
    // first statement, and the runs could write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const Outcome r =
        citybus({"run", "--data", kGameData, "--seconds", "7", "--store", store}, homeEnv());
    const Outcome autoplay = citybus(
        {"play", "--headless", "--autoplay", "--levels", "1-1", "--data", kGameData, "--store",
         store},
        homeEnv());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(r.status, 1);
    // `run` reports the failure in its log on standard output and still writes its end event; the
    // autopilot reports it on standard error.
    EXPECT_NE(r.out.find("progress could not be saved"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("event":"end")"), std::string::npos);
    EXPECT_EQ(autoplay.status, 1);
    EXPECT_NE(autoplay.err.find("progress could not be saved"), std::string::npos)
        << autoplay.err;
}

TEST_F(Hostile, NamesCannotForgeValidatorLines) {
    const fs::path data = dir_ / "data";
    fs::create_directories(data / "scenes");
    std::ofstream(data / "build.json") << R"([{"index": 0, "name": "A", "file": "scenes/a.json"}])";
    // In the raw string \n is two characters, which the JSON parser turns into a line break within
    // the name. Printed as it is, the name would start a line with "ok: no problems".
    // EnvNoForEachLevel has one entry against two levels, and the validator is expected to fail
    // this data.
    std::ofstream(data / "scenes/a.json") << R"({"objects": [{"name": "Levels\nok: no problems",
        "components": [{"type": "LevelsController", "EnvNoForEachLevel": [1], "levelTime": [60, 60]}],
        "children": [{"name": "Level1"}, {"name": "Level2"}]}]})";
    const Outcome r = citybus({"validate", "--data", data.string()}, homeEnv());
    EXPECT_EQ(r.status, 1);
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(line.starts_with("ok")) << r.out;
    // The name must still appear, with its line break written as a backslash and an n; leaving the
    // name out would satisfy the loop above as well.
    EXPECT_NE(r.out.find(R"(Levels\nok: no problems)"), std::string::npos) << r.out;
}

TEST_F(Hostile, NumericOptionsArePlainDecimals) {
    // The C library's number parsers skip leading blanks and accept a plus sign, and some take
    // hexadecimal, exponents or "inf". Others here, such as "10 " and "1s", would pass if text
    // after the number were ignored.
    for (const char* frames : {" 10", "10 ", "+10", "0x10", "1e3", ""}) {
        const Outcome r = citybus({"run", "--data", kDemoData, "--frames", frames}, homeEnv());
        EXPECT_EQ(r.status, 2) << "\"" << frames << "\"";
        EXPECT_NE(r.err.find("--frames takes a whole number"), std::string::npos) << r.err;
    }
    for (const char* seconds : {" 1", "0x1p1", "inf", "1s"}) {
        const Outcome r = citybus({"run", "--data", kDemoData, "--seconds", seconds}, homeEnv());
        EXPECT_EQ(r.status, 2) << "\"" << seconds << "\"";
    }
    EXPECT_EQ(citybus({"run", "--data", kDemoData, "--seconds", "0.05"}, homeEnv()).status, 0);
    EXPECT_EQ(citybus({"run", "--data", kDemoData, "--seconds", "-0"}, homeEnv()).status, 0);
}

}  // namespace
