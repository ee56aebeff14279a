/*
 * Checks that a text is a plain http or https address and passes it on to whatever opener the
 * world has. openUrl is the gate: the openers do not check the address again, so a direct call to
 * open must come after isWebAddress. SystemUrlOpener keeps the pid of each process it starts until
 * reap has collected it.
 */
#include "platform/host/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/core/log.h"
#include "platform/core/world.h"

extern char** environ;

namespace cb {

namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // The cast matters: tolower is undefined for a negative char other than EOF.
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    }
    return true;
}

// The refused text as it may go into one log line.
std::string printable(std::string_view s) {
    // Cut by bytes, so a huge refused text cannot flood the log; control bytes become '?' one for
    // one, which keeps line breaks out.
    std::string out(s.substr(0, 200));
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            c = '?';
    }
    return out;
}

}  // namespace

bool isWebAddress(std::string_view url) {
    size_t rest = 0;
    if (startsWithNoCase(url, "http://"))
        rest = 7;
    else if (startsWithNoCase(url, "https://"))
        rest = 8;
    else
        return false;
    if (url.size() == rest)
        return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        // Unsigned, so that bytes from 0x80 up pass; as negative chars they would count as below
        // 0x20.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

bool LoggingUrlOpener::open(const std::string& url) {
    logInfo("open url: ", url);
    opened_.push_back(url);
    return true;
}

SystemUrlOpener::SystemUrlOpener(std::string program) : program_(std::move(program)) {}

SystemUrlOpener::~SystemUrlOpener() {
    reap();
}

void SystemUrlOpener::reap() {
    std::erase_if(children_, [](int pid) {
        int status = 0;
        // With WNOHANG, 0 means still running, and only those pids stay listed.
        return waitpid(pid, &status, WNOHANG) != 0;  // done, or not ours any more
    });
}

bool SystemUrlOpener::open(const std::string& url) {
    reap();
    // An argument vector, no shell: the address cannot become a command or an option
    // (isWebAddress already made sure it starts with the scheme).
    std::vector<char*> argv{program_.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, hence strerror(rc) and not errno.
    const int rc = posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        logWarning("open url: cannot start ", program_, ": ", std::strerror(rc));
        return false;
    }
    children_.push_back(pid);
    logInfo("open url: ", url);
    return true;
}

bool openUrl(World& world, std::string_view url) {
    if (!isWebAddress(url)) {
        logWarning("open url: refused \"", printable(url),
                   "\": only http and https addresses are opened");
        return false;
    }
    // The view need not end in a null, but the opener's argument vector needs a C string.
    const std::string address(url);
    if (UrlOpener* opener = world.services().urls)
        return opener->open(address);
    logInfo("open url: ", address);
    return true;
}

}  // namespace cb
