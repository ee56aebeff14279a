// The one navigation object of the game. Created in the splash scene, it survives every
// scene load; copies placed in later scenes remove themselves. It moves between scenes
// by build index and carries the two choices made in the menus into the gameplay scene:
// `currentLevel` (from 1) and `vehicleNumber` (from 0), kept in memory only.
//
// Every move goes through LoadScene: a warning line, the load request (taking effect next
// frame), then one page-change call to the host bridge. A failing host call throws
// HostError to the caller after the load was requested, so the scene still changes.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

// Kinds of scene. Not build indices: no navigation operation takes or returns one.
enum class SceneTypes {
    MainMenu = 1,
    SelectionScene = 2,
    FinalScene = 3,
    OnSuccess = 4,
    OnFailure = 5,
    OnPause = 6,
    StoreScene = 7,
    Gameplay = 8,
    MidScene1 = 9,
    MidScene2 = 10,
    MidScene3 = 11,
    AppExit = 12,
    LoadingScene1 = 13,
    LoadingScene2 = 14,
    RewardedVideo = 15,
};

class SceneController : public Component {
  public:
    // The controller in force; empty until the first one is created.
    static inline Ref<SceneController> instance;

    int SceneNumber = 0;      // build index last requested through the controller
    int MainMenuSceneNo = 0;  // build index of the main menu, set with the scene
    int currentLevel = 1;     // the level to play, from 1
    int vehicleNumber = 0;    // the chosen vehicle, from 0

    void onCreate() override;

    // The one place that changes scene.
    void LoadScene(int _SceneNumber);
    void GotoScene(int _SceneNumber);
    void NextScene();
    void PreviousScene();
    void ReloadScene();
    void GotoMainMenu();
    // Build index of the active scene.
    int getSceneNumber() const;

    // The first controller becomes `instance`; a later one destroys its own object.
    void MakeSingleton(bool _shouldDestroyOnLoad);
    bool ShouldDestroyOnLoad() const { return shouldDestroyOnLoad_; }
    // false marks the controller's object to survive scene loads.
    void SetShouldDestroyOnLoad(bool value);

  private:
    bool shouldDestroyOnLoad_ = true;
};

}  // namespace cb
