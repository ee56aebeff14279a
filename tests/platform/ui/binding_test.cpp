// Bindings resolve once at load, fail with what was expected, and invoke without lookups.
#include <gtest/gtest.h>

#include "platform/core/type_registry.h"
#include "platform/ui/binding.h"
#include "platform/ui/button.h"
#include "ui_fixture.h"

namespace cb::testing {

// Checks the whole life of a Binding: it is read from JSON, resolved against the world, then
// invoked. Registration makes Receiver and its operations findable by name, which resolving relies
// on. A successful invoke shows up as a string in receiver->calls, while problems found in scene
// data gather in ctx.failures with the path of the binding. Bindings must be resolved before they
// are invoked.
CB_REGISTER_COMPONENT(Receiver, b) {
    b.op("Hit", &Receiver::Hit);
    b.op("Take", &Receiver::Take);
    b.op("Scale", &Receiver::Scale);
    b.op("Name", &Receiver::Name);
    b.op("Flag", &Receiver::Flag);
    b.op("Boom", &Receiver::Boom);
}
// Registered with no operations and used as a known type that the Manager object lacks, which has
// to fail differently from an unregistered name.
CB_REGISTER_COMPONENT(Bystander, b) {}

namespace {

using Json = nlohmann::json;
using BindingTest = UiTest;

TEST_F(BindingTest, ResolvesOnceAndInvokesWithItsArgument) {
    FieldStub ctx;
    Binding b;
    FieldCodec<Binding>::read(b, to("Take", 3), ctx);
    EXPECT_FALSE(b.resolved());  // only after every object exists
    ctx.resolve(world);
    ASSERT_EQ(ctx.failures, std::vector<std::string>{});
    ASSERT_TRUE(b.resolved());
    EXPECT_EQ(b.targetComponent(), receiver);
    // Compares against the registry's own entry, so the binding has to hold that operation rather
    // than just its name.
    EXPECT_EQ(b.operation(), TypeRegistry::global().find("Receiver")->op("Take"));
    EXPECT_EQ(b.target.get(), manager);
    EXPECT_FALSE(b.takesWidgetValue());
    // The call passes 99 but "Take 3" is recorded.
    b.invoke(Value(99));  // the given argument wins over a widget value
    EXPECT_EQ(receiver->calls, std::vector<std::string>{"Take 3"});
}

TEST_F(BindingTest, ArgumentKindsThatFit) {
    struct Case {
        Json binding;
        // Handed to invoke in every case; it stays empty where the binding needs nothing from the
        // widget.
        Value widgetValue;
        std::string call;
        bool takesWidgetValue;
    };
    // A null "arg" counts the same as none, as the two Hit rows show. Scale and Flag without an
    // "arg" resolve and wait for the value given at invoke, so Value(0.75f) is recorded as "Scale
    // 0.75".
    const std::vector<Case> cases = {
        {to("Hit"), {}, "Hit", false},
        {to("Hit", nullptr), {}, "Hit", false},
        {to("Scale", 2), {}, "Scale 2", false},  // an int goes where a float is taken
        {to("Scale", 0.25), {}, "Scale 0.25", false},
        {to("Name", "你好"), {}, "Name 你好", false},
        {to("Flag", true), {}, "Flag true", false},
        {to("Scale"), Value(0.75f), "Scale 0.75", true},  // no "arg": the widget's value
        {to("Flag"), Value(false), "Flag false", true},
    };
    for (const Case& c : cases) {
        // The receiver is shared by all cases, so an earlier call would spoil the comparison
        // below.
        receiver->calls.clear();
        FieldStub ctx;
        Binding b;
        FieldCodec<Binding>::read(b, c.binding, ctx);
        ctx.resolve(world);
        // An assertion that ends the test, because invoking an unresolved binding is no use after
        // a failure.
        ASSERT_EQ(ctx.failures, std::vector<std::string>{}) << c.binding.dump();
        EXPECT_EQ(b.takesWidgetValue(), c.takesWidgetValue) << c.binding.dump();
        b.invoke(c.widgetValue);
        EXPECT_EQ(receiver->calls, std::vector<std::string>{c.call}) << c.binding.dump();
    }
}

TEST_F(BindingTest, FailuresSayWhatWasExpectedAtTheBindingsPath) {
    // Each of these starts as a valid binding and breaks in one place, so only one failure can be
    // expected.
    Json wrongKey = to("Hit");
    wrongKey["targte"] = "Canvas/Manager";
    Json noTarget = to("Hit");
    noTarget.erase("target");
    Json numberTarget = to("Hit");
    numberTarget["target"] = 5;
    struct Case {
        Json binding;
        std::string failure;
    };
    // Failures about one field carry that field in the path, such as /onClick/0/arg for
    // 3000000000, which is above the 32-bit limit of 2147483647. Mismatches with the target or
    // operation stop at /onClick/0. Take and Name fail without an "arg", unlike Scale and Flag,
    // which can use a widget's value.
    const std::vector<Case> cases = {
        {{{"target", "Canvas/Nobody"}, {"component", "Receiver"}, {"op", "Hit"}},
         "/onClick/0: an existing target object (there is none at \"Canvas/Nobody\")"},
        {{{"target", "Canvas/Manager"}, {"component", "Unregistered"}, {"op", "Hit"}},
         "/onClick/0: a registered component type (\"Unregistered\" is not one)"},
        {{{"target", "Canvas/Manager"}, {"component", "Bystander"}, {"op", "Hit"}},
         "/onClick/0: an object with a Bystander component"},
        {to("Miss"), "/onClick/0: an operation of Receiver (\"Miss\" is not one)"},
        {to("Take", "three"),
         "/onClick/0: an \"arg\" of kind int for Receiver.Take (was given string)"},
        {to("Take"), "/onClick/0: an \"arg\" of kind int for Receiver.Take"},
        {to("Name"), "/onClick/0: an \"arg\" of kind string for Receiver.Name"},
        {to("Hit", 1), "/onClick/0: no \"arg\" for Receiver.Hit (was given int)"},
        {to("Flag", 1.5),
         "/onClick/0: an \"arg\" of kind bool for Receiver.Flag (was given float)"},
        {to("Take", Json::array({1})), "/onClick/0/arg: null, a boolean, a number or a string"},
        {to("Take", 3000000000LL), "/onClick/0/arg: a 32-bit integer"},
        {wrongKey,
         "/onClick/0/targte: a field of Binding: \"target\", \"component\", \"op\" or \"arg\""},
        {noTarget, "/onClick/0: a binding with \"target\""},
        {numberTarget, "/onClick/0/target: an object path"},
        {Json::array({"Canvas/Manager", "Receiver", "Hit"}),
         "/onClick/0: a binding {\"target\", \"component\", \"op\", optional \"arg\"}"},
    };
    SceneObject& holder = world.createObject("Pause", canvas);
    auto& button = holder.addComponent<Button>();
    for (const Case& c : cases) {
        FieldStub ctx;
        // Puts "onClick" at the front of the path; the index 0 comes from reading the list. The
        // pop must match this push.
        ctx.push("onClick");
        FieldCodec<std::vector<Binding>>::read(button.onClick, Json::array({c.binding}), ctx);
        ctx.pop();
        ctx.resolve(world);
        EXPECT_EQ(ctx.failures, std::vector<std::string>{c.failure}) << c.binding.dump();
        // The same button is reused for every case, so a size of 1 shows that reading replaces the
        // old list, and that a failed binding still keeps its place. It also guards the index
        // below.
        ASSERT_EQ(button.onClick.size(), 1u);
        EXPECT_FALSE(button.onClick[0].resolved()) << c.binding.dump();
    }
}

TEST_F(BindingTest, ResolvedInCodeToo) {
    Binding b(manager, "Receiver", "Take", Value(7));
    // Without a load context, resolve returns its message directly, with no path; an empty string
    // means success.
    EXPECT_EQ(b.resolve(), "");
    b.invoke();
    Binding missing(nullptr, "Receiver", "Hit");
    EXPECT_EQ(missing.resolve(), "an existing target object");
    EXPECT_THROW(missing.invoke(), NullReference);
    // Only the first binding was recorded: the one without a target threw before reaching the
    // receiver.
    EXPECT_EQ(receiver->calls, std::vector<std::string>{"Take 7"});
}

TEST_F(BindingTest, TargetDestroyedAfterResolutionReadsAsGone) {
    Binding b(manager, "Receiver", "Hit");
    ASSERT_EQ(b.resolve(), "");
    world.destroy(*manager);
    // The checks below hold once a frame has run after destroy; the test makes no claim about the
    // moment in between.
    frame();
    EXPECT_EQ(b.targetComponent(), nullptr);
    // A binding that once resolved must still check its target on each invoke, as the object can
    // go away later.
    EXPECT_THROW(b.invoke(), NullReference);
}

}  // namespace
}  // namespace cb::testing
