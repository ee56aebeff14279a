// One frame of a driving scene: the bus carried along its road by its two followers at
// speed 10, with its stop detector, turn checks and inside trigger; 20 passengers walking
// toward it; 200 zones along the road (alert zones and plain ones); the HUD, the timer,
// the sound manager and the vehicle camera running as in a level. The target is under
// 20 us a frame (release build).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/spline/spline_follower.h"
#include "platform/ui/slider.h"
#include "vehicle/PassengersController.h"
#include "vehicle/TrainInputController.h"

namespace cb {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Must stay a plain count: zone i is named from its index, and the loop in benchScene decides from
// the same index which zones carry the Alert tag.
constexpr int kZones = 200;
// Slots are filled in rows of five, so 20 gives four full rows; another count changes the depth of
// the crowd, not its width.
constexpr int kPassengers = 20;
// Step in z from one zone to the next: zone i sits at z = 100 + 40 * i, so zone 0 is at 100 and
// zone 3 at 220.
constexpr float kZoneSpacing = 40;

// Everything but the zones and the walking crowd.
constexpr const char* kBaseScene = R"({
  "name": "Drive",
  "assets": [
    {"name": "Tex", "kind": "Texture", "width": 4},
    {"name": "Body", "kind": "Material", "mainTexture": "Tex"},
    {"name": "Sky", "kind": "Material"},
    {"name": "EngineLoop", "kind": "AudioClip", "length": 2.0}
  ],
  "templates": {
    "Follower": {"name": "Follower", "components": [
      {"type": "SplineFollower"}, {"type": "JunctionController"}, {"type": "SimpleTurnController"}]},
    "Walker": {"name": "Figure", "components": [
      {"type": "Animator", "parameters": [{"name": "Forward", "type": "float", "default": 0}],
       "motionParameter": "Forward", "motionScale": 2},
      {"type": "PassengerInsideDetection"},
      {"type": "TriggerVolume", "shape": "sphere", "radius": 0.3, "moving": true}]}
  },
  "objects": [
    {"name": "Navigation", "components": [{"type": "SceneController"}]},
    {"name": "Sound", "components": [{"type": "SoundManager", "TrainEngineAudioSource": "./Engine"}],
     "children": [{"name": "Engine", "components": [
       {"type": "AudioSource", "clip": "EngineLoop", "loop": true, "playOnAwake": false}]}]},
    {"name": "Game",
     "components": [{"type": "GameController", "GameEnvironments": ["./City"], "GameSkyboxes": ["Sky"],
                     "m_playerController": "./Bus", "m_VehicleCameraController": "./MainCamera"}],
     "children": [
       {"name": "City", "components": [{"type": "BusStopManager", "busStops": ["./Stop1"]}],
        "children": [
          {"name": "Road", "components": [{"type": "Spline", "smooth": false, "closed": true,
            "controlPoints": [{"name": "CP0000", "position": [0, 0, 0]},
                              {"name": "CP0001", "position": [0, 0, 4000]},
                              {"name": "CP0002", "position": [20, 0, 4000]},
                              {"name": "CP0003", "position": [20, 0, 0]}]}]},
          {"name": "Stop1", "active": false, "children": [
            {"name": "Parking", "active": false, "components": [{"type": "ParkingParentDetection"}]},
            {"name": "Waiting", "active": false, "components": [
              {"type": "PassengersController", "passengersParent": "./Slots"}],
             "children": [{"name": "Slots"}]}]},
          {"name": "Zones"},
          {"name": "Crowd", "components": [{"type": "PassengersController", "passengersParent": "./Slots",
                                            "delayTime": 0}],
           "children": [{"name": "Slots"}]}]},
       {"name": "Bus",
        "components": [
          {"type": "PlayerController", "m_player": ".", "TrainMaterial": "Body", "TrainTextures": ["Tex"]},
          {"type": "TrainInputController", "m_SplineControllers": ["./Front", "./Back"],
           "platformFPView": "./Views/Platform"},
          {"type": "Animator", "parameters": [{"name": "ShouldOpen", "type": "bool", "default": false}]},
          {"type": "VehicleViewConfig", "viewPoints": ["./Views/Driver"],
           "bodyParts": ["./Body/FrontPart", "./Body/BackPart"]}],
        "children": [
          {"template": "Follower", "name": "Front", "position": [0, 0, 25], "components": [
            {"type": "TriggerController"}, {"type": "TriggerVolume", "size": [3, 3, 3], "moving": true}]},
          {"template": "Follower", "name": "Back"},
          {"name": "Body", "children": [
            {"name": "FrontPart", "position": [0, 0, 25], "children": [
              {"name": "Inside", "tag": "InsideTrigger", "components": [
                {"type": "TriggerVolume", "center": [0, 1, -12], "size": [4, 4, 26], "moving": true}]}]},
            {"name": "BackPart"}]},
          {"name": "Views", "children": [{"name": "Driver", "position": [0, 2, 25]}, {"name": "Platform"}]}]},
       {"name": "MainCamera", "tag": "MainCamera",
        "components": [{"type": "Camera"}, {"type": "VehicleCameraController", "vehicle": "Game/Bus"}]},
       {"name": "Levels",
        "components": [{"type": "LevelsController", "EnvNoForEachLevel": [1], "levelTime": [10000000],
                        "_timerScript": "Canvas/HUD/Timer"}],
        "children": [{"name": "Level1", "children": [
          {"name": "DrivingTask1", "active": false, "components": [
            {"type": "PlayerConfig", "hasPlayerStartingPoint": true, "newSpline": "Game/City/Road",
             "trainPosition": 0, "destBusTopNumber": 1},
            {"type": "DrivingTaskController"}]}]}]}]},
    {"name": "Canvas",
     "components": [{"type": "LevelsUIManager", "Canvases": ["./HUD"],
       "speedSlider": "./HUD/PlayerUI/SpeedSlider", "turnSlider": "./HUD/PlayerUI/TurnSlider",
       "YourSpeedUI": "./HUD/YourSpeed", "PlayerUI": "./HUD/PlayerUI",
       "OpenDoorButton": "./HUD/OpenDoorButton", "CloseDoorButton": "./HUD/CloseDoorButton",
       "TurnAheadUI": "./HUD/TurnAhead", "LeftTurnImage": "./HUD/TurnAhead/Left",
       "RightTurnImage": "./HUD/TurnAhead/Right", "SlowDownUI": "./HUD/SlowDown",
       "_timerScript": "./HUD/Timer"}],
     "children": [{"name": "HUD", "children": [
       {"name": "Timer", "components": [{"type": "Timer"}],
        "children": [{"name": "TimeText", "components": [{"type": "TextLabel"}]}]},
       {"name": "PlayerUI", "children": [
         {"name": "SpeedSlider", "components": [{"type": "Slider", "minValue": 0, "maxValue": 15}]},
         {"name": "TurnSlider", "components": [{"type": "Slider", "minValue": -1, "maxValue": 1}]}]},
       {"name": "YourSpeed", "children": [{"name": "Value", "components": [{"type": "TextLabel"}]}]},
       {"name": "OpenDoorButton", "active": false, "components": [{"type": "Button"}]},
       {"name": "CloseDoorButton", "active": false, "components": [{"type": "Button"}]},
       {"name": "TurnAhead", "children": [{"name": "Left"}, {"name": "Right"}]},
       {"name": "SlowDown", "active": false}]}]}
  ]
})";

// Looks through the direct children only and returns the first match as a pointer into the tree
// itself, so callers edit the scene in place. The pointer holds only while that children array
// does not grow. Asking an object without "children" adds a null entry under that key, which loops
// zero times and ends in the null return.
Json* childNamed(Json& object, const std::string& name) {
    for (Json& c : object["children"]) {
        // A child without a name counts as "" here instead of throwing, as the Stop1 children and
        // others may be searched with optional fields left out.
        if (c.value("name", "") == name)
            return &c;
    }
    return nullptr;
}

// Parses the fixed scene, then grows two branches of it in place. The references taken on the way
// stay valid because only the arrays inside Zones and Slots get new elements, never the City
// children array that holds both.
Json benchScene() {
    Json scene = Json::parse(kBaseScene);
    // Game is found by position: it comes third, after Navigation and Sound. Moving an object in
    // kBaseScene means changing this index, and the lookups below use their results unchecked, so
    // the names City, Zones, Crowd and Slots must match the text too.
    Json& game = scene["objects"][2];
    Json& city = *childNamed(game, "City");
    Json& zones = *childNamed(city, "Zones");
    zones["children"] = Json::array();
    // Along the road every 40 units, every other one an alert zone the bus reacts to.
    for (int i = 0; i < kZones; ++i) {
        // In a braced list, pairs that each start with a string become an object, and other lists
        // become arrays. Json::array is spelled out for the components so that a list holding a
        // single component remains a list.
        Json zone = {
            {"name", "Zone" + std::to_string(i)},
            {"position", {0, 0, 100 + kZoneSpacing * static_cast<float>(i)}},
            {"components", Json::array({{{"type", "TriggerVolume"}, {"size", {6, 4, 10}}}})}};
        // Halving the index first makes the tags come in pairs: zones 0 and 1 are alert, 2 and 3
        // are plain, 4 and 5 are alert again. Over 200 zones that gives 100 of each.
        if ((i / 2) % 2 == 0)
            zone["tag"] = "Alert";
        // The move comes last, once the tag is set, because zone must not be relied on afterwards.
        zones["children"].push_back(std::move(zone));
    }
    Json& crowd = *childNamed(city, "Crowd");
    Json& slots = *childNamed(crowd, "Slots");
    for (int i = 0; i < kPassengers; ++i) {
        // The remainder picks the column and the quotient the row: i = 7 gives x = 20 + 2 * 2 = 24
        // and z = 40 + 3 * 1 = 43. Slots has no children in the text, so the first push_back turns
        // the null entry into an array. Each slot holds one Walker.
        slots["children"].push_back({{"name", "Slot" + std::to_string(i)},
                                     {"position", {20 + 2 * (i % 5), 0, 40 + 3 * (i / 5)}},
                                     {"rotation", {0, 90, 0}},
                                     {"children", Json::array({{{"template", "Walker"}}})}});
    }
    return scene;
}

// A data folder of its own with the bench scene as build index 0.
struct BenchData {
    fs::path dir;
    BenchData() {
        // The process id keeps two benchmark processes running at once from writing into, or
        // removing, each other's folder.
        dir = fs::temp_directory_path() / ("citybus_vehicle_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir / "scenes");
        // Each stream is a temporary, closed at the end of its statement, so both files are
        // flushed before an engine opens them. The file path in this list must match the one
        // written next.
        std::ofstream(dir / "build.json")
            << R"([{"index": 0, "name": "Drive", "file": "scenes/drive.json"}])";
        std::ofstream(dir / "scenes" / "drive.json") << benchScene().dump();
    }
    ~BenchData() {
        // The error_code form reports a failed removal instead of throwing; an exception leaving a
        // destructor would end the process.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

// The library may call this several times with different iteration counts, and each call builds
// its own folder and engine. Loading, connecting and getting up to speed happen before the state
// loop, so none of it is timed.
void BM_DrivingFrame(benchmark::State& state) {
    // Declared before the engine and so destroyed after it, on the early returns as well: the
    // folder and the log capture outlive the engine using them.
    BenchData data;
    LogCapture quiet;  // the level's start-up lines stay out of the report
    app::EngineConfig config;
    config.dataDir = data.dir.string();
    config.storePath = ":memory:";
    app::Engine engine(config);
    if (!engine.scenes().loadScene(0)) {
        // SkipWithError only marks the run as failed; the return is what keeps the rest from
        // running.
        state.SkipWithError("the bench scene does not load");
        return;
    }
    // The scene text gives the bus no speedSlider, so frames run before it is looked up; the check
    // below stops the run if it is still unset.
    for (int i = 0; i < 10; ++i)
        engine.frame();
    World& world = engine.world();
    // These paths repeat object names from kBaseScene and have to change with them.
    auto* bus = world.findPath("Game/Bus")->getComponent<TrainInputController>();
    auto* crowd = world.findPath("Game/City/Crowd")->getComponent<PassengersController>();
    if (!bus || !bus->speedSlider || !crowd) {
        state.SkipWithError("the bus never connected its controls");
        return;
    }
    // Lies within the 0 to 15 range that the scene gives SpeedSlider.
    bus->speedSlider->setValue(10);
    crowd->MoveToBus();
    for (int i = 0; i < 120; ++i)  // up to speed, everyone walking
        engine.frame();
    // Drops the lines logged during the warm-up, so the timed loop starts with an empty capture.
    quiet.clear();
    // The scene lists ./Front before ./Back, so index 0 is the front follower.
    SplineFollower* front = bus->m_SplineControllers[0].get();
    for (auto _ : state) {
        engine.frame();
        // The capture keeps every line; let it not grow through the run.
        if (quiet.lines().size() > 1000)
            quiet.clear();
    }
    // Read once, after the loop. The distance below is worked out from this final speed, not
    // measured: at speed 10, 6000 iterations give 10 * 6000 / 60 = 1000 units.
    state.counters["speed"] = front->speed();
    // Driven along the loop, laps included.
    state.counters["distance"] =
        static_cast<double>(front->speed()) * static_cast<double>(state.iterations()) * (1.0 / 60);
    state.counters["walkers"] = static_cast<double>(crowd->anims.size());
}
// Reported in microseconds to compare directly with the target at the top.
BENCHMARK(BM_DrivingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cb
