// The main menu's button handlers: play, the settings screen, the options panel, the
// host's privacy and more-games pages, and the two ways out (Exit goes straight to the
// host, DoExit through the bridge, which honours review mode).
//
// Scene data: SettingScreen, ExitScreen and OptionsPanel are set, and OptionsPanel carries
// an Animator with the bool parameter "ShouldOpen" (see the data check).
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class SceneObject;

class MainMenuController : public Component {
  public:
    Ref<SceneObject> SettingScreen;
    Ref<SceneObject> ExitScreen;
    Ref<SceneObject> OptionsPanel;
    // Whether the options panel counts as open; true on every entry to the menu.
    bool isOptionsPanelOpen = true;

    // Hides the settings and exit screens; notes the open-world flag at 10 unlocked levels.
    void onStart() override;

    void Play();
    // false shows the settings screen, true hides it.
    void Settings(bool shouldClose);
    void Privacy();
    void moregame();
    // The host's "exit", without the review-mode test.
    void Exit();
    // The bridge's exit(), which quits at once in review mode.
    void DoExit();
    void DontExit();
    // Flips isOptionsPanelOpen and hands it to the panel's "ShouldOpen"; the panel's
    // animation does the moving.
    void ShowOptionsPanel();
    void Game1();
    void Game2();
    void Game3();
    void RateUs() {}
    void MoreAppsYes() {}
};

}  // namespace cb
