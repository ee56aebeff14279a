// The game's only way to the host activity (advertisements, rewarded videos, pages, exit).
// One persistent object: the first bridge created marks itself to survive scene loads;
// a later copy destroys its own object within the frame and never takes over.
//
// Each operation writes its warning line first, then, unless review mode `pingce` is on,
// calls the host method of the same purpose through the world's host bridge. A failing
// host call throws HostError out of the operation: whatever the caller did before the
// call stays done. In review mode exit() quits the app at once and showVideo() runs the
// video's reward on the screen that asks for it ("coin": VehicleSelection.GetCashReward,
// "unlockLevel": LevelMenuController.GetReward), found by type name so that the bridge
// needs no screen headers.
//
// Every frame the bridge watches two keys: Escape (the back key) calls exit(); D wipes the
// settings store, so every screen starts again from the first-run defaults.
#pragma once

#include <optional>
#include <string>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class AdController : public Component {
  public:
    // The bridge in force.
    static inline Ref<AdController> _AdController;

    // Review mode: no host call is made.
    bool pingce = false;
    // Set by the front-end (`--review-mode`): replaces the scene data's `pingce` of every
    // bridge created from then on.
    static inline std::optional<bool> reviewModeOverride;

    void onCreate() override;
    void onUpdate() override;

    void exit();
    void ShowAD();
    void ShowADChangePage();
    // `type` is "coin" or "unlockLevel"; the host invokes the reward operation later.
    void showVideo(std::string type);
    void moregame();
    void Privacy();

  private:
    // Host method `method` with no argument.
    void callHost(const char* method);
    // Review mode: the reward operation `op` of the active screen of type `screen`.
    void grantReward(const char* screen, const char* op);
};

}  // namespace cb
