/*
 * Carries a spline follower across the connections between splines. Entering a junction trigger
 * copies that junction's values into this component, and OnCPReached uses them later at a
 * connected control point. With isJunction set, junctionIndex weighs the player's choice against
 * the copy; otherwise connectionIndex picks by direction, level and point names. Both routes end
 * in continueOnto, which makes the move. onStart has to run first, since it subscribes OnCPReached
 * to the follower on the same object and reads the level number.
 */
#include "vehicle/JunctionController.h"

#include <string>

#include "level/LevelsUIManager.h"
#include "level/ScreenName.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/physics/trigger_volume.h"
#include "platform/spline/spline.h"
#include "platform/spline/spline_connection.h"
#include "platform/spline/spline_follower.h"
#include "platform/ui/slider.h"
#include "shell/SceneController.h"
#include "vehicle/JunctionType.h"
#include "vehicle/TrainInputController.h"
#include "vehicle/VehicleTexts.h"

namespace cb {

// No field is bound to scene data: the state comes from the defaults, onStart, the triggers and
// the vehicle.
CB_REGISTER_COMPONENT(JunctionController, b) {}

namespace {

const char* boolText(bool value) {
    return value ? "True" : "False";
}

const char* turnText(TurnDirection d) {
    switch (d) {
        case TurnDirection::Left:
            return "Left";
        case TurnDirection::Right:
            return "Right";
        case TurnDirection::none:
            return "none";
    }
    // Reached only by a value outside the listed directions, for example one cast from a number.
    return "?";
}

void gameOverForgotToTurn() {
    LevelsUIManager* ui = LevelsUIManager::instance.get();
    if (!ui)
        return;
    ui->LockScreens(ScreenName::GameOverScreen, false);
    ui->SetGameOverText(std::string(vehicle_texts::kForgotToTurn));
}

// Takes joined point k of the event and keeps the follower on it.
void continueOnto(ControlPointReached& e, int k) {
    // Must come before the setters, which read the spline and position the event holds after the
    // choice. When it returns false, neither setter runs.
    if (!e.follow(k))
        return;
    SplineFollower& follower = e.follower();
    follower.setSpline(&e.spline());
    follower.setRelativePosition(e.relativePosition());
}

}  // namespace

void JunctionController::onStart() {
    Reset(true);
    m_TrainInputController = object().getComponentInParent<TrainInputController>();
    // This is a copy of the train's list as it stands now; entries added there later do not show
    // up here.
    if (TrainInputController* train = m_TrainInputController.get())
        m_SplineControllers = train->m_SplineControllers;
    else
        logError("JunctionController on \"", object().path(),
                 "\": no TrainInputController on it or above it");
    // Registering a member handler twice keeps the first subscription.
    if (auto* follower = object().getComponent<SplineFollower>())
        follower->addControlPointListener<&JunctionController::OnCPReached>(*this);
    else
        logError("JunctionController on \"", object().path(),
                 "\": no SplineFollower on this object; connections are not crossed");
    // Read once, at start. The fallback 0 is neither of the two special levels, so connectionIndex
    // then answers 0.
    currentLevel = SceneController::instance ? SceneController::instance->currentLevel : 0;
}

// OnCPReached passes false after a junction move: the slider and the copied values stay, but with
// isJunction off the next connection follows the connection rule. Start and trigger exit pass
// true, which also returns the copies to their unset values.
void JunctionController::Reset(bool resetSlider) {
    isJunction = false;
    LevelsUIManager* ui = LevelsUIManager::instance.get();
    if (resetSlider) {
        if (ui && ui->turnSlider)
            ui->turnSlider->setValue(0);
        m_junctionType.m_turnDirection = TurnDirection::none;
        m_junctionType.turn_index = -1;
        shouldTurn = false;
    }
    if (ui)
        ui->HideTurnAheadUI();
}

void JunctionController::onTriggerEnter(TriggerVolume& other) {
    // The values are read once, on entry, so a change to the junction's own shouldTurn takes
    // effect here only at the next entry.
    if (const auto* junction = other.object().getComponent<JunctionType>()) {
        shouldTurn = junction->shouldTurn;
        m_junctionType.m_turnDirection = junction->m_junctionProperties.m_turnDirection;
        m_junctionType.turn_index = junction->m_junctionProperties.turn_index;
        isJunction = junction->usesTurnChoice;
    }
    // A separate test rather than an else, because one trigger can be both junction and sign zone.
    // Here the JunctionType may also sit above the trigger's object.
    if (other.object().compareTag(vehicle_texts::kTagTurnIndicator)) {
        const auto* junction = other.object().getComponentInParent<JunctionType>();
        if (!junction) {
            logError("JunctionController: \"", other.object().path(),
                     "\" is tagged TurnIndicator but has no JunctionType on it or above it");
            return;
        }
        // The sign knows left or not left: Right and none both pass false.
        if (LevelsUIManager* ui = LevelsUIManager::instance.get())
            ui->ShowTurnAheadUI(junction->m_junctionProperties.m_turnDirection ==
                                TurnDirection::Left);
    }
}

void JunctionController::onTriggerLeave(TriggerVolume& other) {
    // Mirrors the test on entry. Leaving a sign zone without a JunctionType of its own keeps the
    // copied values, and the sign stays up until the next Reset.
    if (other.object().getComponent<JunctionType>())
        Reset(true);
}

int JunctionController::connectionIndex(bool followDirection, int level, std::string_view reached,
                                        std::string_view firstJoined) {
    // With followDirection on, level 10 gives 1 at every connection, level 11 gives 1 only where
    // both names equal kFirstControlPoint, and level 12 gives 0. With it off, the answer is 0 on
    // all levels.
    if (!followDirection)
        return 0;
    if (level == kLevelSecondBranch)
        return 1;
    if (level == kLevelSecondBranchAtStart && reached == vehicle_texts::kFirstControlPoint &&
        firstJoined == vehicle_texts::kFirstControlPoint)
        return 1;
    return 0;
}

int JunctionController::junctionIndex() const {
    // With a turn due and Left copied, pressing Left returns turn_index; pressing Right fails this
    // test and the next one and ends at -1.
    if (shouldTurn && pressedTurnDirection == m_junctionType.m_turnDirection) {
        logInfo(vehicle_texts::kLogJunctionTaken);
        return m_junctionType.turn_index;
    }
    if (!shouldTurn && pressedTurnDirection == TurnDirection::none) {
        logInfo(vehicle_texts::kLogJunctionPassed);
        // The other of the two branches. An unset index (-1) gives branch 0; an index
        // this large would overflow, so it gives the invalid choice.
        if (m_junctionType.turn_index == INT32_MAX)
            return -1;
        // Index 0 gives 1 and index 1 gives 0.
        return (m_junctionType.turn_index + 1) % 2;
    }
    return -1;
}

void JunctionController::OnCPReached(ControlPointReached& e) {
    if (!e.connection())
        return;
    const int joined = e.joinedCount();
    if (isJunction) {
        logInfo(vehicle_texts::kLogShouldTurn, boolText(shouldTurn));
        logInfo(vehicle_texts::kLogPressedTurn, turnText(pressedTurnDirection));
        logInfo(vehicle_texts::kLogJunctionTurn, turnText(m_junctionType.m_turnDirection));
        const int k = junctionIndex();
        logInfo(vehicle_texts::kLogCPIndex, k);
        // Handled ahead of the range test, which would otherwise report a wrong choice as a bad
        // index and let the drive go on without a game over.
        if (k == -1) {
            gameOverForgotToTurn();
            return;
        }
        // With two joined points, 0 and 1 are valid and a turn_index of 2 is refused here. Unlike
        // the connection rule below, there is no fallback to the first point.
        if (k < 0 || k >= joined) {
            logError("JunctionController on \"", object().path(), "\": junction turn ", k,
                     " is not among the ", joined, " points joined at \"", e.controlPoint().name,
                     "\"; the follower stays on its spline");
            return;
        }
        continueOnto(e, k);
        Reset(false);
        return;
    }

    logInfo(object().name(), vehicle_texts::kLogFollowDirection, boolText(followDirection));
    logInfo(vehicle_texts::kLogControlPointName, e.controlPoint().name);
    // Has to precede the choice below, whose fallback to point 0 needs at least one joined point.
    if (joined < 1) {
        logWarning("JunctionController on \"", object().path(), "\": the connection at \"",
                   e.controlPoint().name, "\" joins no other point; nothing to cross onto");
        return;
    }
    std::string_view firstJoined;
    Spline* firstSpline = nullptr;
    int firstIndex = -1;
    // Joined point 0 is looked up just for its name, which connectionIndex compares; the move
    // itself uses k.
    if (e.connection()->joined(e.spline(), e.controlPointIndex(), 0, firstSpline, firstIndex)) {
        if (const SplineControlPoint* p = firstSpline->controlPoint(firstIndex))
            firstJoined = p->name;
    }
    int k = connectionIndex(followDirection, currentLevel, e.controlPoint().name, firstJoined);
    // Since connectionIndex gives 0 or 1 and joined is at least 1 by now, this catches one case:
    // choice 1 with a single joined point.
    if (k >= joined) {
        logWarning("JunctionController on \"", object().path(), "\": the connection at \"",
                   e.controlPoint().name, "\" joins ", joined, " point(s), fewer than ", k + 1,
                   "; taking the first");
        k = 0;
    }
    continueOnto(e, k);
}

}  // namespace cb
