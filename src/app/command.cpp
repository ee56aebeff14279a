/*
 * Picks the subcommand from the first argument and hands it the rest. The run and validate
 * commands are parsed here into options and passed to the runner and the validator, while play
 * gets its arguments unparsed. Errors go to stderr and results to stdout, so a log or report on
 * stdout stays free of messages. The status a command returns becomes the program's, unless stdout
 * turns out to have failed.
 */
#include "app/command.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/args.h"
#include "app/play.h"
#include "app/runner.h"
#include "app/validate.h"
#include "platform/store/settings_store.h"

namespace cb::app {
namespace {

constexpr const char* kUsage = R"(usage: citybus <command> [options]

commands:
  run        run the game headless with fixed frames and a JSON-lines event log
  validate   load every scene of the build list and report every problem
  play       play the game in a window (headless when there is no display)

`citybus <command> --help` describes a command's options; `citybus --version` prints
the version.
)";

constexpr const char* kRunUsage = R"(usage: citybus run [options]

Runs the game headless at fixed frames of 1/60 s, deterministic for a seed and a script,
and writes a JSON-lines event log (see docs/event-log.md).

options:
  --data DIR        the game's data folder (default: data)
  --store FILE      the settings store file (default: $CITYBUS_STORE, else a
                    fresh store that keeps nothing: a run never touches the
                    player's own progress unless asked to)
  --scene N|NAME    the scene to start in, by build index or name (default: a recorded
                    script's, else index 0)
  --frames N        frames to run after the script
  --seconds S       simulated seconds to run after the script
                    (default without a script: 10 seconds)
  --script FILE     scripted input (see docs/script-format.md)
  --seed N          seed of the random source (default: a recorded script's, else 1)
  --review-mode     review mode: host calls are answered locally
  --video-seconds S how long the host's rewarded video plays, in real seconds, before
                    it sends the reward to the screen that asked (default: 0, the
                    next frame)
  --no-videos       the host has no video to show: it answers with the no-reward
                    operation instead
  --log FILE        write the event log to FILE instead of stdout
  --record FILE     write the run's input to FILE as a script (see citybus play --help)

exit status: 0 success, 1 a failure during the run (a settings write that failed, or
the event log that could not be written, included), 2 bad options or a bad script
)";

constexpr const char* kValidateUsage = R"(usage: citybus validate [--data DIR]

Loads every scene of the build list and reports every problem found, all at once.

options:
  --data DIR        the game's data folder (default: data)

exit status: 0 when no problem was found, 1 otherwise, 2 bad options
)";

// Looks at the raw arguments before they are parsed, so a help request wins even beside options
// that would be rejected: "run --frames --help" prints the help and returns 0.
bool wantsHelp(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (a == "--help" || a == "-h")
            return true;
    }
    return false;
}

int run(const std::vector<std::string>& argv) {
    if (wantsHelp(argv)) {
        std::cout << kRunUsage;
        return 0;
    }
    RunOptions options;
    // Declared outside the try block because both are still needed after parsing, when the store
    // path is resolved and the log is opened.
    std::optional<std::string> logFile;
    std::optional<std::string> storeFlag;
    try {
        Args args(argv,
                  {"data", "store", "scene", "frames", "seconds", "script", "seed", "log",
                   "video-seconds", "record"},
                  {"review-mode", "no-videos"});
        // Both options set the length of the run, so giving the two together is refused instead of
        // letting one silently win.
        if (args.has("frames") && args.has("seconds"))
            throw UsageError("give --frames or --seconds, not both");
        options.dataDir = args.value("data").value_or("data");
        storeFlag = args.value("store");
        options.scene = args.value("scene");
        options.frames = args.integer("frames", 0, 100'000'000);
        options.seconds = args.number("seconds", 0, 1e6);
        options.scriptFile = args.value("script");
        // The lower bound of 0 matters for the cast below: a negative seed would wrap to a huge
        // unsigned one. Without the option the seed is left as RunOptions sets it.
        if (const auto seed = args.integer("seed", 0, INT64_MAX))
            options.seed = static_cast<uint64_t>(*seed);
        options.reviewMode = args.has("review-mode");
        options.videoSeconds = args.number("video-seconds", 0, 3600).value_or(0);
        options.videosAvailable = !args.has("no-videos");
        logFile = args.value("log");
        options.recordFile = args.value("record");
        // The log and the recording are separate outputs and would overwrite each other in one
        // file. Without --log, logFile is empty and differs from any recordFile that is set, so
        // only the empty name is refused.
        if (options.recordFile && (options.recordFile->empty() || options.recordFile == logFile))
            throw UsageError("--record needs a file name of its own");
    } catch (const UsageError& e) {
        std::cerr << "citybus run: " << e.what() << "\n(see citybus run --help)\n";
        return 2;
    }
    options.storePath = resolveScratchStorePath(storeFlag);
    if (logFile) {
        // Opening truncates an existing log before the run starts. Binary mode keeps line ends as
        // written on every platform. A file that cannot be opened counts as a bad option, hence 2,
        // and nothing is run.
        std::ofstream out(*logFile, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "citybus run: cannot write the log file \"" << *logFile << "\"\n";
            return 2;
        }
        return runHeadless(options, out);
    }
    return runHeadless(options, std::cout);
}

int validate(const std::vector<std::string>& argv) {
    if (wantsHelp(argv)) {
        std::cout << kValidateUsage;
        return 0;
    }
    std::string dataDir;
    try {
        Args args(argv, {"data"}, {});
        dataDir = args.value("data").value_or("data");
    } catch (const UsageError& e) {
        std::cerr << "citybus validate: " << e.what() << "\n(see citybus validate --help)\n";
        return 2;
    }
    return validateData(dataDir, std::cout);
}

// Declared ahead because runCommand, which must be visible outside, calls it before its
// definition. Both unnamed namespace blocks are the same namespace within this source file, so
// this is the function defined below.
int dispatch(std::vector<std::string> args);

}  // namespace

// What the command printed must have reached its reader: output that was lost (a full
// disk, a closed pipe) makes a run that said nothing of it a failure.
int runCommand(int argc, char** argv) {
    const int status = dispatch(std::vector<std::string>(argv + 1, argv + argc));
    // Buffered output may fail only when it is really written, so the stream is flushed before its
    // state is tested; errno is read straight afterwards for the message.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "citybus: standard output could not be written (" << std::strerror(errno)
                  << ")\n";
        // A failure the command already reported keeps its own status, so a 2 for bad options is
        // not turned into 1.
        return status == 0 ? 1 : status;
    }
    return status;
}

namespace {

int dispatch(std::vector<std::string> args) {
    // An empty command line shows the same usage text as a help request but counts as a mistake:
    // status 2, not 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << kUsage;
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        std::cout << "citybus " << CITYBUS_VERSION << "\n";
        return 0;
    }
    const std::string command = args[0];
    // The subcommands expect only their own options, so the command name has to go first.
    args.erase(args.begin());
    if (command == "run")
        return run(args);
    if (command == "validate")
        return validate(args);
    if (command == "play")
        return runPlay(args);
    std::cerr << "citybus: unknown command \"" << command << "\"\n" << kUsage;
    return 2;
}

}  // namespace
}  // namespace cb::app
