// The checks of the game's data that span components and scenes: what no single
// component's own data check can see. `citybus validate` runs them on every scene it
// builds, then checks the scene flow of the build list as a whole.
//
// Within a gameplay scene (one with a GameController):
// - the vehicle: its followers below it, each carrying a JunctionController, a
//   SimpleTurnController and a volume; a stop detector and an "InsideTrigger" volume below
//   it; riding passenger groups that can send the waiting passengers in;
// - the levels: time limits above 0, every task object's components, a first driving leg
//   that gives the route spline (in the level's environment), a passenger task only after a
//   driving task; and each leg's stop ahead of the bus in the leg's sense, following the
//   splines and the connection rule from the first leg's starting point (places in the
//   messages are the arc positions of the follower that carries the stop detector);
// - the environments: stops with a parking group, a "Parking" zone and a waiting group whose
//   passengers can be counted in; turn entries with their TurnType or JunctionType;
//   connections with a second joined point wherever levels 10 and 11 can take it;
// (follower count, body parts, stop numbers, active turns, per-level array lengths, empty
// entries and parent objects are the components' own checks, which run first.)
// - the HUD fields, and a star rating for each completion screen.
// In every scene: animation events that name an operation of their object; GotoScene
// buttons within the build list.
// Across the build list: the splash first with the persistent controllers, the main
// menu's number, menu, both selection screens, loading and gameplay in the flow's order,
// and the scenes the bicycle screen loads by name.
#pragma once

#include <vector>

#include "platform/scenes/build_list.h"
#include "platform/scenes/scene_problem.h"

namespace cb {
class SceneObject;
}

namespace cb::app {

// What one scene told about its place in the flow; filled by checkScene.
struct SceneFacts {
    int index = -1;
    std::string name, file;
    bool sceneController = false, adController = false;
    int mainMenuSceneNo = -1;
    bool mainMenu = false, shop = false, levelSelect = false, loading = false;
    bool gameplay = false, bicycles = false;
    std::vector<int> gotoScenes;  // arguments of GotoScene buttons
};

// Checks one built scene; appends problems and returns what the flow check needs.
SceneFacts checkScene(const BuildEntry& entry, const std::vector<SceneObject*>& roots,
                      SceneProblems& problems);

// Checks the build list's flow from the facts of every scene (in build order); data with
// none of the game's navigation components is left alone.
void checkFlow(const std::vector<BuildEntry>& list, const std::vector<SceneFacts>& scenes,
               SceneProblems& problems);

}  // namespace cb::app
