// The type registry: lookups by name, inheritance from a base registered elsewhere,
// operation argument kinds, and making components by type.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core_fixture.h"
#include "registry_types.h"

namespace cb::test {

// Problems are appended to the list, not thrown, so one pass can gather several. Zero seats pass;
// -1 adds one line.
void checkBus(const Bus& bus, std::vector<std::string>& problems) {
    if (bus.seats < 0) problems.push_back("seats must not be negative");
}

CB_REGISTER_COMPONENT(Bus, b) {
    // Makes Vehicle's fields and operations, such as "wheels" and "SetPlate", reachable through
    // Bus. It must work even if Vehicle's own registration, in another translation unit, has not
    // run yet.
    b.inherit<Vehicle>();
    b.check(&checkBus);
    b.field("speed", &Bus::speed);
    b.field("seats", &Bus::seats);
    b.op("SetSpeed", &Bus::SetSpeed);
    b.op("SetDoors", &Bus::SetDoors);
    b.op("SetSeats", &Bus::SetSeats);
    b.op("Honk", &Bus::Honk);
}

namespace {

using Registry = CoreTest;

TEST_F(Registry, FindsTypesFieldsAndOperationsByName) {
    const TypeInfo* bus = TypeRegistry::global().find("Bus");
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->name(), "Bus");
    // Lookup by class and lookup by name must give the same object, since types are compared by
    // pointer.
    EXPECT_EQ(TypeOf<Bus>::info, bus);
    EXPECT_NE(bus->field("speed"), nullptr);
    EXPECT_NE(bus->op("SetDoors"), nullptr);
    EXPECT_EQ(bus->field("nope"), nullptr);
    EXPECT_EQ(bus->op("nope"), nullptr);
    EXPECT_EQ(TypeRegistry::global().find("NoSuchType"), nullptr);
    const auto all = TypeRegistry::global().all();
    // The list is ordered by name, so it does not depend on the order in which translation units
    // were initialised.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const TypeInfo* a, const TypeInfo* b) {
        return a->name() < b->name();
    }));
}

TEST_F(Registry, InheritsFromABaseRegisteredInAnotherFile) {
    const TypeInfo* bus = TypeRegistry::global().find("Bus");
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(bus->base(), nullptr);
    EXPECT_EQ(bus->base()->name(), "Vehicle");
    // Bus does not register "wheels" itself, so the lookup has to continue into the base.
    EXPECT_NE(bus->field("wheels"), nullptr);
    ASSERT_NE(bus->op("SetPlate"), nullptr);
    Bus& b = make("bus").addComponent<Bus>();
    bus->op("SetPlate")->invoke(b, Value("CB-1"));
    EXPECT_EQ(b.plate, "CB-1");
    bus->op("Honk")->invoke(b, Value{});
    EXPECT_EQ(b.horns, (std::vector<std::string>{"bus honk"})) << "own operations come first";
    // Honk is not virtual, so Vehicle's operation calls Vehicle::Honk even on a Bus and appends
    // "honk" after the earlier "bus honk".
    bus->base()->op("Honk")->invoke(b, Value{});
    EXPECT_EQ(b.horns.back(), "honk");
}

TEST_F(Registry, ReadsOwnAndInheritedFieldsByName) {
    Bus& b = make("bus").addComponent<Bus>();
    TestContext ctx;
    const TypeInfo& bus = *TypeOf<Bus>::info;
    bus.field("speed")->read(b, Json(12.5), ctx);
    bus.field("wheels")->read(b, Json(6), ctx);
    bus.field("plate")->read(b, Json("CB 42"), ctx);
    // Text for an int field does not throw. The mismatch goes to the context with its path, where
    // "$" is the root of the value, and the three reads before it add no failure.
    bus.field("seats")->read(b, Json("lots"), ctx);
    EXPECT_EQ(b.speed, 12.5f);
    EXPECT_EQ(b.wheels, 6);
    EXPECT_EQ(b.plate, "CB 42");
    EXPECT_EQ(ctx.failures, std::vector<std::string>{"$: an integer"});
    Vehicle& car = make("car").addComponent<Vehicle>();
    // A Vehicle has no speed member, so writing through a Bus field would go outside the object.
    // The type is checked before the value is written.
    EXPECT_THROW(bus.field("speed")->read(car, Json(1), ctx), std::invalid_argument);
}

TEST_F(Registry, DataChecksRunOnTheirOwnTypeOnly) {
    Bus& bus = make("bus").addComponent<Bus>();
    std::vector<std::string> problems;
    const auto& check = TypeOf<Bus>::info->check();
    // A type may have no check, in which case calling it would fail, so its presence is asserted
    // first.
    ASSERT_TRUE(check);
    check(bus, problems);
    EXPECT_TRUE(problems.empty());
    bus.seats = -1;
    check(bus, problems);
    EXPECT_EQ(problems, std::vector<std::string>{"seats must not be negative"});
    Vehicle& car = make("car").addComponent<Vehicle>();
    EXPECT_THROW(check(car, problems), std::invalid_argument);
}

struct ArgCase {
    const char* op;
    Value arg;
    bool accepted;
};

class OpArguments : public CoreTest, public ::testing::WithParamInterface<ArgCase> {};

// Each row tests accepts() and invoke() together, so the answer given beforehand and the actual
// call cannot drift apart. The one conversion is from int to float: "SetSpeed" takes 3, but
// "SetSeats" refuses 3.0 and true, and "SetDoors" refuses 1.
TEST_P(OpArguments, KindsMustFitExceptIntForFloat) {
    const ArgCase c = GetParam();
    Bus& b = make("bus").addComponent<Bus>();
    const OpInfo* op = TypeOf<Bus>::info->op(c.op);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->accepts(c.arg.kind()), c.accepted);
    if (c.accepted) {
        EXPECT_NO_THROW(op->invoke(b, c.arg));
    } else {
        EXPECT_THROW(op->invoke(b, c.arg), std::invalid_argument);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpArguments,
    ::testing::Values(ArgCase{"SetSpeed", Value(2.5f), true}, ArgCase{"SetSpeed", Value(3), true},
                      ArgCase{"SetSpeed", Value("3"), false}, ArgCase{"SetSpeed", Value{}, false},
                      ArgCase{"SetSeats", Value(3), true}, ArgCase{"SetSeats", Value(3.0f), false},
                      ArgCase{"SetSeats", Value(true), false},
                      ArgCase{"SetDoors", Value(true), true}, ArgCase{"SetDoors", Value(1), false},
                      ArgCase{"SetPlate", Value("x"), true}, ArgCase{"SetPlate", Value(1), false},
                      ArgCase{"Honk", Value{}, true}, ArgCase{"Honk", Value("loud"), false}));

TEST_F(Registry, ArgumentsArrivePassedAndConverted) {
    Bus& b = make("bus").addComponent<Bus>();
    TypeOf<Bus>::info->op("SetSpeed")->invoke(b, Value(7));
    EXPECT_EQ(b.speed, 7.0f);
    TypeOf<Bus>::info->op("SetDoors")->invoke(b, Value(true));
    EXPECT_TRUE(b.doorsOpen);
    try {
        TypeOf<Bus>::info->op("SetSeats")->invoke(b, Value("many"));
        // Reached when invoke does not throw, which would otherwise let the test pass without
        // checking the message.
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "operation \"SetSeats\" takes int, was given string");
    }
}

TEST_F(Registry, OperationOnAComponentOfAnotherTypeIsRefused) {
    Vehicle& car = make("car").addComponent<Vehicle>();
    EXPECT_THROW(TypeOf<Bus>::info->op("SetSpeed")->invoke(car, Value(1.0f)),
                 std::invalid_argument);
    // Probe is unrelated to Vehicle, whereas the car above is the base of the type asked for. Both
    // are refused, because a component must be of the operation's type or derived from it.
    Probe& p = probe(make("p"), "p");
    EXPECT_THROW(TypeOf<Vehicle>::info->op("Honk")->invoke(p, Value{}), std::invalid_argument);
    // A derived component takes its base's operations.
    Bus& bus = make("bus").addComponent<Bus>();
    EXPECT_NO_THROW(TypeOf<Vehicle>::info->op("SetPlate")->invoke(bus, Value("B")));
}

TEST_F(Registry, MakesComponentsByTypeWithTheirCallbacks) {
    SceneObject& o = make("o");
    Component& c = TypeOf<Bus>::info->addTo(o);
    EXPECT_EQ(c.type(), TypeOf<Bus>::info);
    EXPECT_EQ(c.typeName(), "Bus");
    EXPECT_TRUE(TypeOf<Bus>::info->isInstance(c));
    EXPECT_TRUE(TypeOf<Vehicle>::info->isInstance(c));
    // isInstance goes one way: a Bus counts as a Vehicle, but a plain Vehicle is no Bus.
    EXPECT_FALSE(TypeOf<Bus>::info->isInstance(TypeOf<Vehicle>::info->addTo(o)));
    frames(2);
    // The component was made through its TypeInfo, without naming the class in addComponent. Two
    // frames must give two updates, so the factory has to know that Bus overrides onUpdate.
    EXPECT_EQ(static_cast<Bus&>(c).updates, 2) << "the registered factory keeps the update";
}

TEST_F(Registry, RegisteringANameTwiceKeepsTheEarlierTypeUsable) {
    LogCapture log;
    // A separate registry keeps the duplicate name out of the global one, which the other tests
    // search.
    TypeRegistry registry;
    TypeInfo& first = registry.add("Twice");
    TypeInfo& second = registry.add("Twice");
    EXPECT_TRUE(log.contains(LogLevel::Error, "\"Twice\" registered twice"));
    // The second add must neither move nor free the first entry, although lookup by name now leads
    // to the newer one.
    EXPECT_EQ(first.name(), "Twice");  // still alive: its class's components point at it
    EXPECT_EQ(registry.find("Twice"), &second);
}

}  // namespace
}  // namespace cb::test
