// A virtual display for the window tests, and the citybus program run on it.
//
// XvfbSession starts `Xvfb :N` on the first free display number from 90 up and waits for
// its socket; available() is false (with why()) when Xvfb is missing or does not come up,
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
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
        for (int n = 90; n < 140 && !pid_; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (std::filesystem::exists(lock) || std::filesystem::exists(socket))
                continue;
            const std::string display = ":" + std::to_string(n);
            std::vector<std::string> argv = {xvfb,          display,     "-screen", "0",
                                             "1280x720x24", "-nolisten", "tcp"};
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            posix_spawn_file_actions_t quiet;
            posix_spawn_file_actions_init(&quiet);
            posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
            pid_t pid = 0;
            const int rc = posix_spawn(&pid, args[0], &quiet, nullptr, args.data(), environ);
            posix_spawn_file_actions_destroy(&quiet);
            if (rc != 0)
                continue;
            // Up when its socket is there; gone when another test took the number first.
            for (int k = 0; k < 250; ++k) {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = 0;
                    break;
                }
                if (std::filesystem::exists(socket)) {
                    pid_ = pid;
                    display_ = display;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (pid && !pid_) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        if (!pid_)
            why_ = "Xvfb did not start on any display from :90 to :139";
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
