/*
 * Owns the scenes with their object trees and takes components through creation, enabling, start,
 * updates, disabling and destruction. runFrame() fixes the order of a frame's phases, with queued
 * destruction last. Activation queues a component for its start, the start puts it into the
 * per-frame lists, and deactivation takes it out and stops its routines. Callbacks may re-enter
 * these methods, so the code holds weak Refs, looks entries up again after a callback, and leaves
 * holes in the lists it walks until the pass is over.
 */
#include "platform/core/world.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "platform/core/log.h"
#include "platform/core/type_registry.h"

namespace cb {

namespace {
// Both arrays and lists_ share one index, which is also the parameter of runList(): 0 is update, 1
// late update, 2 GUI.
constexpr const char* kListCallbackNames[3] = {"onUpdate", "onLateUpdate", "onGui"};
constexpr uint32_t kListMasks[3] = {Component::kUpdate, Component::kLateUpdate, Component::kGui};
// Added to the current time before it is compared with a due time. Without it, rounding could put
// a call off by a frame: ten additions of 0.1 give slightly less than 1.
constexpr double kTimeEpsilon = 1e-9;

// The standard heap functions put the greatest element in front, so treating "later" as "less"
// brings the earliest call there. Equal due times fall back to the sequence: of two calls due at
// 2.0 with sequences 5 and 6, 5 runs first.
bool laterCall(const auto& a, const auto& b) {
    return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
}

template <class T>
T& require(T* service, const char* name) {
    if (!service)
        throw std::logic_error(std::string("no ") + name + " service in this world");
    return *service;
}

// The registered name, or the class name for a class that is not registered.
std::string describeType(const Component& c) {
    if (c.type())
        return std::string(c.typeName());
    int status = 0;
    // The demangler allocates its result with malloc. It is copied into a string before being
    // freed, and freeing null after a failure does nothing.
    char* raw = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && raw ? raw : typeid(c).name();
    std::free(raw);
    // Drop the namespaces of a plain class name; keep template arguments as they are.
    if (name.find('<') == std::string::npos) {
        // cb::Timer becomes Timer. In cb::Box<cb::Item> the last "::" lies inside the argument,
        // and cutting there would leave Item>.
        if (const size_t colon = name.rfind("::"); colon != std::string::npos)
            name.erase(0, colon + 2);
    }
    return name;
}

// Whether the component or any object above it is marked for destruction.
bool markedForDestruction(const Component& c) {
    if (c.isDestroyed())
        return true;
    // destroy() marks just the object it is given, not its descendants, so a doomed ancestor is
    // found by walking up.
    for (const SceneObject* o = &c.object(); o; o = o->parent()) {
        if (o->isDestroyed())
            return true;
    }
    return false;
}

// The entry of `list` that owns `object`, searched from the back, where destruction and
// unloading usually find it.
template <class List>
auto findOwned(List& list, const SceneObject& object) {
    auto it =
        std::find_if(list.rbegin(), list.rend(), [&](const auto& p) { return p.get() == &object; });
    // A reverse iterator's base() is one place past its element, so stepping on once more before
    // converting yields a forward iterator to the match itself, fit for erase().
    return it == list.rend() ? list.end() : std::next(it).base();
}
}  // namespace

World::World() {
    auto persistent = std::make_unique<SceneInfo>();
    persistent->handle = kPersistentScene;
    persistent->name = "(kept across loads)";
    // The persistent scene sits at index 0 and unloadScene() refuses it, which is why the
    // destructor can take scenes_[1] as the oldest ordinary scene.
    scenes_.push_back(std::move(persistent));
}

World::~World() {
    tearingDown_ = true;
    // Oldest scene first; a callback may even make a new scene meanwhile.
    while (scenes_.size() > 1)
        unloadScene(scenes_[1]->handle);
    // These objects outlive the ordinary scenes. unloadScene() will not empty this one, so its
    // roots are destroyed here, newest first, with the list read again after each.
    while (SceneInfo* s = sceneInfo(kPersistentScene)) {
        if (s->roots.empty())
            break;
        destroyNow(*s->roots.back());
    }
    // Every owner has been deactivated, so nothing should be left; a frame's destructors
    // may still start something, hence the loop.
    while (!routines_.empty()) {
        Routine::Handle h = routines_.back().handle;
        // The entry goes before the frame is destroyed, because the frame's destructors may append
        // new entries.
        routines_.pop_back();
        if (h)
            h.destroy();
    }
}

// --- scenes ---

int World::createScene(std::string name, int buildIndex) {
    auto info = std::make_unique<SceneInfo>();
    info->handle = nextSceneHandle_++;
    info->buildIndex = buildIndex;
    info->name = std::move(name);
    // Read now because info is null after the move. The new scene does not become the active one
    // here.
    const int handle = info->handle;
    scenes_.push_back(std::move(info));
    return handle;
}

World::SceneInfo* World::sceneInfo(int handle) {
    for (auto& s : scenes_) {
        if (s->handle == handle)
            return s.get();
    }
    return nullptr;
}

const World::SceneInfo* World::scene(int handle) const {
    return const_cast<World*>(this)->sceneInfo(handle);
}

// The scene shares ownership of these assets until unloadScene() erases its entry, which happens
// after its objects are destroyed. With an unknown handle the list is dropped.
void World::setSceneAssets(int handle, std::vector<std::shared_ptr<Asset>> assets) {
    if (SceneInfo* s = sceneInfo(handle))
        s->assets = std::move(assets);
}

void World::unloadScene(int handle) {
    if (handle == kPersistentScene)
        return;
    // Looked up again each time: a callback may unload or load scenes meanwhile.
    while (SceneInfo* s = sceneInfo(handle)) {
        if (s->roots.empty())
            break;
        destroyNow(*s->roots.back());
    }
    // Erased by handle, since callbacks may have shifted the positions or already removed this
    // scene, in which case nothing matches.
    scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(),
                                 [&](const auto& p) { return p->handle == handle; }),
                  scenes_.end());
    // Objects created without a scene go to the active one, so it must not name a scene that is
    // gone.
    if (activeScene_ == handle)
        activeScene_ = kPersistentScene;
}

void World::setActiveScene(int handle) {
    // An unknown handle leaves both the active scene and the clock's load mark as they were.
    if (!sceneInfo(handle)) {
        logError("setActiveScene: no loaded scene ", handle);
        return;
    }
    activeScene_ = handle;
    clock_.markSceneLoad();
}

std::vector<int> World::loadedScenes() const {
    std::vector<int> handles;
    handles.reserve(scenes_.size());
    for (const auto& s : scenes_)
        handles.push_back(s->handle);
    return handles;
}

void World::keepAcrossLoads(SceneObject& object) {
    SceneObject* root = &object;
    if (root->parent_) {
        logWarning("only root objects can be kept across scene loads; keeping the root of \"",
                   object.name(), "\"");
        while (root->parent_)
            root = root->parent_;
    }
    if (root->scene_ == kPersistentScene)
        return;
    auto& from = sceneInfo(root->scene_)->roots;
    auto it = findOwned(from, *root);
    if (it == from.end())
        return;
    // Moving the pointer leaves the object at its address, so pointers to it and its children hold
    // through the change of owner.
    std::unique_ptr<SceneObject> self = std::move(*it);
    from.erase(it);
    // The whole tree must carry the new handle: createObject() gives a child its parent's scene,
    // and siblingsOf() finds a root's owning list through it.
    std::vector<SceneObject*> stack{root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        o->scene_ = kPersistentScene;
        for (auto& c : o->children_)
            stack.push_back(c.get());
    }
    sceneInfo(kPersistentScene)->roots.push_back(std::move(self));
}

// Returns the list that owns the object: its parent's children or its scene's roots. For a root,
// the scene must still be loaded, as the lookup's result is used unchecked.
std::vector<std::unique_ptr<SceneObject>>& World::siblingsOf(SceneObject& object) {
    if (object.parent_)
        return object.parent_->children_;
    return sceneInfo(object.scene_)->roots;
}

// --- objects ---

SceneObject& World::createObject(std::string name, SceneObject* parent, bool active, int scene) {
    if (parent && parent->world_ != this) {
        logError("createObject: the parent of \"", name,
                 "\" belongs to another world; making a root");
        parent = nullptr;
    }
    // A parent decides the scene whatever was passed: with a parent in scene 3 and scene 5
    // requested, the object goes to 3. Without a parent, a negative number means the active scene.
    const int target = parent ? parent->scene_ : (scene < 0 ? activeScene_ : scene);
    SceneInfo* info = sceneInfo(target);
    if (!info) {
        logError("createObject: no loaded scene ", target, "; using the active scene");
        info = sceneInfo(activeScene_);
    }
    std::unique_ptr<SceneObject> object(new SceneObject(*this, std::move(name), info->handle));
    SceneObject& ref = *object;
    // Kept inactive until parent, transform and owner are linked, so that setActive() below works
    // on an object already in its place. The reference survives the move of the unique_ptr.
    ref.activeSelf_ = false;
    ref.parent_ = parent;
    ref.transform_.parent_ = parent ? &parent->transform_ : nullptr;
    if (parent) {
        parent->children_.push_back(std::move(object));
    } else {
        info->roots.push_back(std::move(object));
    }
    ref.setActive(active);
    return ref;
}

// The object stays in the tree until runDestruction(), and the flag keeps a second request from
// queuing it again. The queue holds weak Refs, so an object destroyed sooner is skipped there.
void World::destroy(SceneObject& object) {
    if (object.destroyRequested_)
        return;
    object.destroyRequested_ = true;
    destroyQueue_.emplace_back(&object);
}

void World::destroy(Component& component) {
    if (component.destroyRequested_)
        return;
    component.destroyRequested_ = true;
    destroyComponentQueue_.emplace_back(&component);
}

// Callbacks run and the subtree is freed before this returns, so the caller's references into it
// dangle afterwards.
void World::destroyImmediate(SceneObject& object) {
    destroyNow(object);
}

// Deactivates the subtree, calls onDestroy on parents before children, then takes the object out
// of its owner and frees it. A callback may destroy the object first, so self is tested before
// object is used again.
void World::destroyNow(SceneObject& object) {
    const Ref<SceneObject> self(&object);
    object.destroyRequested_ = true;
    if (object.activeInHierarchy_)
        object.propagateActive(false);
    if (!self)
        return;  // a callback destroyed it already
    // onDestroy for every component that was created, depth first.
    std::vector<Ref<SceneObject>> subtree;
    std::vector<SceneObject*> stack{&object};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        subtree.emplace_back(o);
        // Children are pushed last to first so that they pop in order: with children A and B, A
        // and all below it come before B.
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
            stack.push_back(it->get());
    }
    for (const auto& ref : subtree) {
        if (!ref)
            continue;
        ref->destroyRequested_ = true;
        // By index and with the object checked each time: callbacks may add components
        // or destroy the object outright.
        for (size_t i = 0; ref && i < ref->components_.size(); ++i) {
            Component& c = *ref->components_[i];
            c.destroyRequested_ = true;
            // Does nothing for a component that is already inactive, but catches one that a
            // callback added or enabled after the first pass.
            deactivateComponent(c);
            if (c.created_) {
                // Cleared before the callback, so a nested destruction of the same component does
                // not call onDestroy twice.
                c.created_ = false;
                guarded(c, "onDestroy", [&] { c.onDestroy(); });
            }
        }
    }
    if (!self)
        return;
    // Ancestors' counts include the watchers of this subtree. If the parent has 3 and this object
    // 2, the parent keeps 1.
    for (SceneObject* o = object.parent_; o; o = o->parent_)
        o->setPoseWatchers(o->poseWatchers_ - object.poseWatchers_);
    auto& siblings = siblingsOf(object);
    auto it = findOwned(siblings, object);
    if (it != siblings.end()) {
        // Held here so that the object is freed at the end of the block, when the list is whole
        // again and its destructors may use it.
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
    if (!alive)
        return;  // a callback destroyed it, or its object, already
    auto& list = c.object_->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; });
    if (it != list.end()) {
        std::unique_ptr<Component> doomed = std::move(*it);
        ++c.object_->componentsVersion_;
        list.erase(it);
        // Systems are told after the removal, so they find the component list without it. c is
        // still readable because doomed owns it until the block ends.
        if (c.callbacks_ & Component::kTrigger)
            notifyTriggerHandler(*c.object_);
    }
}

// Within a round, components go before objects. After 16 rounds whatever callbacks have queued
// waits for the next call, so a chain that keeps feeding itself cannot hang the frame.
void World::runDestruction() {
    // onDestroy may destroy more; keep going until both queues stay empty. The queues
    // swap with buffers that keep their capacity from frame to frame.
    for (int round = 0; round < 16 && (!destroyQueue_.empty() || !destroyComponentQueue_.empty());
         ++round) {
        // After the swap, new requests land in the other buffer and do not disturb the one being
        // walked.
        destroyingComponents_.swap(destroyComponentQueue_);
        for (auto& ref : destroyingComponents_) {
            if (Component* c = ref.get())
                destroyComponentNow(*c);
        }
        destroyingComponents_.clear();
        destroyingObjects_.swap(destroyQueue_);
        for (auto& ref : destroyingObjects_) {
            if (SceneObject* o = ref.get())
                destroyNow(*o);
        }
        destroyingObjects_.clear();
    }
}

SceneObject* World::findPath(std::string_view path) const {
    const size_t slash = path.find('/');
    // "A/B/C" splits into root A and rest B/C. Without a slash the whole path is the root name and
    // the rest is empty.
    const std::string_view rootName = path.substr(0, slash);
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Root names may repeat. When the rest of the path is not found under one match, the search
    // goes on to the next, in order of scene creation with the persistent scene first.
    for (const auto& s : scenes_) {
        for (const auto& root : s->roots) {
            if (root->name_ != rootName)
                continue;
            if (SceneObject* found = root->find(rest))
                return found;
        }
    }
    return nullptr;
}

// --- component state ---

void World::ComponentList::add(Component* c, int32_t& slot) {
    // The component remembers its index, which lets remove() work without a search.
    slot = static_cast<int32_t>(items.size());
    items.push_back(c);
}

void World::ComponentList::remove(int32_t& slot) {
    if (slot < 0)
        return;
    // Leaves a hole because runList() may be walking this list by index. A slot of -1 means "not
    // in the list", which makes a second removal harmless.
    items[static_cast<size_t>(slot)] = nullptr;
    slot = -1;
    ++holes;
}

void World::ComponentList::compact(int which) {
    if (holes == 0)
        return;
    // Closes the holes, keeps the order and corrects the stored slots: in [A, null, C], C moves
    // from 2 to 1.
    size_t out = 0;
    for (Component* c : items) {
        if (!c)
            continue;
        c->listSlot_[which] = static_cast<int32_t>(out);
        items[out++] = c;
    }
    items.resize(out);
    holes = 0;
}

void World::activateComponent(Component& c) {
    if (c.destroyRequested_ || !c.object_->activeInHierarchy_)
        return;
    // Created the first time its object is active, enabled or not.
    if (!c.created_) {
        c.created_ = true;
        guarded(c, "onCreate", [&] { c.onCreate(); });
    }
    // Tested again because onCreate may have disabled the component or deactivated its object.
    if (!c.enabled_ || c.live_ || !c.object_->activeInHierarchy_)
        return;
    // Set before onEnable, so the callback can already start routines, and a disable from inside
    // it is carried out properly.
    c.live_ = true;
    // A component that has started before rejoins its lists at once. A new one gets there through
    // runStarts(), so no update reaches it before onStart. startQueued_ prevents a second entry
    // when it is switched off and on before its start.
    if (c.started_) {
        for (int i = 0; i < 3; ++i) {
            if (c.callbacks_ & kListMasks[i])
                lists_[i].add(&c, c.listSlot_[i]);
        }
    } else if (!c.startQueued_) {
        c.startQueued_ = true;
        startQueue_.emplace_back(&c);
    }
    guarded(c, "onEnable", [&] { c.onEnable(); });
}

std::vector<Ref<SceneObject>>& World::activationScratch() {
    // There is one list per nesting depth, so an activation begun inside another does not
    // overwrite the list still in use. Cleared lists keep their capacity.
    if (activationDepth_ == activationScratch_.size())
        activationScratch_.emplace_back();
    auto& list = activationScratch_[activationDepth_++];
    list.clear();
    return list;
}

void World::deactivateComponent(Component& c) {
    if (!c.live_)
        return;
    // Cleared first, so a nested call returns at once and startRoutine() refuses new routines from
    // here on, including those onDisable might try to start. A pending start entry stays queued,
    // and runStarts() passes over it.
    c.live_ = false;
    for (int i = 0; i < 3; ++i)
        lists_[i].remove(c.listSlot_[i]);
    stopRoutines(c);
    guarded(c, "onDisable", [&] { c.onDisable(); });
}

void World::runStarts() {
    // The size is read each time round, because onStart may activate further components, which
    // then start in this same pass.
    for (size_t i = 0; i < startQueue_.size(); ++i) {
        Component* c = startQueue_[i].get();
        if (!c)
            continue;
        // Cleared even if the start is skipped, so a component disabled before its start can be
        // queued again when next enabled.
        c->startQueued_ = false;
        if (!c->live_ || c->started_)
            continue;
        c->started_ = true;
        // Listed before onStart, so that a component disabling itself there is taken out again.
        // Starts run ahead of updates, so its first onUpdate comes in the same frame.
        for (int k = 0; k < 3; ++k) {
            if (c->callbacks_ & kListMasks[k])
                lists_[k].add(c, c->listSlot_[k]);
        }
        guarded(*c, "onStart", [&] { c->onStart(); });
    }
    startQueue_.clear();
}

template <int Which>
void World::runList() {
    ComponentList& list = lists_[Which];
    const size_t n = list.items.size();  // components added during the pass wait a frame
    iteratingList_[Which] = true;
    for (size_t i = 0; i < n; ++i) {
        // Read from the vector each time, since an earlier callback may have left a hole here or
        // made the vector grow.
        Component* c = list.items[i];
        if (!c)
            continue;
        try {
            if constexpr (Which == 0) {
                c->onUpdate();
            } else if constexpr (Which == 1) {
                c->onLateUpdate();
            } else {
                c->onGui();
            }
        } catch (const std::exception& e) {
            reportFailure(*c, kListCallbackNames[Which], e.what());
        } catch (...) {
            reportFailure(*c, kListCallbackNames[Which], "unknown exception");
        }
    }
    iteratingList_[Which] = false;
    // Closing holes during the pass would shift components under the index and make it skip some.
    list.compact(Which);
}

void World::reportFailure(Component& c, const char* what, const char* why) {
    logError(describeType(c), " on \"", c.object_->path(), "\" failed in ", what, ": ", why);
}

// --- routines ---

RoutineId World::startRoutine(Component& owner, Routine routine) {
    // From here the frame belongs to this code and must be destroyed by hand. An empty routine,
    // like a refused one, returns 0.
    Routine::Handle h = routine.release();
    if (!h)
        return 0;
    if (!owner.live_) {
        logWarning(describeType(owner), " on \"", owner.object_->path(),
                   "\": a routine cannot start while the component is inactive");
        h.destroy();
        return 0;
    }
    RoutineEntry e;
    e.id = nextRoutineId_++;
    e.handle = h;
    e.owner = &owner;
    // The owner may be freed while its routine is still running. The id tells whether the pointer
    // may still be followed.
    e.ownerId = owner.id();
    // Ids rise with each append, which keeps the vector sorted for the binary search in
    // findRoutine().
    routines_.push_back(e);
    ++owner.routineCount_;
    // The routine runs up to its first suspension before the caller gets the id, so it may already
    // have finished by then.
    resumeRoutine(routines_.size() - 1);
    return e.id;
}

void World::resumeRoutine(size_t index) {
    detail::RoutineClock::gameTime = clock_.time();
    detail::RoutineClock::realTime = clock_.realTime();
    detail::RoutineClock::frame = clock_.frameCount();
    // Copied because the resumed code may start routines and move the entries. The index stays
    // good, as finished entries are erased after the pass in runRoutines().
    const Routine::Handle h = routines_[index].handle;
    // Stopping a running routine would destroy the frame being executed, so stopRoutine() and
    // stopRoutines() just mark it cancelled while this is set.
    routines_[index].running = true;
    h.resume();
    RoutineEntry& e = routines_[index];  // the vector may have grown meanwhile
    e.running = false;
    if (std::exception_ptr error = std::exchange(h.promise().error, nullptr)) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& ex) {
            reportRoutineFailure(index, ex.what());
        } catch (...) {
            reportRoutineFailure(index, "unknown exception");
        }
        finishRoutine(index);
    } else if (h.done() || e.cancelled) {
        finishRoutine(index);
    } else {
        // Copied into the entry so that runRoutines() can judge most waits without touching the
        // coroutine frame.
        const WaitState& w = h.promise().wait;
        e.kind = w.kind;
        e.frame = w.frame;
        e.until = w.until;
        e.test = w.test;
        e.testContext = w.testContext;
    }
}

void World::reportRoutineFailure(size_t index, const char* why) {
    const RoutineEntry& e = routines_[index];
    if (ObjectTable::alive(e.ownerId)) {
        reportFailure(*e.owner, "a routine", why);
    } else {
        logError("a routine of a destroyed component failed: ", why);
    }
}

void World::finishRoutine(size_t index) {
    RoutineEntry& e = routines_[index];
    if (!e.handle)
        return;
    // A null handle marks the entry as finished. Clearing it before the frame is destroyed makes a
    // re-entered call return at once.
    const Routine::Handle h = std::exchange(e.handle, nullptr);
    if (ObjectTable::alive(e.ownerId))
        --e.owner->routineCount_;
    ++finishedRoutines_;
    // Last: the frame's destructors may run any code, even start routines (so `e` may
    // dangle after this line).
    h.destroy();
}

bool World::untilHolds(size_t index) {
    // Marked running so that stopping it from inside the condition waits for the check.
    routines_[index].running = true;
    bool holds = false;
    const char* failure = nullptr;
    std::string why;
    try {
        const RoutineEntry& e = routines_[index];
        if (e.test) {
            holds = e.test(e.testContext);
        } else {
            // A condition without a test function stays in the coroutine's promise, and an empty
            // one counts as met.
            const auto& condition = e.handle.promise().wait.condition;
            holds = !condition || condition();
        }
    } catch (const std::exception& ex) {
        failure = "a routine's wait condition";
        why = ex.what();
    } catch (...) {
        failure = "a routine's wait condition";
        why = "unknown exception";
    }
    // Looked up again because the condition may have started routines and moved the entries.
    RoutineEntry& e = routines_[index];
    e.running = false;
    if (failure) {
        if (ObjectTable::alive(e.ownerId)) {
            reportFailure(*e.owner, failure, why.c_str());
        } else {
            logError("a routine's wait condition failed: ", why);
        }
        finishRoutine(index);
        return false;
    }
    if (e.cancelled) {
        finishRoutine(index);
        return false;
    }
    return holds;
}

size_t World::findRoutine(RoutineId id) const {
    // Gives the vector's size when nothing matches. With ids 3, 5 and 9, looking for 5 gives 1,
    // while looking for 6 stops at 9 and gives 3.
    auto it = std::lower_bound(routines_.begin(), routines_.end(), id,
                               [](const RoutineEntry& e, RoutineId v) { return e.id < v; });
    return it != routines_.end() && it->id == id ? static_cast<size_t>(it - routines_.begin())
                                                 : routines_.size();
}

void World::stopRoutine(Component& owner, RoutineId id) {
    const size_t i = findRoutine(id);
    if (i == routines_.size())
        return;
    RoutineEntry& e = routines_[i];
    // A routine can be stopped by its own owner alone. Finished entries linger without a handle
    // until the pass ends.
    if (e.owner != &owner || !e.handle)
        return;
    if (e.running) {
        e.cancelled = true;  // ends when it next suspends
    } else {
        finishRoutine(i);
    }
}

void World::stopRoutines(Component& owner) {
    if (owner.routineCount_ == 0)
        return;
    // finishRoutine() lowers the count, so the scan ends early: with two idle routines at 0 and 4,
    // it stops after 4. A running one keeps its count until it suspends.
    for (size_t i = 0; i < routines_.size() && owner.routineCount_ > 0; ++i) {
        RoutineEntry& e = routines_[i];
        if (e.owner != &owner || !e.handle || e.cancelled)
            continue;
        if (e.running) {
            e.cancelled = true;
        } else {
            finishRoutine(i);
        }
    }
}

void World::runRoutines() {
    const size_t n = routines_.size();  // routines started meanwhile wait a frame anyway
    const uint64_t frame = clock_.frameCount();
    const double now = clock_.time() + kTimeEpsilon;
    const double realNow = clock_.realTime() + kTimeEpsilon;
    iteratingRoutines_ = true;
    for (size_t i = 0; i < n; ++i) {
        const RoutineEntry& e = routines_[i];
        // A wait recorded in frame 7 is first tested in frame 8, even if its time is already up.
        if (!e.handle || e.running || e.frame >= frame)
            continue;  // waits last into a later frame
        bool ready = true;
        switch (e.kind) {
            case WaitKind::Seconds:
                ready = now >= e.until;
                break;
            case WaitKind::RealSeconds:
                ready = realNow >= e.until;
                break;
            case WaitKind::Until:
                ready = untilHolds(i);
                break;
            case WaitKind::None:
            case WaitKind::NextFrame:
                break;
        }
        // Read from the vector, not through e, because untilHolds() may have moved the entries. It
        // may also have ended the routine, leaving no handle.
        if (ready && routines_[i].handle)
            resumeRoutine(i);
    }
    iteratingRoutines_ = false;
    if (finishedRoutines_ > 0) {
        // Erased after the pass so that indexes held during it stay right. The remaining entries
        // keep their order by id.
        std::erase_if(routines_, [](const RoutineEntry& e) { return !e.handle; });
        finishedRoutines_ = 0;
    }
}

// --- delayed calls ---

void World::invoke(Component& target, const OpInfo& op, double seconds) {
    // Must be caught here: std::max(0.0, NaN) gives 0.0, so the call would run as if no delay had
    // been asked for. Negative delays do become 0. The staged call keeps a pointer to op, which
    // must outlive it.
    if (std::isnan(seconds)) {
        logError("invoke: ", describeType(target), " on \"", target.object_->path(),
                 "\": operation \"", op.name, "\" was given no number of seconds");
        return;
    }
    // Staged, and moved into the heap by the first delayed-call phase of a later frame.
    delayedLater_.push_back({clock_.time() + std::max(0.0, seconds), nextDelayedSequence_++,
                             clock_.frameCount(), Ref<Component>(&target), &op});
}

void World::cancelInvoke(Component& target, std::string_view op) {
    for (auto* list : {&delayed_, &delayedLater_}) {
        for (auto& d : *list) {
            // An empty name matches all operations of the target. Clearing op instead of erasing
            // the entry leaves due and sequence alone, so the heap stays in order, and
            // runDelayedCalls() drops the entry later.
            if (d.op && d.target.get() == &target && (op.empty() || d.op->name == op))
                d.op = nullptr;
        }
    }
}

bool World::isInvoking(const Component& target, std::string_view op) const {
    // A call leaves the heap before it runs, so an operation asking about itself gets false unless
    // it is scheduled again.
    const auto matches = [&](const DelayedCall& d) {
        return d.op && d.target.get() == &target && (op.empty() || d.op->name == op);
    };
    return std::any_of(delayed_.begin(), delayed_.end(), matches) ||
           std::any_of(delayedLater_.begin(), delayedLater_.end(), matches);
}

void World::runDelayedCalls() {
    const auto cmp = [](const auto& a, const auto& b) { return laterCall(a, b); };
    const uint64_t frame = clock_.frameCount();
    // Calls staged in earlier frames join the heap; those of this frame stay staged, so
    // that none fires in the frame that scheduled it. Order is kept by (due, sequence).
    if (!delayedLater_.empty()) {
        const size_t heapSize = delayed_.size();
        size_t kept = 0;
        for (size_t i = 0; i < delayedLater_.size(); ++i) {
            DelayedCall& call = delayedLater_[i];
            if (!call.op)
                continue;  // cancelled
            if (call.frame < frame) {
                delayed_.push_back(call);
            } else {
                // Packs the remaining calls in place. kept does not pass i, so no unread entry is
                // overwritten.
                delayedLater_[kept++] = call;
            }
        }
        delayedLater_.resize(kept);
        // Many newcomers: rebuild in linear time; a few: sift each one up.
        const size_t added = delayed_.size() - heapSize;
        // With 100 calls in the heap, 10 newcomers are sifted up singly (80 is not above 110),
        // while 20 cause a rebuild (160 is above 120).
        if (added * 8 > delayed_.size()) {
            std::make_heap(delayed_.begin(), delayed_.end(), cmp);
        } else {
            for (size_t i = heapSize + 1; i <= delayed_.size(); ++i) {
                std::push_heap(delayed_.begin(), delayed_.begin() + static_cast<std::ptrdiff_t>(i),
                               cmp);
            }
        }
    }
    const double now = clock_.time() + kTimeEpsilon;
    // Operations that schedule more calls add to delayedLater_, not to this heap, so a call that
    // reschedules itself with no delay cannot keep the loop going.
    while (!delayed_.empty() && delayed_.front().due <= now) {
        std::pop_heap(delayed_.begin(), delayed_.end(), cmp);
        const DelayedCall call = delayed_.back();
        delayed_.pop_back();
        Component* target = call.target.get();
        // Cancelled calls and those for destroyed or doomed targets are dropped here. Being
        // disabled does not hold a call back.
        if (!target || !call.op || markedForDestruction(*target))
            continue;
        // The value passed is empty, so OpInfo::invoke() throws for an operation that takes an
        // argument.
        guarded(*target, call.op->name.c_str(), [&] { call.op->invoke(*target, Value{}); });
    }
}

// --- frame ---

void World::addSystem(WorldSystem& system) {
    // The world keeps a bare pointer, so a system must stay alive until it is removed. Systems are
    // called in the order they were added.
    systems_.push_back(&system);
}

void World::removeSystem(WorldSystem& system) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), &system), systems_.end());
}

void World::addPoseWatcher(SceneObject& object, int delta) {
    // Widened before the sign changes, because negating the lowest int would overflow. With 2
    // watchers, a delta of -3 is refused and no count changes.
    if (delta < 0 && object.poseWatchers_ < static_cast<uint32_t>(-static_cast<int64_t>(delta))) {
        logError("addPoseWatcher: \"", object.path(), "\" has ", object.poseWatchers_,
                 " pose watchers, cannot remove ", -static_cast<int64_t>(delta));
        return;
    }
    for (SceneObject* o = &object; o; o = o->parent_) {
        o->setPoseWatchers(
            static_cast<uint32_t>(static_cast<int64_t>(o->poseWatchers_) + delta));
    }
}

void World::notifyPose(SceneObject& object) {
    // Walked with iterators here and in the two methods below, so a system must not be added or
    // removed from inside these notifications.
    for (WorldSystem* s : systems_)
        s->poseChanged(object);
}

void World::notifyParent(SceneObject& object) {
    for (WorldSystem* s : systems_)
        s->parentChanged(object);
}

void World::notifyTriggerHandler(SceneObject& object) {
    for (WorldSystem* s : systems_)
        s->triggerHandlersChanged(object);
}

void World::runFrame(double realDelta, FrameInput* input) {
    if (!std::isfinite(realDelta) || realDelta < 0) {
        logError("runFrame: a frame lasts 0 seconds or more, got ", realDelta, "; running it as 0");
        realDelta = 0;
    }
    clock_.beginFrame(realDelta);
    // Input after the clock: its handlers read the frame's own time.
    if (input) {
        try {
            input->applyInput(*this);
        } catch (const std::exception& e) {
            logError("the frame's input failed: ", e.what());
        }
    }
    // By index, so a system added by a handler does not invalidate the loop. All systems take
    // their input before the first one begins its frame.
    for (size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->frameInput(*this);
    for (size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->beginFrame(*this);
    // Starts come before the fixed steps and the updates, so components activated since the last
    // frame are ready for both.
    runStarts();
    for (int steps = clock_.takeFixedSteps(); steps > 0; --steps) {
        for (size_t i = 0; i < systems_.size(); ++i)
            systems_[i]->fixedStep(*this);
    }
    runList<0>();
    // Routines and delayed calls run between the two update passes, so late updates see what they
    // changed.
    runRoutines();
    runDelayedCalls();
    runList<1>();
    runList<2>();
    for (size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->endFrame(*this);
    // Last, so that objects marked during the frame stay in the tree through all its phases.
    runDestruction();
}

// --- services ---

SettingsStore& World::store() const {
    // Here and below, a const World still gives out a mutable service, since constness covers the
    // stored pointer and not its target. An absent service throws std::logic_error.
    return require(services_.store, "settings store");
}
Input& World::input() const {
    return require(services_.input, "input");
}
SceneManager& World::scenes() const {
    return require(services_.scenes, "scene manager");
}
PhysicsSystem& World::physics() const {
    return require(services_.physics, "physics");
}
HostBridge& World::host() const {
    return require(services_.host, "host bridge");
}
RenderSettings& World::render() const {
    return require(services_.render, "render settings");
}
AudioMixer& World::audio() const {
    return require(services_.audio, "audio");
}

}  // namespace cb
