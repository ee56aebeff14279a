// A row of cross-promotion icons: the object's children, one per advertised game. One
// icon shows at a time; every `waitTime` seconds of game time the next child in order
// takes its turn and the animator's "trigger" fires. Tapping an icon opens the web
// address that is the icon object's name at the moment of the tap, so adding a game
// needs no code.
//
// Scene data: at least one child, each with a Button; an Animator with the trigger
// "trigger" on the same object; `delay` and `randomNum` not negative, `waitTime` above 0.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

namespace cb {

class Animator;

class SetRandomGameIcons : public Component {
  public:
    int delay = 0;  // extra seconds before the first switch
    Ref<Animator> m_anim;
    int randomNum = 0;  // child index of the icon shown last
    float waitTime = 5.0f;

    // Takes the own animator and hooks every icon's button to open its address.
    void onCreate() override;
    // Starts the switching routine again; the rotation goes on from randomNum.
    void onEnable() override;

    // The switching routine: waits delay + waitTime, then switches every waitTime.
    Routine ChangeIcons();
    void DisableIcons();
    void openURL(std::string url);

    // The icons' click handler: opens the name of the icon just tapped (the focused one).
    void openClickedIcon();

  private:
    int triggerId_ = -1;
};

}  // namespace cb
