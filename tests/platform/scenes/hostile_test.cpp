// Damaged and hostile scene data: whatever the files say, loading ends with problems
// that name the file, the place and the limit, in bounded time and memory, and the
// world is left as it was.
#include <sys/stat.h>

#include <chrono>

#include "platform/scenes/json_text.h"
#include "scenes_fixture.h"

namespace cb::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

using Hostile = SceneTest;

// Feeds the loader oversized, deeply nested and multiplying input, and checks that it stops with a
// clear problem rather than running out of stack, memory or time. The tests climb from the JSON
// text through templates and imports to file kinds and sizes, and end with the parse cache and the
// length of messages. The JsonText tests call the parser alone; the rest use the SceneTest
// fixture. Several limits appear both as constants and as digits inside expected messages, so
// changing one, such as kMaxJsonNesting with its 512, means changing the text too.
struct NumberCase {
    const char* what;
    std::string text;
    std::string problem;  // "file: /pointer: message" up to the message's end of interest
};

TEST_F(Hostile, NumbersTooLargeForADoubleNameTheFileAndThePlace) {
    // The largest double is about 1.8e308, so each of these numbers overflows. The column is that
    // of the number's first character, sign included: in the second row the minus is character 44.
    const NumberCase cases[] = {
        {"in a field",
         R"({"objects": [{"name": "A", "components": [{"type": "Probe", "speed": 1e400}]}]})",
         "scene.json: /objects/0/components/0/speed: invalid JSON at line 1, column 70: the "
         "number 1e400 is too large"},
        {"negative, in an array",
         R"({"objects": [{"name": "A", "position": [0, -2e999, 0]}]})",
         "scene.json: /objects/0/position/1: invalid JSON at line 1, column 44: the number "
         "-2e999 is too large"},
        {"at the top",
         "\n 1e309",
         "scene.json: /: invalid JSON at line 2, column 2: the number 1e309 is too large"},
    };
    // The rows share one world, which works because a refused load adds no scene to it.
    for (const NumberCase& c : cases) {
        EXPECT_THAT(load(c.text), ElementsAre(HasSubstr(c.problem))) << c.what;
        EXPECT_EQ(world->loadedScenes().size(), 1u) << c.what;
    }
}

TEST_F(Hostile, ANumberOutOfRangeInAnImportIsReportedAgainstTheImport) {
    data.write("lib.json", R"({"templates": {"T": {"name": "T", "scale": [1, 1, 1e500]}}})");
    EXPECT_THAT(load(R"({"imports": ["lib.json"], "objects": []})"),
                ElementsAre(HasSubstr("lib.json: /templates/T/scale/2: invalid JSON")));
}

TEST(JsonText, RefusesNestingBeyondTheLimitWithoutBuildingIt) {
    struct Case {
        size_t depth;
        bool ok;
    };
    for (const Case c : {Case{kMaxJsonNesting, true}, Case{kMaxJsonNesting + 1, false},
                         Case{1'000'000, false}}) {
        const std::string text = std::string(c.depth, '[') + std::string(c.depth, ']');
        nlohmann::json j;
        std::string why, pointer;
        EXPECT_EQ(parseJsonText(text, j, why, &pointer), c.ok) << c.depth;
        if (!c.ok) {
            EXPECT_THAT(why, HasSubstr("nested more than 512 deep")) << c.depth;
            // Reading stops at the first bracket past the limit, so even the million-deep text
            // gives a pointer of 512 * 2 = 1024 characters.
            EXPECT_EQ(pointer.size(), 2 * kMaxJsonNesting);  // "/0" for each open level
            EXPECT_TRUE(j.is_null());
        }
    }
}

TEST(JsonText, BuildsTheSameValueAsTheLibrary) {
    // 18446744073709551615 is 2^64 - 1 and fits only an unsigned 64-bit integer. "dup" is given
    // twice to check that both parsers keep the same value, the last one.
    const std::string text =
        R"({"a": [1, -2, 3.5, "x", true, null, {"b": {}}], "c": 18446744073709551615,
            "a2": [], "d": {"e": [[1], [2, [3]]]}, "dup": 1, "dup": 2})";
    nlohmann::json mine;
    std::string why;
    ASSERT_TRUE(parseJsonText(text, mine, why)) << why;
    EXPECT_EQ(mine, nlohmann::json::parse(text));
    EXPECT_TRUE(mine["c"].is_number_unsigned());
}

// 30 templates, each holding the one before twice: 2^30 objects if nothing stopped it.
TEST_F(Hostile, TemplatesThatMultiplyAreStoppedAtTheObjectLimit) {
    // T29 would come to 2^30 - 1 objects, as each template is one object plus two copies of the
    // one before. It is only 30 levels deep, well under the nesting limit of 128, so the object
    // count alone must stop it.
    std::string templates = R"("T0": {"name": "T0", "components": [{"type": "Probe"}]})";
    for (int i = 1; i < 30; ++i) {
        const std::string prev = "T" + std::to_string(i - 1);
        templates += ", \"T" + std::to_string(i) + "\": {\"name\": \"x\", \"children\": [" +
                     "{\"template\": \"" + prev + "\"}, {\"template\": \"" + prev + "\"}]}";
    }
    const auto problems =
        load("{\"templates\": {" + templates + "}, \"objects\": [{\"template\": \"T29\"}]}");
    ASSERT_THAT(problems, SizeIs(1));
    EXPECT_THAT(problems[0], HasSubstr("the scene grows past 200000 objects"));
    EXPECT_EQ(world->loadedScenes().size(), 1u);
}

// Chains of templates, each holding the one before as a child (or using it as its
// base and adding a child): the nesting counts every level whichever way it is made,
// and the templates may be declared in any order.
TEST_F(Hostile, NestingThroughTemplatesCountsEveryLevel) {
    struct Case {
        const char* what;
        int length;
        bool asBase;
        bool reversed;  // declared from the outermost, so expanding one expands them all
        bool ok;
    };
    // With length n the chain runs from T0 to Tn and is n + 1 levels deep. At kMaxSceneNesting -
    // 1, which is 127, that makes 128 levels and still passes; one more template makes 129.
    const Case cases[] = {
        {"children, at the limit", kMaxSceneNesting - 1, false, false, true},
        {"children, one past", kMaxSceneNesting, false, false, false},
        {"children, far past", 1000, false, false, false},
        {"children, declared outermost first", 5000, false, true, false},
        {"bases, far past", 1000, true, false, false},
        {"bases, declared outermost first", 5000, true, true, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> defs = {R"("T0": {"name": "Leaf"})"};
        for (int i = 1; i <= c.length; ++i) {
            const std::string prev = "\"T" + std::to_string(i - 1) + "\"";
            // As a base, the previous template forms the same object instead of one below it, so
            // the object tree stays shallow; it is the chain of bases that grows and must be
            // counted.
            defs.push_back("\"T" + std::to_string(i) + "\": " +
                           (c.asBase ? "{\"template\": " + prev +
                                           ", \"children\": [{\"name\": \"C\"}]}"
                                     : "{\"name\": \"N\", \"children\": [{\"template\": " + prev +
                                           "}]}"));
        }
        if (c.reversed)
            std::reverse(defs.begin(), defs.end());
        std::string templates;
        for (const auto& d : defs)
            templates += (templates.empty() ? "" : ", ") + d;
        // The first case does load its scene, so each case gets a new world.
        world = std::make_unique<World>();
        const auto problems = load("{\"templates\": {" + templates +
                                   "}, \"objects\": [{\"template\": \"T" +
                                   std::to_string(c.length) + "\"}]}");
        if (c.ok) {
            EXPECT_THAT(problems, IsEmpty()) << c.what;
        } else {
            ASSERT_THAT(problems, Not(IsEmpty())) << c.what;
            EXPECT_THAT(problems[0], HasSubstr("nested more than 128 deep")) << c.what;
        }
    }
}

TEST_F(Hostile, DeepImportChainsAreRefused) {
    const int files = 2000;
    for (int i = 0; i < files; ++i) {
        data.write("lib" + std::to_string(i) + ".json",
                   "{\"imports\": [\"lib" + std::to_string(i + 1) + ".json\"]}");
    }
    // The chain ends in a real file, so the only thing wrong with it is its depth of 2001 imports.
    data.write("lib" + std::to_string(files) + ".json", "{}");
    const auto problems = load(R"({"imports": ["lib0.json"], "objects": []})");
    ASSERT_THAT(problems, SizeIs(1));
    EXPECT_THAT(problems[0], HasSubstr("/imports/0: imports nested more than 128 deep"));
}

TEST_F(Hostile, OnlyRegularFilesOfBoundedSizeAreRead) {
    // Opening a pipe for reading normally blocks until someone opens it for writing, so a loader
    // that simply opened it would hang here.
    ASSERT_EQ(::mkfifo((data.root() / "pipe.json").c_str(), 0600), 0);
    // Sparse: the size is declared, not written.
    data.write("huge.json", "{}");
    std::filesystem::resize_file(data.root() / "huge.json", DataDir::kMaxFileBytes + 1);
    data.write("big.json", "{\"objects\": [], \"name\": \"" + std::string(1 << 20, 'x') + "\"}");
    EXPECT_THAT(loadFile("pipe.json"),
                ElementsAre(HasSubstr("pipe.json: /: \"pipe.json\" is not a regular file")));
    EXPECT_THAT(loadFile("huge.json"),
                ElementsAre(HasSubstr("\"huge.json\" is 16777217 bytes; expected at most "
                                      "16777216 bytes (16 MB) in such a file")));
    // Many imports of moderate files add up.
    std::string imports;
    for (int i = 0; i < 20; ++i)
        imports += std::string(i ? ", " : "") + "\"big" + std::to_string(i) + ".json\"";
    // Each file is a little over 1048576 bytes and passes on its own. Sixteen of them already
    // exceed 16777216, so the twenty together cannot fit. The padding is blanks, which cost bytes
    // but leave nothing to build.
    for (int i = 0; i < 20; ++i) {
        data.write("big" + std::to_string(i) + ".json",
                   "{\"templates\": {}, \"imports\": [], \"assets\": [" +
                       std::string(1 << 20, ' ') + "]}");
    }
    const auto problems = load("{\"imports\": [" + imports + "], \"objects\": []}");
    ASSERT_THAT(problems, SizeIs(1));
    EXPECT_THAT(problems[0], HasSubstr("bytes; expected at most 16777216 bytes for a scene"));
}

TEST_F(Hostile, TheParseCacheHoldsABoundedAmountOfText) {
    ParseCache cache;
    const size_t third = kMaxCachedBytes / 3 + 1;  // three do not fit together
    for (const char* name : {"a.json", "b.json", "c.json"}) {
        data.write(name, std::string(third, ' '));
        // The stored SourceFile is empty, so the size that counts is that of the file on disk,
        // which must be written first. Storing c.json goes past the limit and pushes out a.json,
        // the oldest.
        cache.store(data.root() / name, std::make_shared<SourceFile>());
    }
    EXPECT_EQ(cache.find(data.root() / "a.json"), nullptr);
    EXPECT_NE(cache.find(data.root() / "b.json"), nullptr);
    EXPECT_NE(cache.find(data.root() / "c.json"), nullptr);
}

// A file is parsed again once it changed on disk, even to text of the same length.
TEST_F(Hostile, TheParseCacheServesAFileOnlyUntilItChanges) {
    ParseCache cache;
    const DataDir dir(data.root());
    auto nameIn = [](const ParsedScene& p) {
        return p.scene ? p.scene->json["objects"][0]["name"].get<std::string>() : "";
    };
    data.write("scene.json", R"({"objects": [{"name": "A"}]})");
    const ParsedScene first = parseScene(dir, "scene.json", &cache);
    ASSERT_THAT(first.problems, IsEmpty());
    // The same pointer means that the cache answered with the scene it already held.
    EXPECT_EQ(parseScene(dir, "scene.json", &cache).scene, first.scene);

    data.write("scene.json", R"({"objects": [{"name": "B"}]})");
    const auto path = data.root() / "scene.json";
    // Two writes in quick succession can get the same time on a coarse file clock, and the length
    // is the same as well, so the time is moved on to make the change visible.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                               std::chrono::seconds(5));
    const ParsedScene changed = parseScene(dir, "scene.json", &cache);
    EXPECT_NE(changed.scene, first.scene);
    EXPECT_EQ(nameIn(changed), "B");
    EXPECT_EQ(parseScene(dir, "scene.json", &cache).scene, changed.scene);
}

TEST_F(Hostile, HintsAndListsStayShortWhateverTheScene) {
    const std::string longName(80, 'a');
    std::string templates = "\"" + longName + "\": {\"name\": \"L\"}, \"Bus\": {\"name\": \"B\"}";
    for (int i = 0; i < 100; ++i)
        templates += ", \"Extra" + std::to_string(i) + "\": {\"name\": \"E\"}";
    // The first name is 79 times a and then b, a single letter away from longName, so only its
    // length can rule the hint out. The second swaps two letters of Bus.
    const auto problems = load("{\"templates\": {" + templates +
                               "}, \"objects\": [{\"template\": \"" + longName.substr(1) +
                               "b\"}, {\"template\": \"Bsu\"}]}");
    ASSERT_THAT(problems, SizeIs(2));
    // A name too long for a hint gets none, however close.
    EXPECT_THAT(problems[0], Not(HasSubstr("did you mean")));
    EXPECT_THAT(problems[1], HasSubstr("(did you mean \"Bus\"?)"));
    // There are 102 templates: longName, Bus and 100 extras. With 62 left out, the message lists
    // 40.
    EXPECT_THAT(problems[1], HasSubstr(" and 62 more"));
}

}  // namespace
}  // namespace cb::test
