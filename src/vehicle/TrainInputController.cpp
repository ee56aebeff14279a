/*
 * Each frame turns the throttle and turn sliders into speeds, damping and turn choices for the
 * spline followers, then derives the shown number and the engine pitch from the leading one.
 * startUp() has to run first: it hands over the route, waits for the followers and fetches the
 * controls, and while speedSlider is unset onUpdate() returns at once. PrevSpeed and
 * shouldIncrease carry over between frames, so both speed models know whether the target last rose
 * or fell.
 */
#include "vehicle/TrainInputController.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "level/LevelsController.h"
#include "level/LevelsUIManager.h"
#include "platform/anim/animator.h"
#include "platform/camera/vehicle_view_config.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/spline/spline_follower.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_label.h"
#include "progress/GameController.h"
#include "shell/SoundManager.h"
#include "vehicle/JunctionController.h"
#include "vehicle/PassengersController.h"
#include "vehicle/SimpleTurnController.h"
#include "vehicle/TurnDirection.h"
#include "vehicle/VehicleTexts.h"

namespace cb {

namespace {

constexpr size_t kFollowers = 2;

// Collects problems instead of stopping at the first, so one pass can report a wrong count and an
// empty entry together. Fewer body parts than followers pass; three parts for two followers are
// reported.
void checkVehicle(const TrainInputController& t, std::vector<std::string>& problems) {
    if (t.m_SplineControllers.size() != kFollowers) {
        problems.push_back(cat("m_SplineControllers has ", t.m_SplineControllers.size(),
                               " entries; the vehicle needs exactly ", kFollowers,
                               " (leading, trailing)"));
    }
    for (size_t i = 0; i < t.m_SplineControllers.size(); ++i) {
        if (!t.m_SplineControllers[i])
            problems.push_back(cat("m_SplineControllers[", i, "] is empty"));
    }
    if (const auto* view = t.object().getComponentInChildren<VehicleViewConfig>(true)) {
        if (view->bodyParts.size() > t.m_SplineControllers.size()) {
            problems.push_back(cat("the view configuration lists ", view->bodyParts.size(),
                                   " body parts for ", t.m_SplineControllers.size(), " followers"));
        }
    }
}

// There is no dead zone: -0.01 already means Left. A held slider logs on each call, and onUpdate()
// calls this once per filled follower entry, so two followers write two lines a frame.
TurnDirection turnChoice(float slider) {
    if (slider < 0) {
        logWrite(LogLevel::Info, vehicle_texts::kLogTurnLeft);
        return TurnDirection::Left;
    }
    if (slider > 0) {
        logWrite(LogLevel::Info, vehicle_texts::kLogTurnRight);
        return TurnDirection::Right;
    }
    return TurnDirection::none;
}

}  // namespace

CB_REGISTER_COMPONENT(TrainInputController, b) {
    using T = TrainInputController;
    b.field("m_SplineControllers", &T::m_SplineControllers);
    b.field("hasTrainStopped", &T::hasTrainStopped);
    b.field("platformFPView", &T::platformFPView);
    b.op("ApplyBrake", &T::ApplyBrake);
    b.op("OpenTrainDoors", &T::OpenTrainDoors);
    b.op("CloseTrainDoors", &T::CloseTrainDoors);
    b.op("followDirection", &T::setFollowDirection);
    b.check(&checkVehicle);
}

void TrainInputController::onStart() {
    startRoutine(startUp());
}

Routine TrainInputController::startUp() {
    m_soundManager = SoundManager::instance;
    // The first task's route placement may run in this same frame; give it one.
    if (!newSpline)
        co_await waitFrame();
    for (const Ref<SplineFollower>& follower : m_SplineControllers) {
        if (follower)
            follower->setSpline(newSpline.get());
    }
    for (size_t i = 0; i < m_SplineControllers.size(); ++i) {
        SplineFollower* follower = m_SplineControllers[i].get();
        if (!follower) {
            logError("TrainInputController: m_SplineControllers[", i, "] is empty; skipped");
            continue;
        }
        logInfo(vehicle_texts::kLogFollowerOpen, i, vehicle_texts::kLogFollowerClose,
                follower->object().name(), " (SplineFollower)");
        // The entry is read again on each pass because the follower may be destroyed while the
        // routine is suspended; the pointer taken above is not used after a wait.
        while (m_SplineControllers[i] && !m_SplineControllers[i]->initialized())
            co_await waitFrame();
    }
    m_Animator = object().getComponent<Animator>();
    LevelsUIManager* ui = LevelsUIManager::instance.get();
    if (!ui) {
        logError("TrainInputController: no LevelsUIManager; the vehicle ignores the controls");
        // speedSlider stays unset, so onUpdate() keeps returning early, but the animator is
        // already fetched for setDoors().
        co_return;
    }
    turnSlider = ui->turnSlider;
    SceneObject* speedUI = ui->YourSpeedUI.get();
    YourSpeedText = speedUI ? speedUI->getComponentInChildren<TextLabel>() : nullptr;
    cacheTurnChecks();
    // Last: a set throttle connects the controls.
    speedSlider = ui->speedSlider;
}

// Both lists stay parallel to m_SplineControllers: an empty follower or a missing component adds a
// null entry, so index i means the same follower in all three.
void TrainInputController::cacheTurnChecks() {
    junctions_.clear();
    simpleTurns_.clear();
    for (const Ref<SplineFollower>& follower : m_SplineControllers) {
        SceneObject* o = follower ? &follower->object() : nullptr;
        junctions_.push_back(o ? o->getComponent<JunctionController>() : nullptr);
        simpleTurns_.push_back(o ? o->getComponent<SimpleTurnController>() : nullptr);
    }
}

// Order matters: the brake changes throttle and acceleration, the speed step uses both, and
// damping and display read the speeds just set. While the throttle is missing or hidden, none of
// this runs and a held brake has no effect.
void TrainInputController::onUpdate() {
    Slider* throttle = speedSlider.get();
    if (!throttle || !throttle->object().activeInHierarchy())
        return;

    if (isBrakePressed) {
        SplineFollower* leading =
            m_SplineControllers.empty() ? nullptr : m_SplineControllers[0].get();
        if (leading && leading->speed() >= kHandBrakeSpeed && m_soundManager)
            m_soundManager->SetHandBrakeSound();
        // Set before the speed step, which then sees the lower target in this same frame. The
        // first braking frame works with acceleration 0.3 and the next with 0.4, so a maximum of
        // 20 slows the vehicle at 6, then 8 units/s^2.
        throttle->setValue(0);
        acceleration += kBrakeGrowth;
    } else {
        acceleration = kBaseAcceleration;
    }

    if (direction == -1)
        UpdateReverseSpeed();
    else
        UpdateForwardSpeed();

    const float turn = turnSlider ? turnSlider->value() : 0.0f;
    for (size_t i = 0; i < m_SplineControllers.size(); ++i) {
        SplineFollower* follower = m_SplineControllers[i].get();
        if (!follower)
            continue;
        follower->setDampingDirection(dampingFor(follower->speed()));
        const TurnDirection choice = turnChoice(turn);
        if (i < junctions_.size() && junctions_[i])
            junctions_[i]->pressedTurnDirection = choice;
        if (i < simpleTurns_.size() && simpleTurns_[i])
            simpleTurns_[i]->pressedTurnDirection = choice;
    }

    SplineFollower* leading = m_SplineControllers.empty() ? nullptr : m_SplineControllers[0].get();
    const int shown =
        displayedSpeed(leading ? leading->speed() : 0.0f, direction, throttle->value());
    if (TextLabel* label = YourSpeedText.get()) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, shown).ptr;
        label->text.assign(digits, end);
    }
    if (m_soundManager) {
        const float max = throttle->maxValue();
        // The shown number is ten times the speed, and 0.1 undoes that: 50 shown with a maximum of
        // 10 gives pitch 0.5.
        const float pitch = max > 0 ? static_cast<float>(shown) * 0.1f / max : 0.0f;
        m_soundManager->PlayTrainEngineSound(true, pitch);
    }
}

// The absolute speed is truncated to an index: 3.7 takes entry 3 (1.4 s) and -5.2 takes entry 5
// (0.9 s), so reverse is damped like forward.
float TrainInputController::dampingFor(float speed) const {
    const float whole = std::fabs(speed);
    // Speeds past the table (and a non-number) take the last entry.
    if (!(whole < static_cast<float>(dampingValues.size())))
        return dampingValues.back();
    return dampingValues[static_cast<size_t>(whole)];
}

int TrainInputController::displayedSpeed(float leadingSpeed, float direction, float throttle) {
    // In reverse both factors are negative, so -4 x -1 x 10 shows 40. The value is clamped as a
    // double because converting an out-of-range one to int is undefined; a non-number fails all
    // three tests and leaves 0.
    const double shown = std::floor(leadingSpeed * direction * kDisplayFactor);
    int n = 0;
    if (shown >= std::numeric_limits<int>::max())
        n = std::numeric_limits<int>::max();
    else if (shown <= std::numeric_limits<int>::min())
        n = std::numeric_limits<int>::min();
    else if (std::isfinite(shown))
        n = static_cast<int>(shown);
    // With the throttle at 0, speed 1.5 gives 15 and reads 0, while 2.5 gives 25 and is still
    // shown.
    if (throttle == 0 && n <= kIdleDisplayLimit)
        n = 0;
    return n;
}

// An unchanged throttle touches neither field, so one move of the slider keeps the vehicle
// speeding up or slowing down over many frames.
void TrainInputController::trackThrottle(float value) {
    if (PrevSpeed < value) {
        PrevSpeed = value;
        shouldIncrease = true;
    } else if (PrevSpeed > value) {
        PrevSpeed = value;
        shouldIncrease = false;
    }
}

// With acceleration 0.2 and a 0.02 s frame, a target P of 10 raises speed 5 to 5.04; a target of 0
// with a maximum of 20 lowers 10 to 9.92. A step that passes a target above the halt speed is
// corrected on the next frame, when the speed is set to P.
void TrainInputController::UpdateForwardSpeed() {
    Slider* throttle = speedSlider.get();
    if (!throttle)
        return;
    const float v = throttle->value();
    const float max = throttle->maxValue();
    const float a = acceleration;
    const float dt = world().clock().deltaTime();
    trackThrottle(v);
    const float P = PrevSpeed;
    for (const Ref<SplineFollower>& ref : m_SplineControllers) {
        SplineFollower* f = ref.get();
        if (!f)
            continue;
        if (shouldIncrease) {
            // A target of 0 (nothing asked yet) leaves a vehicle at rest standing.
            if (P > 0) {
                f->play();
                hasTrainStopped = false;
            }
            if (f->speed() < P) {
                // A slow target starts from 2: with P at 1 the speed becomes 2 plus a small step,
                // and the next frame sets it to 1.
                if (P < kHaltSpeed)
                    f->setSpeed(kHaltSpeed);
                f->setSpeed(f->speed() + P * a * dt);
            } else {
                f->setSpeed(P);
            }
        } else if (f->speed() > P && f->speed() >= kHaltSpeed) {
            f->setSpeed(f->speed() - (max - P) * a * dt);
        } else if (f->speed() > P) {
            f->pause();
            hasTrainStopped = true;
        } else {
            f->setSpeed(P);
        }
    }
}

// The forward model with signs and comparisons turned round: under the same figures -5 becomes
// -5.04 towards a P of -10, and -10 becomes -9.92 towards 0.
void TrainInputController::UpdateReverseSpeed() {
    Slider* throttle = speedSlider.get();
    if (!throttle)
        return;
    const float v = throttle->value();
    const float max = throttle->maxValue();
    const float a = acceleration;
    const float dt = world().clock().deltaTime();
    trackThrottle(v);
    // trackThrottle() compares positive values, so the target is negative only during the loop and
    // is flipped back after it. The two multiplications cancel because direction is -1 here; a
    // negative target left behind would make the next throttle value look like a rise.
    PrevSpeed *= direction;
    const float P = PrevSpeed;
    for (const Ref<SplineFollower>& ref : m_SplineControllers) {
        SplineFollower* f = ref.get();
        if (!f)
            continue;
        if (shouldIncrease) {
            if (P < 0) {
                f->play();
                hasTrainStopped = false;
            }
            if (f->speed() > P) {
                if (P > -kHaltSpeed)
                    f->setSpeed(-kHaltSpeed);
                f->setSpeed(f->speed() + P * a * dt);
            } else {
                f->setSpeed(P);
            }
        } else if (f->speed() < P && f->speed() <= -kHaltSpeed) {
            f->setSpeed(f->speed() - (max * direction - P) * a * dt);
        } else if (f->speed() < P) {
            f->pause();
            hasTrainStopped = true;
        } else {
            f->setSpeed(P);
        }
    }
    PrevSpeed *= direction;
}

Routine TrainInputController::SetPosition(float _newPos) {
    // The routine runs on the caller's component; this controller may go first.
    const Ref<TrainInputController> self(this);
    // Indexing reads the list afresh after each wait, and `self` is tested before any member is
    // touched. Empty entries are not waited for.
    for (size_t i = 0; i < m_SplineControllers.size(); ++i) {
        while (self && m_SplineControllers[i] && !m_SplineControllers[i]->initialized())
            co_await waitFrame();
        if (!self)
            co_return;
    }
    if (m_SplineControllers.size() < kFollowers || !m_SplineControllers[0] ||
        !m_SplineControllers[1]) {
        logError("TrainInputController: SetPosition needs a leading and a trailing follower");
        co_return;
    }
    // Both positions are set before either follower applies its own: 100 puts the trailing one at
    // 100 and the leading one at 125.
    m_SplineControllers[0]->setPosition(_newPos + kFollowerSpacing);
    m_SplineControllers[1]->setPosition(_newPos);
    for (const Ref<SplineFollower>& follower : m_SplineControllers) {
        if (follower)
            follower->apply();
    }
}

// Looks up the junction check on each call instead of using junctions_, so it also works before
// start-up has filled that list.
void TrainInputController::setFollowDirection(bool value) {
    for (const Ref<SplineFollower>& follower : m_SplineControllers) {
        if (!follower)
            continue;
        logWrite(LogLevel::Info, value ? vehicle_texts::kLogTrue : vehicle_texts::kLogFalse);
        if (auto* junction = follower->object().getComponent<JunctionController>())
            junction->followDirection = value;
    }
}

void TrainInputController::ApplyBrake(bool isPressed) {
    isBrakePressed = isPressed;
}

void TrainInputController::setDoors(bool open) {
    Animator* animator = m_Animator.get();
    // m_Animator is filled only once the followers are ready; an earlier call finds the animator
    // here.
    if (!animator)
        animator = object().getComponent<Animator>();
    if (!animator) {
        logError("TrainInputController: the vehicle \"", object().path(),
                 "\" has no animator for its doors");
        return;
    }
    animator->setBool(vehicle_texts::kShouldOpenParam, open);
}

void TrainInputController::OpenTrainDoors() {
    setDoors(true);
    std::vector<PassengersController*> groups;
    object().getComponentsInChildren(groups);
    for (PassengersController* group : groups) {
        if (group->isActiveAndEnabled())
            group->MoveOutOfBus();
    }
}

// Closing the task comes last. Without a level controller the brake, button and doors have already
// been dealt with, but the task stays open; a missing button is only logged.
void TrainInputController::CloseTrainDoors() {
    isBrakePressed = false;
    LevelsUIManager* ui = LevelsUIManager::instance.get();
    if (ui && ui->OpenDoorButton)
        ui->OpenDoorButton->setActive(true);
    else
        logError("TrainInputController: no OpenDoorButton to show again");
    setDoors(false);
    GameController* game = GameController::instance.get();
    LevelsController* levels = game ? game->m_levelController.get() : nullptr;
    if (!levels) {
        logError("TrainInputController: no level controller to close the task");
        return;
    }
    levels->ChangeTask();
}

}  // namespace cb
