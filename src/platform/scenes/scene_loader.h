// Building scenes from parsed data; the file format is in docs/scene-format.md.
//
// A load is staged, then activated, and nothing is ever half-loaded:
// - stageScene builds every object of a parsed scene into a new world scene that is not
//   active yet. Objects get their components, fields and references, but every root is
//   inactive, so no component has had a single callback. Every problem of the scene is
//   collected (unknown types and fields, bad values, dangling references, unknown
//   assets and templates, cycles); with any problem the staged objects are dropped again,
//   silently, and the world is exactly as it was.
// - activateStagedScene unloads the other scenes (the survivors' scene stays), makes the
//   new scene active and activates its roots in file order, which runs the components'
//   created and enabled callbacks depth first, as any activation does.
//
// The loader is generic: it knows component types only through the TypeRegistry, asset
// kinds through the AssetRegistry and field values through their FieldCodecs. Component
// constructors run while staging, before the load is known to succeed, so they must not
// have effects outside the component; set-up belongs in the callbacks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/handle.h"
#include "platform/scenes/scene_problem.h"
#include "platform/scenes/scene_source.h"

namespace cb {

class World;
class SceneObject;

// Limits that hold whatever the data says; a scene beyond one is refused with a problem
// naming it. Nesting counts objects inside objects and templates inside templates alike.
inline constexpr int kMaxSceneNesting = 128;
inline constexpr size_t kMaxSceneObjects = 200'000;
inline constexpr size_t kMaxSceneComponents = 400'000;

struct StageOptions {
    // The world scene's name; empty: the file's "name", or else the file's stem. When
    // both this and the file's "name" are given they must agree.
    std::string name;
    int buildIndex = -1;
};

// A scene built off to the side, ready to be activated or discarded.
struct StagedScene {
    struct Root {
        Ref<SceneObject> object;
        bool active = true;  // the root's own active flag from the data
        bool keepAcrossLoads = false;
    };
    int handle = -1;  // the world scene that holds the staged objects; -1 when none
    std::string name;
    int buildIndex = -1;
    std::vector<Root> roots;  // in file order
};

// Builds `parsed` into a new inactive scene of `world`. Returns true and fills `staged`
// when the scene has no problem at all; otherwise appends every problem (the parse
// problems of `parsed` included) and leaves the world as it was.
bool stageScene(World& world, const ParsedScene& parsed, const StageOptions& options,
                StagedScene& staged, SceneProblems& problems);

// Drops a staged scene without a callback.
void discardStagedScene(World& world, StagedScene& staged);

// Unloads every other scene except the survivors', makes the staged scene the active one
// (which marks the scene load time) and activates its roots; roots marked
// keepAcrossLoads move to the survivors first.
void activateStagedScene(World& world, StagedScene& staged);

// Reads, builds and activates a scene file at once (for tests and tools). Returns the
// problems; when there are any, nothing changed.
SceneProblems loadSceneFile(World& world, const DataDir& dir, std::string_view file,
                            const StageOptions& options = {});

}  // namespace cb
