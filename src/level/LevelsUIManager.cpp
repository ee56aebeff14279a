/*
 * Controls the gameplay scene's user interface: screens, pausing, offers, the turn hint, door
 * buttons and camera changes. Most methods are registered as operations under fixed names, and the
 * flow methods meet in LockScreens, which shows one screen, may hide the rest, and triggers the
 * matching ad, sound and timer work. Pausing rests on pausePress together with the clock's time
 * scale: Pause and PauseGameforVideo set both, and Resume undoes both. Other controllers are
 * reached through their singletons, which may be absent, so each use is checked first.
 */
#include "level/LevelsUIManager.h"

#include <algorithm>

#include <limits>

#include "level/LevelsController.h"
#include "level/Timer.h"
#include "platform/camera/vehicle_camera_controller.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_label.h"
#include "progress/GameController.h"
#include "progress/PlayerController.h"
#include "shell/AdController.h"
#include "shell/GameConstants.h"
#include "shell/SceneController.h"
#include "shell/SoundManager.h"

namespace cb {

namespace {

// Screens the level flow shows in every level; a missing entry would show nothing.
void checkScreenTable(const LevelsUIManager& m, std::vector<std::string>& problems) {
    constexpr ScreenName kShown[] = {ScreenName::PauseScreen,
                                     ScreenName::LevelCompleteScreen,
                                     ScreenName::LastLevelCompleteScreen,
                                     ScreenName::TimesUpScreen,
                                     ScreenName::GameOverScreen,
                                     ScreenName::TimeRewardedVideoScreen};
    for (ScreenName name : kShown) {
        // An entry counts only if its name matches and its object reference is set.
        const bool present = std::any_of(
            m.Screens.begin(), m.Screens.end(),
            [&](const DialogScreen& d) { return d._ScreenName == name && d.ScreenObject; });
        if (!present) {
            std::string label = "?";
            // The enum table is searched backwards, from value to text, to name the screen in the
            // report. A value without a text stays "?".
            for (const auto& [text, value] : *EnumNames<ScreenName>::table) {
                if (value == name)
                    label = text;
            }
            problems.push_back("the screen table has no entry with an object for " + label);
        }
    }
}

}  // namespace

CB_REGISTER_COMPONENT(LevelsUIManager, b) {
    using M = LevelsUIManager;
    // The table check is registered beside the fields, separate from normal play.
    b.check(&checkScreenTable);
    b.field("Canvases", &M::Canvases);
    b.field("Screens", &M::Screens);
    b.field("pausePress", &M::pausePress);
    b.field("speedSlider", &M::speedSlider);
    b.field("turnSlider", &M::turnSlider);
    b.field("YourSpeedUI", &M::YourSpeedUI);
    b.field("PlayerUI", &M::PlayerUI);
    b.field("OpenDoorButton", &M::OpenDoorButton);
    b.field("CloseDoorButton", &M::CloseDoorButton);
    b.field("TurnAheadUI", &M::TurnAheadUI);
    b.field("LeftTurnImage", &M::LeftTurnImage);
    b.field("RightTurnImage", &M::RightTurnImage);
    b.field("SlowDownUI", &M::SlowDownUI);
    b.field("GameOverText", &M::GameOverText);
    b.field("_timerScript", &M::_timerScript);

    // MakeSingleton is overloaded, so the cast picks the version without an argument.
    b.op("MakeSingleton", static_cast<void (M::*)()>(&M::MakeSingleton));
    b.op("SetGameOverText", &M::SetGameOverText);
    b.op("Pause", &M::Pause);
    b.op("PauseGameforVideo", &M::PauseGameforVideo);
    b.op("Resume", &M::Resume);
    b.op("Restart", &M::Restart);
    b.op("GotoNextLevel", &M::GotoNextLevel);
    b.op("GotoMainMenu", &M::GotoMainMenu);
    b.op("Game1", &M::Game1);
    b.op("Game2", &M::Game2);
    b.op("Game3", &M::Game3);
    b.op("ShowTimeRewardedVideoScreen", &M::ShowTimeRewardedVideoScreen);
    b.op("ShowTimeRewardedScreen", &M::ShowTimeRewardedScreen);
    b.op("GetReward", &M::GetReward);
    b.op("NoRewardForUser", &M::NoRewardForUser);
    b.op("DismissRewardedVideoScreen", &M::DismissRewardedVideoScreen);
    b.op("ShowHealthRewardedVideoScreen", &M::ShowHealthRewardedVideoScreen);
    b.op("ShowHealthRewardedScreen", &M::ShowHealthRewardedScreen);
    b.op("GetHealthReward", &M::GetHealthReward);
    b.op("NoHealthRewardForUser", &M::NoHealthRewardForUser);
    b.op("DismissHealthRewardedVideoScreen", &M::DismissHealthRewardedVideoScreen);
    b.op("RateUs", &M::RateUs);
    b.op("RateUsLikeIt", &M::RateUsLikeIt);
    b.op("RateUsDismiss", &M::RateUsDismiss);
    b.op("RateUsScreen", &M::RateUsScreen);
    b.op("WatchVideo", &M::WatchVideo);
    b.op("WatchHealthVideo", &M::WatchHealthVideo);
    b.op("RegisterRewardCallBack", &M::RegisterRewardCallBack);
    b.op("UnRegisterRewardCallBack", &M::UnRegisterRewardCallBack);
    b.op("onRewardedVideoCompleted", &M::onRewardedVideoCompleted);
    b.op("RewardedVideoComp", &M::RewardedVideoComp);
    b.op("EnableCanvases", &M::EnableCanvases);
    b.op("ShowTurnAheadUI", &M::ShowTurnAheadUI);
    b.op("HideTurnAheadUI", &M::HideTurnAheadUI);
    b.op("OpenTrainDoor", &M::OpenTrainDoor);
    b.op("CloseTrainDoor", &M::CloseTrainDoor);
    b.op("ChangeCamera", &M::ChangeCamera);
}

namespace {

// The vehicle controller's door operations, reached by name so that level play does not
// depend on the vehicle's classes.
constexpr std::string_view kOpenTrainDoors = "OpenTrainDoors";
constexpr std::string_view kCloseTrainDoors = "CloseTrainDoors";

// Calls operation `op` (no argument) on the first component of `object` that has it.
bool callOperation(SceneObject& object, std::string_view op) {
    for (const auto& component : object.components()) {
        // A component may have no type information; it is passed over like one that lacks the
        // operation.
        const OpInfo* info = component->type() ? component->type()->op(op) : nullptr;
        // An operation of the same name that expects an argument is not called, since an empty
        // Value is all that is passed.
        if (info && info->arg == ValueKind::None && !component->isDestroyed()) {
            info->invoke(*component, Value{});
            return true;
        }
    }
    return false;
}

// An unset reference is logged with its field name and otherwise ignored, so one missing object
// does not stop the caller's remaining steps.
void setActive(const Ref<SceneObject>& object, bool active, std::string_view field) {
    if (SceneObject* o = object.get()) {
        o->setActive(active);
    } else {
        logError("LevelsUIManager: ", field, " is not set");
    }
}

// Whether table entry `screen` is screen `name`; none names no screen, so an entry left
// without a name is never shown by it.
bool isScreen(const DialogScreen& screen, ScreenName name) {
    return name != ScreenName::none && screen._ScreenName == name;
}

// PauseScreen is not listed because Pause asks for its ad itself; adding it here would ask twice.
bool isAdScreen(ScreenName name) {
    return name == ScreenName::LevelCompleteScreen || name == ScreenName::LastLevelCompleteScreen ||
           name == ScreenName::GameOverScreen;
}

// The result is null when there is no sound manager, so each caller tests it.
SoundManager* sounds() {
    return SoundManager::instance.get();
}

}  // namespace

// --- lifecycle and singleton ---

void LevelsUIManager::onCreate() {
    MakeSingleton();
}

void LevelsUIManager::onEnable() {
    // The turn hint starts hidden each time this component is enabled, until ShowTurnAheadUI is
    // called.
    HideTurnAheadUI();
}

void LevelsUIManager::onStart() {
    // Besides moving to a view, this first call hands the camera the player's vehicle.
    ChangeCamera();
}

void LevelsUIManager::MakeSingleton() {
    // The newest manager wins: the object of an earlier one is destroyed. Calling this again on
    // the current instance destroys nothing.
    LevelsUIManager* current = instance.get();
    if (current && current != this)
        world().destroy(current->object());
    instance = this;
}

void LevelsUIManager::MakeSingleton(bool _shouldDestroyOnLoad) {
    MakeSingleton();
    SetShouldDestroyOnLoad(_shouldDestroyOnLoad);
}

void LevelsUIManager::SetShouldDestroyOnLoad(bool value) {
    shouldDestroyOnLoad_ = value;
    // Only false has an effect beyond the flag. A later true does not take back the request to
    // keep the object across loads.
    if (!value)
        world().keepAcrossLoads(object());
}

// --- screens ---

void LevelsUIManager::LockScreens(ScreenName _screenName, bool shouldHideOtherScreens) {
    // Every entry with the wanted name is shown, not just the first. With ScreenName::none nothing
    // matches, so none together with shouldHideOtherScreens clears all screens, which is how
    // Resume uses it.
    for (const DialogScreen& screen : Screens) {
        SceneObject* screenObject = screen.ScreenObject.get();
        if (isScreen(screen, _screenName)) {
            if (screenObject) {
                screenObject->setActive(true);
            } else {
                logError("LevelsUIManager: a Screens entry of the shown screen has no object");
            }
            // The ad belongs to the matching entry: a screen missing from the table asks for none,
            // while an entry without an object still does.
            if (isAdScreen(_screenName))
                showAd();
        } else if (shouldHideOtherScreens && screenObject) {
            screenObject->setActive(false);
        }
    }
    // Runs once per call, even when the table had no matching entry, so an end screen's sound and
    // timer work do not depend on it.
    PlayScreenSounds(_screenName);
}

void LevelsUIManager::PlayScreenSounds(ScreenName _screenName) {
    Timer* timer = _timerScript.get();
    switch (_screenName) {
        case ScreenName::LevelCompleteScreen:
        case ScreenName::LastLevelCompleteScreen:
            if (sounds())
                sounds()->SetLevelCompleteSound();
            // Only a completed run can be the level's best time.
            if (timer)
                timer->SetLevelCompleteTime();
            break;
        case ScreenName::TimesUpScreen:
            if (sounds())
                sounds()->SetLevelFailSound();
            if (timer)
                timer->RefreshLevelCompleteTime();
            break;
        case ScreenName::GameOverScreen:
            // This stops the clock without setting pausePress, so Resume will not restart the game
            // from here.
            setTimeScale(0);
            if (sounds())
                sounds()->SetLevelFailSound();
            if (timer)
                timer->RefreshLevelCompleteTime();
            break;
        default:
            // Returning here keeps the missing-timer error below for the end screens, the only
            // ones that use the timer.
            return;
    }
    if (!timer)
        logError("LevelsUIManager: _timerScript is not set; the end-screen times stay");
}

SceneObject* LevelsUIManager::getScreenObject(ScreenName _uiName) const {
    // The first entry with the name decides, even if its object is gone; the result is then null,
    // as it is for an unknown name.
    for (const DialogScreen& screen : Screens) {
        if (isScreen(screen, _uiName))
            return screen.ScreenObject.get();
    }
    return nullptr;
}

void LevelsUIManager::DeactiveScreen(ScreenName _screenName) {
    // Unlike LockScreens this only hides: no ad, no sound and no change to the clock.
    for (const DialogScreen& screen : Screens) {
        if (isScreen(screen, _screenName) && screen.ScreenObject) {
            screen.ScreenObject->setActive(false);
        }
    }
}

void LevelsUIManager::SetGameOverText(std::string gameoverText) {
    // Both an unset reference and an object without a label end up as null, so one test covers
    // them.
    TextLabel* label = GameOverText ? GameOverText->getComponent<TextLabel>() : nullptr;
    if (!label) {
        logError("LevelsUIManager: GameOverText has no text label for \"", gameoverText, "\"");
        return;
    }
    label->text = std::move(gameoverText);
}

// --- pause and flow ---

void LevelsUIManager::Pause() {
    // A second press while paused must not mute, show the screen and ask for an ad again.
    if (pausePress)
        return;
    if (sounds())
        sounds()->MuteSounds(true);
    pausePress = true;
    setTimeScale(0);
    LockScreens(ScreenName::PauseScreen, true);
    // LockScreens asks for no ad on the pause screen, so it is done here.
    showAd();
}

void LevelsUIManager::PauseGameforVideo() {
    // Shares pausePress with Pause, so one Resume ends either kind of pause. No screen or ad is
    // shown here; the offer methods choose their own screen afterwards.
    if (pausePress)
        return;
    if (sounds())
        sounds()->MuteSounds(true);
    pausePress = true;
    setTimeScale(0);
}

void LevelsUIManager::Resume() {
    // Not paused, e.g. stopped by the game-over screen: nothing to resume.
    if (!pausePress)
        return;
    pausePress = false;
    setTimeScale(1);
    // No entry matches none, so this hides every screen in the table.
    LockScreens(ScreenName::none, true);
    if (sounds())
        sounds()->MuteSounds(false);
}

void LevelsUIManager::Restart() {
    // A pause or the game-over screen may have left the time scale at 0, which would otherwise
    // still be in force when the reload is requested.
    setTimeScale(1);
    if (SceneController::instance) {
        SceneController::instance->ReloadScene();
    } else {
        logError("Restart: no SceneController");
    }
}

void LevelsUIManager::GotoNextLevel() {
    SceneController* scenes = SceneController::instance.get();
    if (!scenes) {
        logError("GotoNextLevel: no SceneController");
        return;
    }
    // Adding 1 to the largest int would overflow, which is undefined behaviour.
    if (scenes->currentLevel == std::numeric_limits<int>::max()) {
        logError("GotoNextLevel: no level after ", scenes->currentLevel);
        return;
    }
    // The new number has to be in SceneController before the scene changes, because
    // LevelsController reads it from there when it starts.
    scenes->currentLevel += 1;
    // The scene before the gameplay scene leads into the next level.
    scenes->PreviousScene();
}

void LevelsUIManager::GotoMainMenu() {
    setTimeScale(1);
    SceneController* scenes = SceneController::instance.get();
    if (!scenes) {
        logError("GotoMainMenu: no SceneController");
        return;
    }
    // SceneNumber is updated along with the load, so that SceneController's record matches the
    // scene being opened.
    scenes->SceneNumber = scenes->MainMenuSceneNo;
    scenes->LoadScene(scenes->SceneNumber);
}

void LevelsUIManager::Game1() {
    GameConstants::Game1();
}
void LevelsUIManager::Game2() {
    GameConstants::Game2();
}
void LevelsUIManager::Game3() {
    GameConstants::Game3();
}

// --- time-up offer ---

void LevelsUIManager::ShowTimeRewardedVideoScreen() {
    // The offer appears after a delay, and the level may be completed in the meantime;
    // ShowTimeRewardedScreen checks for that.
    invoke("ShowTimeRewardedScreen", kTimeOfferDelay);
}

bool LevelsUIManager::completionScreenShowing() const {
    const SceneObject* complete = getScreenObject(ScreenName::LevelCompleteScreen);
    const SceneObject* last = getScreenObject(ScreenName::LastLevelCompleteScreen);
    // activeInHierarchy also takes the parents into account, so a screen under a switched-off
    // parent does not count as showing.
    return (complete && complete->activeInHierarchy()) || (last && last->activeInHierarchy());
}

void LevelsUIManager::ShowTimeRewardedScreen() {
    if (completionScreenShowing())
        return;
    // Pausing first sets pausePress, without which the later Resume would return early and leave
    // the offer on screen.
    PauseGameforVideo();
    LockScreens(ScreenName::TimeRewardedVideoScreen, true);
}

void LevelsUIManager::GetReward() {
    // The timer is taken from the level controller, not from this object's _timerScript. Each link
    // in the chain may be missing, and any gap ends in a null timer.
    const LevelsController* levels =
        GameController::instance ? GameController::instance->m_levelController.get() : nullptr;
    Timer* timer = levels ? levels->_timerScript.get() : nullptr;
    if (timer) {
        timer->TimesUp = false;
        // LevelTime is set as a point on the scene's clock, not as a remaining time. At 130 since
        // the scene load it becomes 130 plus kTimeReward, whatever the old limit was.
        timer->LevelTime = static_cast<float>(world().clock().timeSinceSceneLoad()) + kTimeReward;
    } else {
        logError("GetReward: the level controller holds no timer; no time added");
    }
    // Done even when no timer was found, so that the game does not stay paused behind the offer.
    Resume();
}

void LevelsUIManager::NoRewardForUser() {
    // There is no Resume here: if the offer paused the game, it stays paused behind the time-up
    // screen.
    LockScreens(ScreenName::TimesUpScreen, true);
}

void LevelsUIManager::DismissRewardedVideoScreen() {
    // Resume hides all screens, so it must come before the time-up screen is shown; the other way
    // round would hide that screen again.
    Resume();
    LockScreens(ScreenName::TimesUpScreen, true);
}

// --- second offer ---

void LevelsUIManager::ShowHealthRewardedVideoScreen() {
    invoke("ShowHealthRewardedScreen", kHealthOfferDelay);
}

void LevelsUIManager::ShowHealthRewardedScreen() {
    // The same rule as for the time offer: a level completed during the delay keeps its completion
    // screen.
    if (completionScreenShowing())
        return;
    PauseGameforVideo();
    LockScreens(ScreenName::BulletRewardedVideoScreen, true);
}

void LevelsUIManager::GetHealthReward() {
    Resume();
}

void LevelsUIManager::NoHealthRewardForUser() {
    // Through LockScreens this screen also stops the clock, and asks for an ad if the table has an
    // entry for it.
    LockScreens(ScreenName::GameOverScreen, true);
}

void LevelsUIManager::DismissHealthRewardedVideoScreen() {
    // As in DismissRewardedVideoScreen, resuming afterwards would hide the screen shown next.
    Resume();
    LockScreens(ScreenName::TimesUpScreen, true);
}

// --- driving HUD ---

void LevelsUIManager::EnableCanvases(bool shouldEnable) {
    for (const Ref<SceneObject>& canvas : Canvases) {
        setActive(canvas, shouldEnable, "a Canvases entry");
    }
    // The manager's own object is switched along with the canvases, so passing false also
    // deactivates the object this component sits on.
    object().setActive(shouldEnable);
}

void LevelsUIManager::ShowTurnAheadUI(bool shouldTurnLeft) {
    setActive(TurnAheadUI, true, "TurnAheadUI");
    // The two arrows get opposite states, so a call never leaves both directions showing: true
    // shows left and hides right.
    setActive(LeftTurnImage, shouldTurnLeft, "LeftTurnImage");
    setActive(RightTurnImage, !shouldTurnLeft, "RightTurnImage");
}

void LevelsUIManager::HideTurnAheadUI() {
    setActive(TurnAheadUI, false, "TurnAheadUI");
}

void LevelsUIManager::OpenTrainDoor() {
    // Hidden first, so that a second press cannot reach the vehicle.
    setActive(OpenDoorButton, false, "OpenDoorButton");
    callVehicle(kOpenTrainDoors);
}

void LevelsUIManager::CloseTrainDoor() {
    // Hidden before the call for the same reason as the open button. Neither door method brings
    // the other button back.
    setActive(CloseDoorButton, false, "CloseDoorButton");
    callVehicle(kCloseTrainDoors);
}

void LevelsUIManager::ChangeCamera() {
    GameController* game = GameController::instance.get();
    // Without a GameController the camera is null as well, so passing the test below also proves
    // that game can be used.
    VehicleCameraController* camera = game ? game->m_VehicleCameraController.get() : nullptr;
    if (!camera) {
        logError("ChangeCamera: the GameController holds no vehicle camera");
        return;
    }
    // The views are those of the vehicle the player drives.
    PlayerController* player = game->m_playerController.get();
    // Assigned again on each change, so a new player vehicle is picked up. Without a player
    // controller the reference is cleared instead of keeping the old vehicle.
    camera->vehicle = player ? player->m_player : Ref<SceneObject>();
    camera->cycleView();
}

// --- helpers ---

void LevelsUIManager::setTimeScale(float scale) {
    world().clock().setTimeScale(scale);
}

void LevelsUIManager::showAd() {
    if (AdController::_AdController) {
        AdController::_AdController->ShowAD();
    } else {
        logError("LevelsUIManager: no AdController to ask for an ad");
    }
}

void LevelsUIManager::callVehicle(std::string_view op) {
    GameController* game = GameController::instance.get();
    // The controller only serves to find the vehicle's object. The operation may sit on any
    // component of that object.
    const Component* player = game ? game->m_playerController.get() : nullptr;
    if (!player) {
        logError("LevelsUIManager: the GameController holds no player vehicle for ", op);
        return;
    }
    // False means no usable component offered the operation. The door button is already hidden by
    // then, so the log is the only sign of it.
    if (!callOperation(player->object(), op)) {
        logError("LevelsUIManager: no component on the player vehicle \"", player->object().path(),
                 "\" has operation ", op);
    }
}

}  // namespace cb
