// The animator: transitions on parameters, consumed triggers, timed events once per pass,
// forward motion, all on game time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../render/field_stub.h"
#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/ui/image.h"

namespace cb::testing {

// Records the game time of each event call.
class EventSink : public Component {
  public:
    // In call order, which the tests compare as well as the content.
    std::vector<std::string> calls;
    void Step() {
        calls.push_back("Step@" + Value(static_cast<float>(world().clock().time())).toString());
    }
    void Mark(int n) { calls.push_back("Mark " + std::to_string(n)); }
    // Switches the state from inside an event, while the animator is still working through the
    // events of the current one.
    void Replay() {
        calls.push_back("Replay");
        object().getComponent<Animator>()->play("Idle");
    }
};

// An event finds its method by the op name given here. The registered parameter types count too:
// an event that gives no argument to Mark is refused.
CB_REGISTER_COMPONENT(EventSink, b) {
    b.op("Step", &EventSink::Step);
    b.op("Mark", &EventSink::Mark);
    b.op("Replay", &EventSink::Replay);
}

namespace {

using Json = nlohmann::json;
constexpr double kStep =
    0.1;  // frames of 0.1 s: slightly more in float, so k * 0.1 falls in frame k

// Members are built in order and destroyed in reverse, so log is there before the world and
// outlives it.
struct AnimatorTest : ::testing::Test {
    LogCapture log;
    World world;
    SceneObject* figure = nullptr;
    // Null until make has run, like anim; the world's objects own both components.
    EventSink* sink = nullptr;
    Animator* anim = nullptr;

    AnimatorTest() {
        world.setActiveScene(world.createScene("anim", 1));
        // The name appears in the animator's warnings, and a test below compares it.
        figure = &world.createObject("Granny");
    }
    // To be called once per test, before frames or any use of anim. The sink is on the object
    // before the animator that sends it events. A definition that cannot be read fails the test
    // here, rather than later as a wrong state.
    void make(const Json& definition) {
        sink = &figure->addComponent<EventSink>();
        anim = &figure->addComponent<Animator>();
        FieldStub ctx;
        ctx.load(*anim, definition);
        EXPECT_EQ(ctx.failures, std::vector<std::string>{});
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            world.runFrame(kStep);
    }
};

// An exitTime of 1 means one full length of the state, here 0.5 s, and needs no condition. The
// transition from "any" also matches while Closed is current and ShouldOpen is false, so the
// animator itself must keep it from restarting Closed.
const Json kDoors = Json::parse(R"({
    "parameters": [{"name": "ShouldOpen", "type": "bool", "default": false}],
    "states": [{"name": "Closed"}, {"name": "Opening", "length": 0.5}, {"name": "Open"}],
    "transitions": [
        {"from": "Closed", "to": "Opening", "conditions": [{"param": "ShouldOpen", "mode": "if"}]},
        {"from": "Opening", "to": "Open", "exitTime": 1},
        {"from": "any", "to": "Closed", "conditions": [{"param": "ShouldOpen", "mode": "ifNot"}]}
    ],
    "defaultState": "Closed"
})");

TEST_F(AnimatorTest, BoolTransitionsAndExitTime) {
    make(kDoors);
    frames(2);
    EXPECT_EQ(anim->currentState(), "Closed");
    // The parameter changes at once, as the next line reads it back, but the state follows in the
    // next frame.
    anim->setBool("ShouldOpen", true);
    EXPECT_TRUE(anim->getBool("ShouldOpen"));
    frames(1);
    EXPECT_EQ(anim->currentState(), "Opening");
    frames(4);  // 0.4 s into a 0.5 s state
    EXPECT_EQ(anim->currentState(), "Opening");
    frames(2);
    EXPECT_EQ(anim->currentState(), "Open");
    anim->setBool("ShouldOpen", false);
    frames(1);
    EXPECT_EQ(anim->currentState(), "Closed");
    frames(3);  // "any" does not re-enter the state it leads to
    // The frame that took the transition and the three after it make 0.4 s. Had the state been
    // entered again in each frame, the time would have stayed near 0.1.
    EXPECT_NEAR(anim->stateTime(), 0.4, 1e-6);
}

// Without a defaultState the first state listed, Idle, is the start. If the trigger stayed set
// after its transition, Idle would lead to Flash again as soon as Flash had ended.
TEST_F(AnimatorTest, TriggersAreConsumedByTheTransitionThatTakesThem) {
    make(Json::parse(R"({
        "parameters": [{"name": "trigger", "type": "trigger"}, {"name": "unused", "type": "trigger"}],
        "states": [{"name": "Idle"}, {"name": "Flash", "length": 0.2}],
        "transitions": [
            {"from": "Idle", "to": "Flash", "conditions": [{"param": "trigger", "mode": "if"}]},
            {"from": "Flash", "to": "Idle", "exitTime": 1}
        ]
    })"));
    anim->setTrigger("trigger");
    anim->setTrigger("unused");
    frames(1);
    EXPECT_EQ(anim->currentState(), "Flash");
    EXPECT_FALSE(anim->getBool("trigger"));
    frames(3);
    EXPECT_EQ(anim->currentState(), "Idle");
    frames(3);
    EXPECT_EQ(anim->currentState(), "Idle");  // consumed: no second flash
    EXPECT_TRUE(anim->getBool("unused"));     // untaken triggers wait
    anim->resetTrigger("unused");
    EXPECT_FALSE(anim->getBool("unused"));
}

TEST_F(AnimatorTest, NumberConditions) {
    make(Json::parse(R"({
        "parameters": [{"name": "f", "type": "float", "default": 0.5}, {"name": "i", "type": "int"}],
        "states": [{"name": "A"}, {"name": "B"}],
        "transitions": [{"from": "A", "to": "B", "conditions": []}]
    })"));
    // f and i are both set in each case, but the condition reads just the one named by param.
    // Taken transitions end in B, the others stay in A.
    struct Case {
        const char* mode;
        const char* param;
        float threshold;
        float f;
        int i;
        bool taken;
    };
    // The comparisons are strict: a value of 1 is neither greater nor less than a threshold of 1.
    const std::vector<Case> cases = {
        {"greater", "f", 1, 1.5f, 0, true}, {"greater", "f", 1, 1, 0, false},
        {"less", "f", 1, 0.5f, 0, true},    {"less", "f", 1, 1, 0, false},
        {"equals", "i", 3, 0, 3, true},     {"equals", "i", 3, 0, 4, false},
        {"greater", "i", 2, 0, 3, true},    {"less", "i", -1, 0, -2, true},
    };
    for (const Case& c : cases) {
        anim->transitions[0].conditions = {{c.param, {}, c.threshold}};
        FieldStub ctx;
        // The mode is read from its text form, so the spelling used in definitions is tested along
        // with the comparison.
        FieldCodec<AnimatorConditionMode>::read(anim->transitions[0].conditions[0].mode, c.mode,
                                                ctx);
        // A fresh animator per case: the definition is compiled on first use.
        SceneObject& o = world.createObject(std::string(c.mode) + c.param);
        auto& a = o.addComponent<Animator>();
        a.parameters = anim->parameters;
        a.states = anim->states;
        a.transitions = anim->transitions;
        // The parameters must have been copied by now, as the setters look them up by name.
        a.setFloat("f", c.f);
        a.setInteger("i", c.i);
        frames(1);
        EXPECT_EQ(a.currentState(), c.taken ? "B" : "A")
            << c.param << " " << c.mode << " " << c.threshold;
    }
}

// The event at time 0 belongs to the first frame, so the clock already says 0.1 when it fires. The
// fifth frame reaches 0.5 and begins the second pass. Mark is due at 0.25 and 0.75 and fires in
// the third and eighth frames.
TEST_F(AnimatorTest, EventsFireOncePerPassOfALoopingState) {
    make(Json::parse(R"({
        "states": [{"name": "Walk", "length": 0.5, "loop": true,
                    "events": [{"time": 0, "op": "Step"}, {"time": 0.25, "op": "Mark", "arg": 1}]}]
    })"));
    frames(9);  // 0.9 s: passes at 0 and 0.5
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"Step@0.1", "Mark 1", "Step@0.5", "Mark 1"}));
    frames(2);
    // After 1.1 s the third pass has begun at 1.0, giving the fifth call, while its Mark at 1.25
    // is still ahead.
    EXPECT_EQ(sink->calls.size(), 5u);
    EXPECT_EQ(sink->calls.back(), "Step@1");
}

// The first event lies exactly at the end of its state and must still fire, and the seven frames
// after that must not repeat it.
TEST_F(AnimatorTest, EventsOfAOneShotStateFireOnceAndEveryPassOfALongFrameCounts) {
    make(Json::parse(R"({
        "states": [{"name": "StarAnim", "length": 0.3, "events": [{"time": 0.3, "op": "Mark", "arg": 2}]},
                   {"name": "Spin", "length": 0.1, "loop": true, "events": [{"time": 0.05, "op": "Mark", "arg": 3}]}]
    })"));
    frames(10);
    EXPECT_EQ(sink->calls, std::vector<std::string>{"Mark 2"});
    sink->calls.clear();
    anim->play("Spin");
    // The frame covers 0.05, 0.15 and so on up to 0.95, so ten events are due within this single
    // call.
    world.runFrame(1.0);  // one long frame: ten passes
    EXPECT_EQ(sink->calls, std::vector<std::string>(10, "Mark 3"));
}

// Replay and the first Mark share the time 0.1 and are due in the same frame. Replay moves to
// Idle, so the Mark after it belongs to a state that is no longer current and must not be called.
TEST_F(AnimatorTest, AnEventThatSwitchesStateEndsThatPassEarly) {
    make(Json::parse(R"({
        "states": [{"name": "Idle"},
                   {"name": "Burst", "length": 1, "events": [{"time": 0.1, "op": "Replay"}, {"time": 0.1, "op": "Mark", "arg": 5},
                                                              {"time": 0.9, "op": "Mark"}]}]
    })"));
    anim->play("Burst");
    frames(2);
    EXPECT_EQ(sink->calls, std::vector<std::string>{"Replay"});
    EXPECT_EQ(anim->currentState(), "Idle");
    // "Mark" takes an int and none is given: refused when the animator started.
    EXPECT_TRUE(log.contains(LogLevel::Warning, "passes none to EventSink.Mark, which takes int"));
}

// Transitions wait as well as time: the condition is met during the pause, yet Closed stays. The
// parameter set meanwhile is kept and takes effect in the first frame that has time in it.
TEST_F(AnimatorTest, NothingMovesAtTimeScaleZero) {
    make(kDoors);
    world.clock().setTimeScale(0);
    anim->setBool("ShouldOpen", true);
    frames(5);
    EXPECT_EQ(anim->currentState(), "Closed");
    EXPECT_EQ(anim->stateTime(), 0);
    world.clock().setTimeScale(1);
    frames(1);
    EXPECT_EQ(anim->currentState(), "Opening");
}

TEST_F(AnimatorTest, OnUnscaledTimeItRunsWhileTheGameIsPaused) {
    make(kDoors);
    // Set before the first frame. The game clock adds nothing at scale 0, so the progress below
    // can come from real time alone.
    anim->unscaledTime = true;
    world.clock().setTimeScale(0);
    anim->setBool("ShouldOpen", true);
    frames(7);  // the transition, then 0.5 s of Opening, then Open
    EXPECT_EQ(anim->currentState(), "Open");
}

TEST_F(AnimatorTest, MotionCarriesTheObjectAlongItsForward) {
    make(Json::parse(R"({
        "parameters": [{"name": "Forward", "type": "float"}],
        "states": [{"name": "Walk", "loop": true}],
        "motionParameter": "Forward", "motionScale": 2
    })"));
    figure->transform().setEulerAngles({0, 90, 0});
    const Vec3 start = figure->transform().position();
    // Taken from the transform after the turn, so the test does not depend on which axis a yaw of
    // 90 degrees points along.
    const Vec3 forward = figure->transform().forward();
    frames(3);
    EXPECT_EQ(figure->transform().position(), start);  // standing: "Forward" is 0
    const int forwardId = anim->parameterId("Forward");
    anim->setFloat(forwardId, 0.45f);
    // The parameter is the speed and motionScale multiplies it: 0.45 * 2 over ten frames of 0.1 s
    // gives 0.9 units.
    frames(10);  // 1 s at 0.45 * 2
    const Vec3 moved = figure->transform().position() - start;
    EXPECT_NEAR(dot(moved, forward), 0.9, 1e-4);
    // What remains after taking out the forward part is sideways drift, which must be zero.
    EXPECT_NEAR(length(moved - forward * dot(moved, forward)), 0, 1e-5);
    world.clock().setTimeScale(0);
    const Vec3 paused = figure->transform().position();
    // The parameter is still 0.45 here, so it is the stopped clock that holds the figure in place.
    frames(5);
    EXPECT_EQ(figure->transform().position(), paused);
}

// Switching the object off and on again drops both the state and the parameter values, and no
// frame is needed to see it. Code that reactivates a figure has to set its parameters again.
TEST_F(AnimatorTest, ReEnablingStartsOverFromTheDefaults) {
    make(kDoors);
    anim->setBool("ShouldOpen", true);
    frames(10);
    ASSERT_EQ(anim->currentState(), "Open");
    figure->setActive(false);
    figure->setActive(true);
    EXPECT_EQ(anim->currentState(), "Closed");
    EXPECT_FALSE(anim->getBool("ShouldOpen"));
}

TEST_F(AnimatorTest, UnknownNamesAndWrongTypesAreWarnedAboutOnce) {
    make(kDoors);
    // Asking for an id is a silent way to test whether a parameter exists; -1 means it does not.
    EXPECT_EQ(anim->parameterId("Nope"), -1);
    EXPECT_EQ(log.count(LogLevel::Warning), 0);
    anim->setBool("Nope", true);
    anim->setBool("Nope", true);
    EXPECT_FALSE(anim->getBool("Nope"));
    anim->setFloat("ShouldOpen", 1);
    anim->setFloat("ShouldOpen", 1);
    anim->play("Nowhere");
    anim->play("Nowhere");
    // Six faulty calls give three warnings, one for each different mistake, and the read of the
    // unknown bool adds none. Repeated calls in each frame therefore do not flood the log.
    EXPECT_EQ(log.count(LogLevel::Warning), 3);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Animator on \"Granny\": no parameter \"Nope\""));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "setFloat on bool parameter \"ShouldOpen\""));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no state \"Nowhere\""));
    EXPECT_EQ(anim->currentState(), "Closed");
}

// Mistakes show up in two places. A value that cannot be read, such as the type "double", is a
// failure of loading and names its path in the JSON. Names that are readable but do not fit
// together load without failure and become log warnings.
TEST_F(AnimatorTest, DefinitionMistakesAreReported) {
    FieldStub ctx;
    SceneObject& o = world.createObject("Bad");
    auto& a = o.addComponent<Animator>();
    ctx.load(a, Json::parse(R"({"parameters": [{"name": "x", "type": "double"}]})"));
    EXPECT_EQ(ctx.failures,
              std::vector<std::string>{
                  "/parameters/0/type: one of \"bool\" \"float\" \"int\" \"trigger\""});
    ctx.failures.clear();
    ctx.load(a, Json::parse(R"({
        "parameters": [{"name": "n", "type": "int"}],
        "states": [{"name": "A"}],
        "transitions": [{"from": "A", "to": "Z"}, {"from": "any", "to": "A", "conditions": [{"param": "n", "mode": "if"}]}],
        "motionParameter": "n",
        "defaultState": "Q"
    })"));
    EXPECT_EQ(ctx.failures, std::vector<std::string>{});
    // The unknown default falls back to the first state. No frame has run, so reading the state is
    // enough to have the definition checked.
    EXPECT_EQ(a.currentState(), "A");
    for (const char* text :
         {"a transition leads to unknown state \"Z\"",
          "tests int parameter \"n\" with a mode for bools",
          "motion parameter \"n\" is not a float parameter", "default state \"Q\" is unknown"}) {
        EXPECT_TRUE(log.contains(LogLevel::Warning, text)) << text;
    }
}

// Between the keys at 1 and 3 the value falls from 20 to 0, so time 2 gives 10. Times before the
// first key give its value, and times after the last key give the last.
TEST(AnimationCurveTest, KeysJoinByStraightLinesAndHoldBeyondTheEnds) {
    AnimationCurve c;
    EXPECT_EQ(c.sample(1), 0);  // no keys
    c.keys = {{0, 10}, {1, 20}, {3, 0}};
    const struct {
        double t;
        float value;
    } cases[] = {{-1, 10}, {0, 10}, {0.5, 15}, {1, 20}, {2, 10}, {3, 0}, {9, 0}};
    for (const auto& k : cases)
        EXPECT_FLOAT_EQ(c.sample(k.t), k.value) << "at " << k.t;
    // step does not interpolate: it keeps the value of the last key reached, so 2 still gives 20
    // where sample gives 10. Before the first key it gives the first value.
    EXPECT_FLOAT_EQ(c.step(0.99), 10);
    EXPECT_FLOAT_EQ(c.step(2), 20);
    EXPECT_FLOAT_EQ(c.step(-1), 10);
}

TEST_F(AnimatorTest, TheCurrentStatesCurvesMoveTurnScaleFadeAndShowWhatTheyName) {
    // The child exists before the definition is loaded, whose curves name it by the path "Lid". An
    // empty path means the animator's own object.
    SceneObject& lid = world.createObject("Lid", figure);
    Image& paint = lid.addComponent<Image>();
    make(Json::parse(R"({
        "parameters": [{"name": "ShouldOpen", "type": "bool", "default": false}],
        "states": [
          {"name": "Closed", "curves": [{"path": "Lid", "property": "alpha", "keys": [[0, 0.5]]}]},
          {"name": "Open", "length": 1, "curves": [
            {"path": "Lid", "property": "rotation.z", "keys": [[0, 0], [1, 90]]},
            {"path": "Lid", "property": "position.x", "keys": [[0, 0], [1, 10]]},
            {"path": "Lid", "property": "alpha", "keys": [[0, 0], [1, 1]]},
            {"path": "Lid", "property": "active", "keys": [[0, 1], [0.5, 0]]},
            {"path": "", "property": "scale", "keys": [[0, 1], [1, 3]]}]}],
        "transitions": [
          {"from": "Closed", "to": "Open", "conditions": [{"param": "ShouldOpen", "mode": "if"}]}]
    })"));
    frames(1);
    EXPECT_FLOAT_EQ(paint.color.a, 0.5f);  // the default state shows from the first frame
    anim->setBool("ShouldOpen", true);
    frames(3);  // 0.3 s into Open (the frame that takes the transition counts)
    // At 0.3 of a second-long state each curve stands at 0.3 of its way: 90 degrees gives 27, 10
    // units give 3, and scale from 1 to 3 gives 1.6.
    EXPECT_NEAR(lid.transform().localEulerAngles().z, 27, 0.5);
    EXPECT_NEAR(lid.transform().localPosition().x, 3, 0.05);
    EXPECT_NEAR(paint.color.a, 0.3f, 0.01);
    EXPECT_NEAR(figure->transform().localScale().x, 1.6f, 0.01);
    EXPECT_TRUE(lid.activeSelf());
    // 0.6 s is past the key at 0.5 that turns the lid off.
    frames(3);
    EXPECT_FALSE(lid.activeSelf());
    frames(10);
    // One curve value drives the scale of the axes together: x was checked above, y here.
    EXPECT_NEAR(figure->transform().localScale().y, 3, 1e-4);  // held at the last key
}

// A curve that switched off its own object would stop the animator that plays it. Both curves are
// dropped on their own, without failing the load, and two frames still give one warning for each.
TEST_F(AnimatorTest, ACurveOnItsOwnObjectsActiveOrOnAMissingPathIsLeftOutWithAWarning) {
    make(Json::parse(R"({"states": [{"name": "Idle", "curves": [
        {"path": "", "property": "active", "keys": [[0, 0]]},
        {"path": "Nowhere", "property": "scale", "keys": [[0, 2]]}]}]})"));
    frames(2);
    EXPECT_TRUE(figure->activeSelf());
    EXPECT_EQ(figure->transform().localScale().x, 1);
    EXPECT_EQ(log.count(LogLevel::Warning), 2);
}

}  // namespace
}  // namespace cb::testing
