/*
 * Walks a group of passengers off or onto the vehicle with one routine per slot, all sharing the
 * group's counters and flags. Enabling the group lines it up; MoveOutOfBus then steers each figure
 * along the door waypoints, hides it at the end and counts it. At half the count, the group
 * waiting at the current stop is told to board. Boarding routines only keep the figures walking:
 * the count they wait for is raised by PassengerInsideDetection.
 */
#include "vehicle/PassengersController.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "level/LevelsUIManager.h"
#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "progress/GameController.h"
#include "vehicle/BusStopManager.h"
#include "vehicle/VehicleTexts.h"

namespace cb {

namespace {

// Each slot holds its figure first, with the animator that walks it; a door path needs
// waypoints.
void checkGroup(const PassengersController& p, std::vector<std::string>& problems) {
    // Written as a negated comparison so that NaN is reported too, not just negative delays.
    if (!(p.delayTime >= 0))
        problems.push_back("delayTime must be 0 or more");
    // An unset DoorParent passes, because waiting groups need no door path; only one that is set
    // but empty is reported.
    if (const SceneObject* door = p.DoorParent.get(); door && door->childCount() == 0)
        problems.push_back("DoorParent \"" + door->name() + "\" has no waypoints");
    const SceneObject* parent = p.passengersParent.get();
    if (!parent) {
        problems.push_back("passengersParent is not set");
        return;
    }
    for (const auto& slot : parent->children()) {
        if (slot->childCount() == 0)
            problems.push_back("slot \"" + slot->name() + "\" holds no passenger figure");
        else if (!slot->getComponentInChildren<Animator>(true))
            problems.push_back("slot \"" + slot->name() + "\" has no animator to walk its figure");
    }
}

// The name is searched for a substring and the granny test comes first, so a name holding both
// words gets the granny pace. A name with neither gets the default.
float paceFor(const std::string& name) {
    if (name.find(vehicle_texts::kGrannyName) != std::string::npos)
        return PassengersController::kGrannyPace;
    if (name.find(vehicle_texts::kChildName) != std::string::npos)
        return PassengersController::kChildPace;
    return PassengersController::kDefaultPace;
}

// Asks for activity in the whole hierarchy, so a figure under a hidden slot or a hidden group
// counts as not showing, just like a missing one.
bool showing(const Animator* a) {
    return a && a->object().activeInHierarchy();
}

}  // namespace

CB_REGISTER_COMPONENT(PassengersController, b) {
    using P = PassengersController;
    b.check(&checkGroup);
    b.field("passengersParent", &P::passengersParent);
    b.field("delayTime", &P::delayTime);
    b.field("lookAtDirection", &P::lookAtDirection);
    b.field("DoorParent", &P::DoorParent);
    b.op("PassengersWaitingForTrain", &P::PassengersWaitingForTrain);
    b.op("MoveOutOfBus", &P::MoveOutOfBus);
    b.op("MoveToBus", &P::MoveToBus);
    b.op("Move", &P::Move);
}

// The counters and flags must be cleared before a new walk: a leftover isOutside or isInside would
// end its routines on their first pass, and a leftover shouldStartMoving would keep the waiting
// group from being sent in.
void PassengersController::onEnable() {
    isOutside = false;
    isInside = false;
    shouldStartMoving = false;
    passengersInCount = 0;
    passengersOutCount = 0;
    currentPath.clear();
    PassengersWaitingForTrain();
}

void PassengersController::PassengersWaitingForTrain() {
    SceneObject* parent = passengersParent.get();
    if (!parent) {
        anims.clear();
        forwardIds_.clear();
        logError("PassengersController on \"", object().path(),
                 "\": passengersParent is not set; the group has no passengers");
        return;
    }
    const size_t count = parent->childCount();
    // Both lists get one entry per slot up front, so a slot without an animator keeps its place
    // and index i means the same passenger in every list.
    anims.assign(count, nullptr);
    forwardIds_.assign(count, -1);
    for (size_t i = 0; i < count; ++i) {
        SceneObject& slot = *parent->children()[i];
        slot.setActive(true);
        Animator* anim = slot.getComponentInChildren<Animator>(true);
        anims[i] = anim;
        if (anim)
            forwardIds_[i] = anim->parameterId(vehicle_texts::kForwardParam);
        else
            logError("PassengersController on \"", object().path(), "\": slot ", i,
                     " has no animator; its passenger cannot walk");
        // The figure goes back to its slot's own pose, undoing an earlier walk, before the slot is
        // turned below; as the slot's child it then turns along with it.
        if (slot.childCount() > 0) {
            Transform& figure = slot.children()[0]->transform();
            figure.setPosition(slot.transform().position());
            figure.setRotation(slot.transform().rotation());
        }
        if (SceneObject* target = lookAtDirection.get())
            slot.transform().lookAt(target->transform().position());
    }
}

// Reads the waypoints afresh, so a group without a DoorParent gets an empty path and each figure
// is hidden as soon as its delay is over.
void PassengersController::MoveOutOfBus() {
    doorWaypoints.clear();
    if (SceneObject* door = DoorParent.get()) {
        for (const auto& waypoint : door->children())
            doorWaypoints.emplace_back(waypoint.get());
    }
    // An earlier walk hides the animator's own object, and the line-up shows only the slot again.
    // Without this step such a figure would not count as showing, so it would neither walk nor be
    // counted.
    for (const auto& anim : anims) {
        if (anim)
            anim->object().setActive(true);
    }
    for (size_t i = 0; i < anims.size(); ++i)
        startRoutine(MoveOut(static_cast<int>(i)));
}

void PassengersController::MoveToBus() {
    for (size_t i = 0; i < anims.size(); ++i)
        startRoutine(MoveIn(static_cast<int>(i)));
}

Animator* PassengersController::animAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= anims.size()) {
        logError("PassengersController on \"", object().path(), "\": no passenger ", index,
                 " (the group has ", anims.size(), ")");
        return nullptr;
    }
    return anims[static_cast<size_t>(index)].get();
}

// One passenger's walk out, advanced once per frame: face the current waypoint, keep the pace,
// step on when close, and after the last waypoint hide and count the figure.
Routine PassengersController::MoveOut(int index) {
    // Entries are appended in slot order as the routines start, so entry i is passenger
    // i's; a direct call out of that order gets an entry of its own.
    currentPath.push_back(0);
    const size_t pathEntry = index >= 0 && static_cast<size_t>(index) < currentPath.size()
                                 ? static_cast<size_t>(index)
                                 : currentPath.size() - 1;
    if (index < 0 || static_cast<size_t>(index) >= anims.size()) {
        animAt(index);  // logs the bad index
        co_return;
    }
    // With delayTime 0.5, passenger 0 sets off after 0.5 s and passenger 3 after 2 s.
    co_await waitSeconds((index + 1) * static_cast<double>(delayTime));
    const size_t slotCount = anims.size();
    while (true) {
        // Whichever routine counts the last passenger sets this flag; the others see it on their
        // next pass and end here.
        if (isOutside)
            co_return;
        Animator* figure = anims[static_cast<size_t>(index)].get();
        // The reference is taken anew on each pass and must not be kept across a wait: another
        // MoveOut starting meanwhile appends to currentPath, which can move its elements.
        int32_t& waypoint = currentPath[pathEntry];
        if (waypoint >= 0 && static_cast<size_t>(waypoint) < doorWaypoints.size()) {
            SceneObject* target = doorWaypoints[static_cast<size_t>(waypoint)].get();
            if (figure && target) {
                const Vec3 goal = target->transform().position();
                figure->transform().lookAt(goal);
                Move(index);
                // Reached once less than one whole unit away.
                if (std::trunc(distance(figure->transform().position(), goal)) == 0)
                    ++waypoint;
            } else {
                ++waypoint;  // a missing figure or waypoint is passed over
            }
        } else if (showing(figure)) {
            figure->object().setActive(false);
            ++passengersOutCount;
        }
        // The test runs in every routine on every pass, but a hidden figure no longer counts as
        // showing, so each passenger adds to the total just once.
        if (static_cast<size_t>(passengersOutCount) >= slotCount) {
            logInfo(vehicle_texts::kLogIsOutside);
            isOutside = true;
        }
        // Half is rounded down: 5 slots trigger at 2 passengers out, and a single slot at 0,
        // before its passenger has left. Testing for equality is enough because each routine gets
        // here straight after its own increment, so no value is jumped over. The flag limits it to
        // one call per enabling.
        if (!shouldStartMoving && passengersOutCount == static_cast<int32_t>(slotCount / 2)) {
            shouldStartMoving = true;
            sendWaitingGroupIn();
        }
        co_await waitFrame();
    }
}

// Goes from the game to the current environment, its stop manager and the current stop, and
// reports a gap anywhere on that way. Only the first active and enabled group found under the stop
// boards; if there is none, nothing happens and nothing is logged.
void PassengersController::sendWaitingGroupIn() {
    GameController* game = GameController::instance.get();
    SceneObject* env = game ? game->currentEnvironment() : nullptr;
    BusStopManager* stops = env ? env->getComponent<BusStopManager>() : nullptr;
    SceneObject* stop = stops ? stops->currentBusStop() : nullptr;
    if (!stop) {
        logError("PassengersController on \"", object().path(),
                 "\": no current stop; no waiting group is sent in");
        return;
    }
    std::vector<PassengersController*> groups;
    stop->getComponentsInChildren(groups);
    for (PassengersController* group : groups) {
        if (group->isActiveAndEnabled()) {
            group->MoveToBus();
            return;
        }
    }
}

// One passenger's walk in. It has no path to follow: the figure keeps the direction given at
// line-up, and the routine ends through the group's count, not through its own position.
Routine PassengersController::MoveIn(int index) {
    if (index < 0 || static_cast<size_t>(index) >= anims.size()) {
        animAt(index);
        co_return;
    }
    // Unlike MoveOut, the first passenger does not wait: with delayTime 0.5, passenger 0 starts at
    // once and passenger 3 after 1.5 s.
    co_await waitSeconds(index * static_cast<double>(delayTime));
    while (true) {
        if (isInside)
            co_return;
        Move(index);
        // The count covers the whole group, so any routine may be the one to finish boarding. It
        // offers the close-door button before switching the group off, since nothing of the group
        // runs on afterwards.
        if (static_cast<size_t>(passengersInCount) >= anims.size()) {
            isInside = true;
            if (LevelsUIManager* ui = LevelsUIManager::instance.get(); ui && ui->CloseDoorButton)
                ui->CloseDoorButton->setActive(true);
            // Switching the group off ends every routine of it, this one included.
            object().setActive(false);
            co_return;
        }
        co_await waitFrame();
    }
}

// Called on every pass by both walks. A hidden figure is skipped quietly, while an index out of
// range is logged by animAt.
void PassengersController::Move(int index) {
    Animator* anim = animAt(index);
    if (!showing(anim))
        return;
    const float pace = paceFor(anim->object().name());
    const size_t i = static_cast<size_t>(index);
    // A negative id means the line-up found no parameter to use, so the pace is then set by name
    // instead.
    if (i < forwardIds_.size() && forwardIds_[i] >= 0)
        anim->setFloat(forwardIds_[i], pace);
    else
        anim->setFloat(vehicle_texts::kForwardParam, pace);  // warns once if it is missing
}

}  // namespace cb
