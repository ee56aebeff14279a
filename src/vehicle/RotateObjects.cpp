/*
 * Turns scenery about and re-hangs it at start-up. The work sits in a routine because it must
 * wait, possibly over several frames, until the spline followers below this object are
 * initialised.
 */
#include "vehicle/RotateObjects.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/spline/spline_follower.h"
#include "progress/GameController.h"

namespace cb {

namespace {

void checkObjects(const RotateObjects& r, std::vector<std::string>& problems) {
    for (size_t i = 0; i < r.ObjectsToRotate.size(); ++i) {
        // The index is part of the message, so an empty entry can be found in the scene's list.
        if (!r.ObjectsToRotate[i])
            problems.push_back("ObjectsToRotate[" + std::to_string(i) + "] is not set");
    }
    // An empty list needs no holder, so a missing first child is reported only when there is
    // something to hang.
    if (!r.ObjectsToRotate.empty() && r.object().childCount() == 0)
        problems.push_back("the objects are hung under the first child, but there is none");
}

}  // namespace

CB_REGISTER_COMPONENT(RotateObjects, b) {
    b.check(&checkObjects);
    b.field("ObjectsToRotate", &RotateObjects::ObjectsToRotate);
}

void RotateObjects::onStart() {
    startRoutine(startUp());
}

Routine RotateObjects::startUp() {
    std::vector<SplineFollower*> found;
    object().getComponentsInChildren(found, true);
    // The raw pointers are copied into Refs before the first wait, as a Ref can be tested after
    // its follower is destroyed.
    m_SplineControllers.assign(found.begin(), found.end());
    // Followers are waited for one after another; one that is already initialised costs no frame.
    for (size_t i = 0; i < m_SplineControllers.size(); ++i) {
        // A follower destroyed while waiting no longer holds the scenery back.
        while (m_SplineControllers[i] && !m_SplineControllers[i]->initialized())
            co_await waitFrame();
    }
    const GameController* game = GameController::instance.get();
    if (!game || game->envNumber != kRotatingEnvironment)
        co_return;
    SceneObject* holder = object().childCount() > 0 ? object().child(0) : nullptr;
    if (!holder) {
        logError("RotateObjects on \"", object().path(),
                 "\": no first child to hang the objects under");
        co_return;
    }
    for (size_t i = 0; i < ObjectsToRotate.size(); ++i) {
        SceneObject* o = ObjectsToRotate[i].get();
        if (!o) {
            logError("RotateObjects on \"", object().path(), "\": ObjectsToRotate[", i,
                     "] is not set; skipped");
            continue;
        }
        Transform& t = o->transform();
        // The half turn is added to the present yaw, 30 becoming 210, while the old parent still
        // applies; the re-hanging then keeps the result.
        const Vec3 e = t.localEulerAngles();
        t.setLocalEulerAngles({e.x, e.y + 180, e.z});
        o->setParent(holder, true);
    }
}

}  // namespace cb
