// Scene switching for the running game: the build list, loads by build index or name,
// background loads, and which scene is active.
//
// A load requested during frame N takes effect at the start of frame N+1, in the
// manager's beginFrame (the frame's "pending scene switch" phase). The scene is read and
// built off to the side; only when it has no problem at all are the current scenes
// unloaded (with their callbacks), the new one made active and its objects activated.
// A request for an unknown index or name, or a scene with problems, is logged as an
// error and changes nothing: the current scene stays. Objects kept across loads stay.
// When several loads are requested in one frame, the last one wins.
//
// A background load reads and parses the scene's files on a worker thread; building and
// activation always happen on the main thread, at the first beginFrame after parsing
// has finished and activation is allowed. A routine waits for it with
//     co_await cb::waitUntil([op] { return op->isDone(); });
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/world.h"
#include "platform/scenes/build_list.h"
#include "platform/scenes/data_dir.h"
#include "platform/scenes/scene_problem.h"
#include "platform/scenes/scene_source.h"

namespace cb {

// A background scene load. Use from the main thread.
class LoadOperation {
  public:
    // Activated, or given up because of problems.
    bool isDone() const { return done_; }
    bool succeeded() const { return succeeded_; }
    // 0 while the files are read and parsed, 0.9 once parsed (waiting to be built and
    // activated), 1 when done.
    float progress() const { return done_ ? 1.0f : progress_->load(); }
    // While false, a parsed scene waits and is not activated. True by default.
    bool allowSceneActivation() const { return allowActivation_; }
    void setAllowSceneActivation(bool allow) { allowActivation_ = allow; }
    int buildIndex() const { return buildIndex_; }
    // Why the load failed; empty unless done without success.
    const SceneProblems& problems() const { return problems_; }

  private:
    friend class SceneManager;
    int buildIndex_ = -1;
    bool allowActivation_ = true;
    bool done_ = false;
    bool succeeded_ = false;
    SceneProblems problems_;
    std::shared_ptr<std::atomic<float>> progress_ = std::make_shared<std::atomic<float>>(0.0f);
    std::future<ParsedScene> parsing_;
    std::optional<ParsedScene> parsed_;
};

class SceneManager : public WorldSystem {
  public:
    using SceneListener = std::function<void(int buildIndex, const std::string& name)>;

    // Reads the build list from `dataDir` (problems are logged and kept, see
    // buildListProblems) and joins `world` as a system and as its scene service.
    // Destroy the manager before the world.
    SceneManager(World& world, std::filesystem::path dataDir);
    ~SceneManager() override;
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    const std::vector<BuildEntry>& buildList() const { return buildList_; }
    int sceneCount() const { return static_cast<int>(buildList_.size()); }
    const SceneProblems& buildListProblems() const { return buildListProblems_; }
    const DataDir& dataDir() const { return dataDir_; }

    // Asks for the scene to replace the current ones at the next frame. False (with an
    // error logged, and nothing asked) for an index or name not in the build list.
    bool loadScene(int buildIndex);
    bool loadScene(std::string_view name);
    // Starts a background load. An unknown index or name gives an operation that is
    // already done, without success.
    std::shared_ptr<LoadOperation> loadSceneAsync(int buildIndex);
    std::shared_ptr<LoadOperation> loadSceneAsync(std::string_view name);

    // The active scene's build index, -1 when none is loaded.
    int activeSceneBuildIndex() const;
    // The active scene's name, "" when none is loaded.
    const std::string& activeSceneName() const;

    // Called after every scene change, once the new scene is active and activated.
    SceneListener onSceneChanged;
    // Runs on the worker thread before a background load reads its files (tests hold a
    // load there to see that frames go on meanwhile). Unset by default.
    std::function<void()> beforeBackgroundParse;

    // A run wants a load's timing to depend on frames, not on how fast the machine
    // parses: when set, the first beginFrame after a background load was asked waits for
    // its parse, so the load is ready on that frame whatever the machine. Both front-ends
    // set it, so that a session replays frame for frame. Off by default.
    void setWaitForBackgroundParse(bool wait) { waitForParse_ = wait; }

    // Every problem of the build list and of each of its scenes (see validateScenes).
    SceneProblems validateAll() const;

    void beginFrame(World& world) override;

  private:
    int indexOf(std::string_view name) const;
    bool checkIndex(int buildIndex, const char* what) const;
    bool loadNow(const BuildEntry& entry, const ParsedScene& parsed, SceneProblems& problems);
    void runBackgroundLoads();
    void finish(LoadOperation& op, bool succeeded, SceneProblems problems);

    World& world_;
    DataDir dataDir_;
    std::vector<BuildEntry> buildList_;
    SceneProblems buildListProblems_;
    std::shared_ptr<ParseCache> cache_ = std::make_shared<ParseCache>();
    int pending_ = -1;
    bool waitForParse_ = false;
    std::vector<std::shared_ptr<LoadOperation>> background_;
};

// A check of a whole built scene, beyond what each component's own data check sees: it
// gets the scene's build entry and root objects (still without a callback) and appends
// what it finds.
using SceneCheck = std::function<void(
    const BuildEntry& entry, const std::vector<SceneObject*>& roots, SceneProblems& problems)>;

// Reads the build list of `dataDir` and builds each of its scenes, in order, in a scratch
// world without a single callback; returns every problem found. Objects marked
// keepAcrossLoads in a scene are kept for the scenes after it, as in the game, so that
// "/" references to them resolve. `check`, when given, runs on every scene that built.
SceneProblems validateScenes(const std::filesystem::path& dataDir, const SceneCheck& check = {});

}  // namespace cb
