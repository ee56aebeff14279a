// A trigger volume on a scene object: an oriented box or a sphere that raises
// onTriggerEnter, onTriggerStay and onTriggerLeave on the components of its own object
// and of the object of every volume it touches (see physics_system.h).
//
// The shape is given in the object's local frame: `center` is a local point, the box's
// `size` (full extents) and the sphere's `radius` grow with the object's world scale (a
// sphere by the largest axis). A static volume is placed once and re-placed when its
// object, or an ancestor, moves or turns; a `moving` one is re-read at every fixed step.
// The volume takes part while it is enabled on an active object: it joins the world's
// physics system on enable and leaves it on disable, dropping its contacts without a
// Leave, so deactivating or destroying its object raises no Leave anywhere.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/physics/shapes.h"
#include "platform/physics/trigger_space.h"

namespace cb {

class PhysicsSystem;

enum class TriggerShape { Box, Sphere };

// Together, after the component's own fields: what placing a moving sphere reads, and
// what the physics system noted when it last placed it. (Not over-aligned, as
// SceneObject says why.)
class TriggerVolume : public Component {
  public:
    // Scene data: "shape" ("box" or "sphere"), "center", "size", "radius", "moving".
    TriggerShape shape = TriggerShape::Box;
    Vec3 center{};
    float radius = 0.5f;

  private:
    friend class PhysicsSystem;
    bool reportedInvalid_ = false;  // an invalid world shape was logged already
    // A moving sphere as the system last placed it, when nearRoot_ (below) holds: it
    // read its point from the root nearRoot_ (its own transform, or its parent's when
    // nearChild_) while nothing it was placed from had changed before the pose epoch
    // placedBefore_; with the fields placedCenter_ and placedRadius_. placedBefore_ is 0
    // while nothing is placed.
    bool nearChild_ = false;
    VolumeHandle handle_{};
    const Transform* nearRoot_ = nullptr;
    uint64_t placedBefore_ = 0;
    Vec3 placedCenter_{};
    float placedRadius_ = 0;

  public:
    Vec3 size{1, 1, 1};
    bool moving = false;

    ~TriggerVolume() override;

    // The volume in world space as it is now, from the fields and the object's pose.
    Shape worldShape() const;
    // The same for a sphere volume, without choosing the kind.
    Sphere worldSphere() const { return sphereOf(object().transform(), center, radius); }
    // A sphere of `radius` at local point `center` of `t`, grown with its world scale.
    static Sphere sphereOf(const Transform& t, Vec3 center, float radius) {
        Vec3 at, lossy;
        t.pointAndScale(center, at, lossy);
        const float grow =
            std::max(std::max(std::fabs(lossy.x), std::fabs(lossy.y)), std::fabs(lossy.z));
        return Sphere{at, radius * grow};
    }
    // Whether the volume currently takes part in a physics system.
    bool registered() const { return system_ != nullptr; }
    // Re-reads the fields and the pose at the next fixed step; for a static volume whose
    // fields were changed by code. Whether it is `moving` is read on enable only.
    void refresh();

    void onEnable() override;
    void onDisable() override;

  private:
    // Whether a sphere with these fields, at a pose whose version (or root's last write)
    // is `version`, is the one placed last.
    bool holds(uint64_t version, Vec3 c, float r) const {
        return version < placedBefore_ && sameBits(c, placedCenter_) &&
               sameBits(r, placedRadius_);
    }
    void placed(uint64_t before, Vec3 c, float r) {
        placedBefore_ = before;
        placedCenter_ = c;
        placedRadius_ = r;
    }

    PhysicsSystem* system_ = nullptr;
    uint32_t movingIndex_ = 0;       // position in the system's moving list
    bool registeredMoving_ = false;  // `moving` as it was on enable
    bool poseDirty_ = false;         // queued for re-placing at the next step
    // Queued only because its fields may have changed since it joined, as they were then:
    // if they did not and nothing moved, the step need not place it again.
    bool fieldsCheckOnly_ = false;
    TriggerShape joinedShape_ = TriggerShape::Box;
    Vec3 joinedCenter_{}, joinedSize_{};
    float joinedRadius_ = 0;
};

}  // namespace cb
