// Reading typed fields from scene data: range checks, enums, vectors, records,
// references and assets, each failure reported at its JSON path.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>

#include "core_fixture.h"
#include "platform/core/asset_registry.h"
#include "platform/core/field_codec.h"

namespace cb::test {

// Checks how FieldCodec turns JSON into typed fields. Most kinds go through readInto, which runs
// one read in a fresh TestContext and returns the failures, each prefixed with its JSON path.
// Enums, records and asset kinds depend on the registrations made below, and some types are left
// out of them to check the refusal. Object and component references take two steps: the read
// defers the path to the context, and resolve later looks it up in the world and fills the field.
enum class Turn { Left = 1, Right = 7 };
// Has no name table on purpose; reading it must fail as not registered.
enum class Unnamed { A };

struct Stop {
    std::string name;
    int waiting = 0;
    // A nested vector, which lets a failure path run through a list index and a field name at
    // once.
    Vec3 where;
};

// Has no CB_REGISTER_RECORD, so even an empty object must be refused.
struct Unregistered {
    int x = 0;
};

}  // namespace cb::test

// Stands outside the namespace, hence the qualified names. The listing order is also the order in
// which the error message for an unknown name offers the choices.
CB_ENUM_NAMES(cb::test::Turn, {"Left", cb::test::Turn::Left}, {"Right", cb::test::Turn::Right});

namespace cb::test {

// The strings are the only keys a Stop object accepts; any other key is reported as a failure.
CB_REGISTER_RECORD(Stop, b) {
    b.field("name", &Stop::name);
    b.field("waiting", &Stop::waiting);
    b.field("where", &Stop::where);
}

class Clip : public Asset {
  public:
    using Asset::Asset;
    float length = 0;
    std::string_view kind() const override { return "Clip"; }
};
// Makes the kind available from AssetRegistry by the name \"Clip\", with length readable by field
// name.
CB_REGISTER_ASSET(Clip, b) {
    b.field("length", &Clip::length);
}

// A second kind, used as the wrong one where a Clip is asked for.
class Picture : public Asset {
  public:
    using Asset::Asset;
    std::string_view kind() const override { return "Picture"; }
};

namespace {

// Returns failures only. References deferred during the read are dropped with the context, so the
// reference test keeps a context of its own.
template <class T>
std::vector<std::string> readInto(T& out, const Json& j) {
    TestContext ctx;
    FieldCodec<T>::read(out, j, ctx);
    return ctx.failures;
}

// Tells whether the read was accepted, not which value came out.
template <class T>
bool reads(const Json& j) {
    T value{};
    return readInto(value, j).empty();
}

TEST(FieldCodecs, IntegersAreRangeChecked) {
    EXPECT_TRUE(reads<int8_t>(127));
    EXPECT_TRUE(reads<int8_t>(-128));
    EXPECT_FALSE(reads<int8_t>(128));
    EXPECT_FALSE(reads<int8_t>(-129));
    EXPECT_TRUE(reads<uint8_t>(255));
    EXPECT_FALSE(reads<uint8_t>(256));
    EXPECT_FALSE(reads<uint8_t>(-1));
    EXPECT_TRUE(reads<int32_t>(std::numeric_limits<int32_t>::min()));
    EXPECT_FALSE(reads<int32_t>(2147483648LL));
    EXPECT_TRUE(reads<uint64_t>(std::numeric_limits<uint64_t>::max()));
    // Above the int64_t maximum; a plain cast would turn it into -1 and hide the error.
    EXPECT_FALSE(reads<int64_t>(std::numeric_limits<uint64_t>::max()));
    EXPECT_TRUE(reads<int64_t>(std::numeric_limits<int64_t>::min()));
    EXPECT_FALSE(reads<uint32_t>(-5));
    // Nothing is converted to an integer: not a fraction, a numeral in a string, a bool or null.
    for (const Json& notInt : {Json(1.5), Json("3"), Json(true), Json(nullptr), Json::array()}) {
        EXPECT_FALSE(reads<int>(notInt)) << notInt.dump();
    }
    int v = 9;
    EXPECT_EQ(readInto(v, Json(300000)), std::vector<std::string>{});
    EXPECT_EQ(v, 300000);
    int8_t small = 3;
    const auto failures = readInto(small, Json(1000));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "$: an integer in range [-128, 127]");
    EXPECT_EQ(small, 3) << "a refused value leaves the field as it was";
}

TEST(FieldCodecs, FloatsBoolsAndStrings) {
    float f = 0;
    // An integer is accepted for a float field, though a string or a bool is not turned into a
    // number.
    EXPECT_TRUE(readInto(f, Json(2)).empty());
    EXPECT_EQ(f, 2.0f);
    EXPECT_FALSE(reads<float>(1e300)) << "out of float range";
    EXPECT_TRUE(reads<double>(1e300));
    EXPECT_FALSE(reads<float>("1"));
    EXPECT_TRUE(reads<bool>(true));
    EXPECT_FALSE(reads<bool>(1));
    EXPECT_TRUE(reads<std::string>("x"));
    EXPECT_FALSE(reads<std::string>(1));
}

TEST(FieldCodecs, EnumsByNameOrNumber) {
    Turn t = Turn::Left;
    EXPECT_TRUE(readInto(t, Json("Right")).empty());
    EXPECT_EQ(t, Turn::Right);
    EXPECT_TRUE(readInto(t, Json(1)).empty());
    EXPECT_EQ(t, Turn::Left);
    const auto bad = readInto(t, Json("Up"));
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0], "$: one of \"Left\" \"Right\"");
    // 2 lies between the values 1 and 7 but names no enumerator, so a range check would not be
    // enough.
    EXPECT_FALSE(reads<Turn>(2));
    // As a number true would be 1, which is Left; a bool must still be refused.
    EXPECT_FALSE(reads<Turn>(true));
    Unnamed u = Unnamed::A;
    // 0 is the value of A, yet without a name table no number can be checked.
    const auto unregistered = readInto(u, Json(0));
    ASSERT_EQ(unregistered.size(), 1u);
    EXPECT_NE(unregistered[0].find("not registered"), std::string::npos);
}

TEST(FieldCodecs, VectorsAndRotations) {
    Vec3 v;
    EXPECT_TRUE(readInto(v, Json::parse("[1, 2.5, -3]")).empty());
    EXPECT_EQ(v, (Vec3{1, 2.5f, -3}));
    EXPECT_EQ(readInto(v, Json::parse("[1, 2]")),
              std::vector<std::string>{"$: an array of 3 numbers"});
    EXPECT_EQ(readInto(v, Json::parse("[1, \"a\", 3]")),
              std::vector<std::string>{"$[1]: a number"});
    EXPECT_FALSE(reads<Vec3>(Json::parse("[1, 1e300, 3]")));
    Vec2 v2;
    EXPECT_TRUE(readInto(v2, Json::parse("[4, 5]")).empty());
    EXPECT_EQ(v2, (Vec2{4, 5}));
    Quat q;
    // Rotations are written as three angles in degrees. The result is compared by angle with a
    // small tolerance, because the float components need not match exactly.
    EXPECT_TRUE(readInto(q, Json::parse("[0, 90, 0]")).empty());
    EXPECT_LT(angleBetween(q, Quat::axisAngle(Vec3::up(), 90)), 0.01f);
    std::vector<int> ints;
    // A bad element fails alone: the list keeps all 4 entries, and the 4 after it is still read.
    EXPECT_EQ(readInto(ints, Json::parse("[1, 2, \"x\", 4]")),
              std::vector<std::string>{"$[2]: an integer"});
    EXPECT_EQ(ints.size(), 4u);
    EXPECT_EQ(ints[3], 4);
    EXPECT_FALSE(reads<std::vector<int>>(Json(3)));
}

TEST(FieldCodecs, RecordsByRegisteredFieldNames) {
    Stop s;
    // \"where\" is missing and that is no failure; absent keys are simply not read.
    EXPECT_TRUE(readInto(s, Json::parse(R"({"name": "Depot", "waiting": 3})")).empty());
    EXPECT_EQ(s.name, "Depot");
    EXPECT_EQ(s.waiting, 3);
    // One read reports both problems, so it goes on after the first failure.
    EXPECT_EQ(readInto(s, Json::parse(R"({"waiting": "many", "colour": 1})")),
              (std::vector<std::string>{"$.colour: a field of Stop", "$.waiting: an integer"}))
        << "keys come in name order";
    EXPECT_EQ(readInto(s, Json(3)), std::vector<std::string>{"$: an object (Stop)"});
    std::vector<Stop> stops;
    EXPECT_EQ(readInto(stops, Json::parse(R"([{"where": [1, 2, 3]}, {"where": [1]}])")),
              std::vector<std::string>{"$[1].where: an array of 3 numbers"});
    EXPECT_EQ(stops[0].where, (Vec3{1, 2, 3}));
    Unregistered u;
    const auto failures = readInto(u, Json::object());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("not registered"), std::string::npos);
}

TEST(FieldCodecs, ValuesTakeTheirKindFromTheData) {
    Value v;
    EXPECT_TRUE(readInto(v, Json(3)).empty());
    EXPECT_EQ(v, Value(3));
    EXPECT_TRUE(readInto(v, Json(2.5)).empty());
    EXPECT_EQ(v, Value(2.5f));
    EXPECT_TRUE(readInto(v, Json("s")).empty());
    EXPECT_EQ(v, Value("s"));
    EXPECT_TRUE(readInto(v, Json(false)).empty());
    EXPECT_EQ(v, Value(false));
    EXPECT_TRUE(readInto(v, Json(nullptr)).empty());
    EXPECT_TRUE(v.isNone());
    // 1LL << 40 does not fit a 32-bit int. It is refused rather than cut down or turned into a
    // float.
    EXPECT_FALSE(reads<Value>(Json(1LL << 40)));
    Value kept("kept");
    EXPECT_EQ(readInto(kept, Json(1LL << 40)).size(), 1u);
    EXPECT_EQ(kept, Value("kept")) << "a refused value leaves the field as it was";
    EXPECT_FALSE(reads<Value>(Json(1e300)));
    EXPECT_FALSE(reads<Value>(Json::array()));
}

TEST(FieldCodecs, AssetsByDeclaredNameAndKind) {
    TestContext ctx;
    auto clip = std::make_shared<Clip>("Horn");
    ctx.assets["Horn"] = clip;
    ctx.assets["Sky"] = std::make_shared<Picture>("Sky");
    std::shared_ptr<Clip> out;
    FieldCodec<std::shared_ptr<Clip>>::read(out, Json("Horn"), ctx);
    EXPECT_EQ(out, clip);
    // The name exists but the asset is a Picture. Unlike a refused number, which keeps the old
    // value, this clears the field that held Horn.
    FieldCodec<std::shared_ptr<Clip>>::read(out, Json("Sky"), ctx);
    EXPECT_EQ(out, nullptr);
    FieldCodec<std::shared_ptr<Clip>>::read(out, Json(nullptr), ctx);
    // The one failure comes from Sky; null is a valid way to say no asset.
    EXPECT_EQ(ctx.failures.size(), 1u);
    const AssetType* kind = AssetRegistry::global().find("Clip");
    ASSERT_NE(kind, nullptr);
    auto made = kind->make("Bell");
    EXPECT_EQ(made->name(), "Bell");
    // Fills a field knowing only the kind and field names, with no Clip type at the call.
    kind->field("length")->read(*made, Json(1.5), ctx);
    EXPECT_EQ(static_cast<Clip&>(*made).length, 1.5f);
}

class Holder : public Component {
  public:
    Ref<SceneObject> target;
    Ref<Probe> probe;
    std::vector<Ref<SceneObject>> list;
};

using FieldReferences = CoreTest;

TEST_F(FieldReferences, ObjectAndComponentReferencesResolveAfterwards) {
    SceneObject& a = make("A");
    SceneObject& b = make("B", &a);
    probe(b, "p");
    Holder& h = make("h").addComponent<Holder>();
    TestContext ctx;
    FieldCodec<Ref<SceneObject>>::read(h.target, Json("A/B"), ctx);
    // A component is referenced by the path of its object; the type of the Ref picks the
    // component.
    FieldCodec<Ref<Probe>>::read(h.probe, Json("A/B"), ctx);
    // The null entry stays in the list as an empty reference, so the later ones keep their
    // positions.
    FieldCodec<std::vector<Ref<SceneObject>>>::read(h.list, Json::parse(R"(["A", null, "A/B"])"),
                                                    ctx);
    // Reading has only stored the path and a callback in the context. The callback fills the field
    // during resolve, so the holder must live until then.
    EXPECT_FALSE(h.target);
    ctx.resolve(*world);
    EXPECT_TRUE(ctx.failures.empty());
    EXPECT_EQ(h.target.get(), &b);
    EXPECT_EQ(h.probe->label, "p");
    ASSERT_EQ(h.list.size(), 3u);
    EXPECT_EQ(h.list[0].get(), &a);
    EXPECT_FALSE(h.list[1]);
    EXPECT_EQ(h.list[2].get(), &b);

    FieldCodec<Ref<Probe>>::read(h.probe, Json("A"), ctx);  // A has no probe
    FieldCodec<Ref<SceneObject>>::read(h.target, Json(3), ctx);
    FieldCodec<Ref<SceneObject>>::read(h.target, Json("A/Nowhere"), ctx);
    ctx.resolve(*world);
    // The number fails at once, during the read, so it comes first and carries a JSON path. The
    // other two fail in resolve, in the order they were deferred, and carry the object path
    // instead.
    EXPECT_EQ(ctx.failures,
              (std::vector<std::string>{"$: an object path or null",
                                        "A: an object with the referenced component",
                                        "A/Nowhere: the path of an existing object"}));
}

}  // namespace
}  // namespace cb::test
