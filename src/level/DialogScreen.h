// One entry of the screen table: which screen, and its scene object.
#pragma once

#include "level/ScreenName.h"
#include "platform/core/handle.h"

namespace cb {

class SceneObject;

struct DialogScreen {
    ScreenName _ScreenName = ScreenName::none;
    Ref<SceneObject> ScreenObject;
    // Kept with the scene data; which screens ask for an ad goes by the screen's name.
    bool shouldShowAd = false;
};

}  // namespace cb
