// The keyboard on the driving HUD: keys that work the HUD's widgets the way the mouse
// does. Up/Down move the throttle slider while held, Space holds the brake control,
// Left/Right step the turn slider by half its range, Enter presses the door button that
// is showing (open first, then close), C the camera button and P the pause button (or,
// while paused, the resume button). Every key also reaches the game through Input, so
// Escape (back) and D (clearing the store) keep their meaning there.
//
// Widgets are found by object name among the loaded scenes, inactive ones included, once
// per scene load; a key whose widget is missing or hidden does nothing.
#pragma once

#include <array>
#include <string_view>

#include "platform/core/handle.h"
#include "platform/input/input.h"

namespace cb {
class World;
class SceneObject;
class Button;
class PressControl;
class Slider;
}  // namespace cb

namespace cb::window {

class HudKeys {
  public:
    // Object names looked for, first match wins.
    static constexpr std::array<std::string_view, 2> kThrottleNames{"SpeedSlider", "speedSlider"};
    static constexpr std::array<std::string_view, 2> kTurnNames{"TurnSlider", "turnSlider"};
    static constexpr std::array<std::string_view, 3> kBrakeNames{"BrakeButton", "Brake",
                                                                 "BrakePedal"};
    static constexpr std::array<std::string_view, 1> kOpenDoorNames{"OpenDoorButton"};
    static constexpr std::array<std::string_view, 1> kCloseDoorNames{"CloseDoorButton"};
    static constexpr std::array<std::string_view, 2> kCameraNames{"CameraButton", "ChangeCamera"};
    static constexpr std::array<std::string_view, 2> kPauseNames{"PauseButton", "pauseButton"};
    static constexpr std::array<std::string_view, 2> kResumeNames{"ResumeButton", "Resume"};
    // The throttle runs its whole range in this many seconds of holding.
    static constexpr float kThrottleSweepSeconds = 1.5f;

    // Looks the widgets up again when the active scene is not the one resolved last.
    void resolve(World& world);
    void keyDown(Key key);
    void keyUp(Key key);
    // Moves the throttle while Up or Down is held; `seconds` of real time since the last call.
    void update(float seconds);

    Slider* throttle() const { return throttle_.get(); }
    Slider* turn() const { return turn_.get(); }
    PressControl* brake() const { return brake_.get(); }

  private:
    static void clickShown(const Ref<Button>& button);

    int resolvedScene_ = -1;
    const World* resolvedWorld_ = nullptr;
    Ref<Slider> throttle_, turn_;
    Ref<PressControl> brake_;
    Ref<Button> openDoor_, closeDoor_, camera_, pause_, resume_;
    bool up_ = false, down_ = false;
    float throttleTarget_ = 0;
};

}  // namespace cb::window
