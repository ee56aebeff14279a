// The scene manager: the build list, loads at the next frame, background loads,
// survivors and validation.
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <optional>

#include "platform/core/routine.h"
#include "platform/scenes/build_list.h"
#include "platform/scenes/scene_manager.h"
#include "scenes_fixture.h"

namespace cb::test {

// Loads a scene in the background from a routine and records when the wait is over.
class Loader : public Component {
  public:
    // Build index of the scene to load, set from the "next" key of the scene data.
    int next = 0;
    void onStart() override { startRoutine(run()); }

  private:
    // The routine is suspended across frames, so it keeps its own shared_ptr to the operation. The
    // object holding this component has to survive the load it waits for; otherwise that load
    // would destroy it before the last line runs.
    Routine run() {
        std::shared_ptr<LoadOperation> op = world().scenes().loadSceneAsync(next);
        // Named: GCC 12 destroys a capturing lambda made inside a co_await expression twice.
        auto done = [op] { return op->isDone(); };
        co_await waitUntil(done);
        // The trace pointer is set only while a SceneTest fixture exists.
        if (gTrace)
            gTrace->push_back("loaded " + std::to_string(op->buildIndex()));
    }
};

CB_REGISTER_COMPONENT(Loader, b) {
    b.field("next", &Loader::next);
}

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The text in `extra` lands inside the component, right after its type, so it must begin with a
// comma. For example, R"(, "count": 1)" gives {"type": "Probe", "count": 1}.
std::string oneObject(const std::string& name, const std::string& extra = "") {
    return R"({"objects": [{"name": ")" + name + R"(", "components": [{"type": "Probe")" + extra +
           "}]}]}";
}

struct ManagerTest : SceneTest {
    // Optional so that a test can replace the files written by the constructor before start()
    // creates the manager, which reads the build list as it is created.
    std::optional<SceneManager> scenes;
    std::vector<std::pair<int, std::string>> changes;

    // The base class is constructed first, so the data folder and the world already exist here.
    // Splash holds one object kept by its data, one kept by its component and one that goes with
    // the scene.
    ManagerTest() {
        data.write("build.json", R"([{"index": 0, "name": "Splash", "file": "scenes/splash.json"},
                                    {"index": 1, "name": "Menu", "file": "scenes/menu.json"},
                                    {"index": 2, "name": "Game", "file": "scenes/game.json"}])");
        data.write("scenes/splash.json", R"({"name": "Splash", "objects": [
            {"name": "Controller", "keepAcrossLoads": true, "components": [{"type": "Probe"}]},
            {"name": "Ads", "components": [{"type": "Survivor"}]},
            {"name": "Logo", "components": [{"type": "Probe"}]}]})");
        data.write("scenes/menu.json", oneObject("MenuRoot"));
        data.write("scenes/game.json", oneObject("GameRoot"));
    }
    // Runs before the destructor of SceneTest resets the world, so the manager goes first. The
    // callback set in start() uses `changes` and `trace`, and both are still alive at this point.
    ~ManagerTest() override { scenes.reset(); }

    // Call it after the test has written its files.
    void start() {
        scenes.emplace(*world, data.root());
        // Each change goes into two lists: `changes` for checking which scenes came up, and
        // `trace` for checking when that happened relative to the component callbacks.
        scenes->onSceneChanged = [this](int index, const std::string& name) {
            changes.emplace_back(index, name);
            trace.push_back("scene " + std::to_string(index) + " " + name);
        };
    }
};

TEST_F(ManagerTest, ReadsTheBuildList) {
    start();
    EXPECT_THAT(scenes->buildListProblems(), IsEmpty());
    ASSERT_EQ(scenes->sceneCount(), 3);
    EXPECT_EQ(scenes->buildList()[1].name, "Menu");
    EXPECT_EQ(scenes->buildList()[1].file, "scenes/menu.json");
    // Until a scene has been loaded the index is -1 and the name is empty.
    EXPECT_EQ(scenes->activeSceneBuildIndex(), -1);
    EXPECT_EQ(scenes->activeSceneName(), "");
    // The manager makes itself reachable through the world, which is how Loader gets at it from
    // inside a component.
    EXPECT_EQ(&world->scenes(), &*scenes);
}

TEST_F(ManagerTest, LoadsByIndexOrNameAtTheNextFrame) {
    start();
    ASSERT_TRUE(scenes->loadScene(0));
    EXPECT_EQ(scenes->activeSceneBuildIndex(), -1);  // not during the call
    frames(1);
    EXPECT_EQ(scenes->activeSceneBuildIndex(), 0);
    EXPECT_EQ(scenes->activeSceneName(), "Splash");
    ASSERT_TRUE(scenes->loadScene("Game"));
    // The request was accepted, but the old scene stays active until a frame runs.
    EXPECT_EQ(scenes->activeSceneBuildIndex(), 0);
    frames(1);
    EXPECT_EQ(scenes->activeSceneBuildIndex(), 2);
    EXPECT_EQ(scenes->activeSceneName(), "Game");
    EXPECT_NE(find("GameRoot"), nullptr);
    EXPECT_EQ(find("Logo"), nullptr);
    EXPECT_THAT(changes, ElementsAre(std::pair<int, std::string>{0, "Splash"},
                                     std::pair<int, std::string>{2, "Game"}));
}

// Starts from Splash, so the load has something to unload and also something to keep.
TEST_F(ManagerTest, ALoadRunsUnloadThenActivationThenStartsInOneFrame) {
    start();
    scenes->loadScene(0);
    frames(2);
    world->clock().setTimeScale(1);
    trace.clear();
    scenes->loadScene(1);
    frames(1);
    // Unloading comes first, then create and enable, then the scene callback, and start last, all
    // in the one frame. Controller has a Probe as well but survives, so it adds no line.
    EXPECT_THAT(trace, ElementsAre("Logo.disable", "Logo.destroy", "MenuRoot.create",
                                   "MenuRoot.enable", "scene 1 Menu", "MenuRoot.start"));
    // The clock restarts with the load, and no time has been added since, because the load
    // happened within this same frame.
    EXPECT_DOUBLE_EQ(world->clock().timeSinceSceneLoad(), 0.0);
}

// Asking for the scene that is already active must not be skipped as a request without effect.
TEST_F(ManagerTest, ReloadingTheActiveSceneBuildsItAfresh) {
    start();
    scenes->loadScene(2);
    frames(1);
    SceneObject* first = find("GameRoot");
    trace.clear();
    scenes->loadScene(2);
    frames(1);
    // The old object is destroyed before its replacement is created, so the two never run side by
    // side.
    EXPECT_THAT(trace, ElementsAre("GameRoot.disable", "GameRoot.destroy", "GameRoot.create",
                                   "GameRoot.enable", "scene 2 Game", "GameRoot.start"));
    EXPECT_NE(find("GameRoot"), nullptr);
    // A single root shows that the old GameRoot did not stay behind next to the new one.
    EXPECT_EQ(world->scene(world->activeScene())->roots.size(), 1u);
    (void)first;
}

TEST_F(ManagerTest, TheLastRequestOfAFrameWins) {
    start();
    scenes->loadScene(1);
    scenes->loadScene(2);
    frames(1);
    EXPECT_EQ(scenes->activeSceneBuildIndex(), 2);
    // A single change means that the earlier request was dropped, not carried out and then
    // replaced.
    EXPECT_THAT(changes, SizeIs(1));
}

// The build list has indices 0 to 2, so 3 is the first index past the end and -1 is the first
// below it.
TEST_F(ManagerTest, UnknownIndexOrNameIsRefusedAndLogged) {
    start();
    scenes->loadScene(1);
    frames(1);
    LogCapture log;
    EXPECT_FALSE(scenes->loadScene(3));
    EXPECT_FALSE(scenes->loadScene(-1));
    EXPECT_FALSE(scenes->loadScene("Nowhere"));
    frames(1);
    EXPECT_EQ(scenes->activeSceneBuildIndex(), 1);
    // One error for each refused call; the frame after them adds no more, since nothing was
    // queued.
    EXPECT_EQ(log.count(LogLevel::Error), 3);
    EXPECT_TRUE(log.contains(LogLevel::Error, "no scene with build index 3"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "no scene named \"Nowhere\""));
    // The one change is the load of Menu at the beginning.
    EXPECT_THAT(changes, SizeIs(1));
}

TEST_F(ManagerTest, ABadSceneIsLoggedAndTheCurrentSceneStays) {
    // Puts two mistakes into one component: text where an integer belongs, and a reference to an
    // object that does not exist.
    data.write("scenes/game.json",
               oneObject("GameRoot", R"(, "count": "many", "target": "Missing")"));
    start();
    scenes->loadScene(1);
    frames(1);
    trace.clear();
    LogCapture log;
    ASSERT_TRUE(scenes->loadScene(2));  // the index is fine; the data is not
    frames(1);
    EXPECT_EQ(scenes->activeSceneBuildIndex(), 1);
    ASSERT_NE(find("MenuRoot"), nullptr);
    EXPECT_TRUE(find("MenuRoot")->activeInHierarchy());
    EXPECT_EQ(find("GameRoot"), nullptr);
    // Not even a disable for MenuRoot: the new scene is found to be bad before the current one is
    // touched, and GameRoot gets no create.
    EXPECT_THAT(trace, IsEmpty());
    // A summary line with the number of problems is logged, and each problem is logged with its
    // file and the JSON pointer to the value. The first component of the first object gives
    // /objects/0/components/0.
    EXPECT_TRUE(
        log.contains(LogLevel::Error, "scene \"Game\" (build index 2) not loaded, 2 problems"));
    EXPECT_TRUE(log.contains(
        LogLevel::Error, "scenes/game.json: /objects/0/components/0/count: expected an integer"));
    EXPECT_TRUE(log.contains(LogLevel::Error,
                             "scenes/game.json: /objects/0/components/0/target: reference"));
    EXPECT_THAT(changes, SizeIs(1));
}

TEST_F(ManagerTest, SurvivorsPersistAcrossLoads) {
    start();
    scenes->loadScene(0);
    frames(1);
    SceneObject* controller = find("Controller");
    SceneObject* ads = find("Ads");
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(ads, nullptr);
    trace.clear();
    scenes->loadScene(1);
    frames(1);
    scenes->loadScene(2);
    frames(1);
    // Comparing the pointers shows that these are the same objects after two loads, not copies
    // built again.
    EXPECT_EQ(find("Controller"), controller);
    EXPECT_EQ(find("Ads"), ads);
    EXPECT_EQ(controller->scene(), World::kPersistentScene);
    // Ads has no "keepAcrossLoads" in its data; its Survivor component moved it there when it was
    // created.
    EXPECT_EQ(ads->scene(), World::kPersistentScene);
    EXPECT_TRUE(controller->activeInHierarchy());
    EXPECT_THAT(trace, Not(Contains(HasSubstr("Controller."))));
    EXPECT_EQ(find("Logo"), nullptr);
}

TEST_F(ManagerTest, MenuReachesTheSurvivorThroughASlashPath) {
    // Only splash.json declares Controller, so this scene resolves its target only when scene 0
    // was loaded before it.
    data.write("scenes/menu.json", oneObject("MenuRoot", R"(, "target": "/Controller")"));
    start();
    scenes->loadScene(0);
    frames(1);
    scenes->loadScene(1);
    frames(1);
    const Probe* menu = componentAt<Probe>("MenuRoot");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->target.get(), find("Controller"));
}

// --- background loads ---

// Runs frames until `done` holds, sleeping a little between them; false after 10 s.
template <class F>
bool framesUntil(ManagerTest& t, F done) {
    // The condition is checked before each frame, so no frame runs if it already holds. The pause
    // gives the worker thread time to parse; without it the frames could be used up before the
    // file is read.
    for (int i = 0; i < 10000 && !done(); ++i) {
        t.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked once more, so that a condition met by the very last frame still counts.
    return done();
}

TEST_F(ManagerTest, BackgroundLoadParsesOffTheMainThreadAndActivatesOnIt) {
    // The worker is held before it reads until the test lets it go, so frames can only
    // go on meanwhile if the reading happens on another thread.
    std::promise<void> release;
    // A shared_future can be copied into the callback below, while a plain future can only be
    // moved.
    std::shared_future<void> released = release.get_future().share();
    bool started = false;
    bool written = false;
    // Releases the worker at most once, since a second set_value on the same promise would throw.
    // The test calls it directly and the guard calls it again at the end, when it does nothing
    // more.
    auto write = [&] {
        if (started && !written)
            release.set_value();
        written = true;
    };
    // Its destructor also runs when a failed ASSERT returns early, and that is before the fixture
    // destroys the manager.
    struct Guard {
        std::function<void()> f;
        ~Guard() { f(); }
    } guard{write};  // never leave the worker held

    start();
    // The load of scene 1 right below is a direct one and does not go through this hook; if it
    // did, the frame would wait forever, as nothing has released the worker yet.
    scenes->beforeBackgroundParse = [released] { released.wait(); };
    scenes->loadScene(1);
    frames(1);
    const auto op = scenes->loadSceneAsync(2);
    started = true;
    // These frames finish although the worker is still blocked, so the main thread is not waiting
    // for it.
    frames(5);
    EXPECT_FALSE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 0.0f);
    EXPECT_EQ(scenes->activeSceneBuildIndex(), 1);

    write();
    ASSERT_TRUE(framesUntil(*this, [&] { return op->isDone(); }));
    EXPECT_TRUE(op->succeeded());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(scenes->activeSceneBuildIndex(), 2);
    const Probe* probe = componentAt<Probe>("GameRoot");
    ASSERT_NE(probe, nullptr);
    // Probe notes its thread in onCreate, so this shows that only the parsing left the main thread
    // and the components are still created on it.
    EXPECT_EQ(probe->createdOn, std::this_thread::get_id());
}

TEST_F(ManagerTest, WaitingForTheParseMakesABackgroundLoadReadyOnTheNextFrame) {
    start();
    // With this on, a frame waits for the worker to finish, so exactly one frame is enough and the
    // test needs no framesUntil.
    scenes->setWaitForBackgroundParse(true);
    scenes->loadScene(1);
    frames(1);
    const auto op = scenes->loadSceneAsync("Game");
    EXPECT_FALSE(op->isDone());
    frames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->succeeded());
    EXPECT_EQ(scenes->activeSceneBuildIndex(), 2);
}

// Progress stops at 0.9 when the scene is ready but may not be activated, and reaches 1 only with
// activation.
TEST_F(ManagerTest, BackgroundLoadWaitsWhileActivationIsNotAllowed) {
    start();
    scenes->loadScene(1);
    frames(1);
    const auto op = scenes->loadSceneAsync("Game");
    // Set before any frame runs, so the load has no chance to activate first.
    op->setAllowSceneActivation(false);
    // Polled because the worker finishes at no fixed frame. The three frames after it show that
    // the load really stays at this point.
    ASSERT_TRUE(framesUntil(*this, [&] { return op->progress() >= 0.9f; }));
    frames(3);
    EXPECT_FALSE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_EQ(scenes->activeSceneBuildIndex(), 1);
    op->setAllowSceneActivation(true);
    // One frame is enough now, as the parsing is already done.
    frames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(scenes->activeSceneBuildIndex(), 2);
}

TEST_F(ManagerTest, ARoutineWaitsForABackgroundLoad) {
    // Keeper has to survive, because its routine waits for the load that unloads its own scene.
    data.write("scenes/splash.json", R"({"objects": [
        {"name": "Keeper", "keepAcrossLoads": true, "components": [{"type": "Loader",
          "next": 2}]}]})");
    start();
    scenes->loadScene(0);
    ASSERT_TRUE(framesUntil(*this, [&] { return scenes->activeSceneBuildIndex() == 2; }));
    // The routine polls its condition, so it may need one more frame after the activation to
    // resume and write its line.
    frames(1);
    EXPECT_THAT(trace, Contains("loaded 2"));
    EXPECT_THAT(trace, Contains("scene 2 Game"));
}

TEST_F(ManagerTest, FailedBackgroundLoadsAreDoneWithoutSuccess) {
    // Cut off in the middle of the array, so the file fails as JSON before any object in it can be
    // checked.
    data.write("scenes/game.json", "{\"objects\": [");
    start();
    scenes->loadScene(1);
    frames(1);
    LogCapture log;
    // An unknown index still returns an operation, already done and holding its problem, so a
    // caller can wait on it in the usual way without a null check.
    const auto unknown = scenes->loadSceneAsync(7);
    EXPECT_TRUE(unknown->isDone());
    EXPECT_FALSE(unknown->succeeded());
    EXPECT_THAT(unknown->problems(), SizeIs(1));
    // This index exists, so the failure shows up only once the worker has read the file.
    const auto bad = scenes->loadSceneAsync(2);
    ASSERT_TRUE(framesUntil(*this, [&] { return bad->isDone(); }));
    EXPECT_FALSE(bad->succeeded());
    ASSERT_THAT(bad->problems(), SizeIs(1));
    EXPECT_EQ(bad->problems()[0].file, "scenes/game.json");
    EXPECT_THAT(bad->problems()[0].message, HasSubstr("invalid JSON at line 1"));
    // A failed background load leaves the current scene in place, just like a failed direct one.
    EXPECT_EQ(scenes->activeSceneBuildIndex(), 1);
    EXPECT_TRUE(log.contains(LogLevel::Error, "scene \"Game\" (build index 2) not loaded"));
}

// --- validation ---

TEST_F(ManagerTest, ValidationReportsEveryProblemOfEveryScene) {
    // The mistake is in a template that both menu.json and game.json import, yet it must be
    // reported once and under lib.json, where it can be corrected.
    data.write(
        "lib.json",
        R"({"templates": {"T": {"name": "T", "components": [{"type": "Probe", "count": "x"}]}}})");
    // "/Controller" is not declared here but in splash.json, which keeps it across loads.
    // Validation must not report it, even though no scene has been loaded.
    data.write("scenes/menu.json", R"({"imports": ["lib.json"], "objects": [
        {"template": "T"}, {"name": "M", "components": [{"type": "Probe",
          "target": "/Controller"}]}]})");
    data.write("scenes/game.json", R"({"imports": ["lib.json"], "objects": [
        {"template": "T"}, {"name": "G", "components": [{"type": "Nope"}]}]})");
    start();
    std::vector<std::string> problems;
    for (const auto& p : scenes->validateAll())
        problems.push_back(p.toString());
    EXPECT_THAT(
        problems,
        ElementsAre(
            "lib.json: /templates/T/components/0/count: expected an integer",
            HasSubstr("scenes/game.json: /objects/1/components/0/type: unknown component")));
    EXPECT_THAT(trace, IsEmpty());  // nothing ran, nothing changed
    // The one scene left is the persistent one, so validating all the files added none.
    EXPECT_EQ(world->loadedScenes().size(), 1u);
    // The free function needs only the data folder, with no world or manager from the caller, and
    // finds the same two problems.
    EXPECT_EQ(validateScenes(data.root()).size(), 2u);
}

// --- the build list ---

struct ListCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ between cases.
    const char* what;
    std::string text;
    // JSON pointer to the bad value; empty means the document as a whole.
    std::string pointer;
    // Part of the expected message, matched as a substring.
    std::string message;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter; otherwise it would
// print the raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.what;
}

class BadBuildList : public ::testing::TestWithParam<ListCase> {};

// One mistake refuses the whole list: it stays empty even when the first entry is valid, as in the
// IndexOutOfOrder case.
TEST_P(BadBuildList, IsRefusedWithTheProblem) {
    const ListCase& c = GetParam();
    TempData data;
    data.write("build.json", c.text);
    std::vector<BuildEntry> list;
    SceneProblems problems;
    EXPECT_FALSE(readBuildList(DataDir(data.root()), list, problems));
    EXPECT_THAT(list, IsEmpty());
    ASSERT_THAT(problems, SizeIs(1));
    EXPECT_EQ(problems[0].file, "build.json");
    EXPECT_EQ(problems[0].pointer, c.pointer);
    EXPECT_THAT(problems[0].message, HasSubstr(c.message));
}

// A valid first entry, so that the cases built on it fail only in their second entry, under /1.
const std::string kFirst = R"({"index": 0, "name": "A", "file": "a.json"})";

// An entry's index must equal its position, so a 2 in second place gives "expected 1". A key that
// is missing has no place of its own, so its problem points at the entry, /0, while a wrong value
// or an unknown key is pointed at directly.
INSTANTIATE_TEST_SUITE_P(
    Scenes, BadBuildList,
    ::testing::Values(
        ListCase{"NotAList", R"({"index": 0})", "", "expected an array"},
        ListCase{"Syntax", "[\n{", "", "invalid JSON at line 2"},
        ListCase{"NumberTooLarge", R"([{"index": 1e400, "name": "A", "file": "a.json"}])",
                 "/0/index", "the number 1e400 is too large"},
        ListCase{"IndexOutOfOrder",
                 "[" + kFirst + R"(, {"index": 2, "name": "B", "file": "b.json"}])", "/1/index",
                 "expected 1"},
        ListCase{"DuplicateName",
                 "[" + kFirst + R"(, {"index": 1, "name": "A", "file": "b.json"}])", "/1/name",
                 "used twice"},
        ListCase{"MissingFile", R"([{"index": 0, "name": "A"}])", "/0", "missing \"file\""},
        ListCase{"FileLeavingTheFolder", R"([{"index": 0, "name": "A", "file": "../a.json"}])",
                 "/0/file", "contains \"..\""},
        ListCase{"AbsoluteFile", R"([{"index": 0, "name": "A", "file": "/etc/passwd"}])", "/0/file",
                 "is an absolute path"},
        ListCase{
            "UnknownKey",
            "[" + std::string(R"({"index": 0, "name": "A", "file": "a.json", "fiel": 1})") + "]",
            "/0/fiel", "unknown key"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ManagerTest, ABadBuildListIsLoggedAndLeavesNoScenes) {
    // A lone entry sits at position 0, so its index of 1 is refused.
    data.write("build.json", R"([{"index": 1, "name": "Splash", "file": "scenes/splash.json"}])");
    LogCapture log;
    start();
    EXPECT_EQ(scenes->sceneCount(), 0);
    EXPECT_THAT(scenes->buildListProblems(), SizeIs(1));
    EXPECT_TRUE(log.contains(LogLevel::Error, "build.json: /0/index: expected 0"));
    // With no scenes in the list, index 0 is refused like any other unknown index; the manager
    // itself still exists and can be called.
    EXPECT_FALSE(scenes->loadScene(0));
}

}  // namespace
}  // namespace cb::test
