/*
 * Turns requests for a scene into actual switches, but only at the start of a frame. A plain load
 * is a single remembered index, while a background load is an operation whose parse runs on a
 * worker; beginFrame serves the plain one first, then looks at the operations. Both end in
 * loadNow, which stages into the live world, activates on success and then tells the listener.
 * Validation walks the build list through the same staging in a scratch world, where nothing is
 * activated.
 */
#include "platform/scenes/scene_manager.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/scenes/scene_loader.h"

namespace cb {

namespace {

constexpr float kParsedProgress = 0.9f;

void logProblems(const BuildEntry& entry, const SceneProblems& problems) {
    logError("scene \"", entry.name, "\" (build index ", entry.index, ") not loaded, ",
             problems.size(), problems.size() == 1 ? " problem" : " problems",
             "; the current scene stays");
    for (const SceneProblem& p : problems)
        logError("  ", p.toString());
}

// Runs the registered data checks of every component below `object`, inactive ones too.
void checkComponents(const SceneObject& object, const std::string& file, SceneProblems& problems) {
    std::vector<std::string> found;
    for (const auto& c : object.components()) {
        // A component without a type or check leaves `found` empty, so the loop below never asks a
        // null type for its name.
        if (c->type() && c->type()->check())
            c->type()->check()(*c, found);
        for (std::string& message : found) {
            problems.push_back(
                {file, "", object.path() + " (" + c->type()->name() + "): " + message});
        }
        found.clear();
    }
    for (size_t i = 0; i < object.childCount(); ++i)
        checkComponents(*object.child(i), file, problems);
}

// Stages the entries in list order in one shared scratch world and appends to `problems`. What the
// caller already put there counts as seen and isn't added again.
void validateList(const DataDir& dir, const std::vector<BuildEntry>& list, ParseCache* cache,
                  SceneProblems& problems, const SceneCheck& check = {}) {
    World scratch;
    std::unordered_set<std::string> seen;
    for (const SceneProblem& p : problems)
        seen.insert(p.toString());
    for (const BuildEntry& entry : list) {
        SceneProblems found;
        const ParsedScene parsed = parseScene(dir, entry.file, cache);
        StagedScene staged;
        if (stageScene(scratch, parsed, {entry.name, entry.index}, staged, found)) {
            for (const auto& root : staged.roots) {
                if (const SceneObject* o = root.object.get())
                    checkComponents(*o, entry.file, found);
            }
            if (check) {
                std::vector<SceneObject*> roots;
                for (const auto& root : staged.roots) {
                    if (SceneObject* o = root.object.get())
                        roots.push_back(o);
                }
                check(entry, roots, found);
            }
            // Survivors stay for the later scenes, still without a callback.
            for (const auto& root : staged.roots) {
                // Has to come before the discard, which drops whatever is still in the staged
                // scene.
                if (SceneObject* o = root.object.get(); o && root.keepAcrossLoads)
                    scratch.keepAcrossLoads(*o);
            }
            discardStagedScene(scratch, staged);
        }
        // A file imported by several scenes reports its problems once.
        for (SceneProblem& p : found) {
            // The printed text is the key, so equal messages merge within one scene too. It is
            // taken before the problem is moved from.
            if (seen.insert(p.toString()).second)
                problems.push_back(std::move(p));
        }
    }
}

}  // namespace

SceneManager::SceneManager(World& world, std::filesystem::path dataDir)
    : world_(world), dataDir_(std::move(dataDir)) {
    // An unusable list doesn't stop construction: the manager still joins the world, and
    // checkIndex refuses whatever the list doesn't hold.
    if (!readBuildList(dataDir_, buildList_, buildListProblems_)) {
        logError("the build list ", (dataDir_.root() / kBuildListFile).string(), " is not usable, ",
                 buildListProblems_.size(),
                 buildListProblems_.size() == 1 ? " problem" : " problems");
        for (const SceneProblem& p : buildListProblems_)
            logError("  ", p.toString());
    }
    world_.addSystem(*this);
    world_.services().scenes = this;
}

SceneManager::~SceneManager() {
    world_.removeSystem(*this);
    // Another manager may have taken the slot since; its registration has to stay.
    if (world_.services().scenes == this)
        world_.services().scenes = nullptr;
    // Workers own everything they use; waiting here keeps no thread running past us.
    for (auto& op : background_) {
        // An operation that is parsed but not yet activated has already given up its future, and
        // waiting on an invalid one is undefined.
        if (op->parsing_.valid())
            op->parsing_.wait();
    }
}

// Returns the entry's own index, which the loads then use as a position in buildList_, so the two
// must agree. With duplicate names the first entry wins.
int SceneManager::indexOf(std::string_view name) const {
    for (const BuildEntry& e : buildList_) {
        if (e.name == name)
            return e.index;
    }
    return -1;
}

bool SceneManager::checkIndex(int buildIndex, const char* what) const {
    if (buildIndex >= 0 && buildIndex < sceneCount())
        return true;
    logError(what, ": no scene with build index ", buildIndex, " (the build list has ",
             sceneCount(), sceneCount() == 1 ? " scene" : " scenes", "); the current scene stays");
    return false;
}

bool SceneManager::loadScene(int buildIndex) {
    if (!checkIndex(buildIndex, "loadScene"))
        return false;
    // Stored only once checked, since beginFrame indexes the list without looking again. A refused
    // request leaves an earlier pending one in place.
    pending_ = buildIndex;
    return true;
}

bool SceneManager::loadScene(std::string_view name) {
    const int index = indexOf(name);
    if (index < 0) {
        logError("loadScene: no scene named \"", name,
                 "\" in the build list; the current scene stays");
        return false;
    }
    return loadScene(index);
}

std::shared_ptr<LoadOperation> SceneManager::loadSceneAsync(int buildIndex) {
    auto op = std::make_shared<LoadOperation>();
    op->buildIndex_ = buildIndex;
    if (!checkIndex(buildIndex, "loadSceneAsync")) {
        // Finished here and never put in background_, so runBackgroundLoads doesn't meet an
        // operation without a future.
        finish(*op, false,
               {{std::string(kBuildListFile), "",
                 "no scene with build index " + std::to_string(buildIndex) +
                     "; expected an index from 0 to " + std::to_string(sceneCount() - 1)}});
        return op;
    }
    const BuildEntry& entry = buildList_[static_cast<size_t>(buildIndex)];
    // The worker gets copies of all it needs, so it never touches the manager.
    auto work = [dir = dataDir_, file = entry.file, cache = cache_, progress = op->progress_,
                 gate = beforeBackgroundParse] {
        if (gate)
            gate();
        ParsedScene parsed = parseScene(dir, file, cache.get());
        // Set just before the future becomes ready, so progress can show 0.9 slightly before the
        // parse can be collected. The cache is shared, not copied: several workers and the main
        // thread may be using it at once.
        progress->store(kParsedProgress);
        return parsed;
    };
    try {
        // With the async policy a thread that can't be started throws instead of deferring the
        // work, which is what leads to the fallback.
        op->parsing_ = std::async(std::launch::async, std::move(work));
    } catch (const std::exception& e) {
        logWarning("loadSceneAsync: no worker thread (", e.what(), "); parsing on the main thread");
        // An already fulfilled promise gives a ready future, so runBackgroundLoads needs no
        // special case. beforeBackgroundParse isn't run on this path.
        std::promise<ParsedScene> done;
        done.set_value(parseScene(dataDir_, entry.file, cache_.get()));
        op->parsing_ = done.get_future();
        op->progress_->store(kParsedProgress);
    }
    // The list shares ownership, so the load goes on even when the caller drops the returned
    // operation.
    background_.push_back(op);
    return op;
}

std::shared_ptr<LoadOperation> SceneManager::loadSceneAsync(std::string_view name) {
    const int index = indexOf(name);
    if (index < 0) {
        logError("loadSceneAsync: no scene named \"", name,
                 "\" in the build list; the current scene stays");
        auto op = std::make_shared<LoadOperation>();
        finish(*op, false,
               {{std::string(kBuildListFile), "",
                 "no scene named \"" + std::string(name) +
                     "\"; expected a name from the build list"}});
        return op;
    }
    return loadSceneAsync(index);
}

int SceneManager::activeSceneBuildIndex() const {
    const World::SceneInfo* s = world_.scene(world_.activeScene());
    // The persistent scene counts as no scene, here and in activeSceneName.
    return s && s->handle != World::kPersistentScene ? s->buildIndex : -1;
}

const std::string& SceneManager::activeSceneName() const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string none;
    const World::SceneInfo* s = world_.scene(world_.activeScene());
    return s && s->handle != World::kPersistentScene ? s->name : none;
}

SceneProblems SceneManager::validateAll() const {
    SceneProblems problems = buildListProblems_;
    // Starts from the problems kept at construction instead of reading the list again, and doesn't
    // use the game's parse cache.
    validateList(dataDir_, buildList_, nullptr, problems);
    return problems;
}

bool SceneManager::loadNow(const BuildEntry& entry, const ParsedScene& parsed,
                           SceneProblems& problems) {
    StagedScene staged;
    if (!stageScene(world_, parsed, {entry.name, entry.index}, staged, problems)) {
        logProblems(entry, problems);
        return false;
    }
    activateStagedScene(world_, staged);
    if (onSceneChanged) {
        // A copy: the hook may replace itself.
        const SceneListener hook = onSceneChanged;
        hook(entry.index, entry.name);
    }
    return true;
}

// Only marks the operation; runBackgroundLoads removes it from background_ by its done_ flag.
void SceneManager::finish(LoadOperation& op, bool succeeded, SceneProblems problems) {
    op.done_ = true;
    op.succeeded_ = succeeded;
    op.problems_ = std::move(problems);
    op.progress_->store(1.0f);
}

// The order matters when both kinds are due: with scene 2 pending and a background load of scene 3
// ready, 2 is activated and then replaced by 3 in the same frame.
void SceneManager::beginFrame(World&) {
    if (pending_ >= 0) {
        // Taken first: the new scene's callbacks may ask for the next load already.
        const BuildEntry entry = buildList_[static_cast<size_t>(std::exchange(pending_, -1))];
        SceneProblems problems;
        loadNow(entry, parseScene(dataDir_, entry.file, cache_.get()), problems);
    }
    if (!background_.empty())
        runBackgroundLoads();
}

// Moves each operation as far as it can go this frame. Two that are ready are both activated in
// the order they were asked for, so the later one stays. The size is read anew each round, so a
// load started by a callback is visited in this same pass.
void SceneManager::runBackgroundLoads() {
    // By index, each operation held while it is handled: activation runs callbacks, which
    // may start more loads.
    for (size_t i = 0; i < background_.size(); ++i) {
        const std::shared_ptr<LoadOperation> op = background_[i];
        if (!op->parsed_) {
            if (waitForParse_)
                op->parsing_.wait();
            // A zero timeout only polls, so an unfinished parse doesn't hold up the frame.
            if (op->parsing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                continue;
            try {
                // get() empties the future and rethrows what the worker threw. From then on
                // parsed_ marks this stage as passed, and later frames skip it.
                op->parsed_ = op->parsing_.get();
            } catch (const std::exception& e) {
                const BuildEntry& entry = buildList_[static_cast<size_t>(op->buildIndex_)];
                SceneProblems problems{
                    {entry.file, "", std::string("reading the scene failed: ") + e.what()}};
                logProblems(entry, problems);
                finish(*op, false, std::move(problems));
                continue;
            }
        }
        const BuildEntry& entry = buildList_[static_cast<size_t>(op->buildIndex_)];
        // Tested before allowActivation_, so a caller holding activation back still learns that
        // the parse failed.
        if (!op->parsed_->scene) {
            logProblems(entry, op->parsed_->problems);
            finish(*op, false, op->parsed_->problems);
            continue;
        }
        if (!op->allowActivation_)
            continue;
        SceneProblems problems;
        const bool ok = loadNow(entry, *op->parsed_, problems);
        // The caller may keep the operation for long; the parsed data needn't stay with it.
        op->parsed_.reset();
        // Comes after activation, so isDone() is still false while the new scene's callbacks and
        // the listener run.
        finish(*op, ok, std::move(problems));
    }
    // Erased after the loop, as removing inside it would shift the indices.
    background_.erase(std::remove_if(background_.begin(), background_.end(),
                                     [](const auto& op) { return op->done_; }),
                      background_.end());
}

SceneProblems validateScenes(const std::filesystem::path& dataDir, const SceneCheck& check) {
    const DataDir dir(dataDir);
    std::vector<BuildEntry> list;
    SceneProblems problems;
    // The result is ignored on purpose of completeness: entries that were read are still built,
    // and the list's own problems come first in the answer.
    readBuildList(dir, list, problems);
    validateList(dir, list, nullptr, problems, check);
    return problems;
}

}  // namespace cb
