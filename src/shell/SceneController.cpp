/*
 * Turns each navigation request (a given scene, next, previous, reload or main menu) into a build
 * index, records it in SceneNumber and passes it to LoadScene. LoadScene asks the scene manager
 * for the load and then notifies the ad bridge. On creation the object either claims the shared
 * instance or is destroyed as a duplicate.
 */
#include "shell/SceneController.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/scenes/scene_manager.h"
#include "shell/AdController.h"
#include "shell/ShellTexts.h"

namespace cb {

namespace texts = shell_texts;

CB_REGISTER_COMPONENT(SceneController, b) {
    b.field("SceneNumber", &SceneController::SceneNumber);
    b.field("MainMenuSceneNo", &SceneController::MainMenuSceneNo);
    b.field("currentLevel", &SceneController::currentLevel);
    b.field("vehicleNumber", &SceneController::vehicleNumber);
    b.op("LoadScene", &SceneController::LoadScene);
    b.op("GotoScene", &SceneController::GotoScene);
    b.op("NextScene", &SceneController::NextScene);
    b.op("PreviousScene", &SceneController::PreviousScene);
    b.op("ReloadScene", &SceneController::ReloadScene);
    b.op("GotoMainMenu", &SceneController::GotoMainMenu);
}

void SceneController::onCreate() {
    MakeSingleton(false);
}

// The first controller wins: a later copy leaves `instance` untouched, so the level and vehicle
// held by the first one stay in force.
void SceneController::MakeSingleton(bool _shouldDestroyOnLoad) {
    SceneController* current = instance.get();
    if (!current) {
        instance = this;
    } else if (current != this) {
        world().destroy(object());
    }
    // Also runs for the copy just destroyed; the isDestroyed() test in the callee keeps that copy
    // from being carried over.
    SetShouldDestroyOnLoad(_shouldDestroyOnLoad);
}

void SceneController::SetShouldDestroyOnLoad(bool value) {
    shouldDestroyOnLoad_ = value;
    // A copy on its way out is not kept: keeping it would carry its root, and whatever
    // else hangs there, into every later scene.
    if (!value && !object().isDestroyed())
        world().keepAcrossLoads(object());
}

void SceneController::LoadScene(int _SceneNumber) {
    logWarning(texts::kSceneIndex, _SceneNumber);
    world().scenes().loadScene(_SceneNumber);
    // Looked up only after the load was requested, so a missing bridge costs the page-change call
    // but not the scene change.
    AdController* bridge = AdController::_AdController.get();
    if (!bridge) {
        logError("SceneController: no AdController; no page-change call for scene ", _SceneNumber);
        return;
    }
    bridge->ShowADChangePage();
}

void SceneController::GotoScene(int _SceneNumber) {
    SceneNumber = _SceneNumber;
    LoadScene(SceneNumber);
}

void SceneController::NextScene() {
    // Counts from the active scene, not from the stored field: with scene 3 active this requests
    // 4, even if SceneNumber held 7.
    SceneNumber = getSceneNumber() + 1;
    LoadScene(SceneNumber);
}

void SceneController::PreviousScene() {
    SceneNumber = getSceneNumber();
    logInfo(texts::kHereIAmAgain, SceneNumber);
    SceneNumber = SceneNumber - 1;
    LoadScene(SceneNumber);
}

void SceneController::ReloadScene() {
    SceneNumber = getSceneNumber();
    LoadScene(SceneNumber);
}

void SceneController::GotoMainMenu() {
    SceneNumber = MainMenuSceneNo;
    LoadScene(SceneNumber);
}

int SceneController::getSceneNumber() const {
    return world().scenes().activeSceneBuildIndex();
}

}  // namespace cb
