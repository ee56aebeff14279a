// Runs the citybus command as a child process, without a shell, and reads back what it
// printed: stdout and stderr together, and the JSON event lines among them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace cb::support {

struct CommandRun {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string text;
    std::vector<nlohmann::json> lines;

    // Index of the first line at or after `from` that `match` accepts, or -1.
    int find(const std::function<bool(const nlohmann::json&)>& match, int from = 0) const {
        for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i) {
            if (match(lines[i]))
                return static_cast<int>(i);
        }
        return -1;
    }
    // The lines of event `name`, in order.
    std::vector<nlohmann::json> events(const std::string& name) const {
        std::vector<nlohmann::json> out;
        for (const nlohmann::json& l : lines) {
            if (l.value("event", "") == name)
                out.push_back(l);
        }
        return out;
    }
};

// `citybus args...`; the output file is named after the running test, so programs that
// run tests in parallel do not share one.
inline CommandRun runCitybus(std::vector<std::string> args) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string tag =
        std::to_string(::getpid()) + "_" +
        (test ? std::string(test->test_suite_name()) + "_" + test->name() : std::string("run"));
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("citybus_" + tag + ".out");
    args.insert(args.begin(), CITYBUS_BINARY);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    CommandRun r;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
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
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded())
            r.lines.push_back(j);
    }
    std::filesystem::remove(out);
    return r;
}

}  // namespace cb::support
