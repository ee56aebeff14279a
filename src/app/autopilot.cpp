#include "app/autopilot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "app/engine.h"
#include "app/route_math.h"
#include "app/session_recorder.h"
#include "level/LevelsController.h"
#include "level/LevelsUIManager.h"
#include "level/ScreenName.h"
#include "level/StarController.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/physics/trigger_volume.h"
#include "platform/spline/spline.h"
#include "platform/spline/spline_follower.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_label.h"
#include "progress/GameController.h"
#include "progress/PlayerController.h"
#include "progress/StoreKeys.h"
#include "shell/SceneController.h"
#include "vehicle/BusStopManager.h"
#include "vehicle/TrainInputController.h"
#include "vehicle/TriggerController.h"
#include "vehicle/TurnType.h"

namespace cb::app {
namespace {

// How the autopilot drives.
constexpr float kCruise = 14;         // throttle while the road is clear
constexpr float kCreep = 4;           // throttle to close a gap after halting short
constexpr float kHaltSpeed = 2;       // below this the bus halts when the throttle is lower
constexpr float kBaseRate = 0.2f;     // the speed model's acceleration factor
constexpr float kStopMargin = 0.3f;   // cut the throttle this much before the halting point
constexpr float kOnSpline = 4;        // a point this near the spline lies on it
constexpr double kSceneTimeout = 90;  // game seconds in one menu scene before giving up
constexpr int kMaxFramesPerLevel = 60 * 60 * 8;
constexpr int64_t kVideoPatience = 60;      // frames to wait for a video's reward
constexpr int kMaxVideos = 11;              // enough to unlock every level

// A button bound to `component`.`op` (with `arg` when given), anywhere under `root` or
// in the loaded scenes.
struct Wanted {
    const char* component;
    const char* op;
    const Value* arg = nullptr;
};

bool boundTo(const Button& b, const Wanted& w) {
    for (const Binding& binding : b.onClick) {
        if (binding.component != w.component || binding.op != w.op)
            continue;
        if (!w.arg)
            return true;
        const Value& a = binding.arg;
        if (a.kind() == w.arg->kind() && a.kind() == ValueKind::Int && a.asInt() == w.arg->asInt())
            return true;
        if (a.kind() == w.arg->kind() && a.kind() == ValueKind::String &&
            a.asString() == w.arg->asString())
            return true;
    }
    return false;
}

bool activeIn(const SceneObject* o) {
    return o && o->activeInHierarchy();
}

class Pilot {
  public:
    Pilot(Engine& engine, const AutopilotOptions& options)
        : engine_(engine), options_(options), world_(engine.world()) {
        for (int level = options.firstLevel; level <= options.lastLevel; ++level) {
            LevelOutcome o;
            o.level = level;
            report_.levels.push_back(o);
        }
    }

    void setRecorder(SessionRecorder* recorder) { recorder_ = recorder; }

    AutopilotReport run() {
        const auto started = std::chrono::steady_clock::now();
        int64_t framesInLevel = 0;
        // The autopilot's hands are input of a frame, like a player's.
        struct Hands : FrameInput {
            Pilot& pilot;
            explicit Hands(Pilot& p) : pilot(p) {}
            void applyInput(World&) override {
                pilot.act();
                // A level ends on the autopilot's own click (the close-doors button), so
                // the game's clock at that click is the level's time: the end screen is
                // only seen at the next act, a frame later.
                pilot.actedAt_ = pilot.world_.clock().timeSinceSceneLoad();
                if (pilot.recorder_)
                    pilot.recorder_->captureKeys();
            }
        } hands{*this};
        while (next_ < report_.levels.size()) {
            engine_.frame(&hands);
            ++report_.frames;
            if (const std::string* failure = engine_.newStoreFailure())
                throw std::runtime_error("progress could not be saved (" + *failure + ")");
            const bool stuck = !inGameplay() && sceneFrames_ > kSceneTimeout * 60;
            if (stuck) {
                // A scene the autopilot cannot leave: the data cannot be played further.
                const std::string where = "stuck: " + engine_.scenes().activeSceneName();
                while (next_ < report_.levels.size())
                    finish(where);
            } else if (++framesInLevel > kMaxFramesPerLevel) {
                finish("stuck: the level does not end");
            }
            if (finishedLevel_) {
                finishedLevel_ = false;
                framesInLevel = 0;
            }
        }
        report_.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return report_;
    }

  private:
    enum class Kind { Other, Menu, Shop, LevelSelect, Loading, Gameplay };

    int wantedLevel() const { return report_.levels[next_].level; }
    bool inGameplay() const { return kind_ == Kind::Gameplay; }

    // ---- scenes ----------------------------------------------------------------------

    void act() {
        const int scene = world_.activeScene();
        if (scene != scene_) {
            scene_ = scene;
            enterScene();
        }
        ++sceneFrames_;
        if (waitingForScene_)
            return;
        switch (kind_) {
            case Kind::Menu:
                menu();
                break;
            case Kind::Shop:
                press({"VehicleSelection", "btnEvents", &kPlay_}, true);
                break;
            case Kind::LevelSelect:
                levelSelect();
                break;
            case Kind::Loading:
                // The level's objective waits for its confirm button, which starts the load.
                press({"ObjectiveManager", "ok"}, true);
                break;
            case Kind::Gameplay:
                gameplay();
                break;
            case Kind::Other:
                break;
        }
    }

    void enterScene() {
        sceneFrames_ = 0;
        waitingForScene_ = false;
        scratch_.clear();
        world_.findObjectsOfType(scratch_, true);
        buttons_.assign(scratch_.begin(), scratch_.end());
        kind_ = Kind::Other;
        if (LevelsUIManager::instance && GameController::instance &&
            world_.findObjectOfType<LevelsUIManager>(true))
            kind_ = Kind::Gameplay;
        else if (find({"LevelMenuController", "NextScene"}))
            kind_ = Kind::LevelSelect;
        else if (find({"VehicleSelection", "btnEvents", &kPlay_}))
            kind_ = Kind::Shop;
        else if (find({"MainMenuController", "Play"}))
            kind_ = Kind::Menu;
        else if (find({"ObjectiveManager", "ok"}))
            kind_ = Kind::Loading;
        lastVideo_ = -kVideoPatience;
        if (kind_ == Kind::Gameplay)
            enterGameplay();
    }

    // The first showing button bound so, else the first hidden one.
    Button* find(const Wanted& w) const {
        Button* hidden = nullptr;
        for (const Ref<Button>& ref : buttons_) {
            Button* b = ref.get();
            if (!b || b->object().isDestroyed() || !boundTo(*b, w))
                continue;
            if (activeIn(&b->object()))
                return b;
            if (!hidden)
                hidden = b;
        }
        return hidden;
    }

    Button* findUnder(const SceneObject& root, const Wanted& w) const {
        for (const Ref<Button>& ref : buttons_) {
            Button* b = ref.get();
            if (b && b->object().isDescendantOf(root) && boundTo(*b, w))
                return b;
        }
        return nullptr;
    }

    // Clicks the button when it is showing; `leaves` marks a click that changes scene.
    bool press(const Wanted& w, bool leaves) {
        Button* b = find(w);
        return b && click(*b, leaves);
    }

    bool click(Button& b, bool leaves) {
        if (!activeIn(&b.object()))
            return false;
        const bool taken = b.click();
        if (taken && leaves)
            waitingForScene_ = true;
        return taken;
    }

    void menu() {
        // The consent panel comes first on a fresh store; accept it, then play.
        if (Button* ok = find({"UserConsent", "Ok"}); ok && activeIn(&ok->object())) {
            click(*ok, false);
            return;
        }
        press({"MainMenuController", "Play"}, true);
    }

    void levelSelect() {
        const int wanted = wantedLevel();
        const Value level(static_cast<int32_t>(wanted));
        SceneController* sc = SceneController::instance.get();
        // Every change of selection writes the chosen level to the scene controller.
        if (!sc || sc->currentLevel != wanted) {
            Button* card = find({"LevelMenuController", "SelectLevel", &level});
            if (!card)
                finish("stuck: no card for the level");
            else
                click(*card, false);
            return;
        }
        if (press({"LevelMenuController", "NextScene"}, true))
            return;
        // Still locked: a person watches the video that unlocks the next level, as often
        // as it takes, and gives up when there is none.
        if (Button* close = find({"LevelMenuController", "CloseVideoNotAvailableScreen"});
            close && activeIn(&close->object())) {
            click(*close, false);
            finish("locked");
            return;
        }
        if (sceneFrames_ - lastVideo_ < kVideoPatience)
            return;
        Button* video = find({"LevelMenuController", "WatchVideo"});
        if (video && activeIn(&video->object()) && videosWatched_ < kMaxVideos) {
            click(*video, false);
            ++videosWatched_;
            lastVideo_ = sceneFrames_;
            return;
        }
        finish("locked");
    }

    // ---- gameplay --------------------------------------------------------------------

    void enterGameplay() {
        ui_ = LevelsUIManager::instance.get();
        train_ = nullptr;
        detectorFollower_ = nullptr;
        detector_ = nullptr;
        if (PlayerController* p = GameController::instance->m_playerController.get())
            train_ = p->object().getComponent<TrainInputController>();
        if (train_) {
            if (auto* d = train_->object().getComponentInChildren<TriggerController>(true)) {
                detector_ = d;
                detectorFollower_ = d->object().getComponentInParent<SplineFollower>(true);
            }
        }
        markers_.clear();
        std::vector<TurnType*> turns;
        world_.findObjectsOfType(turns, true);
        for (TurnType* t : turns) {
            if (t->object().getComponent<TriggerVolume>())
                markers_.push_back(t);
        }
        markersOn_.clear();
        targetZone_ = nullptr;
        targetSpline_ = nullptr;
        braking_ = false;
        recorded_ = false;
        seenEnd_ = 0;
        playingLevel_ = SceneController::instance ? SceneController::instance->currentLevel : 0;
    }

    void gameplay() {
        if (!ui_ || ui_.get() != LevelsUIManager::instance.get())
            return;
        if (endScreens())
            return;
        if (SceneObject* o = ui_->getScreenObject(ScreenName::PauseScreen); activeIn(o)) {
            if (Button* b = findUnder(*o, {"LevelsUIManager", "Resume"}))
                click(*b, false);
            return;
        }
        drive();
    }

    // The screens that end a run. True while one of them is showing.
    bool endScreens() {
        SceneObject* complete = ui_->getScreenObject(ScreenName::LevelCompleteScreen);
        SceneObject* last = ui_->getScreenObject(ScreenName::LastLevelCompleteScreen);
        SceneObject* over = ui_->getScreenObject(ScreenName::GameOverScreen);
        SceneObject* timesUp = ui_->getScreenObject(ScreenName::TimesUpScreen);
        SceneObject* offer = ui_->getScreenObject(ScreenName::TimeRewardedVideoScreen);
        SceneObject* done = activeIn(complete) ? complete : activeIn(last) ? last : nullptr;
        if (done) {
            if (++seenEnd_ == 1)
                endedAt_ = actedAt_;
            // The star rating settles in the screen's first frame; read it after that.
            if (seenEnd_ < 3)
                return true;
            if (!recorded_)
                record("completed", done);
            leaveLevel(*done, true);
            return true;
        }
        if (activeIn(over) || activeIn(timesUp)) {
            SceneObject* screen = activeIn(over) ? over : timesUp;
            if (!recorded_) {
                std::string why = "time up";
                if (screen == over) {
                    why = "game over";
                    if (ui_->GameOverText) {
                        if (auto* t = ui_->GameOverText->getComponentInChildren<TextLabel>(true))
                            why += ": " + t->text;
                    }
                }
                record(why, nullptr);
            }
            leaveLevel(*screen, false);
            return true;
        }
        if (activeIn(offer)) {
            // No video for more time: the run ends as it stands.
            if (Button* b = findUnder(*offer, {"LevelsUIManager", "DismissRewardedVideoScreen"}))
                click(*b, false);
            return true;
        }
        return false;
    }

    void record(const std::string& result, SceneObject* completionScreen) {
        recorded_ = true;
        LevelOutcome& o = report_.levels[next_];
        ++o.tries;
        o.result = result;
        o.seconds = completionScreen ? endedAt_ : world_.clock().timeSinceSceneLoad();
        o.stars = 0;
        if (completionScreen) {
            if (auto* s = completionScreen->getComponentInChildren<StarController>(true))
                o.stars = s->StarCount;
        }
        o.cash = world_.store().getInt(StoreKeys::kPlayerCash);
        o.unlocked = world_.store().getInt(StoreKeys::kLevelsUnlocked);
        if (playingLevel_ != o.level) {
            o.result = "stuck: played level " + std::to_string(playingLevel_);
        }
    }

    void leaveLevel(SceneObject& screen, bool completed) {
        LevelOutcome& o = report_.levels[next_];
        if (!completed && o.tries < options_.attempts) {
            if (Button* b = findUnder(screen, {"LevelsUIManager", "Restart"}))
                click(*b, true);
            return;
        }
        const int level = o.level;
        announce(o);
        ++next_;
        finishedLevel_ = true;
        if (next_ >= report_.levels.size())
            return;
        if (completed && wantedLevel() == level + 1) {
            if (Button* b = findUnder(screen, {"LevelsUIManager", "GotoNextLevel"});
                b && click(*b, true))
                return;
        }
        if (Button* b = findUnder(screen, {"LevelsUIManager", "GotoMainMenu"}))
            click(*b, true);
    }

    // Ends the current level without a run (locked, stuck) and goes on with the next.
    void finish(const std::string& result) {
        if (next_ >= report_.levels.size())
            return;
        LevelOutcome& o = report_.levels[next_];
        o.result = result;
        o.cash = world_.store().getInt(StoreKeys::kPlayerCash);
        o.unlocked = world_.store().getInt(StoreKeys::kLevelsUnlocked);
        announce(o);
        ++next_;
        finishedLevel_ = true;
        if (inGameplay() && ui_ && next_ < report_.levels.size()) {
            // Out of a stuck run the way a person leaves it: pause, then the main menu.
            if (Button* pause = find({"LevelsUIManager", "Pause"}))
                click(*pause, false);
            if (SceneObject* screen = ui_->getScreenObject(ScreenName::PauseScreen)) {
                if (Button* b = findUnder(*screen, {"LevelsUIManager", "GotoMainMenu"}))
                    click(*b, true);
            }
        }
    }

    void announce(const LevelOutcome& o) {
        if (options_.progress)
            *options_.progress << progressLine(o) << std::endl;
    }

    void drive() {
        if (SceneObject* close = ui_->CloseDoorButton.get(); activeIn(close)) {
            if (Button* b = close->getComponent<Button>())
                click(*b, false);
            return;
        }
        if (SceneObject* open = ui_->OpenDoorButton.get(); activeIn(open)) {
            if (Button* b = open->getComponent<Button>())
                click(*b, false);
            return;
        }
        Slider* throttle = ui_->speedSlider.get();
        if (!activeIn(ui_->PlayerUI.get()) || !throttle || !train_ ||
            train_->m_SplineControllers.size() < 2)
            return;
        SplineFollower* lead = train_->m_SplineControllers[0].get();
        if (!lead || !lead->initialized())
            return;
        const float sense = train_->direction == -1 ? -1.0f : 1.0f;
        if (options_.slip != Slip::IgnoreTurns)
            steer(sense);
        if (options_.slip == Slip::Dawdle) {
            setSlider(*throttle, 0);
            return;
        }
        setSlider(*throttle, std::min(throttle->maxValue(), plannedThrottle(*throttle, sense)));
    }

    float plannedThrottle(const Slider& throttle, float sense) {
        SplineFollower* f =
            detectorFollower_ ? detectorFollower_.get() : train_->m_SplineControllers[0].get();
        const float v = std::fabs(f->speed());
        const float d = remainingToStop(*f, sense);
        if (std::isnan(d) || options_.slip == Slip::SkipStop) {
            braking_ = false;
            return kCruise;
        }
        // With the throttle at 0 the bus slows at max x rate per second and halts below 2.
        const float decel = throttle.maxValue() * kBaseRate;
        const float halting = v > kHaltSpeed ? (v * v - kHaltSpeed * kHaltSpeed) / (2 * decel) : 0;
        if (braking_) {
            if (train_->hasTrainStopped && d > 3.0f) {
                braking_ = false;  // halted short of the zone's middle: creep on
                return kCreep;
            }
            return 0;
        }
        if (d <= halting + kStopMargin) {
            braking_ = true;
            return 0;
        }
        // Never ease the throttle off a little: a target just under the throttle's last
        // value, but above the speed, sets the speed to it at once.
        return kCruise;
    }

    // Distance from the follower to the middle of the destination's parking zone along
    // its spline, in the driving sense; NaN while the zone is not on that spline.
    float remainingToStop(SplineFollower& f, float sense) {
        SceneObject* zone = parkingZone();
        Spline* spline = f.spline();
        if (!zone || !spline)
            return NAN;
        if (zone != targetZone_ || spline != targetSpline_) {
            targetZone_ = zone;
            targetSpline_ = spline;
            const auto [at, off] = project(*spline, zone->transform().position());
            targetArc_ = off <= kOnSpline ? at : NAN;
            braking_ = false;
        }
        if (std::isnan(targetArc_))
            return NAN;
        // The detector rides on the follower, maybe ahead of or behind it.
        float offset = 0;
        if (const TriggerController* d = detector_.get()) {
            const Transform& t = f.object().transform();
            offset = dot(d->object().transform().position() - t.position(), t.forward());
        }
        return along(*spline, f.position() + offset, targetArc_, sense);
    }

    // The showing zone tagged "Parking" of the current stop.
    SceneObject* parkingZone() const {
        SceneObject* env =
            GameController::instance ? GameController::instance->currentEnvironment() : nullptr;
        auto* stops = env ? env->getComponent<BusStopManager>() : nullptr;
        SceneObject* stop = stops && stops->busStopnumber >= 1 ? stops->currentBusStop() : nullptr;
        return stop ? activeTagged(*stop, "Parking") : nullptr;
    }

    static SceneObject* activeTagged(SceneObject& root, std::string_view tag) {
        if (!root.activeInHierarchy())
            return nullptr;
        if (root.compareTag(tag))
            return &root;
        for (size_t i = 0; i < root.childCount(); ++i) {
            if (SceneObject* found = activeTagged(*root.child(i), tag))
                return found;
        }
        return nullptr;
    }

    // Holds the turn slider toward the side that the next marker ahead of either follower
    // asks for.
    void steer(float sense) {
        Slider* turn = ui_->turnSlider.get();
        if (!turn)
            return;
        float best = 1e30f;
        const TurnType* next = nullptr;
        for (const Ref<SplineFollower>& ref : train_->m_SplineControllers) {
            SplineFollower* f = ref.get();
            if (!f || !f->spline())
                continue;
            const float lookahead = std::max(10.0f, std::fabs(f->speed()) * 1.2f);
            for (const auto& [ref, at] : markersOn(*f->spline())) {
                const TurnType* marker = ref.get();
                if (!marker || !activeIn(&marker->object()))
                    continue;
                const float d = along(*f->spline(), f->position(), at, sense);
                if (d > -0.5f && d < lookahead && d < best) {
                    best = d;
                    next = marker;
                }
            }
        }
        if (!next)
            return;
        const float want = next->m_turnDirection == TurnDirection::Left    ? turn->minValue()
                           : next->m_turnDirection == TurnDirection::Right ? turn->maxValue()
                                                                           : 0.0f;
        setSlider(*turn, want);
    }

    // The markers that lie on `spline`, with their arc positions; worked out once.
    const std::vector<std::pair<Ref<TurnType>, float>>& markersOn(const Spline& spline) {
        auto it = markersOn_.find(&spline);
        if (it != markersOn_.end())
            return it->second;
        std::vector<std::pair<Ref<TurnType>, float>> on;
        for (const Ref<TurnType>& m : markers_) {
            if (!m)
                continue;
            const auto [at, off] = project(spline, m->object().transform().position());
            if (off <= 1.5f)
                on.emplace_back(m, at);
        }
        return markersOn_.emplace(&spline, std::move(on)).first->second;
    }

    static void setSlider(Slider& s, float value) {
        if (std::fabs(s.value() - value) > 1e-4f)
            s.drag(value);
    }

    Engine& engine_;
    const AutopilotOptions& options_;
    World& world_;
    AutopilotReport report_;
    size_t next_ = 0;
    bool finishedLevel_ = false;

    int scene_ = -1;
    Kind kind_ = Kind::Other;
    int64_t sceneFrames_ = 0;
    bool waitingForScene_ = false;
    std::vector<Ref<Button>> buttons_;  // every button of the scene, found on entering it
    std::vector<Button*> scratch_;
    int64_t lastVideo_ = 0;
    int videosWatched_ = 0;
    const Value kPlay_{std::string("play")};

    Ref<LevelsUIManager> ui_;
    Ref<TrainInputController> train_;
    Ref<SplineFollower> detectorFollower_;
    Ref<TriggerController> detector_;
    std::vector<Ref<TurnType>> markers_;
    std::unordered_map<const Spline*, std::vector<std::pair<Ref<TurnType>, float>>> markersOn_;
    SceneObject* targetZone_ = nullptr;
    Spline* targetSpline_ = nullptr;
    float targetArc_ = NAN;
    bool braking_ = false;
    bool recorded_ = false;
    int seenEnd_ = 0;
    double endedAt_ = 0;
    double actedAt_ = 0;                   // the clock when the last act ran
    SessionRecorder* recorder_ = nullptr;  // hears what the autopilot does, when recording
    int playingLevel_ = 0;
};

// Keeps the game's log out of the way: counts its lines and keeps the first errors.
class QuietLog : public LogSink {
  public:
    explicit QuietLog(AutopilotReport& report) : report_(report) {}
    void write(LogLevel level, std::string_view message) override {
        if (level != LogLevel::Error)
            return;
        ++report_.errors;
        if (report_.firstErrors.size() < 20)
            report_.firstErrors.emplace_back(message);
    }

  private:
    AutopilotReport& report_;
};

}  // namespace

bool AutopilotReport::allCompleted() const {
    return !levels.empty() && std::all_of(levels.begin(), levels.end(),
                                          [](const LevelOutcome& o) { return o.completed(); });
}

AutopilotReport runAutopilot(const AutopilotOptions& options) {
    if (options.firstLevel < 1 || options.lastLevel < options.firstLevel)
        throw std::runtime_error("no levels to play");
    EngineConfig config;
    config.dataDir = options.dataDir;
    config.storePath = options.storePath;
    config.seed = options.seed;
    AutopilotReport errors;
    QuietLog quiet(errors);
    ScopedLogSink sink(quiet);
    // The engine's desktop host plays rewarded videos at once (when there are any).
    config.host.videoSeconds = 0;
    config.host.videosAvailable = options.videos;
    config.framePacedLoads = true;
    config.allowUnsaved = options.allowUnsaved;
    Engine engine(config);
    if (!engine.scenes().loadScene(0))
        throw std::runtime_error("the first scene of " + options.dataDir + " cannot be loaded");
    Pilot pilot(engine, options);
    std::optional<SessionRecorder> recorder;
    if (!options.recordFile.empty()) {
        recorder.emplace(engine.world(), engine.input(), options.seed, std::nullopt);
        pilot.setRecorder(&*recorder);
    }
    AutopilotReport report = pilot.run();
    if (recorder) {
        std::string why;
        if (!recorder->write(options.recordFile, why))
            throw std::runtime_error(why);
    }
    report.errors = errors.errors;
    report.firstErrors = std::move(errors.firstErrors);
    return report;
}

std::string progressLine(const LevelOutcome& o) {
    std::ostringstream s;
    s << "level " << o.level << ": " << o.result;
    if (o.completed() || o.tries > 0)
        s << " in " << std::fixed << std::setprecision(1) << o.seconds << " s";
    if (o.completed())
        s << ", " << o.stars << (o.stars == 1 ? " star" : " stars");
    s << ", cash " << o.cash << ", unlocked " << o.unlocked;
    return s.str();
}

namespace {

// `text` padded with spaces to `columns` terminal columns: a character of the wide
// scripts (the Chinese reasons) takes two.
std::string padded(const std::string& text, size_t columns) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t bytes = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        width += bytes >= 3 ? 2 : 1;
        i += bytes;
    }
    return width >= columns ? text + ' ' : text + std::string(columns - width, ' ');
}

}  // namespace

void printTable(const AutopilotReport& report, std::ostream& out) {
    out << std::left << std::setw(7) << "level" << padded("result", 34) << std::right
        << std::setw(8) << "time" << std::setw(7) << "stars" << std::setw(9) << "cash"
        << std::setw(10) << "unlocked" << '\n';
    for (const LevelOutcome& o : report.levels) {
        std::ostringstream time;
        time << std::fixed << std::setprecision(1) << o.seconds;
        out << std::left << std::setw(7) << o.level << padded(o.result, 34) << std::right
            << std::setw(8) << time.str() << std::setw(7) << o.stars << std::setw(9) << o.cash
            << std::setw(10) << o.unlocked << '\n';
    }
    int completed = 0;
    for (const LevelOutcome& o : report.levels)
        completed += o.completed() ? 1 : 0;
    out << completed << " of " << report.levels.size() << " levels completed, " << report.frames
        << " frames in " << std::fixed << std::setprecision(2) << report.wallSeconds << " s\n";
}

}  // namespace cb::app
