/*
 * Keeps object poses and the object tree in step. A pose write stores local values, takes a new
 * stamp from the epoch shared through the world, and tells the world if the object is watched;
 * descendants are not touched. A later read below a root climbs to the parent, compares stamps and
 * rebuilds only stale levels, while rotation and the linear map wait until they are asked for.
 * Reparenting moves ownership, watcher counts, scene and pose before activation runs, because
 * component callbacks may change the tree again.
 */
#include "platform/core/scene_object.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/core/log.h"
#include "platform/core/world.h"

namespace cb {

namespace {
// An axis with zero scale gives 0 instead of an infinity or NaN, so a flattened parent still
// yields finite local values.
Vec3 safeDivide(Vec3 v, Vec3 s) {
    auto d = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {d(v.x, s.x), d(v.y, s.y), d(v.z, s.z)};
}

// Maps a point from `o`'s local space into its parent's: scale, then rotate, then move.
Vec3 toParent(const Transform& t, Vec3 p) {
    return t.localPosition() + t.localRotation().rotate(mul(t.localScale(), p));
}

// Undoes toParent in the opposite order: the move comes off first, then the turn, then the scale.
Vec3 fromParent(const Transform& t, Vec3 p) {
    const Vec3 turned = t.localRotation().inverse().rotate(p - t.localPosition());
    // Dividing by 1 changes nothing: the usual scale needs no divisions.
    return t.localScale() == Vec3::one() ? turned : safeDivide(turned, t.localScale());
}

Quat normalizedOrIdentity(Quat q) {
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Written as a negated comparison so that a NaN norm, which fails every comparison, also ends
    // up as the identity.
    if (!(n > 1e-12f) || !std::isfinite(n))
        return Quat::identity();
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}
}  // namespace

// --- Transform ---

inline void Transform::changed() {
    // The new stamp is taken before the world is told, so a pose read made during the notification
    // already sees the change.
    markDirty();
    if (watched_) [[unlikely]]
        owner_.world().notifyPose(owner_);
}

// Compares with the last input, not with the normalised result, so repeating an unnormalised
// quaternion also skips the square root.
inline void Transform::storeLocalRotation(Quat q) {
    // Bits, not values: -0 and +0 normalise to different zeros.
    if (std::memcmp(&q, &rotationInput_, sizeof(Quat)) != 0)
        storeNewLocalRotation(q);
}

void Transform::setLocalPosition(Vec3 p) {
    localPosition_ = p;
    changed();
}

void Transform::setLocalRotation(Quat q) {
    storeLocalRotation(q);
    changed();
}

void Transform::storeNewLocalRotation(Quat q) {
    rotationInput_ = q;
    // A square norm of exactly 1 has the root 1, and dividing by 1 changes nothing.
    const float n2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    localRotation_ = n2 == 1.0f ? q : normalizedOrIdentity(q);
}

void Transform::setLocalScale(Vec3 s) {
    localScale_ = s;
    // The shortcuts for unscaled transforms read this flag instead of the scale, so the two must
    // be written together.
    unitScale_ = s == Vec3::one();
    changed();
}

void Transform::validate() const {
    // Below a root. Every ancestor is checked in this epoch before this level, so a level
    // is rebuilt at most once per epoch and its stamp_ differs from any stamp a child saw
    // before. A root needs no check: its stamp moves on with each of its writes.
    const Transform& pt = *parent_;
    if (pt.parent_) {
        validateBelowChild();
        return;
    }
    const uint64_t now = *epoch_;
    if (dirty_ || pt.stamp_ != parentStamp_) {
        // The root's world pose is its local one; rootPoint, with the usual origin first.
        if (positiveZero(localPosition_) && pt.unitScale_) {
            // Adding +0 turns a -0 coordinate into +0, the same bits that the full sum would give.
            world_.position = pt.localPosition_ + Vec3{};
        } else {
            world_.position = pt.rootPointTurned(localPosition_);
        }
        world_.lossyScale = mul(pt.localScale_, localScale_);
        rebuilt(now, pt.stamp_);
    }
    // Set even when nothing was rebuilt, so further reads in this epoch skip the check. Any pose
    // write in the world moves the epoch on and ends that.
    checked_ = now;
}

void Transform::validateBelowChild() const {
    const uint64_t now = *epoch_;
    const Transform& pt = *parent_;
    // The parent goes first because its rebuild may change the stamp compared below. If a root is
    // written at epoch 12, its child is rebuilt with stamp 12; a grandchild built from stamp 7
    // then sees the difference and rebuilds too.
    if (pt.checked_ != now)
        pt.validate();
    if (dirty_ || pt.stamp_ != parentStamp_) {
        const WorldPose& p = pt.world_;
        world_.position = pt.mapPoint(localPosition_);
        world_.lossyScale = mul(p.lossyScale, localScale_);
        rebuilt(now, pt.stamp_);
    }
    checked_ = now;
}

void Transform::refreshIdentity() const {
    // Called once checked in this epoch. Exactly the identity only when every level is:
    // composed turns that cancel out are near the identity, not at it.
    world_.identity = parent_->isIdentity() && localIdentity();
    identityDirty_ = false;
}

void Transform::refreshRotation() const {
    // Called once checked in this epoch; the parent is checked too.
    world_.rotation = parent_->rotation() * localRotation_;
    rotationDirty_ = false;
}

void Transform::refreshLinear() const {
    // The local linear map: the rotation matrix's columns, each stretched by its scale.
    const Quat& q = localRotation_;
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    const Vec3 s = localScale_;
    // Column j is the image of local axis j. With a quarter turn about z and scale (2, 1, 1), zz
    // and wz are 0.5, so the x axis maps to (0, 2, 0).
    const float local[3][3] = {
        {(1 - 2 * (yy + zz)) * s.x, 2 * (xy - wz) * s.y, 2 * (xz + wy) * s.z},
        {2 * (xy + wz) * s.x, (1 - 2 * (xx + zz)) * s.y, 2 * (yz - wx) * s.z},
        {2 * (xz - wy) * s.x, 2 * (yz + wx) * s.y, (1 - 2 * (xx + yy)) * s.z}};
    // A root keeps its map too, since its children multiply by it.
    if (!parent_) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                world_.linear[i][j] = local[i][j];
        }
    } else {
        // This call climbs the chain and refreshes stale maps on the way, so the product below
        // uses a current parent map.
        const auto& p = parent_->linearMap();
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                world_.linear[i][j] =
                    p[i][0] * local[0][j] + p[i][1] * local[1][j] + p[i][2] * local[2][j];
            }
        }
    }
    linearDirty_ = false;
}

Vec3 Transform::rootPointTurned(Vec3 p) const {
    return toParent(*this, p);
}

Vec3 Transform::mapLinear(Vec3 local) const {
    // The cached linear map applies each level's scale in that level's own axes, as the
    // full matrices would.
    const auto& m = linearMap();
    // Read straight from the cache without a check, so the caller must have validated this
    // transform in the current epoch.
    const Vec3 at = world_.position;
    return {m[0][0] * local.x + m[0][1] * local.y + m[0][2] * local.z + at.x,
            m[1][0] * local.x + m[1][1] * local.y + m[1][2] * local.z + at.y,
            m[2][0] * local.x + m[2][1] * local.y + m[2][2] * local.z + at.z};
}

void Transform::setPosition(Vec3 worldPosition) {
    setLocalPosition(parent_ ? parent_->inverseTransformPoint(worldPosition) : worldPosition);
}

void Transform::setRotation(Quat worldRotation) {
    // Takes the parent's turn off from the left: under a parent turned 90 degrees about y, a world
    // turn of 120 about y is stored as 30.
    setLocalRotation(parent_ ? parent_->rotation().inverse() * worldRotation : worldRotation);
}

void Transform::setPositionAndRotation(Vec3 worldPosition, Quat worldRotation) {
    if (parent_) {
        setBelowParent(worldPosition, worldRotation);
        return;
    }
    localPosition_ = worldPosition;
    storeLocalRotation(worldRotation);
    // One call for both values, so the write costs a single stamp and at most one notification.
    changed();
}

void Transform::setBelowParent(Vec3 worldPosition, Quat worldRotation) {
    const Transform& pt = *parent_;
    localPosition_ = pt.inverseTransformPoint(worldPosition);
    storeLocalRotation(pt.rotation().inverse() * worldRotation);
    changed();
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    // Recurses to the root first, then undoes one level at a time on the way back down. It works
    // from the local poses and neither reads nor fills the cache.
    return fromParent(*this, parent_ ? parent_->inverseTransformPoint(world) : world);
}

void Transform::lookAt(Vec3 worldPoint, Vec3 worldUp) {
    const Vec3 dir = worldPoint - position();
    // A point this close gives no usable direction, so the rotation stays as it is.
    if (length(dir) < 1e-6f)
        return;
    setRotation(Quat::lookRotation(dir, worldUp));
}

// --- SceneObject ---

SceneObject::SceneObject(World& world, std::string name, int scene)
    : world_(&world), scene_(scene), name_(std::move(name)) {
    // Every transform of a world counts on the same epoch, which makes stamps of different objects
    // comparable. The pointer refers into the world, so the world must outlive its objects' pose
    // reads and writes.
    transform_.epoch_ = &world.poseEpoch_;
}

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::child(size_t index) const {
    if (index >= children_.size()) {
        logError("object \"", path(), "\" has ", children_.size(), " children; child ", index,
                 " does not exist");
        return nullptr;
    }
    return children_[index].get();
}

size_t SceneObject::siblingIndex() const {
    const auto& siblings = world_->siblingsOf(const_cast<SceneObject&>(*this));
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this)
            return i;
    }
    // Also the answer when the object is not in the list, so 0 alone does not prove that it is
    // first.
    return 0;
}

void SceneObject::setSiblingIndex(size_t index) {
    auto& siblings = world_->siblingsOf(*this);
    const size_t from = siblingIndex();
    index = std::min(index, siblings.size() - 1);
    auto self = std::move(siblings[from]);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(from));
    // The index counts positions after the removal. In A, B, C, D, moving A to 2 leaves B, C, D
    // and then gives B, C, A, D; an index of 99 was cut to 3 and puts A last.
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
}

bool SceneObject::isDescendantOf(const SceneObject& ancestor) const {
    // The walk begins at the parent, so an object is not its own descendant; setParent tests that
    // case separately.
    for (const SceneObject* o = parent_; o; o = o->parent_) {
        if (o == &ancestor)
            return true;
    }
    return false;
}

void SceneObject::setParent(SceneObject* parent, bool keepWorldPose) {
    if (parent == parent_)
        return;
    if (parent == this || (parent && parent->isDescendantOf(*this))) {
        logError("object \"", name_, "\" cannot become a child of itself or of its descendant");
        return;
    }
    if (parent && parent->world_ != world_) {
        logError("object \"", name_, "\" cannot move to another world");
        return;
    }
    // The world pose has to be read while the old parent is still linked, since it is worked out
    // through that chain.
    const Vec3 worldPosition = transform_.position();
    const Quat worldRotation = transform_.rotation();
    const Vec3 worldScale = transform_.lossyScale();

    auto& from = world_->siblingsOf(*this);
    auto it =
        std::find_if(from.begin(), from.end(), [&](const auto& p) { return p.get() == this; });
    // Nothing has been changed up to here, so leaving now keeps the old parent intact.
    if (it == from.end())
        return;
    // From here until the push_back below, this local pointer is the sole owner of the object.
    std::unique_ptr<SceneObject> self = std::move(*it);
    from.erase(it);

    // Each ancestor counts the watchers of its whole subtree, so the moved share leaves the old
    // chain and joins the new one. An old parent with 3 that loses a child with 2 keeps 1.
    const uint32_t watchers = poseWatchers_;
    for (SceneObject* o = parent_; o; o = o->parent_)
        o->setPoseWatchers(o->poseWatchers_ - watchers);
    const Transform* const left = transform_.parent_;
    parent_ = parent;
    transform_.parent_ = parent ? &parent->transform_ : nullptr;
    for (SceneObject* o = parent_; o; o = o->parent_)
        o->setPoseWatchers(o->poseWatchers_ + watchers);
    // Must follow the relinking: markDirty stamps the new parent's childStamp_. The old parent is
    // no longer reachable from it and gets the stamp by hand.
    transform_.markDirty();
    if (left)
        left->childStamp_ = transform_.stamp_;  // a child has gone
    world_->notifyParent(*this);

    const int newScene = parent ? parent->scene_ : scene_;
    if (newScene != scene_) {
        // Descendants share the scene of their root, so the whole subtree is renumbered, with an
        // explicit stack in place of recursion.
        std::vector<SceneObject*> stack{this};
        while (!stack.empty()) {
            SceneObject* o = stack.back();
            stack.pop_back();
            o->scene_ = newScene;
            for (auto& c : o->children_)
                stack.push_back(c.get());
        }
    }
    world_->siblingsOf(*this).push_back(std::move(self));

    if (keepWorldPose) {
        // Divides out the new parent's scale: a world scale of 2 under a parent of 4 becomes 0.5
        // locally. Where the parent's scale is zero on an axis, the local scale there becomes 0.
        transform_.setLocalScale(parent_ ? safeDivide(worldScale, parent_->transform_.lossyScale())
                                         : worldScale);
        transform_.setPosition(worldPosition);
        transform_.setRotation(worldRotation);
    } else if (poseWatchers_ > 0) {
        // The setters in the other branch announce the move through changed(); here the local pose
        // is kept, so watchers must be told directly.
        world_->notifyPose(*this);
    }

    // Comes last because the callbacks may read or change the tree, which by now has its links,
    // owner list and pose in place.
    const bool shouldBeActive = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    if (shouldBeActive != activeInHierarchy_)
        propagateActive(shouldBeActive);
}

// Takes the first child that matches each name and does not go back: with two children named "A",
// "A/B" searches only the first. An empty path gives this object, and a trailing slash is ignored.
SceneObject* SceneObject::find(std::string_view path) const {
    const SceneObject* current = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (const auto& c : current->children_) {
            if (c->name_ == name) {
                next = c.get();
                break;
            }
        }
        if (!next)
            return nullptr;
        current = next;
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<SceneObject*>(current);
}

std::string SceneObject::path() const {
    std::string result = name_;
    for (const SceneObject* o = parent_; o; o = o->parent_)
        result = o->name_ + "/" + result;
    return result;
}

void SceneObject::setActive(bool active) {
    if (activeSelf_ == active)
        return;
    activeSelf_ = active;
    // Under an inactive parent only the object's own flag changes; it takes effect when the parent
    // is activated.
    const bool shouldBeActive = active && (!parent_ || parent_->activeInHierarchy_);
    if (shouldBeActive != activeInHierarchy_)
        propagateActive(shouldBeActive);
}

void SceneObject::markHierarchy(bool active, std::vector<Ref<SceneObject>>& changed) {
    activeInHierarchy_ = active;
    changed.emplace_back(this);
    for (auto& c : children_) {
        // Activation stops at a child switched off by its own flag, and deactivation skips a child
        // that is already inactive. Thus the list holds just the objects whose state flips,
        // parents before children.
        const bool follows = active ? c->activeSelf_ : c->activeInHierarchy_;
        if (follows)
            c->markHierarchy(active, changed);
    }
}

void SceneObject::propagateActive(bool becameActive) {
    // Flags first for the whole subtree, so callbacks see a consistent hierarchy; then
    // the callbacks, depth first. A callback may flip part of the subtree back or destroy
    // it: such objects are skipped, their own activation call has handled them.
    World& world = *world_;
    std::vector<Ref<SceneObject>>& changed = world.activationScratch();
    markHierarchy(becameActive, changed);
    for (size_t k = 0; k < changed.size(); ++k) {
        const Ref<SceneObject>& ref = changed[k];
        // The reference and the component count are tested again on each pass, because a callback
        // may destroy the object or add components. Indexing stays valid if the vector
        // reallocates, where an iterator would not.
        for (size_t i = 0; ref && i < ref->components_.size(); ++i) {
            SceneObject& o = *ref.get();
            if (o.activeInHierarchy_ != becameActive)
                break;
            Component& c = *o.components_[i];
            if (becameActive) {
                world.activateComponent(c);
            } else {
                world.deactivateComponent(c);
            }
        }
    }
    // The list is borrowed from the world, so it must not be used after this call.
    world.releaseActivationScratch();
}

Component& SceneObject::attach(std::unique_ptr<Component> c, const TypeInfo* type,
                               uint32_t callbacks) {
    // The back pointer, type and callback mask are filled in before activation, which may run
    // callbacks that rely on them.
    c->object_ = this;
    c->type_ = type;
    c->callbacks_ = callbacks;
    // Stays valid after the move below, since only the owning pointer changes hands and the
    // component keeps its address.
    Component& ref = *c;
    components_.push_back(std::move(c));
    ++componentsVersion_;
    if (callbacks & Component::kTrigger)
        world_->notifyTriggerHandler(*this);
    // On an inactive object the component waits in the list until propagateActive reaches it.
    if (activeInHierarchy_)
        world_->activateComponent(ref);
    return ref;
}

}  // namespace cb
