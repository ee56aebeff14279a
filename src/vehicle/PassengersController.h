// A group of passengers: a riding group (a child of the vehicle, walks out along the
// door path when the doors open) or a waiting group (at a stop, walks in when a riding
// group is half out). The code never moves a figure itself: it turns the figure and sets
// its animator's "Forward", and the walk animation carries it forward.
//
// Enabling a group starts it over: counters, flags and the path list are reset and every
// slot is lined up and shown again.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

namespace cb {

class Animator;
class Transform;
class SceneObject;

class PassengersController : public Component {
  public:
    // Walking pace ("Forward") by the name of the figure's animator object.
    static constexpr float kGrannyPace = 0.39f;
    static constexpr float kChildPace = 0.75f;
    static constexpr float kDefaultPace = 0.45f;

    // Its children are the slots; each holds one figure as its first child.
    Ref<SceneObject> passengersParent;
    // Stagger between successive passengers, in seconds.
    float delayTime = 0.5f;
    // The point a waiting group's slots face (the vehicle's door); may be unset.
    Ref<SceneObject> lookAtDirection;
    // One per slot, in slot order; filled when the group is enabled.
    std::vector<Ref<Animator>> anims;
    bool isInside = false;
    // Riding groups: its children, in order, are the door path's waypoints.
    Ref<SceneObject> DoorParent;
    std::vector<Ref<SceneObject>> doorWaypoints;
    bool isOutside = false;
    // Per alighting passenger, the door-path waypoint it walks to.
    std::vector<int32_t> currentPath;
    int32_t passengersInCount = 0;
    int32_t passengersOutCount = 0;
    // This riding group has sent the stop's waiting group walking in.
    bool shouldStartMoving = false;

    void onEnable() override;

    // Lines the passengers up at their slots.
    void PassengersWaitingForTrain();
    // Riding group: every passenger starts walking out, (i + 1) x delayTime apart.
    void MoveOutOfBus();
    // Waiting group: every passenger starts walking in, i x delayTime apart.
    void MoveToBus();
    Routine MoveOut(int index);
    Routine MoveIn(int index);
    // Sets the walking pace of one passenger, if its figure is showing.
    void Move(int index);

  private:
    // The slot's animator, or nullptr (with an error logged) when out of range.
    Animator* animAt(int index) const;
    void sendWaitingGroupIn();
    std::vector<int> forwardIds_;  // "Forward" of each slot's animator, resolved at line-up
};

}  // namespace cb
