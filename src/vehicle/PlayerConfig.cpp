/*
 * Prepares the vehicle and the destination stop for one driving leg as soon as its task object is
 * enabled. The vehicle gets its spline, starting position and connection choice first, then the
 * stop is chosen and readied. Last, the leg's sense is applied to the turn markers, the parking
 * group, the vehicle, its body parts and its view. A missing vehicle controller or stop manager
 * ends the work at that point, leaving the later steps undone.
 */
#include "vehicle/PlayerConfig.h"

#include <string>
#include <vector>

#include "platform/camera/vehicle_view_config.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/spline/spline.h"
#include "platform/spline/spline_follower.h"
#include "progress/GameController.h"
#include "progress/PlayerController.h"
#include "vehicle/BusStopManager.h"
#include "vehicle/DrivingTaskController.h"
#include "vehicle/ParkingParentDetection.h"
#include "vehicle/PassengersController.h"
#include "vehicle/TaskSetup.h"
#include "vehicle/TrainInputController.h"
#include "vehicle/VehicleTexts.h"

namespace cb {

namespace {

// The same two values that ParkingParentDetection holds, so the senses can be compared exactly
// although they are floats.
constexpr float kForward = 1;
constexpr float kReverse = -1;

void checkLeg(const PlayerConfig& p, std::vector<std::string>& problems) {
    // Returning here matters: cast to size_t below, a negative number would become huge and be
    // reported a second time as too high.
    if (p.destBusTopNumber < 1) {
        problems.push_back(cat("destBusTopNumber is ", p.destBusTopNumber, "; stops count from 1"));
        return;
    }
    if (const BusStopManager* stops = task_setup::stopsOfLevel(p.object())) {
        // Stops count from 1, so with 3 stops the number 3 passes and 4 is reported. When the
        // level's stops cannot be found, this upper limit goes unchecked.
        if (static_cast<size_t>(p.destBusTopNumber) > stops->busStops.size()) {
            problems.push_back(cat("destBusTopNumber is ", p.destBusTopNumber, ", but \"",
                                   stops->object().path(), "\" has ", stops->busStops.size(),
                                   " stops"));
        }
    }
}

// Hangs each body part under its follower with the leg's yaw, keeping its world pose.
// Reverse legs swap the followers: part 0 under the trailing one, part 1 under the
// leading one.
void rehangBodyParts(const VehicleViewConfig* view, const TrainInputController& train,
                     bool reverse) {
    if (!view)
        return;
    const auto& followers = train.m_SplineControllers;
    const size_t n = followers.size();
    for (size_t i = 0; i < view->bodyParts.size(); ++i) {
        SceneObject* part = view->bodyParts[i].get();
        if (!part) {
            logError("PlayerConfig: body part ", i, " is empty; skipped");
            continue;
        }
        // Forward, part i hangs under follower i. In reverse, part 0 goes to follower 1 and part 1
        // to follower 0; a third part would go to follower 1 as well.
        const size_t target = reverse ? (i + 1) % 2 : i;
        SplineFollower* follower = target < n ? followers[target].get() : nullptr;
        if (!follower) {
            logError("PlayerConfig: no follower ", target, " to hang body part ", i, " under");
            continue;
        }
        // The yaw is set, not added to, and is relative to the parent the part still has here. It
        // must come before the re-hanging, which keeps the world pose and so works out new local
        // angles.
        Transform& t = part->transform();
        const Vec3 e = t.localEulerAngles();
        t.setLocalEulerAngles({e.x, reverse ? 180.0f : 0.0f, e.z});
        part->setParent(&follower->object(), true);
    }
}

}  // namespace

CB_REGISTER_COMPONENT(PlayerConfig, b) {
    using P = PlayerConfig;
    b.field("hasPlayerStartingPoint", &P::hasPlayerStartingPoint);
    b.field("newSpline", &P::newSpline);
    b.field("trainPosition", &P::trainPosition);
    b.field("destBusTopNumber", &P::destBusTopNumber);
    b.field("shouldHideOtherBusStops", &P::shouldHideOtherBusStops);
    b.field("shouldReverse", &P::shouldReverse);
    b.field("followDirection", &P::followDirection);
    b.check(&checkLeg);
}

void PlayerConfig::onEnable() {
    _gameController = GameController::instance;
    GameController* game = _gameController.get();
    if (!game)
        return;
    PlayerController* player = game->m_playerController.get();
    SceneObject* vehicle = player ? &player->object() : nullptr;
    _trainInputController = vehicle ? vehicle->getComponent<TrainInputController>() : nullptr;
    TrainInputController* train = _trainInputController.get();
    if (!train) {
        logError("PlayerConfig on \"", object().path(),
                 "\": the player vehicle has no TrainInputController");
        return;
    }

    // A leg without a spline leaves the vehicle's newSpline as it is.
    if (newSpline)
        train->newSpline = newSpline;
    // The placing is a routine of the vehicle's controller but is started on this component, so it
    // belongs to this task object.
    if (hasPlayerStartingPoint)
        startRoutine(train->SetPosition(trainPosition));
    train->setFollowDirection(followDirection);

    SceneObject* environment = game->currentEnvironment();
    BusStopManager* stops = environment ? environment->getComponent<BusStopManager>() : nullptr;
    if (!stops) {
        logError("PlayerConfig on \"", object().path(),
                 "\": the environment has no BusStopManager");
        return;
    }
    stops->LockBusStops(destBusTopNumber, shouldHideOtherBusStops);
    SceneObject* stop = stops->currentBusStop();

    // Searches inactive objects too, since the parking group may still be switched off. It is
    // looked up for every leg, because its sense is updated below even without a
    // DrivingTaskController.
    ParkingParentDetection* parking =
        stop ? stop->getComponentInChildren<ParkingParentDetection>(true) : nullptr;
    if (stop && object().getComponent<DrivingTaskController>()) {
        if (parking)
            parking->object().setActive(true);
        else
            logError("PlayerConfig: stop \"", stop->path(), "\" has no parking group");
        // Enabling the waiting group lines its passengers up. It also has to be active for a
        // riding group to find it later and send it in.
        if (auto* waiting = stop->getComponentInChildren<PassengersController>(true))
            waiting->object().setActive(true);
        else
            logError("PlayerConfig: stop \"", stop->path(), "\" has no waiting passengers");
    }

    VehicleViewConfig* view = vehicle->getComponentInChildren<VehicleViewConfig>();

    if (stop) {
        logInfo(vehicle_texts::kLogCurrentBusStop, stop->name(), " (SceneObject)");
        if (parking) {
            logInfo(vehicle_texts::kLogParkingTransform, parking->object().name(), " (Transform)");
            logInfo(vehicle_texts::kLogParkingDirection, parking->direction);
        }
    }

    const float sense = shouldReverse ? kReverse : kForward;
    // The two calls get opposite values, so one set of turn markers is asked for and the other is
    // not.
    stops->LockSimpleTurnsForward(!shouldReverse);
    stops->LockSimpleTurnsReverse(shouldReverse);
    // Example: a group at 1 in a reverse leg has sense -1, so 1 == 1 holds, it turns by 180
    // degrees and is stored as -1. Enabling the same leg again compares -1 with 1 and leaves it
    // alone; without the stored sense it would turn back.
    if (parking && parking->direction == -sense) {
        // The parking group faces the other way: turn it about once and mark it.
        Transform& t = parking->transform();
        const Vec3 e = t.localEulerAngles();
        t.setLocalEulerAngles({e.x, e.y + 180.0f, e.z});
    }
    train->direction = sense;
    if (parking)
        parking->direction = sense;
    rehangBodyParts(view, *train, shouldReverse);
    // The body is turned about in reverse legs: so are the camera's views.
    if (view)
        view->reversed = shouldReverse;
}

}  // namespace cb
