// The game as a host activity runs it, without a VM: the bounded inbox, the frames that
// real time asks for, pausing, and what the host's messages, touches and keys do.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/jni_lib/hosted_game.h"
#include "platform/host/host_bridge.h"
#include "platform/host/host_inbox.h"

namespace cb::app {
namespace {

// Runs a HostedGame on the test's own thread, with a RecordingHost standing where the activity
// would be. Messages, touches and keys are posted first and take effect when advance() runs a
// frame, so the tests post, advance and then compare the recorded calls. advance() is given real
// seconds and returns how many frames it ran, which is how pausing, stalls and quitting are seen.
// The HostInbox tests look at the queue alone, one of them with several sending threads.
const std::string kData = std::string(CITYBUS_SOURCE_DIR) + "/tests/app/jni_lib/data";
// One frame's worth of real time: with nothing carried over, advance(kFrame) runs exactly one
// frame.
constexpr double kFrame = HostedGame::kFrameSeconds;

// The object name is fixed because the inbox tests tell messages apart by name or argument.
HostInput message(std::string op, Value arg = {}) {
    HostInput in;
    in.object = "AdController";
    in.name = std::move(op);
    in.arg = std::move(arg);
    return in;
}

TEST(HostInbox, RefusesPostsBeyondItsCapacityAndHandsThemOverInOrder) {
    HostInbox inbox(3);
    for (const char* op : {"a", "b", "c"})
        EXPECT_TRUE(inbox.post(message(op)));
    // The refused message is not kept for later: the next take returns a, b and c, and the one
    // after it returns e alone.
    EXPECT_FALSE(inbox.post(message("d")));
    std::vector<HostInput> taken;
    inbox.take(taken);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].name, "a");
    EXPECT_EQ(taken[2].name, "c");
    // Taking makes room again, and a second take finds nothing new.
    EXPECT_TRUE(inbox.post(message("e")));
    // take() replaces what the vector held and does not append, so the size here is 1 and not 4.
    inbox.take(taken);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].name, "e");
    inbox.take(taken);
    EXPECT_TRUE(taken.empty());
}

TEST(HostInbox, PostsOfManyThreadsAllArriveInEachThreadsOrderWhileTheGameTakes) {
    constexpr int kThreads = 4, kEach = 2000;
    // 4 x 2000 messages pass through 256 places, so the inbox must be emptied again and again
    // while the senders are still posting.
    HostInbox inbox(256);
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&inbox, t] {
            for (int i = 0; i < kEach;) {
                // A full inbox refuses; this sender tries again, as a host would.
                if (inbox.post(message("m", std::to_string(t) + ":" + std::to_string(i))))
                    ++i;
                else
                    std::this_thread::yield();
            }
        });
    }
    // next[t] is the number expected from thread t. Messages of different threads may mix freely;
    // order is required only within one thread.
    std::vector<int> next(kThreads, 0);
    std::vector<HostInput> taken;
    int received = 0;
    bool ordered = true;
    // Counts messages and not takes, because a take may well find nothing.
    while (received < kThreads * kEach) {
        inbox.take(taken);
        for (const HostInput& in : taken) {
            const std::string& s = in.arg.asString();
            // The argument is "thread:number", so "2:17" is message 17 of thread 2.
            const int t = std::stoi(s.substr(0, s.find(':')));
            const int i = std::stoi(s.substr(s.find(':') + 1));
            // Gathered into a flag and checked after the joins: leaving the test early would
            // destroy threads that are still joinable, which ends the program.
            ordered = ordered && i == next[static_cast<size_t>(t)];
            next[static_cast<size_t>(t)] = i + 1;
            ++received;
        }
    }
    for (auto& s : senders)
        s.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(next, std::vector<int>(kThreads, kEach));
    EXPECT_EQ(inbox.size(), 0u);
}

// Each test starts with the Stage scene loaded and no calls recorded. `host` is declared before
// `game` so that it is destroyed after it, since the game goes on using the host it was given.
struct HostedGameTest : ::testing::Test {
    RecordingHost host;
    std::unique_ptr<HostedGame> game;

    void SetUp() override {
        HostedGameConfig config;
        config.dataDir = kData;
        config.storePath = ":memory:";
        game = std::make_unique<HostedGame>(config, host);
        ASSERT_EQ(game->advance(kFrame), 1);  // the start scene loads in the first frame
        ASSERT_EQ(game->engine().scenes().activeSceneName(), "Stage");
        // Forgets whatever was recorded during loading, so the tests can compare the whole list of
        // calls.
        host.clear();
    }

    // Gives one string per call: "showVideo(first)" with an argument, plain "ShowAD" without.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& c : host.calls())
            out.push_back(c.method + (c.arg ? "(" + *c.arg + ")" : ""));
        return out;
    }
    double gameTime() { return game->engine().world().clock().time(); }
};

TEST_F(HostedGameTest, MessagesAreAppliedAtTheStartOfTheNextFrameInTheirOrder) {
    EXPECT_TRUE(game->postMessage("AdController", "showVideo", Value("first")));
    EXPECT_TRUE(game->postMessage("AdController", "showVideo", Value("second")));
    EXPECT_TRUE(game->postMessage("AdController", "ShowAD"));
    EXPECT_TRUE(calls().empty());  // nothing happens on the sender's thread
    EXPECT_EQ(game->advance(kFrame), 1);
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"showVideo(first)", "showVideo(second)", "ShowAD"}));
    EXPECT_EQ(game->advance(kFrame), 1);
    EXPECT_EQ(calls().size(), 3u);  // each applied once
}

TEST_F(HostedGameTest, TouchesClickButtonsAsTheWindowsMouseDoes) {
    struct Touch {
        int id;
        float x, y;
        PointerPhase phase;
    };
    using P = PointerPhase;
    struct Case {
        const char* name;
        int width, height;  // the surface
        std::vector<Touch> touches;
        std::vector<std::string> calls;
    };
    // "More" spans 100..300 x 100..200 and "Privacy" 700..900 x 100..200 on 1280 x 720.
    const std::vector<Case> cases = {
        {"down and up on a button",
         1280,
         720,
         {{0, 200, 150, P::Down}, {0, 200, 150, P::Up}},
         {"moregame"}},
        {"up over another button", 1280, 720, {{0, 200, 150, P::Down}, {0, 800, 150, P::Up}}, {}},
        {"moved off and back",
         1280,
         720,
         {{0, 200, 150, P::Down}, {0, 800, 150, P::Move}, {0, 210, 160, P::Up}},
         {"moregame"}},
        {"cancelled",
         1280,
         720,
         {{0, 200, 150, P::Down}, {0, 200, 150, P::Cancel}, {0, 200, 150, P::Up}},
         {}},
        {"a second finger is not followed",
         1280,
         720,
         {{0, 200, 150, P::Down},
          {1, 800, 150, P::Down},
          {1, 800, 150, P::Up},
          {0, 200, 150, P::Up}},
         {"moregame"}},
        {"nothing under the touch", 1280, 720, {{0, 500, 500, P::Down}, {0, 500, 500, P::Up}}, {}},
        {"a surface twice the size",
         2560,
         1440,
         {{0, 1600, 300, P::Down}, {0, 1600, 300, P::Up}},
         {"Privacy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one game, so the recorded calls are cleared and the surface size is set
        // anew for each.
        host.clear();
        ASSERT_TRUE(game->resize(c.width, c.height));
        for (const Touch& t : c.touches)
            ASSERT_TRUE(game->postPointer(t.id, t.x, t.y, t.phase));
        // All touches of a case are waiting before the first frame, so a quick tap must work even
        // when its down and up arrive together. The second frame would show a click that came late
        // or twice.
        game->advance(kFrame);
        game->advance(kFrame);
        EXPECT_EQ(calls(), c.calls);
    }
    // Bad input is refused when it is posted, by returning false: a coordinate that is not a
    // number, a phase outside the enum, a surface without width.
    EXPECT_FALSE(game->postPointer(0, std::numeric_limits<float>::quiet_NaN(), 1, P::Down));
    EXPECT_FALSE(game->postPointer(0, 1, 1, static_cast<PointerPhase>(7)));
    EXPECT_FALSE(game->resize(0, 720));
}

TEST_F(HostedGameTest, TheBackKeyReachesTheHostsExitOnceAndUnknownKeysAreRefused) {
    EXPECT_TRUE(game->postKey("Escape"));
    // Key names must match exactly, including case.
    EXPECT_FALSE(game->postKey("Back"));
    EXPECT_FALSE(game->postKey("escape"));
    game->advance(kFrame);
    EXPECT_EQ(host.count("exit"), 1);
    // No release is posted, so a key that stayed down or was pressed again would show up in these
    // frames.
    for (int i = 0; i < 5; ++i)
        game->advance(kFrame);
    EXPECT_EQ(host.count("exit"), 1);  // held one frame only
    EXPECT_FALSE(game->engine().input().getKey(Key::Escape));
}

TEST_F(HostedGameTest, PausedTheGameTimeStandsAndWhatIsSentWaitsForResume) {
    const double before = gameTime();
    game->pause();
    EXPECT_TRUE(game->postMessage("AdController", "ShowAD"));
    // Five seconds would cover many frames; paused, the call runs none and leaves the message
    // waiting.
    EXPECT_EQ(game->advance(5.0), 0);
    EXPECT_EQ(gameTime(), before);
    EXPECT_TRUE(calls().empty());
    game->resume();
    // The seconds spent paused are not owed: one frame's time gives one frame.
    EXPECT_EQ(game->advance(kFrame), 1);
    EXPECT_EQ(calls(), std::vector<std::string>{"ShowAD"});
    // The clock has now moved by one floating-point step, hence the tolerance; while paused it did
    // not move at all and could be compared exactly.
    EXPECT_NEAR(gameTime() - before, kFrame, 1e-9);
}

TEST_F(HostedGameTest, AdvanceRunsTheWholeFramesItsTimeCoversAndDropsALongStall) {
    // 0.6 of a frame runs nothing and is carried; another 0.6 makes 1.2, so one frame runs and 0.2
    // remains.
    EXPECT_EQ(game->advance(kFrame * 0.6), 0);
    EXPECT_EQ(game->advance(kFrame * 0.6), 1);  // the rest was carried
    EXPECT_EQ(game->advance(3 * kFrame + 1e-9), 3);
    // The number of frames is capped and the rest of the 100 seconds is thrown away, so the
    // following call with no time finds nothing owed.
    EXPECT_EQ(game->advance(100.0), HostedGame::kMaxFramesPerAdvance);
    EXPECT_EQ(game->advance(0), 0);  // the stall is not run later
    // Negative, NaN and infinite times throw. A NaN added to the carried time would spoil every
    // later sum.
    for (const double bad : {-kFrame, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(game->advance(bad), std::invalid_argument);
}

TEST_F(HostedGameTest, StateAnswersAsTheRunnersDumpAndSaysWhereWidgetsAre) {
    EXPECT_EQ(game->state("scene"), R"({"index":0,"name":"Stage"})");
    EXPECT_EQ(game->state("active:Canvas/More"), "true");
    EXPECT_EQ(game->state("active:Canvas/Nothing"), "null");
    // The rectangle is x, y, width and height: "Privacy" spans 700 to 900, so its width reads 200.
    EXPECT_EQ(game->state("widget:Canvas/Privacy"), R"({"rect":[700.0,100.0,200.0,100.0]})");
    EXPECT_EQ(game->state("widget:AdController"), "null");  // no widget there
    // An unknown kind of question throws, whereas a known kind about a path with nothing to report
    // answers null.
    EXPECT_THROW(game->state("colour:Canvas/More"), std::invalid_argument);
    EXPECT_THROW(game->state("everything"), std::invalid_argument);
}

TEST(HostedGame, InReviewModeTheBackKeyQuitsTheGameItselfAndNoFrameRunsAfter) {
    RecordingHost host;
    HostedGameConfig config;
    config.dataDir = kData;
    config.storePath = ":memory:";
    config.reviewMode = true;
    // Built here and not by the fixture, because review mode has to be in the configuration before
    // the game is constructed.
    HostedGame game(config, host);
    ASSERT_EQ(game.advance(kFrame), 1);
    EXPECT_FALSE(game.quitRequested());
    ASSERT_TRUE(game.postKey("Escape"));
    // The frame that handles the key still runs and is counted; the quit takes hold after it, so
    // the full second below yields no frames.
    EXPECT_EQ(game.advance(kFrame), 1);
    EXPECT_TRUE(game.quitRequested());
    EXPECT_EQ(game.advance(1.0), 0);
    EXPECT_EQ(host.count("exit"), 0);  // review mode calls no host method
}

TEST(HostedGame, AFolderWithoutAStartSceneIsAClearError) {
    RecordingHost host;
    HostedGameConfig config;
    config.dataDir = std::string(CITYBUS_SOURCE_DIR) + "/tests/app/jni_lib/no-such-folder";
    config.storePath = ":memory:";
    // The constructor itself throws, so a host learns of the bad folder before it has a game to
    // advance.
    EXPECT_THROW(HostedGame(config, host), std::runtime_error);
}

}  // namespace
}  // namespace cb::app
