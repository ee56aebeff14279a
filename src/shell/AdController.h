// The game's only way to the host activity (advertisements, rewarded videos, pages, exit).
// One persistent object: the first bridge created marks itself to survive scene loads;
// a later copy destroys its own object within the frame and never takes over.
//
// Each operation writes its warning line first, then, unless review mode `pingce` is on,
// calls the host method of the same purpose. A failing host call throws HostError out of
// the operation: whatever the caller did before the call stays done.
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
};

}  // namespace cb
