/*
 * Blends the pose of a drawn object between the one it had before the last logic frame and its
 * present one. track() keeps references to the objects, remember() turns those still alive into a
 * list of poses sorted by id, and pose() looks an object up there by binary search.
 */
#include "platform/window/pose_history.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/render/renderer.h"

namespace cb::window {
namespace {

bool before(ObjectId a, ObjectId b) {
    return a.index != b.index ? a.index < b.index : a.generation < b.generation;
}

}  // namespace

void PoseHistory::track(const std::vector<Renderer*>& drawn, const SceneObject* camera) {
    tracked_.clear();
    for (Renderer* r : drawn)
        tracked_.emplace_back(&r->object());
    if (camera)
        tracked_.emplace_back(const_cast<SceneObject*>(camera));
}

void PoseHistory::remember() {
    remembered_.clear();
    for (const Ref<SceneObject>& ref : tracked_) {
        if (const SceneObject* o = ref.get()) {
            const Transform& t = o->transform();
            remembered_.push_back({o->id(), t.position(), t.rotation()});
        }
    }
    // pose() searches with the same before(), so list and search must keep one order: (3, 1), (3,
    // 2), (4, 0), by index and then generation.
    std::sort(remembered_.begin(), remembered_.end(),
              [](const Entry& a, const Entry& b) { return before(a.id, b.id); });
}

void PoseHistory::pose(const SceneObject& object, float alpha, Vec3& position,
                       Quat& rotation) const {
    const Transform& t = object.transform();
    position = t.position();
    rotation = t.rotation();
    const ObjectId id = object.id();
    const auto it = std::lower_bound(remembered_.begin(), remembered_.end(), id,
                                     [](const Entry& e, ObjectId v) { return before(e.id, v); });
    if (it == remembered_.end() || !(it->id == id) || alpha >= 1)
        return;
    if (distance(it->position, position) > kSnapDistance)
        return;
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    // From x = 2 to x = 4 at alpha 0.25 gives 2.5.
    position = lerp(it->position, position, a);
    rotation = slerp(it->rotation, rotation, a);
}

}  // namespace cb::window
