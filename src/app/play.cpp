/*
 * Reads the options of the play command and picks one of three ways to run: the autopilot, a
 * window, or headless. parsePlayOptions() turns the arguments into a PlayOptions or throws
 * UsageError, which runPlay() reports with status 2. The window is reached through a function
 * pointer that setWindowFrontEnd() must fill before runPlay() is called; without it, or when it
 * answers kNoWindow, play goes on headless with the same options.
 */
#include "app/play.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/args.h"
#include "app/autoplay.h"
#include "app/runner.h"
#include "platform/store/settings_store.h"

namespace cb::app {
namespace {

// While this is null, runPlay() never tries a window and goes on to the headless path.
WindowFrontEnd windowFrontEnd = nullptr;

// "WxH", each a whole number of pixels from 64 to 16384.
void parseSize(const std::string& text, int& width, int& height) {
    // The split is at the first x, so "800x600x2" leaves "600x2" as the height, which the digit
    // test refuses.
    const size_t x = text.find('x');
    auto side = [&](const std::string& part) {
        // Five digits at most keep std::stoi from overflowing, and the digits-only test keeps it
        // from throwing or accepting a sign or a space. "00800" passes as 800; "99999" passes here
        // but fails the range test below.
        if (part.empty() || part.size() > 5 ||
            part.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        const int v = std::stoi(part);
        return v >= 64 && v <= 16384 ? v : -1;
    };
    // -1 marks a bad side; a missing x makes both sides bad, so one test below covers every
    // failure.
    const int w = x == std::string::npos ? -1 : side(text.substr(0, x));
    const int h = x == std::string::npos ? -1 : side(text.substr(x + 1));
    if (w < 0 || h < 0)
        throw UsageError("--size takes WIDTHxHEIGHT in pixels, each from 64 to 16384 (\"" + text +
                         "\" is not)");
    // Written only once both sides are good, so a refused size leaves the caller's values as they
    // were.
    width = w;
    height = h;
}

}  // namespace

// Printed as it stands for --help. The defaults and ranges are repeated by hand from the code,
// such as 0.1 to 16 for --speed in parsePlayOptions() and 64 to 16384 in parseSize(), so a change
// to one needs the other.
const char* const kPlayUsage = R"(usage: citybus play [options]

Plays the game in a window when there is a display: the world in 3D, the widgets, sound,
mouse and keyboard (Up/Down throttle, Space brake, Left/Right held: turn, Enter doors,
C camera, P pause, Escape back; Ctrl+Shift+D clears every stored value, the debug key
that headless scripts press as "D"). Without a display (when no video driver can open a
window), or with --headless, runs the game headless like `citybus run` and writes its
event log to standard output.

In the window the game's debug lines go to citybus.log beside the settings store (none for a
store in memory); the terminal shows its warnings and errors only, unless --verbose.

options:
  --data DIR          the game's data folder (default: data)
  --store FILE        the settings store file (default: $CITYBUS_STORE, else
                      $XDG_DATA_HOME/citybus/settings.db, else ~/.local/share/...;
                      with --autoplay: a fresh store that keeps nothing, unless
                      --store or $CITYBUS_STORE names one)
  --unsaved           when another running game holds the store, play on without
                      saving instead of stopping
  --seed N            seed of the random source (default: a recorded script's, else 1)
  --scene N|NAME      the scene to start in, by build index or name (default: a recorded
                      script's, else index 0)
  --script FILE       scripted input, played frame by frame (see docs/script-format.md)
  --record FILE       write the session's input to FILE as a script, with the seed and
                      the start scene: `citybus run --script FILE` on a copy of the store
                      the session started with replays it frame for frame
  --log FILE          write the event log (see docs/event-log.md) to FILE; headless, it
                      goes to standard output without this option
  --screenshot FILE   write a PNG of the window after --after seconds, then exit; beside
                      it FILE.labels.json lists the labels shown (text, rectangle, and
                      whether something drawn later overlaps them), the widgets to
                      press (path, rectangle, and whether a modal panel is over them),
                      and FILE.objects.json what each named scene object covers of the
                      3D picture in sight (what it is drawn as, pixels, share, centre and
                      bounding box of those pixels, and the pixels the widgets hide)
  --after S           seconds of play before the screenshot (default: 0)
  --seconds S         stop after S seconds (headless default: 10)
  --speed X           in the window, X seconds of game time a second, from 0.1 to 16
                      (default: 1), e.g. to watch a recording quickly; the game's frames
                      are the same at any speed
                      (in the window, --after, --seconds and --stats count from the
                      end of the script when there is one)
  --size WxH          the window's size at start (default: 1280x720); the window can
                      be resized, and every screen lays itself out for its size
  --fullscreen        fill the screen
  --samples N         multisampling of the world's edges: 0 (none), 2, 4 or 8 samples a
                      pixel (default: 4 on a graphics card, none on a software renderer,
                      where 4 samples triple the drawing's work; the GL may round up)
  --headless          do not open a window
  --review-mode       review mode: host calls are answered locally
  --stats             print the frame rate and the logic time per frame at the end
  --frame-stats       in the window, print at the end the frames a second and, per
                      frame, the milliseconds to render (world and widgets, finished),
                      to show, between frames and of logic, and the draw calls: mean,
                      median, 95th percentile and most, over the whole session
  --verbose           show every line of the game's log on the terminal too
  --autoplay          let the autopilot play (--levels A-B: only these levels)

exit status: 0 success, 1 a failure during the run (or no window for a screenshot),
2 bad options or a bad script
)";

// An empty result means no log file, as for a store in memory. "/a/b/settings.db" gives
// "/a/b/citybus.log", while a bare "settings.db" has no parent and gives "citybus.log" in the
// working directory.
std::string windowLogPath(const std::string& storePath) {
    if (storePath.empty() || storePath == ":memory:")
        return {};
    return (std::filesystem::path(storePath).parent_path() / "citybus.log").string();
}

// Replaces whatever was set before; passing null turns the window off again.
void setWindowFrontEnd(WindowFrontEnd frontEnd) {
    windowFrontEnd = frontEnd;
}

// Values are read first and the rules between options are checked afterwards, so those checks see
// the whole command line whatever order it was typed in.
PlayOptions parsePlayOptions(const std::vector<std::string>& argv) {
    PlayOptions o;
    // The first list names the options that carry a value, the second the plain switches; a new
    // option has to be added to the right list as well as read below.
    Args args(argv,
              {"data", "store", "seed", "scene", "script", "record", "log", "screenshot", "after",
               "seconds", "speed", "levels", "size", "samples"},
              {"headless", "review-mode", "stats", "frame-stats", "autoplay", "fullscreen",
               "verbose", "unsaved"});
    o.dataDir = args.value("data").value_or("data");
    o.autoplay = args.has("autoplay");
    // The autopilot is not the player's game: it gets the player's store only on request.
    o.storePath = o.autoplay ? resolveScratchStorePath(args.value("store"))
                             : resolveStorePath(args.value("store"));
    o.unsaved = args.has("unsaved");
    // The INT64_MAX limit means the cast to unsigned cannot change the number. Without the option
    // o.seed is left alone, so a recorded script's seed can still apply.
    if (const auto seed = args.integer("seed", 0, INT64_MAX))
        o.seed = static_cast<uint64_t>(*seed);
    o.scene = args.value("scene");
    o.scriptFile = args.value("script");
    o.recordFile = args.value("record");
    o.logFile = args.value("log");
    o.screenshot = args.value("screenshot");
    o.after = args.number("after", 0, 1e6).value_or(0);
    // Left optional, unlike after, so that later code can tell "not given" from 0 and use its own
    // default.
    o.seconds = args.number("seconds", 0, 1e6);
    o.speed = args.number("speed", 0.1, 16).value_or(1);
    o.headless = args.has("headless");
    o.fullscreen = args.has("fullscreen");
    // The range lets 3, 5, 6 and 7 through, so the list below refuses those. Without the option
    // o.samples keeps its default, which leaves the choice to the renderer.
    if (const auto samples = args.integer("samples", 0, 8)) {
        if (*samples != 0 && *samples != 2 && *samples != 4 && *samples != 8)
            throw UsageError("--samples takes 0, 2, 4 or 8 (not " + std::to_string(*samples) + ")");
        o.samples = static_cast<int>(*samples);
    }
    o.verbose = args.has("verbose");
    if (auto size = args.value("size"))
        parseSize(*size, o.width, o.height);
    o.reviewMode = args.has("review-mode");
    o.stats = args.has("stats");
    o.frameStats = args.has("frame-stats");
    o.levels = args.value("levels");
    // Asks whether the option was typed, since o.after is 0 both when it is absent and for
    // "--after 0".
    if (args.has("after") && !o.screenshot)
        throw UsageError("--after goes with --screenshot");
    if (o.screenshot && o.screenshot->empty())
        throw UsageError("--screenshot needs a file name");
    if (o.levels && !o.autoplay)
        throw UsageError("--levels goes with --autoplay");
    // An absent option is fine; only one given with an empty name, as in --log "", is refused.
    for (const auto* file : {&o.recordFile, &o.logFile}) {
        if (*file && (*file)->empty())
            throw UsageError("--record and --log need a file name");
    }
    // Both files are written during the same run, so one name for both would mix them. The names
    // are compared as typed.
    if (o.recordFile && o.logFile && *o.recordFile == *o.logFile)
        throw UsageError("--record and --log need two different files");
    return o;
}

int runPlay(const std::vector<std::string>& argv) {
    // Looked for before parsing, so help is shown even when other options on the line are wrong.
    // An argument that is exactly "-h" counts wherever it stands, even as another option's value.
    for (const auto& a : argv) {
        if (a == "--help" || a == "-h") {
            std::cout << kPlayUsage;
            return 0;
        }
    }
    PlayOptions options;
    try {
        options = parsePlayOptions(argv);
    } catch (const UsageError& e) {
        std::cerr << "citybus play: " << e.what() << "\n(see citybus play --help)\n";
        return 2;
    }
    // Tested before the window and headless choices, so with --autoplay neither is made here; the
    // options go along whole.
    if (options.autoplay)
        return runAutoplay(options);
    if (!options.headless && windowFrontEnd) {
        const int status = windowFrontEnd(options);
        // Any other status means the front end handled the session, failures included, and it
        // becomes the exit status.
        if (status != kNoWindow)
            return status;
    }
    // Reached with --headless as well as when no window opened; it stops before the game runs at
    // all.
    if (options.screenshot) {
        std::cerr << "citybus play: no window, so no screenshot\n";
        return 1;
    }
    // Goes to standard error because standard output may be carrying the event log.
    if (!options.headless)
        std::cerr << "citybus play: no display; running headless\n";
    // Carries over what a headless run uses; window settings such as size, speed, samples and
    // fullscreen stay behind.
    RunOptions run;
    run.dataDir = options.dataDir;
    run.storePath = options.storePath;
    run.scene = options.scene;
    run.seconds = options.seconds;
    run.scriptFile = options.scriptFile;
    run.seed = options.seed;
    run.reviewMode = options.reviewMode;
    run.allowUnsaved = options.unsaved;
    run.recordFile = options.recordFile;
    if (options.logFile) {
        // Opened before the run, so an unwritable path ends with status 2 before any frame is
        // played. An existing file is emptied, and binary mode keeps line ends as written. The
        // stream outlives the call to runHeadless() and closes on return.
        std::ofstream out(*options.logFile, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "citybus play: cannot write the log file \"" << *options.logFile << "\"\n";
            return 2;
        }
        return runHeadless(run, out);
    }
    return runHeadless(run, std::cout);
}

}  // namespace cb::app
