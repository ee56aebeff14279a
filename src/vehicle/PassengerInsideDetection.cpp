/*
 * Counts a boarding passenger into its group when its trigger volume meets the vehicle's inside
 * trigger, then hides it; PassengersController compares that count with its slots to decide when
 * boarding is over.
 */
#include "vehicle/PassengerInsideDetection.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/physics/trigger_volume.h"
#include "vehicle/PassengersController.h"
#include "vehicle/VehicleTexts.h"

namespace cb {

CB_REGISTER_COMPONENT(PassengerInsideDetection, b) {}

void PassengerInsideDetection::onTriggerEnter(TriggerVolume& other) {
    if (!other.object().compareTag(vehicle_texts::kTagInsideTrigger))
        return;
    auto* group = object().getComponentInParent<PassengersController>();
    if (!group) {
        logError("PassengerInsideDetection on \"", object().path(),
                 "\": no passenger group above this passenger; not counted");
        return;
    }
    // The group is counted up before anything is hidden; MoveIn reads this total each frame, once
    // its delay is over.
    ++group->passengersInCount;
    // The slot goes with the passenger, so it cannot be counted twice.
    SceneObject* slot = object().parent();
    (slot ? *slot : object()).setActive(false);
}

}  // namespace cb
