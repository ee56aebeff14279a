// The shipped screens laid out headless at the window sizes a player may have: every
// widget a player can reach lies wholly on the screen and no two of them overlap; and
// the pointer on a modal panel reaches nothing behind it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "app/engine.h"
#include "level/LevelsController.h"
#include "level/StarController.h"
#include "platform/audio/audio_source.h"
#include "platform/host/host_bridge.h"
#include "platform/ui/button.h"
#include "platform/ui/press_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_label.h"
#include "platform/window/hud_keys.h"
#include "platform/window/ui_layer.h"
#include "progress/StoreKeys.h"
#include "support/scene_lookup.h"

namespace cb::window {
namespace {

using support::componentAt;
using support::objectAt;

// Steps the shipped game data through a headless engine, brings up one screen after another, and
// checks where the widgets lie and what the pointer and keys reach. Game owns the host and engine
// and advances them by frames; kScreens describes how to get to each screen, and
// ShippedScreens::open does so in a new Game with an empty store. UiLayer::gather records the
// layout for one window size, and middleOf and the pointer calls work from that record, so tests
// gather again once the scene has changed.
const std::string kGameData = CITYBUS_SOURCE_DIR "/data";

// The game as the window runs it, without a window.
struct Game {
    // Declared before the engine that is built on it: members are destroyed in reverse order, so
    // the host outlives the engine.
    RecordingHost host;
    std::unique_ptr<app::Engine> engine;
    Game() {
        app::EngineConfig config;
        config.dataDir = kGameData;
        config.storePath = ":memory:";
        engine = std::make_unique<app::Engine>(config, host);
    }
    World& world() { return engine->world(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            engine->frame();
    }
    // Takes 60 frames to the second. Adding 0.5 rounds to the nearest frame, so a product that
    // falls just short of a whole number does not lose one: 0.5 s gives 30 frames.
    void runFor(double seconds) { frames(static_cast<int>(seconds * 60 + 0.5)); }
    int active() { return engine->scenes().activeSceneBuildIndex(); }
};

struct Size {
    float width, height;
};
// Two sizes of 16:9, one of 4:3 and one upright, so the layout is tried at different shapes as
// well as different scales.
constexpr Size kSizes[] = {{1280, 720}, {800, 600}, {1920, 1080}, {720, 1280}};

// Build indices, as loadScene takes and activeSceneBuildIndex returns them; they must agree with
// the shipped scene list. Index 0 is the splash, which the tests load by its number.
constexpr int kMainMenu = 1, kShop = 2, kLevelSelect = 3, kLoading = 4, kGameplay = 5,
              kBicycles = 6, kModeSelection = 7;

// The game from its splash, then straight to `buildIndex` (with the consent given
// before when `consented`), and `setUp` run there.
struct Screen {
    const char* name;
    int buildIndex;
    bool consented;
    // Runs once the scene has had a second to open, and may be null when the scene itself is the
    // screen wanted. The expectations inside it report a screen that did not come up.
    std::function<void(Game&)> setUp;
};

// Calls the button itself and not a point on the screen, so it says nothing about whether the
// pointer could reach it. The frames after it let the game act on the click.
void click(Game& g, const char* path) {
    componentAt<Button>(g.world(), path).click();
    g.frames(3);
}

void completeLevel(Game& g) {
    // Every task of level 1 done: the completion screen with its stars.
    auto& levels = componentAt<LevelsController>(g.world(), "Game/Levels");
    // Looks before every step, so no task is changed once the completion screen is up. The bound
    // of 4 keeps a level that never completes from looping forever; the expectation below then
    // fails.
    for (int i = 0;
         i < 4 && !objectAt(g.world(), "Game/Canvas/Screens/LevelComplete").activeInHierarchy();
         ++i) {
        levels.ChangeTask();
        g.frames(10);
    }
    g.runFor(2);
    EXPECT_TRUE(objectAt(g.world(), "Game/Canvas/Screens/LevelComplete").activeInHierarchy());
}

// The first two rows open the same scene and differ only in the stored consent, which decides
// whether the consent panel covers the menu. Names must be unique, since screen() returns the
// first match.
const Screen kScreens[] = {
    {"consent", kMainMenu, false, nullptr},
    {"main menu", kMainMenu, true, nullptr},
    {"settings", kMainMenu, true,
     [](Game& g) {
         click(g, "Canvas/SettingsButton");
         EXPECT_TRUE(objectAt(g.world(), "Canvas/Settings").activeInHierarchy());
     }},
    {"exit", kMainMenu, true,
     [](Game& g) {
         click(g, "Canvas/Options/QuitButton");
         EXPECT_TRUE(objectAt(g.world(), "Canvas/Exit").activeInHierarchy());
     }},
    {"shop", kShop, true, nullptr},
    {"level select", kLevelSelect, true, nullptr},
    {"bicycles", kBicycles, true, nullptr},
    {"objective", kLoading, true, nullptr},
    {"mode selection", kModeSelection, true, nullptr},
    {"gameplay HUD", kGameplay, true, [](Game& g) { g.runFor(1); }},
    {"pause", kGameplay, true,
     [](Game& g) {
         g.runFor(1);
         click(g, "Game/Canvas/HUD/PauseButton");
         EXPECT_TRUE(objectAt(g.world(), "Game/Canvas/Screens/Pause").activeInHierarchy());
     }},
    {"completion", kGameplay, true, completeLevel},
};

const Screen& screen(std::string_view name) {
    for (const Screen& s : kScreens) {
        if (s.name == name)
            return s;
    }
    // A misspelt name ends the test here instead of quietly opening some other screen.
    throw std::invalid_argument("no screen " + std::string(name));
}

class ShippedScreens : public ::testing::Test {
  protected:
    // Each call starts from a new game, so nothing stored or opened for one screen reaches the
    // next. The consent is written after the splash and before the target scene loads, so the
    // screen finds it from its first frame.
    void open(const Screen& s) {
        game_ = std::make_unique<Game>();
        game_->engine->scenes().loadScene(0);
        game_->frames(1);
        if (s.consented)
            game_->engine->store().setInt(StoreKeys::kUserConsent, 1);
        game_->engine->scenes().loadScene(s.buildIndex);
        game_->runFor(1);  // past the screens' opening animations
        if (s.setUp)
            s.setUp(*game_);
        // Gives a panel opened by setUp time to settle before anything is measured.
        game_->runFor(0.5);
    }
    std::unique_ptr<Game> game_;
    // Outlives the game that open replaces: its items still point at objects of the old world
    // until the next gather, so gather before using them.
    UiLayer ui_;
};

std::string describe(const UiItem& it) {
    std::ostringstream out;
    out << it.object->name() << " [" << it.shown.x << ", " << it.shown.y << ", " << it.shown.width
        << ", " << it.shown.height << "]";
    return out.str();
}

TEST_F(ShippedScreens, EveryReachableWidgetIsOnTheScreenAndClearOfTheOthers) {
    for (const Screen& s : kScreens) {
        open(s);
        for (const Size size : kSizes) {
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(int(size.width)) + "x" +
                         std::to_string(int(size.height)));
            ui_.gather(game_->world(), size.width, size.height);
            std::vector<const UiItem*> reachable;
            for (const UiItem& it : ui_.items()) {
                // Widgets behind a modal panel are left out, since the pointer cannot get to them.
                // On the pause screen the HUD below the panel therefore does not count as
                // overlapping it.
                if (it.interactive() && ui_.reachable(it))
                    reachable.push_back(&it);
            }
            // With nothing reachable the loops below would pass without checking anything.
            EXPECT_FALSE(reachable.empty());
            constexpr float kSlack = 0.5f;  // rounding of scaled rectangles
            for (size_t i = 0; i < reachable.size(); ++i) {
                const Rect r = reachable[i]->rect;
                EXPECT_TRUE(r.x >= -kSlack && r.y >= -kSlack &&
                            r.x + r.width <= size.width + kSlack &&
                            r.y + r.height <= size.height + kSlack)
                    << describe(*reachable[i]) << " is not wholly on the screen";
                // Starting at i + 1 compares each pair once and never a widget with itself.
                for (size_t k = i + 1; k < reachable.size(); ++k) {
                    // Shrunk by the slack on each side so that neighbours may touch: a widget from
                    // 100 to 150 is tested as 100.5 to 149.5, and one starting at 150 does not
                    // count as an overlap.
                    const Rect a{r.x + kSlack, r.y + kSlack, r.width - 2 * kSlack,
                                 r.height - 2 * kSlack};
                    EXPECT_FALSE(a.overlaps(reachable[k]->shown))
                        << describe(*reachable[i]) << " overlaps " << describe(*reachable[k]);
                }
            }
        }
    }
}

TEST_F(ShippedScreens, HeadlessLayoutOfAnObjectAgreesWithTheWindows) {
    for (const Screen& s : kScreens) {
        open(s);
        for (const Size size : kSizes) {
            ui_.gather(game_->world(), size.width, size.height);
            for (const UiItem& it : ui_.items()) {
                LayoutFrame f;
                ASSERT_TRUE(layoutFrameOf(*it.object, size.width, size.height, f))
                    << s.name << ": " << describe(it);
                // Two routes to the same rectangle, one object by itself and the whole screen at
                // once. No slack is allowed here, so both must come to equal numbers.
                EXPECT_EQ(f.rect, it.rect) << s.name << ": " << describe(it);
            }
        }
    }
}

// The middle of `path`'s rectangle in the last gather.
Vec2 middleOf(const UiLayer& ui, const SceneObject& o) {
    for (const UiItem& it : ui.items()) {
        if (it.object == &o)
            return {it.shown.x + it.shown.width / 2, it.shown.y + it.shown.height / 2};
    }
    // This records the failure but does not stop the test; the caller carries on with a default
    // point.
    ADD_FAILURE() << o.name() << " is not shown";
    return {};
}

TEST_F(ShippedScreens, AClickOnTheConsentPanelReachesNothingBehindIt) {
    open(screen("consent"));
    ui_.gather(game_->world(), 1280, 720);
    SceneObject& play = objectAt(game_->world(), "Canvas/PlayButton");
    // The play button has to be there behind the panel, or the click below would prove nothing.
    ASSERT_TRUE(play.activeInHierarchy());
    const Vec2 p = middleOf(ui_, play);
    // Down and up at the same point make a complete click.
    ui_.pointerDown(p);
    ui_.pointerUp(p);
    game_->frames(5);
    // Three signs that the click got through are ruled out: the scene was left, the consent was
    // stored, or the panel closed.
    EXPECT_EQ(game_->active(), kMainMenu);
    EXPECT_FALSE(game_->engine->store().hasKey(StoreKeys::kUserConsent));
    EXPECT_TRUE(objectAt(game_->world(), "Canvas/Consent").activeInHierarchy());
}

TEST_F(ShippedScreens, TheHudTakesNoKeysUnderALevelScreen) {
    open(screen("pause"));
    ui_.gather(game_->world(), 1280, 720);
    HudKeys keys;
    // The keys need the gathered layer to tell which widgets a player could reach, so the gather
    // comes first.
    keys.setUi(&ui_);
    keys.resolve(game_->world());
    auto& throttle = componentAt<Slider>(game_->world(), "Game/Canvas/HUD/PlayerUI/SpeedSlider");
    const float before = throttle.value();
    keys.keyDown(Key::Up);
    // A full second of Up would visibly move a throttle that was free to take it.
    keys.update(1.0f);
    keys.keyUp(Key::Up);
    EXPECT_EQ(throttle.value(), before);
    // P still reaches the pause panel's own resume button.
    keys.keyDown(Key::P);
    game_->frames(3);
    EXPECT_FALSE(objectAt(game_->world(), "Game/Canvas/Screens/Pause").activeInHierarchy());
}

TEST_F(ShippedScreens, OneToggleClosesTheOptionsColumnAndItsButtonsTakeNoClicks) {
    open(screen("main menu"));
    SceneObject& quit = objectAt(game_->world(), "Canvas/Options/QuitButton");
    ui_.gather(game_->world(), 1280, 720);
    // Taken while the column is open, because a hidden button has no rectangle to find. The same
    // point is clicked again after the column has closed and after it has come back.
    const Vec2 where = middleOf(ui_, quit);
    click(*game_, "Canvas/OptionsButton");
    game_->runFor(0.5);
    EXPECT_FALSE(quit.activeInHierarchy());
    // Nothing there takes the pointer now, and the confirmation stays shut.
    ui_.gather(game_->world(), 1280, 720);
    ui_.pointerDown(where);
    ui_.pointerUp(where);
    game_->frames(3);
    EXPECT_FALSE(objectAt(game_->world(), "Canvas/Exit").activeInHierarchy());
    // A second toggle brings the column and its buttons back.
    click(*game_, "Canvas/OptionsButton");
    game_->runFor(0.5);
    EXPECT_TRUE(quit.activeInHierarchy());
    ui_.gather(game_->world(), 1280, 720);
    // The same click now opens the confirmation, which also shows that the earlier one was aimed
    // at the right place and failed only because the column was shut.
    ui_.pointerDown(where);
    ui_.pointerUp(where);
    game_->frames(3);
    EXPECT_TRUE(objectAt(game_->world(), "Canvas/Exit").activeInHierarchy());
}

TEST_F(ShippedScreens, TheQuitButtonAsksFirst) {
    open(screen("exit"));
    EXPECT_TRUE(objectAt(game_->world(), "Canvas/Exit").activeInHierarchy());
    // Quitting could show up as the engine's own request or as an exit call on the host, so both
    // are checked.
    EXPECT_FALSE(game_->engine->quitRequested());
    for (const auto& call : game_->host.calls())
        EXPECT_NE(call.method, "exit");
}

TEST_F(ShippedScreens, TheCompletionScreenShowsItsTitleTheBestTimeAndTheEarnedStars) {
    // All stars, some and none, so that an image stuck on or stuck off is caught.
    const struct { int earned; } cases[] = {{3}, {1}, {0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.earned) + " stars earned");
        open(screen("gameplay HUD"));
        // The rating as time has lowered it, before the level is done.
        componentAt<StarController>(game_->world(), "Game/Canvas/Screens/LevelComplete").StarCount =
            c.earned;
        completeLevel(*game_);
        const std::string screen = "Game/Canvas/Screens/LevelComplete";
        EXPECT_EQ(componentAt<TextLabel>(game_->world(), screen + "/Title").text, "关卡完成!");
        // The time depends on how the run went, so the expected text is built from the stored
        // value and not fixed: 83 would read 1:23.
        const int best = game_->engine->store().getInt(StoreKeys::levelTimeValue(1));
        EXPECT_EQ(componentAt<TextLabel>(game_->world(), screen + "/Time").text,
                  std::to_string(best / 60) + ":" + std::to_string(best % 60));
        for (int star = 1; star <= 3; ++star) {
            const std::string image = screen + "/Stars/Star" + std::to_string(star) + "/Image";
            // Stars fill from the first: with 1 earned only Star1 shows its image, with 0 none
            // does.
            EXPECT_EQ(objectAt(game_->world(), image).activeInHierarchy(), star <= c.earned)
                << "star " << star;
        }
    }
}

TEST_F(ShippedScreens, TheObjectiveShowsBeforeTheDriveAndItsButtonLeadsOn) {
    game_ = std::make_unique<Game>();
    game_->engine->scenes().loadScene(0);
    game_->frames(1);
    game_->engine->scenes().loadScene(kLoading);
    game_->runFor(3);
    // Three seconds have passed and the scene has not moved on: the objective waits for its
    // button.
    EXPECT_EQ(game_->active(), 4);
    EXPECT_TRUE(objectAt(game_->world(), "Canvas/Objective/Objectives/Level1").activeInHierarchy());
    click(*game_, "Canvas/Objective/OkButton");
    EXPECT_FALSE(objectAt(game_->world(), "Canvas/Objective").activeInHierarchy());
    // The gameplay loads in the background: give its parse real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Bounded by the clock and not by a number of frames: headless frames can run faster than real
    // time, so a count might be used up before the load is done. If the deadline passes, the check
    // after the loop fails.
    while (game_->active() != kGameplay && std::chrono::steady_clock::now() < deadline) {
        game_->frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(game_->active(), kGameplay);
}

TEST_F(ShippedScreens, TheLevelSelectsScrollAndTheShopsSlideMoveWhatIsDrawn) {
    // Five levels unlocked: the row scrolls level 5 to the first card's place.
    game_ = std::make_unique<Game>();
    game_->engine->scenes().loadScene(0);
    game_->frames(1);
    // Stored before the level select loads, so that the scene opens with the row already meant for
    // level 5.
    game_->engine->store().setInt(StoreKeys::kLevelsUnlocked, 5);
    game_->engine->scenes().loadScene(kLevelSelect);
    game_->runFor(0.5);
    ui_.gather(game_->world(), 1280, 720);
    const Vec2 fifth = middleOf(ui_, objectAt(game_->world(), "Canvas/Scroll/Content/Level5"));
    EXPECT_NEAR(fifth.x, 150, 0.5);  // where level 1 sits unscrolled: 60 + 180 / 2
    // The shop's price panel slides to the chosen vehicle.
    open(screen("shop"));
    SceneObject& tag = objectAt(game_->world(), "Canvas/Panel/PriceTag");
    click(*game_, "Canvas/Vehicles/Vehicle4");
    // Long enough for the slide to finish, as the position is measured only once.
    game_->runFor(6);
    ui_.gather(game_->world(), 1280, 720);
    // Centred at 640, slid by vehicle 4's slider_position, 320.
    EXPECT_NEAR(middleOf(ui_, tag).x, 960, 1);
}

TEST_F(ShippedScreens, BrakingAtSpeedHisses) {
    open(screen("gameplay HUD"));
    componentAt<Slider>(game_->world(), "Game/Canvas/HUD/PlayerUI/SpeedSlider").drag(30);
    game_->runFor(4);
    AudioSource& hiss = componentAt<AudioSource>(game_->world(), "SoundManager/Brake");
    // Silence at speed comes first, so the sound heard below must come from pressing the brake.
    EXPECT_FALSE(hiss.isPlaying());
    componentAt<PressControl>(game_->world(), "Game/Canvas/HUD/PlayerUI/Brake").press();
    // Enough frames for the press to be acted on, and few enough that the hiss should still be
    // sounding when it is checked.
    game_->frames(5);
    EXPECT_TRUE(hiss.isPlaying());
}

TEST_F(ShippedScreens, TheLoadingWheelTurns) {
    game_ = std::make_unique<Game>();
    game_->engine->scenes().loadScene(0);
    game_->runFor(0.5);
    ui_.gather(game_->world(), 1280, 720);
    float before = 0;
    for (const UiItem& it : ui_.items())
        before = it.object->name() == "Wheel" ? it.angle : before;
    game_->frames(10);
    // Angles are read from the gathered items, so the turn shows only after another gather.
    ui_.gather(game_->world(), 1280, 720);
    // Starts from the earlier angle, so a wheel missing from the second gather counts as not
    // turning and the test fails. One missing from both leaves 0 and 0, which fails as well.
    float after = before;
    for (const UiItem& it : ui_.items())
        after = it.object->name() == "Wheel" ? it.angle : after;
    EXPECT_NE(after, before);
}

}  // namespace
}  // namespace cb::window
