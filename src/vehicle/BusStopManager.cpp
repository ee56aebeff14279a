/*
 * Switches scene objects on and off from lists of entries. A stop is switched through its own
 * object, while a turn or simple turn is switched through the parent of its entry, so entries
 * under one parent share their visibility. Choosing a stop also records its number, which
 * currentBusStop later turns back into an object. Lookups and group switches log an unusable entry
 * and carry on; the registered check lists such entries as problems in the scene data.
 */
#include "vehicle/BusStopManager.h"

#include <string>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"

namespace cb {

namespace {

// Entries that must exist and hang under a group object that is shown or hidden.
void checkGrouped(const std::vector<Ref<SceneObject>>& entries, const char* field,
                  std::vector<std::string>& problems) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const SceneObject* entry = entries[i].get();
        if (!entry) {
            problems.push_back(cat(field, "[", i, "] is empty"));
        } else if (!entry->parent()) {
            problems.push_back(cat(field, "[", i, "] (\"", entry->path(),
                                   "\") has no parent object to show or hide"));
        }
    }
}

// Stops only have to exist, because their own object is switched; entries of the three turn lists
// also need a parent.
void checkStops(const BusStopManager& m, std::vector<std::string>& problems) {
    for (size_t i = 0; i < m.busStops.size(); ++i) {
        if (!m.busStops[i])
            problems.push_back(cat("busStops[", i, "] is empty"));
    }
    checkGrouped(m.Turns, "Turns", problems);
    checkGrouped(m.SimpleTurnsForward, "SimpleTurnsForward", problems);
    checkGrouped(m.SimpleTurnsReverse, "SimpleTurnsReverse", problems);
}

void setActive(SceneObject* object, bool active) {
    // Null passes silently here: groupOf has already logged it, and LockBusStops logs an empty
    // entry itself when that is the stop to show.
    if (object)
        object->setActive(active);
}

// The group object of an entry, or nullptr with an error.
SceneObject* groupOf(const std::vector<Ref<SceneObject>>& entries, size_t i, const char* field) {
    SceneObject* entry = entries[i].get();
    SceneObject* group = entry ? entry->parent() : nullptr;
    if (!group)
        logError("BusStopManager: ", field, "[", i, "] has no group object; skipped");
    return group;
}

void lockGroups(const std::vector<Ref<SceneObject>>& entries, bool shouldShow, const char* field) {
    // An entry without a group is logged and passed over, so the groups after it are still
    // switched.
    for (size_t i = 0; i < entries.size(); ++i)
        setActive(groupOf(entries, i, field), shouldShow);
}

}  // namespace

CB_REGISTER_COMPONENT(BusStopManager, b) {
    using M = BusStopManager;
    b.field("busStops", &M::busStops);
    b.field("Turns", &M::Turns);
    b.field("SimpleTurnsForward", &M::SimpleTurnsForward);
    b.field("SimpleTurnsReverse", &M::SimpleTurnsReverse);
    b.op("LockSimpleTurnsForward", &M::LockSimpleTurnsForward);
    b.op("LockSimpleTurnsReverse", &M::LockSimpleTurnsReverse);
    b.check(&checkStops);
}

SceneObject* BusStopManager::currentBusStop() const {
    // Widening to 64 bits before the subtraction keeps the lowest int32 from overflowing. With
    // three stops, number 3 gives entry 2, while the unset number 0 gives -1 and is refused below.
    const int64_t entry = static_cast<int64_t>(busStopnumber) - 1;
    if (entry < 0 || entry >= static_cast<int64_t>(busStops.size())) {
        logError("BusStopManager: there is no current stop (stop number ", busStopnumber, " of ",
                 busStops.size(), ")");
        return nullptr;
    }
    SceneObject* stop = busStops[static_cast<size_t>(entry)].get();
    if (!stop)
        logError("BusStopManager: busStops[", entry, "] is empty");
    return stop;
}

SceneObject* BusStopManager::getTurn(int _turnNumber) const {
    // Turn 1 reads entry 0, so a caller holding a number meant for LockTurns has to add 1 first.
    // The result is the entry itself, not its group.
    const int64_t entry = static_cast<int64_t>(_turnNumber) - 1;
    if (entry < 0 || entry >= static_cast<int64_t>(Turns.size())) {
        logError("BusStopManager: there is no turn ", _turnNumber, " (", Turns.size(),
                 " turns, counted from 1)");
        return nullptr;
    }
    SceneObject* turn = Turns[static_cast<size_t>(entry)].get();
    if (!turn)
        logError("BusStopManager: Turns[", entry, "] is empty");
    return turn;
}

void BusStopManager::LockBusStops(int _busStopNumber, bool shouldHideOtherStops) {
    for (size_t i = 0; i < busStops.size(); ++i) {
        // Stop 2 matches at i = 1. Number 0 matches no entry, so with shouldHideOtherStops set
        // every stop is hidden while busStopnumber keeps its value.
        if (static_cast<int64_t>(i) + 1 == _busStopNumber) {
            if (!busStops[i])
                logError("BusStopManager: busStops[", i, "] is empty");
            setActive(busStops[i].get(), true);
            busStopnumber = _busStopNumber;
        } else if (shouldHideOtherStops) {
            setActive(busStops[i].get(), false);
        }
    }
}

void BusStopManager::LockTurns(int _turnNumber, bool shouldHideOtherTurns) {
    for (size_t i = 0; i < Turns.size(); ++i) {
        // Compares i itself, without the + 1 used for stops. A number that matches no entry
        // changes nothing when shouldHideOtherTurns is false.
        if (static_cast<int64_t>(i) == _turnNumber) {
            setActive(groupOf(Turns, i, "Turns"), true);
        } else if (shouldHideOtherTurns) {
            setActive(groupOf(Turns, i, "Turns"), false);
        }
    }
}

void BusStopManager::LockSimpleTurnsForward(bool shouldShow) {
    lockGroups(SimpleTurnsForward, shouldShow, "SimpleTurnsForward");
}

void BusStopManager::LockSimpleTurnsReverse(bool shouldShow) {
    lockGroups(SimpleTurnsReverse, shouldShow, "SimpleTurnsReverse");
}

}  // namespace cb
