// Opening web addresses: only http and https, handed to the opener as one argument.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/host/url_opener.h"

namespace cb {
namespace {

namespace fs = std::filesystem;

// Addresses are first checked on their own, then sent through openUrl to whichever opener the
// world's services hold, or to the log when there is none. The last tests start a real program: a
// small shell script, written into a temporary directory, stands in for the system's opener and
// saves the arguments it was given. Since that program runs on its own, the test waits for its
// file before comparing.
TEST(IsWebAddress, TakesHttpAndHttpsOnly) {
    struct Case {
        std::string url;
        bool web;
    };
    // The scheme may be in capitals and shell characters are allowed, but something must follow
    // the "//", and spaces, line breaks and zero bytes are refused anywhere, a leading space
    // included. The address with a zero byte gives its length, 20 characters plus the zero and the
    // x, because a plain literal would be cut off at the zero and pass as a good address.
    const std::vector<Case> cases = {
        {"https://example.com/privacy.html", true},
        {"http://example.com", true},
        {"HTTPS://example.com/a?b=c&d=$(e)", true},
        {"https://", false},
        {"ftp://example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-help", false},
        {"example.com", false},
        {"", false},
        {"https://exa mple.com", false},
        {"https://example.com/\nnext", false},
        {std::string("https://example.com/\0x", 22), false},
        {" https://example.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWebAddress(c.url), c.web) << c.url;
}

TEST(OpenUrl, RefusesWithAWarningAndHandsWebAddressesToTheWorldsOpener) {
    World world;
    LogCapture log;
    LoggingUrlOpener opener;
    world.services().urls = &opener;
    EXPECT_FALSE(openUrl(world, "file:///etc/passwd"));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "refused \"file:///etc/passwd\""));
    EXPECT_TRUE(opener.opened().empty());
    EXPECT_TRUE(openUrl(world, "https://example.com/game"));
    ASSERT_EQ(opener.opened().size(), 1u);
    EXPECT_EQ(opener.opened()[0], "https://example.com/game");
    EXPECT_TRUE(log.contains(LogLevel::Info, "open url: https://example.com/game"));
}

TEST(OpenUrl, WithoutAnOpenerTheAddressIsLogged) {
    World world;
    LogCapture log;
    EXPECT_TRUE(openUrl(world, "http://example.com/x"));
    EXPECT_TRUE(log.contains(LogLevel::Info, "open url: http://example.com/x"));
    // The address is checked even when there is no opener, so a refused one returns false here
    // too.
    EXPECT_FALSE(openUrl(world, "javascript:alert(1)"));
}

struct SystemOpener : ::testing::Test {
    // The process id keeps test programs running at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("cb_opener_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // A stand-in opener that writes its arguments, one a line, next to itself.
    fs::path recorder() {
        const fs::path p = dir / "recorder";
        // The script writes to a .tmp file and renames it when done, so "args" appears only with
        // its full content and the waiting test cannot read half of it. The stream is a temporary
        // that closes at the end of this statement; a script still open for writing may fail to
        // start.
        std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                         << (dir / "args").string() << ".tmp\"\nmv \"" << (dir / "args").string()
                         << ".tmp\" \"" << (dir / "args").string() << "\"\n";
        // A new file has no execute permission, and without it the opener could not start the
        // script.
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
    std::string waitForArgs() {
        // Looks every 5 ms for up to 10 s. If the file never appears, the stream does not open and
        // the result is an empty string, so the caller's comparison fails instead of hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(dir / "args") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(dir / "args");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

TEST_F(SystemOpener, PassesTheAddressAsOneArgumentWithoutAShell) {
    LogCapture log;
    SystemUrlOpener opener(recorder().string());
    // Shell syntax in an address stays text: nothing runs, nothing splits.
    const fs::path marker = dir / "ran";
    // ${IFS} stands where a shell command needs a space, since an address with a real space would
    // be refused before reaching the opener. A shell reading this text would create the marker
    // file, either after the semicolon or inside $( ).
    const std::string url = "https://example.com/?a=1;touch${IFS}" + marker.string() +
                            "&b=$(touch${IFS}" + marker.string() + ")|`id`";
    World world;
    world.services().urls = &opener;
    ASSERT_TRUE(openUrl(world, url));
    // The script writes one line per argument, so an address split in two would show up as an
    // extra line. Waiting here also means the script has run before the marker is looked for.
    EXPECT_EQ(waitForArgs(), url + "\n");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(SystemOpener, AMissingOpenerIsAWarningAndFalse) {
    LogCapture log;
    SystemUrlOpener opener((dir / "no-such-opener").string());
    // Calls the opener directly, without openUrl: the failed start has to be known by the time
    // open returns, not only later in the started process.
    EXPECT_FALSE(opener.open("https://example.com"));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "cannot start"));
}

}  // namespace
}  // namespace cb
