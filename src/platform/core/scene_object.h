// Scene objects and their transforms.
//
// An object has a name, a tag, its own active flag, a parent, ordered children, a
// transform and components. It is active in the hierarchy when it and every ancestor
// are active; activation and deactivation run the components' callbacks synchronously,
// object by object in depth-first order (see component.h). Objects are made and
// destroyed through the World; destruction is deferred to the end of the frame.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace cb {

class World;
class SceneObject;

class Transform {
  public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    void setLocalPosition(Vec3 p);
    // Stored normalised; a zero or non-finite quaternion becomes the identity.
    void setLocalRotation(Quat q);
    void setLocalScale(Vec3 s);
    // Local Euler angles in degrees, each read back in [0, 360).
    Vec3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalEulerAngles(Vec3 degrees) { setLocalRotation(Quat::euler(degrees)); }

    // World pose. Each level's scale applies along its own axes, as with full matrices.
    // A root's world pose is its local pose and is read as it is. Below a root the pose
    // is kept in a cache: a change of the local pose or of the parent marks only this
    // transform and moves the world's pose epoch on; a read checks its chain upward once
    // per epoch and recomputes only the levels that changed, so a write costs the same at
    // any depth and a read of a pose that has not changed is a lookup.
    Vec3 position() const {
        if (!parent_)
            return localPosition_;
        if (checked_ != *epoch_) [[unlikely]] {
            if (originFromRoot())
                return parent_->localPosition_ + Vec3{};
            validate();
        }
        return world_.position;
    }
    Quat rotation() const {
        if (!parent_)
            return localRotation_;
        const WorldPose& w = world();
        if (rotationDirty_)
            refreshRotation();
        return w.rotation;
    }
    // The world scale as the product of the local scales along the chain; exact when no
    // non-uniform scale sits above a rotation.
    Vec3 lossyScale() const { return parent_ ? world().lossyScale : localScale_; }
    void setPosition(Vec3 worldPosition);
    void setRotation(Quat worldRotation);
    // Both at once, as setPosition then setRotation would set them, with one change.
    void setPositionAndRotation(Vec3 worldPosition, Quat worldRotation);
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vec3 degrees) { setRotation(Quat::euler(degrees)); }

    Vec3 forward() const { return rotation().rotate(Vec3::forward()); }
    Vec3 right() const { return rotation().rotate(Vec3::right()); }
    Vec3 up() const { return rotation().rotate(Vec3::up()); }

    Vec3 transformPoint(Vec3 local) const {
        if (!parent_)
            return rootPoint(local);
        if (checked_ != *epoch_ && (positiveZero(local) || local == Vec3{}) && originFromRoot())
            return parent_->localPosition_ + Vec3{};  // as position()
        world();
        return mapPoint(local);
    }
    // Whether the world pose is exactly the identity (no move, turn or scale anywhere up
    // the chain), so that world and local coordinates are the same numbers.
    bool isIdentity() const {
        if (!parent_)
            return rootIdentity();
        const WorldPose& w = world();
        if (identityDirty_)
            refreshIdentity();
        return w.identity;
    }
    Vec3 inverseTransformPoint(Vec3 world) const;
    // transformPoint(local) and lossyScale() in one read, with the same bits, for readers
    // of many poses at each step (the physics' moving volumes). A root, and a child of a
    // root mapping its own origin (a volume's usual centre), are read straight from the
    // local poses, without checking or filling the cache.
    void pointAndScale(Vec3 local, Vec3& point, Vec3& scale) const {
        if (!parent_) {
            point = rootPoint(local);
            scale = localScale_;
            return;
        }
        const Transform& pt = *parent_;
        if (!pt.parent_ && (positiveZero(local) || local == Vec3{})) {
            // What validate() would cache, and mapPoint() read, for the origin.
            point = pt.rootPoint(localPosition_);
            scale = mul(pt.localScale_, localScale_);
            return;
        }
        world();
        point = mapPoint(local);
        scale = world_.lossyScale;
    }
    // pointAndScale() and poseVersion() in one read, straight from the local poses, in
    // the usual case of an unscaled root, or an unscaled child of one, mapping its origin:
    // the point is the root's position plus +0 (what validate() would cache, and
    // mapPoint() read) and the world scale is exactly one. False, with nothing written,
    // otherwise.
    struct NearRootPose {
        Vec3 point;
        uint64_t version;
    };
    bool readNearRoot(Vec3 local, NearRootPose& pose) const {
        bool child;
        const Transform* root = nearRoot(local, child);
        if (!root)
            return false;
        pose = {root->nearRootPoint(), std::max(stamp_, root->stamp_)};
        return true;
    }
    // The same read kept by a reader across steps, so that each step reads the root
    // alone. nearRoot() names the root (this transform, or its parent for a child: then
    // `child` is set) whose local position places `local` as readNearRoot() would, or
    // gives nullptr. The root's nearRootHolds(local, child, since) then tells whether
    // that still holds, where `since` is poseEpoch() + 1 as of a time the read was known
    // to hold: the root is still an unscaled root and, for a child, no child of the root
    // had its own pose or parent changed since (a sibling's change counts too, so a
    // false answer says only that the reader should look again).
    const Transform* nearRoot(Vec3 local, bool& child) const {
        const Transform* pt = parent_;
        child = pt != nullptr;
        if (!pt)
            return positiveZero(local) && unitScale_ ? this : nullptr;
        if (pt->parent_ || !(positiveZero(local) || local == Vec3{}) ||
            !positiveZero(localPosition_) || !(pt->unitScale_ & unitScale_))
            return nullptr;
        return pt;
    }
    bool nearRootHolds(Vec3 local, bool child, uint64_t since) const {
        const bool at = positiveZero(local) || (child && local == Vec3{});
        return !parent_ && unitScale_ && at && (!child || childStamp_ < since);
    }
    // The point that a near-root read gives: the root's position plus +0, as
    // rootPoint() and validate() give it.
    Vec3 nearRootPoint() const { return localPosition_ + Vec3{}; }
    // For a root: the pose epoch of its last write, so below `since` (as above) when
    // its pose is the one it had then.
    uint64_t rootWrittenAt() const { return stamp_; }
    // The world's pose epoch: every write of a pose or parent after now gives a stamp
    // above it.
    uint64_t poseEpoch() const { return *epoch_; }
    // A number that moves on whenever the world pose may have changed, so an equal number
    // means the same world pose (a larger one may too). Stamps come from the world's pose
    // epoch: a write gives a number above every one handed out before.
    uint64_t poseVersion() const {
        if (!parent_)
            return stamp_;  // moved on by every write of its own
        if (!parent_->parent_)
            return std::max(stamp_, parent_->stamp_);  // either level's write
        world();  // a level that changed was rebuilt with a new stamp
        return stamp_;
    }
    Vec3 transformDirection(Vec3 local) const { return rotation().rotate(local); }
    // Turns so that forward points at `worldPoint`.
    void lookAt(Vec3 worldPoint, Vec3 worldUp = Vec3::up());
    void translate(Vec3 worldDelta) { setPosition(position() + worldDelta); }

    SceneObject& object() const { return owner_; }

  private:
    friend class SceneObject;
    friend class World;
    // The cached world pose below a root: `linear` maps local directions (rotation and
    // the scale of each level in its own axes), `position` is the image of the local
    // origin. A root keeps only `identity` and `linear` here.
    struct WorldPose {
        Vec3 position;
        Vec3 lossyScale;
        Quat rotation;
        bool identity = false;  // no move, turn or scale anywhere up the chain
        float linear[3][3];
    };
    // Below a root only.
    const WorldPose& world() const {
        if (checked_ != *epoch_)
            validate();
        return world_;
    }
    // The world linear map; below a root, once checked in the current epoch.
    const float (&linearMap() const)[3][3] {
        if (linearDirty_)
            refreshLinear();
        return world_.linear;
    }
    // Brings the cached pose below a root up to date: the parent first, then this level
    // if its own pose changed or the parent's world pose is newer than the one it was
    // built from.
    void validate() const;
    void validateBelowChild() const;  // validate when the parent is not a root
    // Below a root: the origin of a child of an unscaled root is the root's position
    // plus +0, as validate() caches it, so a child of a root that just moved can be read
    // without the check.
    bool originFromRoot() const {
        const Transform& pt = *parent_;
        return !pt.parent_ && pt.unitScale_ && positiveZero(localPosition_);
    }
    // Records a rebuild of the pose below a root at epoch `now`.
    void rebuilt(uint64_t now, uint64_t parentStamp) const {
        stamp_ = now;
        parentStamp_ = parentStamp;
        dirty_ = false;
        linearDirty_ = true;
        rotationDirty_ = true;
        identityDirty_ = true;
    }
    void refreshLinear() const;
    void refreshIdentity() const;
    void refreshRotation() const;
    bool rootIdentity() const {
        if (dirty_) {
            world_.identity = localIdentity();
            dirty_ = false;
        }
        return world_.identity;
    }
    bool localIdentity() const {
        return localPosition_ == Vec3{} && localRotation_ == Quat::identity() && unitScale_;
    }
    // transformPoint of a root: its own pose maps the point straight into the world.
    Vec3 rootPoint(Vec3 local) const {
        // A point at the origin (+0 throughout) of an unscaled root: turning the zero
        // vector gives +0 throughout, so the sums come to the move plus +0.
        if (positiveZero(local) && unitScale_)
            return localPosition_ + Vec3{};
        return rootPointTurned(local);
    }
    Vec3 rootPointTurned(Vec3 local) const;
    static bool positiveZero(Vec3 v) {
        return (std::bit_cast<uint32_t>(v.x) | std::bit_cast<uint32_t>(v.y) |
                std::bit_cast<uint32_t>(v.z)) == 0;
    }
    // transformPoint below a root, once checked in the current epoch, by the linear map.
    Vec3 mapLinear(Vec3 local) const;
    // transformPoint once this transform is checked in the current epoch.
    Vec3 mapPoint(Vec3 local) const {
        if (!parent_)
            return rootPoint(local);
        // The bits first: the usual origin is +0 throughout.
        if (positiveZero(local) || local == Vec3{})
            return world_.position;  // the sums of mapLinear give the same
        return mapLinear(local);
    }
    // Marks this transform's own pose as changed and gives it a new stamp (a root's
    // children compare it to the one they were built from; the parent notes it as its
    // childStamp_). Its descendants are not visited: they see the change through their
    // parent's stamp when next read.
    void markDirty() {
        dirty_ = true;
        linearDirty_ = true;
        stamp_ = ++*epoch_;
        if (parent_)
            parent_->childStamp_ = stamp_;
    }
    void changed();
    // Stores `q` normalised (see setLocalRotation), without announcing the change.
    void storeLocalRotation(Quat q);
    void storeNewLocalRotation(Quat q);  // `q` differs in its bits from the last one
    // setPositionAndRotation below a parent.
    void setBelowParent(Vec3 worldPosition, Quat worldRotation);

    // Hot fields first: what a write of a root's pose and a near-root read touch, then
    // what a check of the cache below a root reads, so that each spans few lines.
    // The parent object's transform, nullptr for a root (kept by SceneObject and World
    // with the object's parent).
    const Transform* parent_ = nullptr;
    // The world's pose epoch, moved on by every write of a pose or parent in the world.
    uint64_t* epoch_ = nullptr;
    mutable uint64_t stamp_ = 0;  // epoch at which the world pose last changed
    // The stamp of the last change of a child's own pose or parent (a child that left
    // included): what a near-root read of a child checks.
    mutable uint64_t childStamp_ = 0;
    Vec3 localPosition_{};
    bool unitScale_ = true;  // localScale_ is exactly (1, 1, 1)
    // Own pose or parent changed since world_ was built; for a root, since `identity`.
    mutable bool dirty_ = true;
    mutable bool linearDirty_ = true;
    bool watched_ = false;  // the owner has pose watchers in its subtree
    // The quaternion localRotation_ was normalised from: the same one again (a follower
    // on a straight road) needs no new square root and divisions.
    Quat rotationInput_{};

    mutable uint64_t checked_ = 0;      // below a root: epoch of the last check
    mutable uint64_t parentStamp_ = 0;  // the parent's stamp_ world_ was built from
    // Below a root the world rotation and whether the pose is the identity are worked
    // out only when read: a trigger sphere or a part whose position alone is read never
    // needs them.
    mutable bool rotationDirty_ = true;
    mutable bool identityDirty_ = true;
    mutable WorldPose world_{};
    Vec3 localScale_{1, 1, 1};
    Quat localRotation_{};
    SceneObject& owner_;
};

class SceneObject : public Object {
  public:
    ~SceneObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    World& world() const { return *world_; }
    // The loaded scene this object belongs to (see World::SceneHandle).
    int scene() const { return scene_; }

    SceneObject* parent() const { return parent_; }
    size_t childCount() const { return children_.size(); }
    // The child at `index`, or nullptr (with an error logged) when out of range.
    SceneObject* child(size_t index) const;
    const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }
    size_t siblingIndex() const;
    // Moves among its siblings; an index past the end moves it last.
    void setSiblingIndex(size_t index);
    // Moves under `parent` (nullptr: a root of its scene), last among its new siblings,
    // into the parent's scene; keeps the world position, rotation and (lossy) scale
    // unless told otherwise. Becoming a child of itself or of a descendant is refused
    // with an error. Activation follows the new parent at once.
    void setParent(SceneObject* parent, bool keepWorldPose = true);
    bool isDescendantOf(const SceneObject& ancestor) const;
    // Descendant by slash-separated names, e.g. "HUD/OpenDoorButton"; inactive included.
    SceneObject* find(std::string_view path) const;
    // Path of names from the scene root.
    std::string path() const;

    template <class T, class... Args>
    T& addComponent(Args&&... args);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Moves on whenever a component is added to or removed from components(), so what a
    // reader worked out from the list holds while this number stays.
    uint64_t componentsVersion() const { return componentsVersion_; }

    template <class T>
    T* getComponent() const;
    template <class T>
    void getComponents(std::vector<T*>& out) const;
    // Depth first, this object first.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    // This object first, then its ancestors.
    template <class T>
    T* getComponentInParent(bool includeInactive = false) const;

    bool isDestroyed() const { return destroyRequested_; }

  private:
    friend class World;
    friend class Transform;
    friend class Component;
    SceneObject(World& world, std::string name, int scene);

    Component& attach(std::unique_ptr<Component> c, const TypeInfo* type, uint32_t callbacks);
    void propagateActive(bool becameActive);
    void markHierarchy(bool active, std::vector<Ref<SceneObject>>& changed);

    // The small fields first, then the transform. Not over-aligned on purpose: an
    // aligned allocation parts an object from the components made with it, which costs a
    // walk over many objects more than the line it saves a pose write.
    World* world_;
    SceneObject* parent_ = nullptr;
    uint64_t componentsVersion_ = 0;
    int scene_;
    uint32_t poseWatchers_ = 0;  // pose listeners in this subtree (static trigger volumes)
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyRequested_ = false;
    Transform transform_{*this};
    std::string name_;
    std::string tag_ = "Untagged";
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    // Sets the count and the transform's note of it.
    void setPoseWatchers(uint32_t count) {
        poseWatchers_ = count;
        transform_.watched_ = count > 0;
    }
};

template <class T, class... Args>
T& SceneObject::addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach(std::move(c), TypeOf<T>::info, overriddenCallbacks<T>());
    return ref;
}

template <class T>
T* SceneObject::getComponent() const {
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroyed())
            return t;
    }
    return nullptr;
}

template <class T>
void SceneObject::getComponents(std::vector<T*>& out) const {
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroyed())
            out.push_back(t);
    }
}

template <class T>
T* SceneObject::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_)
        return nullptr;
    if (T* t = getComponent<T>())
        return t;
    for (const auto& child : children_) {
        if (T* t = child->getComponentInChildren<T>(includeInactive))
            return t;
    }
    return nullptr;
}

template <class T>
void SceneObject::getComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_)
        return;
    getComponents(out);
    for (const auto& child : children_)
        child->getComponentsInChildren(out, includeInactive);
}

template <class T>
T* SceneObject::getComponentInParent(bool includeInactive) const {
    for (const SceneObject* o = this; o; o = o->parent_) {
        if (!includeInactive && !o->activeInHierarchy_)
            continue;
        if (T* t = o->getComponent<T>())
            return t;
    }
    return nullptr;
}

template <class T>
T* findComponentOn(SceneObject* object) {
    return object ? object->getComponent<T>() : nullptr;
}

}  // namespace cb
