// The gameplay scene's manager of level screens and driving HUD; one per scene, reached
// through `instance`. Screens: one table, one operation to show them with their ad,
// sound and best-time side effects; pause and resume by the time scale; the time-up offer
// of 75 more seconds; leaving the level. HUD: references to the driving controls for the
// vehicle and the tasks, the turn-ahead sign, the door buttons and the camera switch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "level/DialogScreen.h"
#include "level/ScreenName.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class SceneObject;
class Slider;
class Timer;

class LevelsUIManager : public Component {
  public:
    static constexpr float kTimeReward = 75;
    static constexpr double kTimeOfferDelay = 0.5;
    static constexpr double kHealthOfferDelay = 1.0;

    // The current manager; the newest one replaces an older one.
    static inline Ref<LevelsUIManager> instance;

    // HUD canvases.
    std::vector<Ref<SceneObject>> Canvases;
    // The screen table, in the order of the show and hide pass.
    std::vector<DialogScreen> Screens;
    // True while paused by Pause() or PauseGameforVideo().
    bool pausePress = false;
    // Driving HUD.
    Ref<Slider> speedSlider;
    Ref<Slider> turnSlider;
    Ref<SceneObject> YourSpeedUI;
    Ref<SceneObject> PlayerUI;
    Ref<SceneObject> OpenDoorButton;
    Ref<SceneObject> CloseDoorButton;
    Ref<SceneObject> TurnAheadUI;
    Ref<SceneObject> LeftTurnImage;
    Ref<SceneObject> RightTurnImage;
    Ref<SceneObject> SlowDownUI;
    Ref<SceneObject> GameOverText;
    Ref<Timer> _timerScript;

    void onCreate() override;
    void onEnable() override;
    void onStart() override;

    // --- singleton ---
    void MakeSingleton();
    void MakeSingleton(bool _shouldDestroyOnLoad);
    bool ShouldDestroyOnLoad() const { return shouldDestroyOnLoad_; }
    // false marks the manager's object to survive scene loads.
    void SetShouldDestroyOnLoad(bool value);

    // --- screens ---
    void LockScreens(ScreenName _screenName, bool shouldHideOtherScreens);
    void DeactiveScreen(ScreenName _screenName);
    // The first entry's object for `_uiName`, or nullptr.
    SceneObject* getScreenObject(ScreenName _uiName) const;
    void PlayScreenSounds(ScreenName _screenName);
    void SetGameOverText(std::string gameoverText);

    // --- pause and flow ---
    void Pause();
    void PauseGameforVideo();
    void Resume();
    void Restart();
    void GotoNextLevel();
    void GotoMainMenu();
    void Game1();
    void Game2();
    void Game3();

    // --- time-up offer ---
    void ShowTimeRewardedVideoScreen();
    void ShowTimeRewardedScreen();
    void GetReward();
    void NoRewardForUser();
    void DismissRewardedVideoScreen();

    // --- second offer (nothing in the game opens it) ---
    void ShowHealthRewardedVideoScreen();
    void ShowHealthRewardedScreen();
    void GetHealthReward();
    void NoHealthRewardForUser();
    void DismissHealthRewardedVideoScreen();

    // Entry points for bindings made outside the game logic; they do nothing.
    void RateUs() {}
    void RateUsLikeIt() {}
    void RateUsDismiss() {}
    void RateUsScreen() {}
    void WatchVideo() {}
    void WatchHealthVideo() {}
    void RegisterRewardCallBack() {}
    void UnRegisterRewardCallBack() {}
    void onRewardedVideoCompleted() {}
    void RewardedVideoComp() {}

    // --- driving HUD ---
    // Shows or hides every canvas, then the manager's own object.
    void EnableCanvases(bool shouldEnable);
    void ShowTurnAheadUI(bool shouldTurnLeft);
    void HideTurnAheadUI();
    void OpenTrainDoor();
    void CloseTrainDoor();
    void ChangeCamera();

  private:
    void setTimeScale(float scale);
    void showAd();
    // Whether either completion screen is showing: a completed level gets no offer.
    bool completionScreenShowing() const;
    // Calls operation `op` on the player's vehicle controller.
    void callVehicle(std::string_view op);

    bool shouldDestroyOnLoad_ = true;
};

}  // namespace cb
