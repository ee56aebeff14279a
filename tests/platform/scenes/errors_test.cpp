// Bad scene data: every problem names the file, the JSON pointer and what was expected;
// all problems of a scene are reported together; a bad scene changes nothing.
#include <map>

#include "scenes_fixture.h"

namespace cb::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Drives the loader with faulty scenes and checks both the report and the state of the world
// afterwards. Each row of the table below is written to a temporary data folder and loaded by
// BadData, which wants exactly one problem with the right file, pointer and message. The
// SceneErrors tests go on to several faults in one scene, a fault while another scene is live, and
// an absent file. The last test leaves scenes aside and asks DataDir directly which names stay
// inside its folder.
struct BadCase {
    const char* what;
    std::map<std::string, std::string> files;  // "scene.json" is loaded
    std::string file;                          // where the one problem is reported
    std::string pointer;
    std::string message;  // a part of the message
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadCase. Without it a failing row would be printed as raw bytes instead of by name.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.what;
}

// A bare member without the outer braces, to be spliced into an object. It has to be defined above
// kBadCases, whose rows call withProbe() while they are being initialised; within one source file
// such objects are built in order of definition, so a later kAssets would be read before it
// exists.
const std::string kAssets = R"("assets": [{"name": "Tex", "kind": "ProbeTexture"},
                                           {"name": "Mat", "kind": "ProbeMaterial"}])";

// Puts the given members behind the type of one Probe on the only object, so a problem in them is
// found under /objects/0/components/0. fields must not be empty: the comma after the type would be
// left dangling and the row would fail as a syntax error.
std::string withProbe(const std::string& fields) {
    return R"({)" + kAssets + R"(, "objects": [{"name": "A", "components": [{"type": "Probe", )" +
           fields + R"(}]}]})";
}

// Every row must hold exactly one fault, since BadData accepts no second problem. The place is
// where the fault stands: a missing import is charged to the importing file, a fault inside an
// import to the import itself, and a cycle to the reference that closes it, as in B's child for A
// -> B -> A. Pointers escape a slash as ~1, so the key "Nope/Probe.count" becomes
// Nope~1Probe.count. Columns count from 1: in the first row, column 16 is the brace after the
// trailing comma. 3000000000 is a valid integer but above 2147483647, the 32-bit maximum.
const BadCase kBadCases[] = {
    {"syntax error",
     {{"scene.json", "{\"objects\": [\n  {\"name\": \"A\",}\n]}"}},
     "scene.json",
     "",
     "invalid JSON at line 2, column 16"},
    {"syntax error in an import",
     {{"scene.json", R"({"imports": ["lib.json"], "objects": []})"},
      {"lib.json", "{\"templates\": {\n\n ]"}},
     "lib.json",
     "",
     "invalid JSON at line 3"},
    {"unknown component type",
     {{"scene.json", R"({"objects": [{"name": "A", "components": [{"type": "Prob"}]}]})"}},
     "scene.json",
     "/objects/0/components/0/type",
     R"(unknown component type "Prob" (did you mean "Probe"?))"},
    {"unknown field",
     {{"scene.json", withProbe(R"("cont": 1)")}},
     "scene.json",
     "/objects/0/components/0/cont",
     R"(unknown field "cont" of Probe (did you mean "count"?); expected one of: "count", "speed")"},
    {"value of the wrong type",
     {{"scene.json", withProbe(R"("count": "seven")")}},
     "scene.json",
     "/objects/0/components/0/count",
     "expected an integer"},
    {"wrong type inside an array",
     {{"scene.json", withProbe(R"("levels": [1, "two"])")}},
     "scene.json",
     "/objects/0/components/0/levels/1",
     "expected an integer"},
    {"integer out of range",
     {{"scene.json", withProbe(R"("count": 3000000000)")}},
     "scene.json",
     "/objects/0/components/0/count",
     "expected an integer in range"},
    {"dangling reference",
     {{"scene.json", withProbe(R"("target": "A/Nope")")}},
     "scene.json",
     "/objects/0/components/0/target",
     R"(reference "A/Nope" names no object of this scene)"},
    {"relative reference above the root",
     {{"scene.json", withProbe(R"("target": "../..")")}},
     "scene.json",
     "/objects/0/components/0/target",
     R"(reference "../.." from "A" names no object)"},
    {"reference without the component",
     {{"scene.json", withProbe(R"("marker": "A")")}},
     "scene.json",
     "/objects/0/components/0/marker",
     R"(reference "A" names "A"; expected an object with the referenced component)"},
    {"reference that is not a path",
     {{"scene.json", withProbe(R"("target": 4)")}},
     "scene.json",
     "/objects/0/components/0/target",
     "expected an object path or null"},
    {"unknown asset",
     {{"scene.json", withProbe(R"("texture": "Txe")")}},
     "scene.json",
     "/objects/0/components/0/texture",
     R"(unknown asset "Txe" (did you mean "Tex"?))"},
    {"asset of the wrong kind",
     {{"scene.json", withProbe(R"("texture": "Mat")")}},
     "scene.json",
     "/objects/0/components/0/texture",
     R"(asset "Mat" is a ProbeMaterial; expected the name of a declared asset)"},
    {"unknown asset kind",
     {{"scene.json", R"({"assets": [{"name": "Horn", "kind": "Sound"}], "objects": []})"}},
     "scene.json",
     "/assets/0/kind",
     R"(unknown asset kind "Sound")"},
    {"unknown asset field",
     {{"scene.json",
       R"({"assets": [{"name": "T", "kind": "ProbeTexture", "height": 2}], "objects": []})"}},
     "scene.json",
     "/assets/0/height",
     R"(unknown field "height" of ProbeTexture; expected one of: "width")"},
    {"asset declared twice",
     {{"scene.json", R"({"imports": ["lib.json"], "objects": []})"},
      {"lib.json",
       R"({"assets": [{"name": "T", "kind": "ProbeTexture"}, {"name": "T",
         "kind": "ProbeTexture"}]})"}},
     "lib.json",
     "/assets/1/name",
     R"(the asset "T" is already declared at lib.json: /assets/0)"},
    {"unknown template",
     {{"scene.json", R"({"objects": [{"template": "Ghost"}]})"}},
     "scene.json",
     "/objects/0/template",
     R"(unknown template "Ghost")"},
    {"template cycle",
     {{"scene.json", R"({"templates": {"A": {"name": "A", "children": [{"template": "B"}]},
                                       "B": {"name": "B", "children": [{"template": "A"}]}},
                         "objects": [{"template": "A"}]})"}},
     "scene.json",
     "/templates/B/children/0/template",
     "template cycle A -> B -> A"},
    {"template containing itself",
     {{"scene.json", R"({"templates": {"Loop": {"template": "Loop"}}, "objects": []})"}},
     "scene.json",
     "/templates/Loop/template",
     "template cycle Loop -> Loop"},
    {"bad value in a template no instance uses",
     {{"scene.json",
       R"({"templates": {"T": {"name": "T", "components": [{"type": "Probe", "speed": true}]}},
                         "objects": []})"}},
     "scene.json",
     "/templates/T/components/0/speed",
     "expected a number"},
    {"override of a missing child",
     {{"scene.json", R"({"templates": {"T": {"name": "T"}},
                         "objects": [{"template": "T", "set": {"Nope/Probe.count": 1}}]})"}},
     "scene.json",
     "/objects/0/set/Nope~1Probe.count",
     R"(the template "T" has no child "Nope")"},
    {"override of a missing component",
     {{"scene.json", R"({"templates": {"T": {"name": "T"}},
                         "objects": [{"template": "T", "set": {"Probe.count": 1}}]})"}},
     "scene.json",
     "/objects/0/set/Probe.count",
     "has no Probe component"},
    {"override of an unknown field",
     {{"scene.json", R"({"templates": {"T": {"name": "T", "components": [{"type": "Probe"}]}},
                         "objects": [{"template": "T", "set": {"Probe.sped": 1}}]})"}},
     "scene.json",
     "/objects/0/set/Probe.sped",
     R"(unknown field "sped" of Probe)"},
    {"override value of the wrong type",
     {{"scene.json", R"({"templates": {"T": {"name": "T", "components": [{"type": "Probe"}]}},
                         "objects": [{"template": "T", "set": {"Probe.speed": "fast"}}]})"}},
     "scene.json",
     "/objects/0/set/Probe.speed",
     "expected a number"},
    {"unknown object key",
     {{"scene.json", R"({"objects": [{"name": "A", "postion": [0, 0, 0]}]})"}},
     "scene.json",
     "/objects/0/postion",
     R"(unknown key "postion" (did you mean "position"?))"},
    {"unknown top-level key",
     {{"scene.json", R"({"objets": []})"}},
     "scene.json",
     "/objets",
     R"(unknown key "objets" (did you mean "objects"?))"},
    {"object without a name",
     {{"scene.json", R"({"objects": [{"tag": "X"}]})"}},
     "scene.json",
     "/objects/0",
     R"(missing "name")"},
    {"position of two numbers",
     {{"scene.json", R"({"objects": [{"name": "A", "position": [1, 2]}]})"}},
     "scene.json",
     "/objects/0/position",
     "expected an array of 3 numbers"},
    {"keepAcrossLoads on a child",
     {{"scene.json",
       R"({"objects": [{"name": "A", "children": [{"name": "B", "keepAcrossLoads": true}]}]})"}},
     "scene.json",
     "/objects/0/children/0/keepAcrossLoads",
     "expected it on a root of the scene only"},
    {"missing import",
     {{"scene.json", R"({"imports": ["nope.json"], "objects": []})"}},
     "scene.json",
     "/imports/0",
     R"(cannot open "nope.json")"},
    {"import leaving the data folder",
     {{"scene.json", R"({"imports": ["../outside.json"], "objects": []})"}},
     "scene.json",
     "/imports/0",
     R"("../outside.json" contains "..")"},
    {"absolute import",
     {{"scene.json", R"({"imports": ["/etc/hostname"], "objects": []})"}},
     "scene.json",
     "/imports/0",
     "is an absolute path"},
    {"import cycle",
     {{"scene.json", R"({"imports": ["lib.json"], "objects": []})"},
      {"lib.json", R"({"imports": ["scene.json"]})"}},
     "lib.json",
     "/imports/0",
     "import cycle scene.json -> lib.json -> scene.json"},
    {"objects in an imported file",
     {{"scene.json", R"({"imports": ["lib.json"], "objects": []})"},
      {"lib.json", R"({"objects": []})"}},
     "lib.json",
     "/objects",
     R"(unknown key "objects")"},
};

// SceneTest brings the folder and the world, WithParamInterface brings GetParam(). GoogleTest
// builds a new fixture object for each row, and the checks on the active scene and the scene count
// rely on starting from an empty world.
class BadData : public SceneTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadData, NamesFilePointerAndExpectation) {
    const BadCase& c = GetParam();
    for (const auto& [name, text] : c.files)
        data.write(name, text);
    SceneProblems problems = loadSceneFile(*world, DataDir(data.root()), "scene.json");
    // Stops here on any other count, since problems[0] is read below.
    ASSERT_THAT(problems, SizeIs(1)) << (problems.empty() ? "" : problems[0].toString() + " ...");
    EXPECT_EQ(problems[0].file, c.file);
    EXPECT_EQ(problems[0].pointer, c.pointer);
    EXPECT_THAT(problems[0].message, HasSubstr(c.message));
    EXPECT_EQ(world->activeScene(), World::kPersistentScene);  // nothing was loaded
    // The one scene left is the persistent one.
    EXPECT_EQ(world->loadedScenes().size(), 1u);
}

// Turns the description into a test name, which may hold only letters, digits and underscores:
// "unknown field" becomes unknown_field. Names must be unique within the suite, so two
// descriptions that differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Scenes, BadData, ::testing::ValuesIn(kBadCases), [](const auto& info) {
    std::string name;
    // isalnum is undefined for negative values, which a plain char can hold, hence the cast.
    for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

using SceneErrors = SceneTest;

TEST_F(SceneErrors, EveryProblemOfTheSceneIsReportedAtOnce) {
    data.write(
        "lib.json",
        R"({"templates": {"T": {"name": "T", "components": [{"type": "Probe", "count": "x"}]}}})");
    // T is faulty once but used by two objects, and must be reported once, at its place in
    // lib.json. Marker "B" names an object that exists but lacks the referenced component, while
    // target "Gone" names nothing.
    const auto problems = load(R"({"imports": ["lib.json"], "objects": [
        {"name": "A", "components": [{"type": "Nope"}, {"type": "Probe", "speed": [],
          "target": "Gone"}]},
        {"template": "T"},
        {"template": "T", "name": "T2"},
        {"name": "B", "children": [{"name": "C", "components": [{"type": "Probe", "marker": "B",
          "texture": "X"}]}]}
      ]})");
    // ElementsAre fixes the order as well as the number. Problems met while reading come first,
    // object by object, with the template's fault listed where object 1 uses it first. Unresolved
    // references follow at the end, even the one in object 0, because a reference may point to an
    // object further down and can be judged only when all are known.
    EXPECT_THAT(
        problems,
        ElementsAre(
            HasSubstr("scene.json: /objects/0/components/0/type: unknown component type \"Nope\""),
            "scene.json: /objects/0/components/1/speed: expected a number",
            HasSubstr("lib.json: /templates/T/components/0/count: expected an integer"),
            HasSubstr(
                "scene.json: /objects/3/children/0/components/0/texture: unknown asset \"X\""),
            HasSubstr("scene.json: /objects/0/components/1/target: reference \"Gone\""),
            HasSubstr("scene.json: /objects/3/children/0/components/0/marker: reference \"B\"")));
}

TEST_F(SceneErrors, ABadSceneLeavesTheCurrentOneUntouched) {
    ASSERT_THAT(
        load(R"({"objects": [{"name": "Old", "components": [{"type": "Probe"}]}]})", "good.json"),
        IsEmpty());
    const int before = world->activeScene();
    frames(1);
    // Drops whatever the good scene and its frame recorded, so that only calls caused by the
    // failed load would show up.
    trace.clear();
    EXPECT_THAT(load(
                    R"({"objects": [{"name": "New", "components": [{"type": "Probe",
              "target": "Nowhere"}]}]})",
                    "bad.json"),
                SizeIs(1));
    EXPECT_THAT(trace, IsEmpty());  // neither the old scene's nor the new objects heard anything
    EXPECT_EQ(world->activeScene(), before);
    // Two scenes: the persistent one and good.json.
    EXPECT_EQ(world->loadedScenes().size(), 2u);
    ASSERT_NE(find("Old"), nullptr);
    EXPECT_TRUE(find("Old")->activeInHierarchy());
    EXPECT_EQ(find("New"), nullptr);
}

TEST_F(SceneErrors, AMissingSceneFileIsReportedAgainstItself) {
    // The empty pointer, which stands for the whole document, is written as "/" in the text form
    // of a problem.
    EXPECT_THAT(loadFile("absent.json"),
                ElementsAre(HasSubstr("absent.json: /: cannot open \"absent.json\"")));
}

// --- the data folder ---

TEST(DataFolder, RefusesNamesThatLeaveIt) {
    TempData data;
    data.write("scenes/inside.json", "{}");
    // The process id keeps test runs that share the temporary folder from using the same file.
    const auto outside =
        std::filesystem::temp_directory_path() / ("cb_outside_" + std::to_string(::getpid()));
    std::ofstream(outside) << "{}";
    // One link leads out to a file, one stays within the folder, and one is a directory link
    // leading out. Together they show that a link is judged by where it ends, not by being a link.
    std::filesystem::create_symlink(outside, data.root() / "escape.json");
    std::filesystem::create_symlink(data.root() / "scenes/inside.json", data.root() / "alias.json");
    std::filesystem::create_directory_symlink(std::filesystem::temp_directory_path(),
                                              data.root() / "tmp");
    const DataDir dir(data.root());
    struct Case {
        const char* name;
        bool allowed;
    };
    // The empty name, "." and "scenes/.." lead to no file: they name the folder itself.
    // "scenes/../../x.json" starts inside but climbs one step further than it went down.
    for (const Case& c :
         {Case{"scenes/inside.json", true}, Case{"./scenes/inside.json", true},
          Case{"alias.json", true}, Case{"/etc/hostname", false}, Case{"../x.json", false},
          Case{"scenes/../../x.json", false}, Case{"scenes/..", false}, Case{"escape.json", false},
          Case{"tmp/x.json", false}, Case{"", false}, Case{".", false}}) {
        std::string why;
        EXPECT_EQ(dir.resolve(c.name, &why).has_value(), c.allowed) << c.name << ": " << why;
        if (!c.allowed) {
            EXPECT_THAT(why, HasSubstr("expected")) << c.name;
        }
    }
    std::string text;
    std::string why;
    // read() has to apply the same check as resolve(), or a link could still be followed out of
    // the folder by reading directly.
    EXPECT_FALSE(dir.read("escape.json", text, &why));
    EXPECT_THAT(why, HasSubstr("leads outside the data folder"));
    // This file lies beyond the folder that data manages, so the test removes it itself.
    std::filesystem::remove(outside);
}

}  // namespace
}  // namespace cb::test
