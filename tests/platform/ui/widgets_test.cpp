// Buttons, press controls and sliders: when they take input, what they call, and focus.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/ui/button.h"
#include "platform/ui/press_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/ui_focus.h"
#include "ui_fixture.h"

namespace cb::testing {
namespace {

using Json = nlohmann::json;
using Calls = std::vector<std::string>;

// Drives the widgets through their public calls and checks what reaches the Receiver that the base
// fixture puts on "Canvas/Manager". Each fixture adds one widget on its own object under the
// canvas. The tests load handler lists from JSON, act on the widget, then compare the recorded
// calls, the log and the focus. UiFocus is reached through static calls and so is not tied to one
// fixture, which is why each destructor clears it, before the base class tears the world down.
struct WidgetTest : UiTest {
    SceneObject* pause = &world.createObject("Pause", canvas);
    Button* button = &pause->addComponent<Button>();
    ~WidgetTest() override { UiFocus::clear(); }
};

TEST_F(WidgetTest, ClickCallsHandlersInOrderAndTakesTheFocus) {
    load(*button, {{"onClick", Json::array({to("Hit"), to("Take", 3), to("Name", "Pause")})}});
    // Starts from no focus, so the focus checked below can only come from the click.
    UiFocus::clear();
    EXPECT_TRUE(button->click());
    EXPECT_EQ(receiver->calls, (Calls{"Hit", "Take 3", "Name Pause"}));
    EXPECT_EQ(UiFocus::current(), pause);
}

TEST_F(WidgetTest, ClickThatCannotBeTakenWarnsAndDoesNothing) {
    load(*button, {{"onClick", Json::array({to("Hit")})}});
    struct Case {
        const char* why;
        std::function<void()> make, undo;
    };
    // Each `make` breaks one condition and `undo` restores it, so the cases stay independent. The
    // second case switches off the parent: the button's object keeps its own active flag, yet the
    // same reason is expected.
    const std::vector<Case> cases = {
        {"its object is not active in the hierarchy", [&] { pause->setActive(false); },
         [&] { pause->setActive(true); }},
        {"its object is not active in the hierarchy", [&] { canvas->setActive(false); },
         [&] { canvas->setActive(true); }},
        {"it is disabled", [&] { button->setEnabled(false); }, [&] { button->setEnabled(true); }},
        {"it is not interactable", [&] { button->interactable = false; },
         [&] { button->interactable = true; }},
    };
    for (const Case& c : cases) {
        // The first two cases expect the same message; without this clear the second would pass on
        // the warning left by the first.
        log.clear();
        UiFocus::clear();
        c.make();
        EXPECT_FALSE(button->click()) << c.why;
        EXPECT_TRUE(log.contains(
            LogLevel::Warning, std::string("Button on \"Canvas/Pause\" ignored a click: ") + c.why))
            << c.why;
        EXPECT_EQ(UiFocus::current(), nullptr) << c.why;
        c.undo();
    }
    // No refused click was kept for later. The one "Hit" below also shows that every `undo`
    // brought the button back.
    EXPECT_EQ(receiver->calls, Calls{});
    EXPECT_TRUE(button->click());
    EXPECT_EQ(receiver->calls, Calls{"Hit"});
}

TEST_F(WidgetTest, ClickWorksWhileTheGameIsPaused) {
    load(*button, {{"onClick", Json::array({to("Hit")})}});
    // The frame runs at time scale 0 before the click; none runs between the click and the check,
    // so the handlers have to run inside click() itself.
    world.clock().setTimeScale(0);
    frame();
    EXPECT_TRUE(button->click());
    EXPECT_EQ(receiver->calls, Calls{"Hit"});
}

TEST_F(WidgetTest, AThrowingHandlerIsLoggedAndTheNextStillRuns) {
    // Boom throws std::runtime_error. The exception must not leave click(), which still returns
    // true; its text ends up in the log after the operation's name.
    load(*button, {{"onClick", Json::array({to("Boom"), to("Hit")})}});
    EXPECT_TRUE(button->click());
    EXPECT_EQ(receiver->calls, Calls{"Hit"});
    EXPECT_TRUE(
        log.contains(LogLevel::Error, "Receiver on \"Canvas/Manager\" failed in Boom: boom"));
}

TEST_F(WidgetTest, AHandlerWhoseTargetIsGoneIsSkippedWithAWarning) {
    SceneObject& other = world.createObject("Other", canvas);
    auto& second = other.addComponent<Receiver>();
    load(*button,
         {{"onClick",
           Json::array({to("Hit"),
                        {{"target", "Canvas/Other"}, {"component", "Receiver"}, {"op", "Hit"}}})}});
    // The frame lets the destruction take effect before the click. From here `receiver` points
    // into a destroyed object, so the checks read only `second`.
    world.destroy(*manager);
    frame();
    EXPECT_TRUE(button->click());
    EXPECT_EQ(second.calls, Calls{"Hit"});
    EXPECT_TRUE(
        log.contains(LogLevel::Warning, "onClick handler Receiver.Hit has lost its target"));
}

TEST_F(WidgetTest, AHandlerMayEmptyTheListItWasCalledThrough) {
    load(*button, {{"onClick", Json::array({to("Hit"), to("Take", 1)})}});
    // Hit() empties onClick while click() is still working through it. vector::clear() invalidates
    // iterators and references into the list, so click() may not rely on any it took before the
    // call.
    receiver->clearOnHit = &button->onClick;
    EXPECT_TRUE(button->click());
    EXPECT_EQ(receiver->calls, Calls{"Hit"});  // the rest went with the list
}

TEST_F(WidgetTest, FocusOfADestroyedObjectReadsAsNone) {
    EXPECT_TRUE(button->click());
    EXPECT_EQ(UiFocus::current(), pause);
    // Nobody calls clear() here: current() itself has to notice that its object is gone instead of
    // returning a stale pointer.
    world.destroy(*pause);
    frame();
    EXPECT_EQ(UiFocus::current(), nullptr);
}

// --- press control ---

struct PressTest : UiTest {
    SceneObject* brake = &world.createObject("Brake", canvas);
    PressControl* control = &brake->addComponent<PressControl>();
    PressTest() {
        // `Flag` is bound without an argument and receives the held state, while `Take` keeps its
        // own argument 0. A press therefore records "Flag true" and "Hit", a release "Flag false"
        // and "Take 0".
        load(*control, {{"onPress", Json::array({to("Flag"), to("Hit")})},
                        {"onRelease", Json::array({to("Flag"), to("Take", 0)})}});
    }
    ~PressTest() override { UiFocus::clear(); }
};

TEST_F(PressTest, PressAndReleaseCallTheirHandlersWithTheHeldState) {
    EXPECT_TRUE(control->press());
    EXPECT_TRUE(control->isPressed());
    EXPECT_FALSE(control->press());  // already held: no second press
    EXPECT_EQ(UiFocus::current(), brake);
    EXPECT_TRUE(control->release());
    EXPECT_FALSE(control->isPressed());
    EXPECT_FALSE(control->release());  // a stray release
    // Two presses and two releases were asked for, but each handler list ran once: a refused call
    // records nothing.
    EXPECT_EQ(receiver->calls, (Calls{"Flag true", "Hit", "Flag false", "Take 0"}));
}

TEST_F(PressTest, PressTakesTheButtonChecks) {
    control->interactable = false;
    EXPECT_FALSE(control->press());
    EXPECT_TRUE(
        log.contains(LogLevel::Warning,
                     "PressControl on \"Canvas/Brake\" ignored a press: it is not interactable"));
    brake->setActive(false);
    EXPECT_FALSE(control->press());
    // Deactivating a control that is not held runs no release handlers either, so the list stays
    // empty.
    EXPECT_EQ(receiver->calls, Calls{});
}

TEST_F(PressTest, AHeldControlThatGoesAwayOrTurnsInertStillLetsGo) {
    ASSERT_TRUE(control->press());
    brake->setActive(false);  // hidden while held: released by itself
    EXPECT_FALSE(control->isPressed());
    // Coming back does not resume the old press. The control is free again, so the next press is
    // accepted and records its own "Flag true".
    brake->setActive(true);
    ASSERT_TRUE(control->press());
    control->interactable = false;  // the finger still comes up
    EXPECT_TRUE(control->release());
    EXPECT_EQ(receiver->calls, (Calls{"Flag true", "Hit", "Flag false", "Take 0", "Flag true",
                                      "Hit", "Flag false", "Take 0"}));
}

// --- slider ---

struct SliderTest : UiTest {
    SceneObject* object = &world.createObject("Speed", canvas);
    Slider* slider = &object->addComponent<Slider>();
    ~SliderTest() override { UiFocus::clear(); }
};

TEST_F(SliderTest, ValuesAreClampedAndRoundedIntoTheRange) {
    struct Case {
        float min, max;
        bool whole;
        float set, expected;
    };
    // Reversed limits 5 and 0 act as the range 0..5, so 7 becomes 5. In the last case 3 would lie
    // above the maximum, so 2.5 is expected although it is not whole.
    const std::vector<Case> cases = {
        {0, 1, false, 0.5f, 0.5f},
        {0, 1, false, 2, 1},
        {0, 1, false, -1, 0},
        {0, 30, true, 12.4f, 12},
        {0, 30, true, 12.6f, 13},
        {0, 30, true, 40, 30},
        {-1, 1, true, -0.4f, 0},
        {-1, 1, true, -0.6f, -1},
        {5, 0, false, 7, 5},             // reversed range
        {0.5f, 2.5f, true, 2.5f, 2.5f},  // rounding may not leave the range
    };
    for (const Case& c : cases) {
        // One slider serves all cases, and each setter may re-clamp against limits left from the
        // previous case. Only the value after the final setValue() is checked.
        slider->setValueWithoutNotify(0);
        slider->setMinValue(c.min);
        slider->setMaxValue(c.max);
        slider->setWholeNumbers(c.whole);
        slider->setValue(c.set);
        EXPECT_FLOAT_EQ(slider->value(), c.expected)
            << c.min << ".." << c.max << " whole " << c.whole << " set " << c.set;
    }
}

TEST_F(SliderTest, HandlerRunsOnlyWhenTheValueChangesAlsoFromCode) {
    load(*slider, {{"minValue", 0},
                   {"maxValue", 1},
                   {"onValueChanged", Json::array({to("Scale"), to("Hit")})}});
    slider->setValue(0.5f);
    slider->setValue(0.5f);  // same value: nothing
    slider->setValue(2);     // clamps to 1
    slider->setValue(3);     // still 1: nothing
    slider->setValueWithoutNotify(0.25f);
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
    slider->setMaxValue(0.2f);      // re-clamps: 0.2
    slider->setMaxValue(5);         // the value fits: nothing
    slider->setWholeNumbers(true);  // 0.2 rounds to 0
    // Four changes with two handlers each give eight records. The silent 0.25 is missing, while
    // moving a limit or switching to whole numbers does notify when it moves the value.
    EXPECT_EQ(receiver->calls,
              (Calls{"Scale 0.5", "Hit", "Scale 1", "Hit", "Scale 0.2", "Hit", "Scale 0", "Hit"}));
}

TEST_F(SliderTest, LoadedValuesReadWithinTheRange) {
    // The value has to be held against the loaded maximum, not the default of 1: 45 becomes 30,
    // and 30 of 0..30 is 1 when normalized.
    load(*slider, {{"value", 45}, {"maxValue", 30}, {"wholeNumbers", true}});
    EXPECT_FLOAT_EQ(slider->value(), 30);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 1);
}

TEST_F(SliderTest, NotANumberIsRefused) {
    slider->setValue(0.5f);
    slider->setValue(std::numeric_limits<float>::quiet_NaN());
    // Infinity is refused as a limit just as NaN is as a value. Each refusal warns once and keeps
    // the old state, here value 0.5 and maximum 1.
    slider->setMaxValue(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    EXPECT_FLOAT_EQ(slider->maxValue(), 1);
    EXPECT_EQ(log.count(LogLevel::Warning), 2);
}

TEST_F(SliderTest, DragTakesTheButtonChecksAndTheFocus) {
    load(*slider, {{"onValueChanged", Json::array({to("Scale")})}});
    slider->interactable = false;
    // The refused drag must leave the value alone. Had it stored 0.5, the accepted drag below
    // would change nothing and "Scale 0.5" would not be recorded.
    EXPECT_FALSE(slider->drag(0.5f));
    EXPECT_TRUE(log.contains(LogLevel::Warning,
                             "Slider on \"Canvas/Speed\" ignored a drag: it is not interactable"));
    slider->interactable = true;
    EXPECT_TRUE(slider->drag(0.5f));
    EXPECT_EQ(UiFocus::current(), object);
    EXPECT_EQ(receiver->calls, Calls{"Scale 0.5"});
}

}  // namespace
}  // namespace cb::testing
