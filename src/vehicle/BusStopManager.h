// On an environment's root: its stops, junction turn groups and simple-turn groups. It
// shows and hides them on request and knows the current stop. Stops count from 1,
// `LockTurns` counts turns from 0 and `getTurn` from 1.
//
// Visibility set here lasts until the next call that changes it; nothing restores it
// when a task ends.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class SceneObject;

class BusStopManager : public Component {
  public:
    // Stop n (from 1) is entry n - 1; each holds a parking group and a waiting group.
    std::vector<Ref<SceneObject>> busStops;
    // One entry per junction turn, from 0; an entry's parent is its turn group.
    std::vector<Ref<SceneObject>> Turns;
    // Simple-turn markers of forward and reverse legs; each entry's parent is shown or
    // hidden.
    std::vector<Ref<SceneObject>> SimpleTurnsForward;
    std::vector<Ref<SceneObject>> SimpleTurnsReverse;
    // The current stop (from 1); 0 until a stop has been chosen.
    int32_t busStopnumber = 0;

    // The current stop, or nullptr (with an error logged) while none has been chosen.
    SceneObject* currentBusStop() const;
    // Entry `_turnNumber` - 1 of Turns, or nullptr (with an error logged) when there is
    // no such entry.
    SceneObject* getTurn(int _turnNumber) const;

    // Shows stop `_busStopNumber` and makes it current; hides the others if asked. A
    // number outside the list shows nothing and keeps the current stop.
    void LockBusStops(int _busStopNumber, bool shouldHideOtherStops);
    // Shows the turn group of entry `_turnNumber` (from 0); hides the others if asked.
    // -1 with true hides every group.
    void LockTurns(int _turnNumber, bool shouldHideOtherTurns);
    void LockSimpleTurnsForward(bool shouldShow);
    void LockSimpleTurnsReverse(bool shouldShow);
};

}  // namespace cb
