// The autopilot: plays the game from its first scene like a person would. It presses the
// screens' buttons (consent, play, the shop's play, the level card and play, next level)
// and drives every level through the HUD alone: the throttle and turn sliders and the
// door buttons. To plan it reads the route the way a driver reads the road: where the
// destination stop's parking zone lies along the bus's spline, and which way the turn
// markers ahead ask to turn. It never calls a game operation itself.
//
// Buttons are found by what they are bound to (component type, operation and argument),
// not by their paths, so the autopilot plays any data that has those buttons.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace cb::app {

// Careless driving, to take the roads that end a level early.
enum class Slip {
    None,
    SkipStop,     // never slows down for a stop: drives through its parking zone
    IgnoreTurns,  // never touches the turn slider
    Dawdle,       // never opens the throttle: the level time runs out
};

struct AutopilotOptions {
    std::string dataDir = "data";
    std::string storePath = ":memory:";
    uint64_t seed = 1;
    int firstLevel = 1;  // the levels to play, in turn
    int lastLevel = 12;
    Slip slip = Slip::None;
    int attempts = 2;    // tries per level before going on to the next
    bool videos = true;  // rewarded videos can be watched (a locked level gets unlocked)
    bool allowUnsaved = false;  // play on when another game holds the store
    std::ostream* progress = nullptr;  // one line per level played, as it ends
    std::string recordFile;            // when set, what the autopilot did, as a script
};

struct LevelOutcome {
    int level = 0;
    // "completed", "game over: <reason>", "time up", "locked" or "stuck: <where>".
    std::string result;
    double seconds = 0;    // game time of the run, from the gameplay scene's start
    int stars = 0;         // the completion screen's star count
    int64_t cash = 0;      // "PlayerCash" after the level
    int64_t unlocked = 0;  // "LevelsUnlocked" after the level
    int tries = 0;

    bool completed() const { return result == "completed"; }
};

struct AutopilotReport {
    std::vector<LevelOutcome> levels;  // one per level asked, in order
    double wallSeconds = 0;
    int64_t frames = 0;
    int64_t errors = 0;                    // error lines of the game's log
    std::vector<std::string> firstErrors;  // the first of them

    bool allCompleted() const;
};

// Runs the game headless from build index 0 until every level asked has been played.
// Throws std::runtime_error when the data cannot be run at all.
AutopilotReport runAutopilot(const AutopilotOptions& options);

// "level 3: completed in 74.2 s, 2 stars, cash 16000, unlocked 4"
std::string progressLine(const LevelOutcome& outcome);
// The final table: level, result, time, stars, cash, unlocked.
void printTable(const AutopilotReport& report, std::ostream& out);

}  // namespace cb::app
