#include "platform/core/world.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/type_registry.h"

namespace cb {

namespace {
constexpr const char* kListCallbackNames[3] = {"onUpdate", "onLateUpdate", "onGui"};
constexpr uint32_t kListMasks[3] = {Component::kUpdate, Component::kLateUpdate, Component::kGui};
constexpr double kTimeEpsilon = 1e-9;

bool laterCall(const auto& a, const auto& b) {
    return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
}

template <class T>
T& require(T* service, const char* name) {
    if (!service) throw std::logic_error(std::string("no ") + name + " service in this world");
    return *service;
}
}  // namespace

World::World() {
    auto persistent = std::make_unique<SceneInfo>();
    persistent->handle = kPersistentScene;
    persistent->name = "(kept across loads)";
    scenes_.push_back(std::move(persistent));
}

World::~World() {
    tearingDown_ = true;
    for (int handle : loadedScenes()) {
        if (handle != kPersistentScene) unloadScene(handle);
    }
    if (SceneInfo* s = sceneInfo(kPersistentScene)) {
        while (!s->roots.empty()) destroyNow(*s->roots.back());
    }
    for (auto& r : routines_) {
        if (r.handle) r.handle.destroy();
    }
}

// --- scenes ---

int World::createScene(std::string name, int buildIndex) {
    auto info = std::make_unique<SceneInfo>();
    info->handle = nextSceneHandle_++;
    info->buildIndex = buildIndex;
    info->name = std::move(name);
    const int handle = info->handle;
    scenes_.push_back(std::move(info));
    return handle;
}

World::SceneInfo* World::sceneInfo(int handle) {
    for (auto& s : scenes_) {
        if (s->handle == handle) return s.get();
    }
    return nullptr;
}

const World::SceneInfo* World::scene(int handle) const {
    return const_cast<World*>(this)->sceneInfo(handle);
}

void World::unloadScene(int handle) {
    if (handle == kPersistentScene) return;
    SceneInfo* s = sceneInfo(handle);
    if (!s) return;
    while (!s->roots.empty()) destroyNow(*s->roots.back());
    scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(), [&](const auto& p) { return p->handle == handle; }),
                  scenes_.end());
    if (activeScene_ == handle) activeScene_ = kPersistentScene;
}

void World::setActiveScene(int handle) {
    if (sceneInfo(handle)) {
        activeScene_ = handle;
        clock_.markSceneLoad();
    }
}

std::vector<int> World::loadedScenes() const {
    std::vector<int> handles;
    handles.reserve(scenes_.size());
    for (const auto& s : scenes_) handles.push_back(s->handle);
    return handles;
}

void World::keepAcrossLoads(SceneObject& object) {
    SceneObject* root = &object;
    if (root->parent_) {
        logWarning("only root objects can be kept across scene loads; keeping the root of \"", object.name(), "\"");
        while (root->parent_) root = root->parent_;
    }
    if (root->scene_ == kPersistentScene) return;
    auto& from = sceneInfo(root->scene_)->roots;
    auto it = std::find_if(from.begin(), from.end(), [&](const auto& p) { return p.get() == root; });
    std::unique_ptr<SceneObject> self = std::move(*it);
    from.erase(it);
    std::vector<SceneObject*> stack{root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        o->scene_ = kPersistentScene;
        for (auto& c : o->children_) stack.push_back(c.get());
    }
    sceneInfo(kPersistentScene)->roots.push_back(std::move(self));
}

std::vector<std::unique_ptr<SceneObject>>& World::siblingsOf(SceneObject& object) {
    if (object.parent_) return object.parent_->children_;
    return sceneInfo(object.scene_)->roots;
}

// --- objects ---

SceneObject& World::createObject(std::string name, SceneObject* parent, bool active, int scene) {
    const int target = parent ? parent->scene_ : (scene < 0 ? activeScene_ : scene);
    SceneInfo* info = sceneInfo(target);
    if (!info) {
        logError("createObject: no loaded scene ", target, "; using the active scene");
        info = sceneInfo(activeScene_);
    }
    std::unique_ptr<SceneObject> object(new SceneObject(*this, std::move(name), info->handle));
    SceneObject& ref = *object;
    ref.activeSelf_ = false;
    ref.parent_ = parent;
    if (parent) {
        parent->children_.push_back(std::move(object));
    } else {
        info->roots.push_back(std::move(object));
    }
    ref.setActive(active);
    return ref;
}

void World::destroy(SceneObject& object) {
    if (object.destroyRequested_) return;
    object.destroyRequested_ = true;
    destroyQueue_.emplace_back(&object);
}

void World::destroy(Component& component) {
    if (component.destroyRequested_) return;
    component.destroyRequested_ = true;
    destroyComponentQueue_.emplace_back(&component);
}

void World::destroyImmediate(SceneObject& object) { destroyNow(object); }

void World::destroyNow(SceneObject& object) {
    const Ref<SceneObject> self(&object);
    if (object.activeInHierarchy_) object.propagateActive(false);
    // onDestroy for every component that was created, depth first.
    std::vector<Ref<SceneObject>> subtree;
    std::vector<SceneObject*> stack{&object};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        subtree.emplace_back(o);
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
    }
    for (const auto& ref : subtree) {
        SceneObject* o = ref.get();
        if (!o) continue;
        o->destroyRequested_ = true;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            c.destroyRequested_ = true;
            deactivateComponent(c);
            if (c.created_) {
                c.created_ = false;
                guarded(c, "onDestroy", [&] { c.onDestroy(); });
            }
        }
    }
    if (!self) return;  // a callback destroyed it already
    for (SceneObject* o = object.parent_; o; o = o->parent_) o->poseWatchers_ -= object.poseWatchers_;
    auto& siblings = siblingsOf(object);
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& p) { return p.get() == &object; });
    if (it != siblings.end()) {
        std::unique_ptr<SceneObject> doomed = std::move(*it);
        siblings.erase(it);
    }
}

void World::destroyComponentNow(Component& c) {
    const Ref<Component> alive(&c);
    c.destroyRequested_ = true;
    deactivateComponent(c);
    if (c.created_) {
        c.created_ = false;
        guarded(c, "onDestroy", [&] { c.onDestroy(); });
    }
    if (!alive) return;
    auto& list = c.object_->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; });
    if (it != list.end()) {
        std::unique_ptr<Component> doomed = std::move(*it);
        list.erase(it);
    }
}

void World::runDestruction() {
    // onDestroy may destroy more; keep going until both queues stay empty.
    for (int round = 0; round < 16 && (!destroyQueue_.empty() || !destroyComponentQueue_.empty()); ++round) {
        std::vector<Ref<Component>> components;
        components.swap(destroyComponentQueue_);
        for (auto& ref : components) {
            if (Component* c = ref.get()) destroyComponentNow(*c);
        }
        std::vector<Ref<SceneObject>> objects;
        objects.swap(destroyQueue_);
        for (auto& ref : objects) {
            if (SceneObject* o = ref.get()) destroyNow(*o);
        }
    }
}

SceneObject* World::findPath(std::string_view path) const {
    const size_t slash = path.find('/');
    const std::string_view rootName = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (const auto& s : scenes_) {
        for (const auto& root : s->roots) {
            if (root->name_ != rootName) continue;
            if (SceneObject* found = root->find(rest)) return found;
        }
    }
    return nullptr;
}

// --- component state ---

void World::ComponentList::add(Component* c, int32_t& slot) {
    slot = static_cast<int32_t>(items.size());
    items.push_back(c);
}

void World::ComponentList::remove(int32_t& slot) {
    if (slot < 0) return;
    items[static_cast<size_t>(slot)] = nullptr;
    slot = -1;
    ++holes;
}

void World::ComponentList::compact(int which) {
    if (holes == 0) return;
    size_t out = 0;
    for (Component* c : items) {
        if (!c) continue;
        c->listSlot_[which] = static_cast<int32_t>(out);
        items[out++] = c;
    }
    items.resize(out);
    holes = 0;
}

void World::activateComponent(Component& c) {
    if (!c.enabled_ || c.live_ || c.destroyRequested_ || !c.object_->activeInHierarchy_) return;
    if (!c.created_) {
        c.created_ = true;
        guarded(c, "onCreate", [&] { c.onCreate(); });
        if (!c.enabled_ || c.live_ || !c.object_->activeInHierarchy_) return;
    }
    c.live_ = true;
    if (c.started_) {
        for (int i = 0; i < 3; ++i) {
            if (c.callbacks_ & kListMasks[i]) lists_[i].add(&c, c.listSlot_[i]);
        }
    } else if (!c.startQueued_) {
        c.startQueued_ = true;
        startQueue_.emplace_back(&c);
    }
    guarded(c, "onEnable", [&] { c.onEnable(); });
}

void World::deactivateComponent(Component& c) {
    if (!c.live_) return;
    c.live_ = false;
    for (int i = 0; i < 3; ++i) lists_[i].remove(c.listSlot_[i]);
    stopRoutines(c);
    guarded(c, "onDisable", [&] { c.onDisable(); });
}

void World::runStarts() {
    for (size_t i = 0; i < startQueue_.size(); ++i) {
        Component* c = startQueue_[i].get();
        if (!c) continue;
        c->startQueued_ = false;
        if (!c->live_ || c->started_) continue;
        c->started_ = true;
        for (int k = 0; k < 3; ++k) {
            if (c->callbacks_ & kListMasks[k]) lists_[k].add(c, c->listSlot_[k]);
        }
        guarded(*c, "onStart", [&] { c->onStart(); });
    }
    startQueue_.clear();
}

void World::runList(int which) {
    ComponentList& list = lists_[which];
    const size_t n = list.items.size();  // components added during the pass wait a frame
    iteratingList_[which] = true;
    for (size_t i = 0; i < n; ++i) {
        Component* c = list.items[i];
        if (!c) continue;
        try {
            switch (which) {
                case 0: c->onUpdate(); break;
                case 1: c->onLateUpdate(); break;
                default: c->onGui(); break;
            }
        } catch (const std::exception& e) {
            reportFailure(*c, kListCallbackNames[which], e.what());
        } catch (...) {
            reportFailure(*c, kListCallbackNames[which], "unknown exception");
        }
    }
    iteratingList_[which] = false;
    list.compact(which);
}

void World::reportFailure(Component& c, const char* what, const char* why) {
    logError(c.typeName(), " on \"", c.object_->path(), "\" failed in ", what, ": ", why);
}

// --- routines ---

RoutineId World::startRoutine(Component& owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return 0;
    if (!owner.live_) {
        logWarning(owner.typeName(), " on \"", owner.object_->path(),
                   "\": a routine cannot start while the component is inactive");
        h.destroy();
        return 0;
    }
    const RoutineId id = nextRoutineId_++;
    routines_.push_back({id, h, &owner, false, false});
    ++owner.routineCount_;
    resumeRoutine(routines_.size() - 1);
    return id;
}

void World::resumeRoutine(size_t index) {
    detail::RoutineClock::gameTime = clock_.time();
    detail::RoutineClock::realTime = clock_.realTime();
    detail::RoutineClock::frame = clock_.frameCount();
    Routine::Handle h = routines_[index].handle;
    routines_[index].running = true;
    h.resume();
    RoutineEntry& e = routines_[index];  // the vector may have grown meanwhile
    e.running = false;
    if (h.promise().error) {
        try {
            std::rethrow_exception(h.promise().error);
        } catch (const std::exception& ex) {
            reportFailure(*e.owner, "a routine", ex.what());
        } catch (...) {
            reportFailure(*e.owner, "a routine", "unknown exception");
        }
        finishRoutine(index);
    } else if (h.done() || e.cancelled) {
        finishRoutine(index);
    }
}

void World::finishRoutine(size_t index) {
    RoutineEntry& e = routines_[index];
    if (!e.handle) return;
    e.handle.destroy();
    e.handle = nullptr;
    --e.owner->routineCount_;
}

void World::stopRoutine(Component& owner, RoutineId id) {
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineEntry& e = routines_[i];
        if (e.id != id || e.owner != &owner || !e.handle) continue;
        if (e.running) {
            e.cancelled = true;  // ends when it next suspends
        } else {
            finishRoutine(i);
        }
    }
}

void World::stopRoutines(Component& owner) {
    if (owner.routineCount_ == 0) return;
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineEntry& e = routines_[i];
        if (e.owner != &owner || !e.handle) continue;
        if (e.running) {
            e.cancelled = true;
        } else {
            finishRoutine(i);
        }
    }
}

void World::runRoutines() {
    const size_t n = routines_.size();
    const uint64_t frame = clock_.frameCount();
    for (size_t i = 0; i < n; ++i) {
        if (!routines_[i].handle || routines_[i].cancelled) continue;
        const WaitState& w = routines_[i].handle.promise().wait;
        if (w.frame >= frame) continue;  // every wait lasts into a later frame
        bool ready = false;
        switch (w.kind) {
            case WaitKind::None:
            case WaitKind::NextFrame: ready = true; break;
            case WaitKind::Seconds: ready = clock_.time() + kTimeEpsilon >= w.until; break;
            case WaitKind::RealSeconds: ready = clock_.realTime() + kTimeEpsilon >= w.until; break;
            case WaitKind::Until: {
                Component* owner = routines_[i].owner;
                try {
                    ready = !w.condition || w.condition();
                } catch (const std::exception& ex) {
                    reportFailure(*owner, "a routine's wait condition", ex.what());
                    finishRoutine(i);
                    continue;
                }
                break;
            }
        }
        if (ready && routines_[i].handle) resumeRoutine(i);
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineEntry& e) { return !e.handle; }),
                    routines_.end());
}

// --- delayed calls ---

void World::invoke(Component& target, const OpInfo& op, double seconds) {
    delayed_.push_back({clock_.time() + std::max(0.0, seconds), nextDelayedSequence_++, clock_.frameCount(),
                        Ref<Component>(&target), &op});
    std::push_heap(delayed_.begin(), delayed_.end(), [](const auto& a, const auto& b) { return laterCall(a, b); });
}

void World::cancelInvoke(Component& target, std::string_view op) {
    for (auto& d : delayed_) {
        if (d.target.get() == &target && d.op && (op.empty() || d.op->name == op)) d.op = nullptr;
    }
}

bool World::isInvoking(const Component& target, std::string_view op) const {
    return std::any_of(delayed_.begin(), delayed_.end(), [&](const DelayedCall& d) {
        return d.op && d.target.get() == &target && (op.empty() || d.op->name == op);
    });
}

void World::runDelayedCalls() {
    const auto cmp = [](const auto& a, const auto& b) { return laterCall(a, b); };
    const uint64_t frame = clock_.frameCount();
    while (!delayed_.empty()) {
        const DelayedCall& top = delayed_.front();
        if (top.due > clock_.time() + kTimeEpsilon || top.frame >= frame) break;
        std::pop_heap(delayed_.begin(), delayed_.end(), cmp);
        const DelayedCall call = delayed_.back();
        delayed_.pop_back();
        Component* target = call.target.get();
        if (!target || !call.op || target->isDestroyed()) continue;
        guarded(*target, call.op->name.c_str(), [&] { call.op->invoke(*target, Value{}); });
    }
}

// --- frame ---

void World::addSystem(WorldSystem& system) { systems_.push_back(&system); }

void World::removeSystem(WorldSystem& system) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), &system), systems_.end());
}

void World::addPoseWatcher(SceneObject& object, int delta) {
    for (SceneObject* o = &object; o; o = o->parent_) {
        o->poseWatchers_ = static_cast<uint32_t>(static_cast<int64_t>(o->poseWatchers_) + delta);
    }
}

void World::notifyPose(SceneObject& object) {
    for (WorldSystem* s : systems_) s->poseChanged(object);
}

void World::runFrame(double realDelta) {
    clock_.beginFrame(realDelta);
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->beginFrame(*this);
    runStarts();
    for (int steps = clock_.takeFixedSteps(); steps > 0; --steps) {
        for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->fixedStep(*this);
    }
    runList(0);
    runRoutines();
    runDelayedCalls();
    runList(1);
    runList(2);
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->endFrame(*this);
    runDestruction();
}

// --- services ---

SettingsStore& World::store() const { return require(services_.store, "settings store"); }
Input& World::input() const { return require(services_.input, "input"); }
SceneManager& World::scenes() const { return require(services_.scenes, "scene manager"); }
PhysicsSystem& World::physics() const { return require(services_.physics, "physics"); }
HostBridge& World::host() const { return require(services_.host, "host bridge"); }
RenderSettings& World::render() const { return require(services_.render, "render settings"); }
AudioMixer& World::audio() const { return require(services_.audio, "audio"); }

}  // namespace cb
