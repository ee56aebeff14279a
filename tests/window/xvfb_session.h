// A virtual display for the window tests, and the citybus program run on it.
//
// XvfbSession starts `Xvfb` on a display number it picks itself and waits until it serves
// it; available() is false (with why()) when Xvfb is missing or does not come up,
// and the tests then skip. The program runs with the dummy sound driver, so that the
// mixer's thread runs without a sound card.
//
// In sanitizer builds the program on the display runs without leak detection: Mesa's
// software renderer keeps allocations until exit in driver libraries it unloads at exit,
// so the leak reports have no frames to suppress them by (tests/window/lsan.supp covers
// the ones that do). Every other sanitizer check stays on in it, and the test program
// itself, with all of the window's code that runs without a display, keeps leak checks.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace cb::test {

// Runs `argv` with `env` added to the environment; returns its exit status, or -1 when it
// cannot start or takes longer than `timeoutSeconds` (it is then killed).
inline int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      double timeoutSeconds = 120) {
    // The given entries replace the inherited ones of the same name.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& mine : env)
            replaced =
                replaced || entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
        if (!replaced)
            envStrings.push_back(entry);
    }
    for (const auto& e : env)
        envStrings.push_back(e);
    std::vector<char*> args, envs;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envStrings)
        envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envs.data()) != 0)
        return -1;
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    int status = 0;
    while (true) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0 || std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class XvfbSession {
  public:
    XvfbSession() {
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        std::string xvfb;
        for (const char* c : candidates) {
            if (access(c, X_OK) == 0)
                xvfb = c;
        }
        if (xvfb.empty()) {
            why_ = "Xvfb is not installed (Debian package xvfb)";
            return;
        }
        // Xvfb picks a free display itself and writes its number to the pipe once it
        // serves it: no race with other tests starting theirs at the same time.
        int fds[2];
        if (pipe(fds) != 0) {
            why_ = "no pipe for Xvfb";
            return;
        }
        std::vector<std::string> argv = {xvfb, "-displayfd",   "3",         "-screen",
                                         "0",  "1920x1280x24", "-nolisten", "tcp"};
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The read end goes first: it may be descriptor 3 itself.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            why_ = "Xvfb does not start";
            return;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            why_ = "Xvfb did not say which display it serves";
            return;
        }
        pid_ = pid;
        display_ = ":" + number;
    }
    ~XvfbSession() {
        if (pid_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    bool available() const { return pid_ != 0; }
    const std::string& why() const { return why_; }
    const std::string& display() const { return display_; }

    // Environment for a program on this display.
    std::vector<std::string> environment() const {
        return {"DISPLAY=" + display_, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
                "LSAN_OPTIONS=suppressions=" CITYBUS_SOURCE_DIR "/tests/window/lsan.supp"};
    }

  private:
    pid_t pid_ = 0;
    std::string display_;
    std::string why_;
};

}  // namespace cb::test
