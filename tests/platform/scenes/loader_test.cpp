// Building scenes from data: objects, fields, references, assets, templates and imports.
#include "scenes_fixture.h"

namespace cb::test {

// The empty body registers no fields, yet the type can still be named in scene data, as in
// {"type": "Marker", "enabled": false}.
CB_REGISTER_COMPONENT(Marker, b) {}
CB_REGISTER_COMPONENT(Survivor, b) {}
// The first argument of each field() call is the key that scene data and template overrides use,
// so renaming one breaks the JSON in these tests. Probe's createdOn is left out because onCreate
// fills it, not data.
CB_REGISTER_COMPONENT(Probe, b) {
    b.field("count", &Probe::count);
    b.field("speed", &Probe::speed);
    b.field("label", &Probe::label);
    b.field("levels", &Probe::levels);
    // The three reference fields are written in JSON as object paths, not as nested objects. For
    // marker the path names the object, and the Marker component on it is what gets bound.
    b.field("target", &Probe::target);
    b.field("marker", &Probe::marker);
    b.field("targets", &Probe::targets);
    b.field("texture", &Probe::texture);
    b.field("material", &Probe::material);
}
CB_REGISTER_ASSET(ProbeTexture, b) {
    b.field("width", &ProbeTexture::width);
}
CB_REGISTER_ASSET(ProbeMaterial, b) {
    // Written in JSON as the name of another asset, so the loader has to resolve it to the shared
    // ProbeTexture object.
    b.field("mainTexture", &ProbeMaterial::mainTexture);
    b.field("offset", &ProbeMaterial::offset);
}

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using SceneLoad = SceneTest;

// One scene exercises the basic keys together. load() returns the problems as text, so the empty
// list has to be asserted before anything that was built is looked at.
TEST_F(SceneLoad, BuildsObjectsWithPropertiesComponentsAndChildren) {
    ASSERT_THAT(load(R"({
        "name": "Town",
        "objects": [
          {"name": "Bus", "tag": "Player",
           "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
           "components": [{"type": "Probe",
                           "count": 7, "speed": 2.5, "label": "hi", "levels": [3, 4]}],
           "children": [{"name": "Door", "active": false,
                         "components": [{"type": "Marker", "enabled": false}]}]},
          {"name": "Stop"}
        ]})"),
                IsEmpty());
    const World::SceneInfo* scene = world->scene(world->activeScene());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->name, "Town");
    ASSERT_EQ(scene->roots.size(), 2u);
    SceneObject& bus = *scene->roots[0];
    EXPECT_EQ(bus.name(), "Bus");
    EXPECT_EQ(bus.tag(), "Player");
    EXPECT_TRUE(bus.activeInHierarchy());
    EXPECT_EQ(bus.transform().localPosition(), (Vec3{1, 2, 3}));
    // Compared with a tolerance, unlike position and scale, because the angle is read back as
    // Euler degrees and need not come out bit for bit.
    EXPECT_NEAR(bus.transform().localEulerAngles().y, 90.0f, 1e-3f);
    EXPECT_EQ(bus.transform().localScale(), (Vec3{2, 2, 2}));
    const Probe* probe = bus.getComponent<Probe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->count, 7);
    EXPECT_FLOAT_EQ(probe->speed, 2.5f);
    EXPECT_EQ(probe->label, "hi");
    EXPECT_EQ(probe->levels, (std::vector<int>{3, 4}));
    SceneObject* door = bus.find("Door");
    ASSERT_NE(door, nullptr);
    // activeSelf is the object's own flag. An inactive object is still built and still found by
    // path, and the same goes for its disabled Marker below.
    EXPECT_FALSE(door->activeSelf());
    // The data gives Door no "tag", and it does not take "Player" from its parent.
    EXPECT_EQ(door->tag(), "Untagged");
    ASSERT_NE(door->getComponent<Marker>(), nullptr);
    EXPECT_FALSE(door->getComponent<Marker>()->enabled());
    EXPECT_EQ(scene->roots[1]->name(), "Stop");
}

// Pins the order of lifecycle calls that components may rely on, using the trace that Probe writes
// through record().
TEST_F(SceneLoad, ActivatesDepthFirstInFileOrderAndStartsNextPhase) {
    ASSERT_THAT(load(R"({"objects": [
          {"name": "A", "components": [{"type": "Probe"}],
           "children": [{"name": "A1", "components": [{"type": "Probe"}]},
                        {"name": "A2", "active": false, "components": [{"type": "Probe"}]}]},
          {"name": "B", "components": [{"type": "Probe"}]}]})"),
                IsEmpty());
    // A parent gets both create and enable before its child gets create, and the whole A branch is
    // finished before B. A2 is inactive, so its Probe is not called at all. No start appears yet,
    // because load() runs no frame.
    EXPECT_THAT(trace, ElementsAre("A.create", "A.enable", "A1.create", "A1.enable", "B.create",
                                   "B.enable"));
    // Cleared so that the next list holds only what the frame itself adds.
    trace.clear();
    frames(1);
    EXPECT_THAT(trace, ElementsAre("A.start", "A1.start", "B.start"));
}

// Canvas/HUD and Canvas/HUD/Button are paths from a root object down, while asset references are
// plain names. The lookups through find() and componentAt() give the expected pointers
// independently of the fields.
TEST_F(SceneLoad, ResolvesObjectComponentAndAssetReferences) {
    ASSERT_THAT(load(R"({
        "assets": [
          {"name": "Brick", "kind": "ProbeMaterial", "mainTexture": "BrickTex", "offset": [0.5, 0]},
          {"name": "BrickTex", "kind": "ProbeTexture", "width": 64}],
        "objects": [
          {"name": "Canvas", "children": [{"name": "HUD", "children": [
              {"name": "Button", "components": [{"type": "Marker"}]}]}]},
          {"name": "Bus", "components": [{"type": "Probe",
              "target": "Canvas/HUD", "marker": "Canvas/HUD/Button",
              "targets": ["Canvas", null, "Bus"], "texture": "BrickTex",
                "material": "Brick"}]}]})"),
                IsEmpty());
    const Probe* probe = componentAt<Probe>("Bus");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->target.get(), find("Canvas/HUD"));
    // The path names the Button object, but the field holds its Marker component, chosen by the
    // field's type.
    EXPECT_EQ(probe->marker.get(), componentAt<Marker>("Canvas/HUD/Button"));
    ASSERT_EQ(probe->targets.size(), 3u);
    EXPECT_EQ(probe->targets[0].get(), find("Canvas"));
    // A null in a list keeps its place as an empty reference, so the list has three entries and
    // "Bus" stays at index 2.
    EXPECT_EQ(probe->targets[1].get(), nullptr);
    EXPECT_EQ(probe->targets[2].get(), find("Bus"));
    ASSERT_NE(probe->texture, nullptr);
    EXPECT_EQ(probe->texture->width, 64);
    ASSERT_NE(probe->material, nullptr);
    EXPECT_EQ(probe->material->mainTexture, probe->texture);  // assets may name later assets
    EXPECT_EQ(probe->material->offset, (Vec2{0.5f, 0}));
    // The scene holds what it declared, for a front-end to prepare.
    const World::SceneInfo* scene = world->scene(world->activeScene());
    ASSERT_NE(scene, nullptr);
    // Assets are kept in the order of the file, so Brick comes before the BrickTex it refers to.
    ASSERT_EQ(scene->assets.size(), 2u);
    EXPECT_EQ(scene->assets[0].get(), probe->material.get());
    EXPECT_EQ(scene->assets[1].get(), probe->texture.get());
}

// Paths starting with "." or ".." are walked from Bus/Body, the object whose Probe has the field.
// "../Wheel/.." goes up to Bus, down to Wheel and up again, which ends at Bus.
TEST_F(SceneLoad, RelativeReferencesStartAtTheObjectHoldingTheField) {
    ASSERT_THAT(load(R"({"objects": [
          {"name": "Bus", "children": [
             {"name": "Body", "components": [{"type": "Probe",
                 "targets": [".", "..", "./Seat", "../Wheel", "../Wheel/.."]}],
              "children": [{"name": "Seat"}]},
             {"name": "Wheel"}]}]})"),
                IsEmpty());
    const Probe* probe = componentAt<Probe>("Bus/Body");
    ASSERT_NE(probe, nullptr);
    ASSERT_EQ(probe->targets.size(), 5u);
    EXPECT_EQ(probe->targets[0].get(), find("Bus/Body"));
    EXPECT_EQ(probe->targets[1].get(), find("Bus"));
    EXPECT_EQ(probe->targets[2].get(), find("Bus/Body/Seat"));
    EXPECT_EQ(probe->targets[3].get(), find("Bus/Wheel"));
    EXPECT_EQ(probe->targets[4].get(), find("Bus"));
}

// Two loads are needed: the first leaves Controller behind in the persistent scene, and the second
// refers to it although second.json does not declare it.
TEST_F(SceneLoad, SlashReferencesReachObjectsKeptAcrossLoads) {
    ASSERT_THAT(
        load(R"({"objects": [{"name": "Controller", "keepAcrossLoads": true}]})", "first.json"),
        IsEmpty());
    ASSERT_THAT(load(R"({"objects": [{"name": "Menu", "components": [{"type": "Probe",
                    "targets": ["/Controller", "/Menu"]}]}]})",
                     "second.json"),
                IsEmpty());
    const Probe* probe = componentAt<Probe>("Menu");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->targets[0].get(), find("Controller"));
    // Controller was moved out of its first scene, which is why the second load did not remove it.
    EXPECT_EQ(probe->targets[0]->scene(), World::kPersistentScene);
    // A leading slash also reaches roots of the scene being loaded, not just the survivors.
    EXPECT_EQ(probe->targets[1].get(), find("Menu"));
}

// Two instances of one template are compared, one taken as it is and one changed in both ways: by
// keys beside "template" and by paths under "set". Spare has a reference that leads nowhere, yet
// the load must report no problem.
TEST_F(SceneLoad, TemplateInstancesTakeOverridesAndAdditions) {
    ASSERT_THAT(load(R"({
        "templates": {
          "Passenger": {"name": "Passenger", "tag": "Rider",
                        "components": [{"type": "Probe", "count": 1, "label": "walker",
                          "target": "./Body"}],
                        "children": [{"name": "Body", "components": [{"type": "Probe", "speed": 1},
                                                                     {"type": "Probe",
                                                                       "speed": 2}]},
                                     {"name": "Hat"}]},
          "Spare": {"name": "Spare", "components": [{"type": "Probe",
            "target": "../OnlyFromAnInstance"}]}},
        "objects": [
          {"template": "Passenger"},
          {"template": "Passenger", "name": "Anna", "position": [5, 0, 0], "active": false,
           "components": [{"type": "Marker"}], "children": [{"name": "Bag"}],
           "set": {"Probe.count": 9, "Body/Probe[1].speed": 7, "Body/Probe.enabled": false,
                   "Hat/.active": false, "Bag/.tag": "Luggage"}}]})"),
                IsEmpty());
    // This instance gives no name, so it is found under the name the template sets.
    SceneObject* plain = find("Passenger");
    SceneObject* anna = find("Anna");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(anna, nullptr);
    EXPECT_EQ(plain->tag(), "Rider");
    EXPECT_EQ(plain->getComponent<Probe>()->count, 1);
    // "./Body" is resolved for each instance, so it leads to this instance's own Body and not to
    // one shared through the template.
    EXPECT_EQ(plain->getComponent<Probe>()->target.get(), plain->find("Body"));

    // Keys written beside "template" replace the template's values on the root of the instance.
    // The tag is not given there and stays "Rider".
    EXPECT_FALSE(anna->activeSelf());
    EXPECT_EQ(anna->transform().localPosition(), (Vec3{5, 0, 0}));
    EXPECT_EQ(anna->tag(), "Rider");
    const Probe* walker = anna->getComponent<Probe>();
    // A "set" key is an optional object path, a component type and a field. "Probe.count" has no
    // path and so means the instance's root, turning the template's 1 into 9.
    EXPECT_EQ(walker->count, 9);
    EXPECT_EQ(walker->label, "walker");                   // not overridden: the template's
    EXPECT_EQ(walker->target.get(), anna->find("Body"));  // relative to this instance
    EXPECT_NE(anna->getComponent<Marker>(), nullptr);
    std::vector<Probe*> body;
    anna->find("Body")->getComponents(body);
    ASSERT_EQ(body.size(), 2u);
    // "Body/Probe.enabled" has no index and means the first Probe, while "Body/Probe[1].speed"
    // means the second. So body[0] is disabled with speed 1, and body[1] gets speed 7 in place of
    // 2.
    EXPECT_FALSE(body[0]->enabled());
    EXPECT_FLOAT_EQ(body[0]->speed, 1);
    EXPECT_FLOAT_EQ(body[1]->speed, 7);
    EXPECT_FALSE(anna->find("Hat")->activeSelf());
    // With nothing before the dot, "Bag/.tag" sets a property of the object itself. Bag is a child
    // this instance adds, so "set" must be able to reach additions as well as the template's own
    // children.
    EXPECT_EQ(anna->find("Bag")->tag(), "Luggage");
    // The template itself is untouched by the instance's overrides.
    EXPECT_TRUE(plain->find("Hat")->activeSelf());
    // A template no instance uses is checked, not kept, and its references not resolved.
    EXPECT_EQ(find("Spare"), nullptr);
    // The two roots are the two instances; declaring a template adds no object.
    EXPECT_EQ(world->scene(world->activeScene())->roots.size(), 2u);
    EXPECT_THAT(trace, Not(Contains(StartsWith("Spare."))));
}

// The scene imports wheel.json directly and again through common.json, and this must not count as
// declaring Wheel twice.
TEST_F(SceneLoad, TemplatesNestAndComeFromImports) {
    data.write("templates/common.json", R"({
        "imports": ["templates/wheel.json"],
        "assets": [{"name": "Paint", "kind": "ProbeTexture", "width": 8}],
        "templates": {"Bus": {"name": "Bus", "children": [{"template": "Wheel", "name": "Front"},
                                                          {"template": "Wheel", "name": "Back",
                                                           "set": {"Probe.count": 2}}]}}})");
    // Paint is declared in common.json, which wheel.json does not import. The name resolves
    // because both files are part of the same load.
    data.write("templates/wheel.json", R"({"templates": {
        "Wheel": {"name": "Wheel", "components": [{"type": "Probe", "count": 1,
          "texture": "Paint"}]}}})");
    ASSERT_THAT(load(R"({"imports": ["templates/common.json", "templates/wheel.json"],
                         "objects": [{"template": "Bus", "name": "Bus1",
                           "set": {"Front/Probe.count": 5}}]})"),
                IsEmpty());
    const Probe* front = componentAt<Probe>("Bus1/Front");
    const Probe* back = componentAt<Probe>("Bus1/Back");
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    // Wheel starts with count 1. The scene's override reaches through the Bus instance into the
    // nested Front and makes it 5, while Back gets 2 from the override inside the Bus template.
    EXPECT_EQ(front->count, 5);
    EXPECT_EQ(back->count, 2);
    ASSERT_NE(front->texture, nullptr);
    EXPECT_EQ(front->texture->width, 8);
}

// Covers both ways to survive: Keep is marked in the data, and Marked is kept by its Survivor
// component, which calls keepAcrossLoads in onCreate. Gone has neither.
TEST_F(SceneLoad, SurvivorsStayWhenTheNextSceneLoads) {
    ASSERT_THAT(load(
                    R"({"objects": [{"name": "Keep", "keepAcrossLoads": true,
              "components": [{"type": "Probe"}]},
                                     {"name": "Marked", "components": [{"type": "Survivor"}]},
                                     {"name": "Gone", "components": [{"type": "Probe"}]}]})",
                    "a.json"),
                IsEmpty());
    trace.clear();
    ASSERT_THAT(
        load(R"({"objects": [{"name": "Next", "components": [{"type": "Probe"}]}]})", "b.json"),
        IsEmpty());
    // The old scene is torn down before the new one gets its first create. Keep also has a Probe,
    // so the absence of any "Keep." line shows that surviving causes no disable and enable in
    // between.
    EXPECT_THAT(trace, ElementsAre("Gone.disable", "Gone.destroy", "Next.create", "Next.enable"));
    ASSERT_NE(find("Keep"), nullptr);
    ASSERT_NE(find("Marked"), nullptr);
    EXPECT_EQ(find("Gone"), nullptr);
    EXPECT_TRUE(find("Keep")->activeInHierarchy());
    // b.json has no "name", so the scene takes its file's name without the extension.
    EXPECT_EQ(world->scene(world->activeScene())->name, "b");
}

// Goes through parsing and staging separately instead of using load(), to look at the state
// between building a scene and activating it.
TEST_F(SceneLoad, ComponentsAreNotCalledWhileStaging) {
    data.write("s.json", R"({"objects": [{"name": "A", "components": [{"type": "Probe"}]}]})");
    const ParsedScene parsed = parseScene(DataDir(data.root()), "s.json");
    StagedScene staged;
    SceneProblems problems;
    ASSERT_TRUE(stageScene(*world, parsed, {"S", 3}, staged, problems));
    EXPECT_THAT(trace, IsEmpty());
    ASSERT_EQ(staged.roots.size(), 1u);
    // The object exists but does not count as active yet, which is why its Probe has had no create
    // or enable.
    EXPECT_FALSE(staged.roots[0].object->activeInHierarchy());
    discardStagedScene(*world, staged);
    // Discarding must be silent too: a component that never got create must not get disable or
    // destroy.
    EXPECT_THAT(trace, IsEmpty());
    EXPECT_EQ(world->loadedScenes().size(), 1u);  // only the survivors' scene
}

}  // namespace
}  // namespace cb::test
