// The player's vehicle: turns the HUD's throttle, brake and turn slider into motion along
// the route. Two spline followers carry the vehicle (entry 0 leading, entry 1 trailing,
// 25 position units apart); this controller sets how fast they move and in which sense,
// picks each follower's heading damping from its speed, hands the turn choice to the
// turn checks, shows the speed and drives the engine sound. It also places the vehicle
// for the route placement and opens and closes the doors for the HUD's door buttons.
//
// Speed model: the target is the throttle's value. A rising target is approached at
// target x acceleration units/s^2 and held once reached; a falling one at
// (max - target) x acceleration, so a low target slows the vehicle hard. A follower that
// falls below 2 while the target is lower still is halted, and `hasTrainStopped` is set:
// that is what the stop detector waits for; a vehicle at rest stays flagged so until the
// target first rises above 0. Holding the brake sets the throttle to 0 and
// makes `acceleration` grow by 0.1 a frame. In reverse (`direction` -1) the same model
// runs on negative speeds.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

namespace cb {

class Animator;
class JunctionController;
class SceneObject;
class SimpleTurnController;
class Slider;
class SoundManager;
class Spline;
class SplineFollower;
class TextLabel;

class TrainInputController : public Component {
  public:
    // Below this speed a follower whose target is lower still is halted.
    static constexpr float kHaltSpeed = 2.0f;
    // The leading follower's speed from which the brake hisses.
    static constexpr float kHandBrakeSpeed = 7.0f;
    static constexpr float kBaseAcceleration = 0.2f;
    static constexpr float kBrakeGrowth = 0.1f;
    // Shown speed per position unit per second.
    static constexpr float kDisplayFactor = 10.0f;
    // With the throttle at 0, shown speeds up to this read 0.
    static constexpr int kIdleDisplayLimit = 20;
    // The leading follower stands this far ahead of the trailing one.
    static constexpr float kFollowerSpacing = 25.0f;

    // The HUD's throttle and turn choice; fetched by the start-up routine.
    Ref<Slider> speedSlider;
    Ref<Slider> turnSlider;
    // The speed target: the throttle's value as last taken.
    float PrevSpeed = 0;
    // Whether the last change of the target went up.
    bool shouldIncrease = true;
    // Heading damping in seconds by whole absolute speed; speeds of 16 and more use the
    // last entry.
    std::array<float, 16> dampingValues{300.0f, 4.0f, 2.0f, 1.4f, 1.1f, 0.9f, 0.7f, 0.7f,
                                        0.6f,   0.6f, 0.5f, 0.5f, 0.4f, 0.4f, 0.3f, 0.3f};
    float acceleration = kBaseAcceleration;
    // Entry 0 leads, entry 1 trails.
    std::vector<Ref<SplineFollower>> m_SplineControllers;
    // True while the vehicle is at rest.
    bool hasTrainStopped = true;
    Ref<Animator> m_Animator;
    // Where the camera looks from during a passenger task.
    Ref<SceneObject> platformFPView;
    Ref<TextLabel> YourSpeedText;
    // +1 forward, -1 reverse; anything but -1 drives forward.
    float direction = 0;
    Ref<SoundManager> m_soundManager;
    // The route spline handed over by the route placement; applied once, at start-up.
    Ref<Spline> newSpline;
    bool isBrakePressed = false;

    void onStart() override;
    void onUpdate() override;

    // Waits until both followers are ready, then puts the trailing one at `_newPos` and
    // the leading one 25 units further, at once. Start it on the caller's component.
    Routine SetPosition(float _newPos);
    // Hands the connection choice to every follower's junction check (write-only).
    void setFollowDirection(bool value);
    void ApplyBrake(bool isPressed);
    // Opens the doors and sends the riding passengers out.
    void OpenTrainDoors();
    // Releases the brake, shows the open-doors button, closes the doors and closes the
    // current task.
    void CloseTrainDoors();
    void UpdateForwardSpeed();
    void UpdateReverseSpeed();

    // The damping entry for a follower at `speed`.
    float dampingFor(float speed) const;
    // The number the speed display shows.
    static int displayedSpeed(float leadingSpeed, float direction, float throttle);

  private:
    // The first step of both speed models: a throttle above the last target raises the
    // target and sets the vehicle speeding up; one below lowers it and slows the vehicle.
    void trackThrottle(float value);
    Routine startUp();
    // Resolves the followers' turn checks once the followers are ready.
    void cacheTurnChecks();
    void setDoors(bool open);

    std::vector<Ref<JunctionController>> junctions_;
    std::vector<Ref<SimpleTurnController>> simpleTurns_;
    int shouldOpenId_ = -1;
};

}  // namespace cb
