/*
 * Handles the main menu's buttons and the state of its panels. Starting the menu hides the
 * settings and exit screens and may record the open-world flag in the settings store. Button
 * operations then toggle scene objects, ask SceneController for the next scene, or go to the host,
 * mostly through AdController. The two controllers are looked up through their static references
 * on each press, so the menu holds no pointer to them, and a missing one is logged and the press
 * dropped.
 */
#include "shell/MainMenuController.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/host/host_bridge.h"
#include "platform/store/settings_store.h"
#include "progress/StoreKeys.h"
#include "shell/AdController.h"
#include "shell/GameConstants.h"
#include "shell/SceneController.h"
#include "shell/ShellTexts.h"

namespace cb {

namespace texts = shell_texts;

namespace {

// The unlocked-level count at which the menu notes the open-world flag.
constexpr int kOpenWorldLevels = 10;

// Collects the faults in the menu's scene data. The screens are tested independently, so both can
// be reported in one pass, while a missing panel ends the check because the Animator test needs
// it.
void checkMainMenu(const MainMenuController& m, std::vector<std::string>& problems) {
    if (!m.SettingScreen)
        problems.push_back("SettingScreen is not set");
    if (!m.ExitScreen)
        problems.push_back("ExitScreen is not set");
    const SceneObject* panel = m.OptionsPanel.get();
    if (!panel) {
        problems.push_back("OptionsPanel is not set");
        return;
    }
    const Animator* animator = panel->getComponent<Animator>();
    // Stays false both when there is no Animator and when no parameter matches, so one message
    // covers both cases. Name and type must match on the same parameter: a trigger or number of
    // the right name does not count.
    bool hasParameter = false;
    if (animator) {
        for (const AnimatorParameter& p : animator->parameters)
            hasParameter |= p.name == texts::kShouldOpen && p.type == AnimatorParameterType::Bool;
    }
    if (!hasParameter) {
        problems.push_back(cat("OptionsPanel \"", panel->path(),
                               "\" needs an Animator with the bool parameter \"",
                               texts::kShouldOpen, "\""));
    }
}

// The screens are scene data; a missing one is reported instead of dereferenced.
SceneObject* screen(const Ref<SceneObject>& ref, const char* field) {
    SceneObject* o = ref.get();
    if (!o)
        logError("MainMenuController: ", field, " is not set");
    return o;
}

// Returns null after logging when there is no bridge, so callers test the result and skip their
// action. `action` serves only the log text.
AdController* bridge(const char* action) {
    AdController* b = AdController::_AdController.get();
    if (!b)
        logError("MainMenuController: no AdController for ", action);
    return b;
}

}  // namespace

CB_REGISTER_COMPONENT(MainMenuController, b) {
    b.field("SettingScreen", &MainMenuController::SettingScreen);
    b.field("ExitScreen", &MainMenuController::ExitScreen);
    b.field("OptionsPanel", &MainMenuController::OptionsPanel);
    // onStart does not send this value to the Animator, so the scene's value is simply the state
    // that the first toggle inverts.
    b.field("isOptionsPanelOpen", &MainMenuController::isOptionsPanelOpen);
    b.op("Play", &MainMenuController::Play);
    b.op("Settings", &MainMenuController::Settings);
    b.op("Privacy", &MainMenuController::Privacy);
    b.op("moregame", &MainMenuController::moregame);
    b.op("Exit", &MainMenuController::Exit);
    b.op("DoExit", &MainMenuController::DoExit);
    b.op("DontExit", &MainMenuController::DontExit);
    b.op("ShowOptionsPanel", &MainMenuController::ShowOptionsPanel);
    b.op("Game1", &MainMenuController::Game1);
    b.op("Game2", &MainMenuController::Game2);
    b.op("Game3", &MainMenuController::Game3);
    b.op("RateUs", &MainMenuController::RateUs);
    b.op("MoreAppsYes", &MainMenuController::MoreAppsYes);
    b.check(&checkMainMenu);
}

// Both screens are hidden whatever state the scene was saved in. A missing one is logged and does
// not stop the remaining steps.
void MainMenuController::onStart() {
    if (SceneObject* s = screen(SettingScreen, "SettingScreen"))
        s->setActive(false);
    if (SceneObject* s = screen(ExitScreen, "ExitScreen"))
        s->setActive(false);
    SettingsStore& store = world().store();
    // A count of exactly 10 sets the flag; any other count leaves the stored value as it is.
    if (store.getInt(StoreKeys::kLevelsUnlocked) == kOpenWorldLevels)
        store.setInt(StoreKeys::kHasOpenWorldMode, 1);
}

void MainMenuController::Play() {
    SceneController* scenes = SceneController::instance.get();
    if (!scenes) {
        logError("MainMenuController: no SceneController to play with");
        return;
    }
    scenes->NextScene();
}

// The argument is inverted: false shows the settings screen and true hides it, so one operation
// serves both the opening and the closing button.
void MainMenuController::Settings(bool shouldClose) {
    if (SceneObject* s = screen(SettingScreen, "SettingScreen"))
        s->setActive(!shouldClose);
}

void MainMenuController::Privacy() {
    if (AdController* b = bridge("Privacy"))
        b->Privacy();
}

void MainMenuController::moregame() {
    if (AdController* b = bridge("moregame"))
        b->moregame();
}

// Calls the host directly, so it needs no AdController and does not consult `pingce`. DoExit goes
// through the bridge, where review mode quits the app instead.
void MainMenuController::Exit() {
    logInfo(texts::kMenuExit);
    world().host().call(texts::kExit, std::nullopt);
}

void MainMenuController::DoExit() {
    if (AdController* b = bridge("exit"))
        b->exit();
}

void MainMenuController::DontExit() {
    if (SceneObject* s = screen(ExitScreen, "ExitScreen"))
        s->setActive(false);
}

void MainMenuController::ShowOptionsPanel() {
    logInfo(texts::kOptionsToggled);
    // The flag flips before the panel is looked up, so it changes even when the panel or its
    // Animator is missing. Starting from false, the first press sends true to the Animator and the
    // second sends false.
    isOptionsPanelOpen = !isOptionsPanelOpen;
    SceneObject* panel = screen(OptionsPanel, "OptionsPanel");
    // A null panel was already logged by screen(), so the branch below logs only for a panel that
    // lacks an Animator.
    Animator* animator = panel ? panel->getComponent<Animator>() : nullptr;
    if (!animator) {
        if (panel)
            logError("MainMenuController: OptionsPanel \"", panel->path(), "\" has no Animator");
        return;
    }
    animator->setBool(texts::kShouldOpen, isOptionsPanelOpen);
}

// This member and the two after it give buttons an operation on this component, since bindings
// name a component and not a static function.
void MainMenuController::Game1() {
    GameConstants::Game1();
}

void MainMenuController::Game2() {
    GameConstants::Game2();
}

void MainMenuController::Game3() {
    GameConstants::Game3();
}

}  // namespace cb
