// The keyboard on the driving HUD: keys that work the HUD's widgets the way the mouse
// does. Up/Down move the throttle slider while held, Space holds the brake control,
// Left/Right hold the turn slider at that end for as long as they are held (as a finger
// on it would; letting go leaves it to the game), Enter presses the door button that is
// showing (open first, then close), C the camera button and P the pause button (or,
// while paused, the resume button). Every key also reaches the game through Input, so
// Escape (back) keeps its meaning there.
//
// Widgets are found by object name among the loaded scenes, inactive ones included, once
// per scene load; a key whose widget is missing, hidden, or behind a modal panel of the
// window's UiLayer (setUi) does nothing.
#pragma once

#include <array>
#include <string_view>

#include "platform/core/handle.h"
#include "platform/input/input.h"

namespace cb {
class Component;
class World;
class SceneObject;
class Button;
class PressControl;
class Slider;
}  // namespace cb

namespace cb::window {

class UiLayer;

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

    // The widgets as the window shows them: keys do nothing to what a modal panel covers.
    void setUi(const UiLayer* ui) { ui_ = ui; }
    // Looks the widgets up again when the active scene is not the one resolved last.
    void resolve(World& world);
    void keyDown(Key key);
    void keyUp(Key key);
    // Moves the throttle while Up or Down is held and keeps the turn slider at the end of
    // a held Left or Right; `seconds` of real time since the last call.
    void update(float seconds);

    Slider* throttle() const { return throttle_.get(); }
    Slider* turn() const { return turn_.get(); }
    PressControl* brake() const { return brake_.get(); }

  private:
    bool usable(const Component* c) const;
    void clickShown(const Ref<Button>& button) const;
    void holdTurn() const;

    const UiLayer* ui_ = nullptr;
    int resolvedScene_ = -1;
    const World* resolvedWorld_ = nullptr;
    Ref<Slider> throttle_, turn_;
    Ref<PressControl> brake_;
    Ref<Button> openDoor_, closeDoor_, camera_, pause_, resume_;
    bool up_ = false, down_ = false;
    bool left_ = false, right_ = false;
    float throttleTarget_ = 0;
};

}  // namespace cb::window
