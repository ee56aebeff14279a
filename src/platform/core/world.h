// The world: every loaded scene, its objects and components, and the frame loop.
//
// One frame, in this order (headless and desktop alike):
//   clock advance -> input of this frame (the front-end's FrameInput: clicks, keys, slider
//   drags, script steps; then systems' frameInput: host messages) -> systems' beginFrame
//   (pending scene switch) -> starts -> fixed steps of 0.02 s game time (systems'
//   fixedStep: trigger events) -> updates -> routines -> delayed calls -> late updates ->
//   gui pass -> systems' endFrame -> end-of-frame destruction.
// So a handler that runs on input reads the frame's own time, the same as the updates
// that follow it.
// Everything runs on the main thread. Scene 0 holds the objects that survive scene
// loads; other scenes are made and unloaded by the scene manager.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/random.h"
#include "platform/core/routine.h"
#include "platform/core/scene_object.h"

namespace cb {

class Asset;

struct OpInfo;
class SettingsStore;
class Input;
class SceneManager;
class PhysicsSystem;
class HostBridge;
class RenderSettings;
class AudioMixer;
class UrlOpener;
class AppQuit;
class InputListener;

// A subsystem that takes part in the frame (scene switching, physics, rendering).
class WorldSystem {
  public:
    virtual ~WorldSystem() = default;
    // The frame's input phase, after the front-end's input: messages from outside.
    virtual void frameInput(World&) {}
    virtual void beginFrame(World&) {}
    virtual void fixedStep(World&) {}
    virtual void endFrame(World&) {}
    // An object with pose watchers below it moved or was re-parented.
    virtual void poseChanged(SceneObject&) {}
    // An object was moved under another parent (or made a root), before its activation
    // follows the new parent.
    virtual void parentChanged(SceneObject&) {}
    // A component whose class handles trigger contacts was added to `object` or taken
    // off it.
    virtual void triggerHandlersChanged(SceneObject& /*object*/) {}
};

// What a front-end feeds one frame: applied after the clock has advanced and before
// anything else of the frame runs.
class FrameInput {
  public:
    virtual ~FrameInput() = default;
    virtual void applyInput(World& world) = 0;
};

// Services that components reach through the world; owned by the front-end.
struct Services {
    SettingsStore* store = nullptr;
    Input* input = nullptr;
    SceneManager* scenes = nullptr;
    PhysicsSystem* physics = nullptr;
    HostBridge* host = nullptr;
    RenderSettings* render = nullptr;
    AudioMixer* audio = nullptr;
    UrlOpener* urls = nullptr;               // none: web addresses are only logged
    AppQuit* quit = nullptr;                 // none: a quit is only logged
    InputListener* inputListener = nullptr;  // none: input goes unheard
};

class World {
  public:
    static constexpr int kPersistentScene = 0;

    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- scenes ---
    struct SceneInfo {
        int handle = 0;
        int buildIndex = -1;
        std::string name;
        std::vector<std::unique_ptr<SceneObject>> roots;
        // The assets the scene's data declared, held as long as the scene: a front-end
        // can prepare them (decode sounds, upload pictures) when the scene arrives.
        std::vector<std::shared_ptr<Asset>> assets;
    };
    // Makes an empty loaded scene.
    int createScene(std::string name, int buildIndex);
    // Destroys its objects now, with callbacks (last root first); the survivors' scene
    // stays.
    void unloadScene(int handle);
    const SceneInfo* scene(int handle) const;
    // Hands the scene its declared assets; an unknown handle is ignored.
    void setSceneAssets(int handle, std::vector<std::shared_ptr<Asset>> assets);
    int activeScene() const { return activeScene_; }
    // Makes `handle` the active scene and restarts the time since scene load; an unknown
    // handle is logged and changes nothing.
    void setActiveScene(int handle);
    // Loaded scenes, the survivors' scene first.
    std::vector<int> loadedScenes() const;
    // Makes a root object survive scene loads (moves it to scene 0).
    void keepAcrossLoads(SceneObject& object);

    // --- objects ---
    // A new object under `parent`, or a root of `scene` (the active scene when -1).
    SceneObject& createObject(std::string name, SceneObject* parent = nullptr, bool active = true,
                              int scene = -1);
    // Destroyed at the end of the frame; isDestroyed() reads true at once.
    void destroy(SceneObject& object);
    void destroy(Component& component);
    // Destroyed now; not for use inside the object's own callbacks.
    void destroyImmediate(SceneObject& object);
    // An object by slash-separated path of names from a scene root, in any loaded
    // scene (survivors first), inactive ones included.
    SceneObject* findPath(std::string_view path) const;
    // The first component of T in the loaded scenes, depth first.
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const;
    template <class T>
    void findObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const;

    // --- frame ---
    // Runs one frame of `realDelta` seconds, with `input` applied in its input phase; a
    // negative or non-finite duration is logged and counts as 0.
    void runFrame(double realDelta, FrameInput* input = nullptr);
    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    Random& random() { return random_; }
    void addSystem(WorldSystem& system);
    void removeSystem(WorldSystem& system);
    // Systems hear of pose changes of objects with watchers beneath them.
    void addPoseWatcher(SceneObject& object, int delta);

    // --- services ---
    Services& services() { return services_; }
    SettingsStore& store() const;
    Input& input() const;
    SceneManager& scenes() const;
    PhysicsSystem& physics() const;
    HostBridge& host() const;
    RenderSettings& render() const;
    AudioMixer& audio() const;

    // --- for components ---
    RoutineId startRoutine(Component& owner, Routine routine);
    void stopRoutine(Component& owner, RoutineId id);
    void stopRoutines(Component& owner);
    // Delayed calls fire on disabled components and on inactive objects too; they are
    // dropped once the component or its object is marked for destruction. A NaN delay is
    // refused with an error; a negative one counts as 0. A call never fires in the frame
    // that scheduled it.
    void invoke(Component& target, const OpInfo& op, double seconds);
    void cancelInvoke(Component& target, std::string_view op);  // empty: all of target's
    bool isInvoking(const Component& target, std::string_view op) const;
    // Runs `f`, logging any exception as an error of `c` in callback `what`. In line, as
    // it wraps every callback.
    template <class F>
    [[gnu::always_inline]] inline void guarded(Component& c, const char* what, F&& f);
    // Logs "<Type> on \"<path>\" failed in <what>: <why>".
    void reportFailure(Component& c, const char* what, const char* why);

  private:
    friend class SceneObject;
    friend class Component;
    friend class Transform;

    struct ComponentList {
        std::vector<Component*> items;
        size_t holes = 0;
        void add(Component* c, int32_t& slot);
        void remove(int32_t& slot);
        void compact(int which);
    };
    // A started routine. The wait is copied out of the coroutine's promise when it
    // suspends, so the per-frame scan reads this array only.
    struct RoutineEntry {
        RoutineId id = 0;
        Routine::Handle handle;
        Component* owner = nullptr;
        ObjectId ownerId;  // the owner may go while its routine runs; checked before use
        WaitKind kind = WaitKind::None;
        bool running = false;
        bool cancelled = false;
        uint64_t frame = 0;
        double until = 0;
        bool (*test)(void*) = nullptr;
        void* testContext = nullptr;
    };
    struct DelayedCall {
        double due;
        uint64_t sequence;
        uint64_t frame;
        Ref<Component> target;
        const OpInfo* op;
    };

    SceneInfo* sceneInfo(int handle);
    std::vector<std::unique_ptr<SceneObject>>& siblingsOf(SceneObject& object);
    void activateComponent(Component& c);
    void deactivateComponent(Component& c);
    void runStarts();
    // Runs lists_[Which]: 0 updates, 1 late updates, 2 gui.
    template <int Which>
    void runList();
    void runRoutines();
    void runDelayedCalls();
    void finishRoutine(size_t index);
    void resumeRoutine(size_t index);
    bool untilHolds(size_t index);
    void reportRoutineFailure(size_t index, const char* why);
    size_t findRoutine(RoutineId id) const;
    void destroyNow(SceneObject& object);
    void destroyComponentNow(Component& c);
    void runDestruction();
    void notifyPose(SceneObject& object);
    void notifyTriggerHandler(SceneObject& object);
    void notifyParent(SceneObject& object);
    // Scratch lists for activation, one per nesting level of setActive calls, kept so
    // that toggling objects in a frame allocates nothing.
    std::vector<Ref<SceneObject>>& activationScratch();
    void releaseActivationScratch() { --activationDepth_; }

    // Moved on by every write of a pose or parent: a transform checked in the current
    // epoch is up to date (see Transform). First, so it outlives every object.
    uint64_t poseEpoch_ = 1;
    Clock clock_;
    Random random_;
    Services services_;
    std::vector<WorldSystem*> systems_;
    std::vector<std::unique_ptr<SceneInfo>> scenes_;
    int activeScene_ = kPersistentScene;
    int nextSceneHandle_ = 1;

    ComponentList lists_[3];
    bool iteratingList_[3] = {false, false, false};
    std::vector<Ref<Component>> startQueue_;
    std::vector<RoutineEntry> routines_;  // in start order, so ids ascend
    RoutineId nextRoutineId_ = 1;
    size_t finishedRoutines_ = 0;  // entries with no handle, swept after the routine phase
    bool iteratingRoutines_ = false;
    std::vector<DelayedCall> delayed_;       // a min-heap on (due, sequence)
    std::vector<DelayedCall> delayedLater_;  // scheduled, not yet in the heap
    uint64_t nextDelayedSequence_ = 0;
    std::vector<Ref<SceneObject>> destroyQueue_;
    std::vector<Ref<Component>> destroyComponentQueue_;
    std::vector<Ref<SceneObject>> destroyingObjects_;
    std::vector<Ref<Component>> destroyingComponents_;
    std::deque<std::vector<Ref<SceneObject>>> activationScratch_;  // stable under growth
    size_t activationDepth_ = 0;
    bool tearingDown_ = false;
};

template <class F>
void World::guarded(Component& c, const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        reportFailure(c, what, e.what());
    } catch (...) {
        reportFailure(c, what, "unknown exception");
    }
}

template <class T>
T* World::findObjectOfType(bool includeInactive) const {
    for (const auto& s : scenes_) {
        for (const auto& root : s->roots) {
            if (T* t = root->getComponentInChildren<T>(includeInactive))
                return t;
        }
    }
    return nullptr;
}

template <class T>
void World::findObjectsOfType(std::vector<T*>& out, bool includeInactive) const {
    for (const auto& s : scenes_) {
        for (const auto& root : s->roots)
            root->getComponentsInChildren(out, includeInactive);
    }
}

}  // namespace cb
