// The window's widgets without a window: where they sit and what the mouse does to them.
#include <gtest/gtest.h>

#include "platform/core/world.h"
#include "platform/render/renderer.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas_scaler.h"
#include "platform/ui/image.h"
#include "platform/ui/press_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_label.h"
#include "platform/ui/ui_focus.h"
#include "platform/window/ui_layer.h"

namespace cb::window {
namespace {

// Checks how UiLayer turns a tree of objects into a flat list of placed widgets and how that list
// answers the mouse. A test builds objects in the world, calls gather for a screen size, then
// looks up items or sends pointer events. Gathering comes first, because both the lookups and the
// pointer work from what it found. Clicks are observed through UiFocus, which is shared by the
// whole process and not owned by the fixture.
class UiLayerTest : public ::testing::Test {
  protected:
    // Runs before the world is destroyed, so the focus does not outlive the object it names or
    // leak into the next test.
    void TearDown() override { UiFocus::clear(); }

    SceneObject& widget(const std::string& name, Rect rect, SceneObject* parent = nullptr) {
        SceneObject& o = world.createObject(name, parent);
        o.addComponent<RectLayout>().rect = rect;
        return o;
    }
    // Finds the first item of that name, so names must be unique within a test. Null means that
    // gather left the object out, which several tests check for. The pointer leads into the
    // layer's own list, so look it up again after each gather.
    const UiItem* item(const std::string& name) const {
        for (const UiItem& it : ui.items()) {
            if (it.object->name() == name)
                return &it;
        }
        return nullptr;
    }
    // Gathers afresh, so widgets changed since the last call count. No move is sent between the
    // two points: the release position alone has to decide whether a button was clicked.
    void click(Vec2 down, Vec2 up) {
        ui.gather(world, 1280, 720);
        ui.pointerDown(down);
        ui.pointerUp(up);
    }

    // Declared before the layer, so it is destroyed after it: the layer's items point at objects
    // of this world.
    World world;
    UiLayer ui;
};

TEST_F(UiLayerTest, WidgetsTakeTheirLayoutTheirParentsOrAFallbackSlot) {
    SceneObject& play = widget("Play", {100, 200, 300, 80});
    play.addComponent<Button>();
    world.createObject("Caption", &play).addComponent<TextLabel>().text = "开始";
    SceneObject& loose = world.createObject("Loose");
    loose.addComponent<TextLabel>();
    world.createObject("Loose2").addComponent<Slider>();
    world.createObject("Hidden", nullptr, false).addComponent<Button>();
    // A renderer is no widget: it must come back through the optional list passed to gather, not
    // among the items.
    world.createObject("Scenery").addComponent<Renderer>();

    std::vector<Renderer*> renderers;
    ui.gather(world, 1280, 720, &renderers);
    ASSERT_NE(item("Play"), nullptr);
    EXPECT_EQ(item("Play")->rect, (Rect{100, 200, 300, 80}));
    ASSERT_NE(item("Caption"), nullptr);
    EXPECT_EQ(item("Caption")->rect, item("Play")->rect);
    const Rect slot = UiLayer::kFallbackSlot;
    ASSERT_NE(item("Loose"), nullptr);
    EXPECT_EQ(item("Loose")->rect, slot);
    ASSERT_NE(item("Loose2"), nullptr);
    // Widgets with neither a layout nor a parent to borrow from stack down the screen, one slot
    // height plus the gap apart.
    EXPECT_EQ(item("Loose2")->rect.y, slot.y + slot.height + UiLayer::kFallbackGap);
    EXPECT_EQ(item("Hidden"), nullptr);
    EXPECT_EQ(item("Scenery"), nullptr);
    ASSERT_EQ(renderers.size(), 1u);
    EXPECT_EQ(&renderers[0]->object(), world.findPath("Scenery"));
    // Drawing order is depth first: the caption follows its button.
    EXPECT_LT(item("Play"), item("Caption"));
}

TEST_F(UiLayerTest, RectanglesScaleWithTheScreensHeight) {
    SceneObject& o = widget("Corner", {1180, 620, 100, 100});
    o.getComponent<RectLayout>()->anchor = {1, 1};
    o.addComponent<Image>();
    ui.gather(world, 2560, 1440);
    // 1440 / 720 gives a factor of 2, so 1180, 620 and 100 become 2360, 1240 and 200. The width
    // doubles too, which leaves no spare room for the anchor to share out.
    EXPECT_EQ(item("Corner")->rect, (Rect{2360, 1240, 200, 200}));
}

TEST_F(UiLayerTest, AnchoredRectanglesFollowTheirParentOnAScaledCanvas) {
    SceneObject& canvas = world.createObject("Canvas");
    canvas.addComponent<CanvasScaler>().screenMatchMode = ScreenMatchMode::Expand;
    // Anchors are fractions of the parent's rectangle and offsets are added to them in canvas
    // units, with y running down the screen as it does for the mouse. Corner at 1280 x 720 thus
    // starts at 1280 - 100 = 1180 and 720 - 60 = 660.
    auto anchoredTo = [&](const std::string& name, SceneObject& parent, Vec2 amin, Vec2 amax,
                          Vec2 omin, Vec2 omax) -> SceneObject& {
        SceneObject& o = world.createObject(name, &parent);
        RectLayout& l = o.addComponent<RectLayout>();
        l.anchorMin = amin;
        l.anchorMax = amax;
        l.offsetMin = omin;
        l.offsetMax = omax;
        o.addComponent<Image>();
        return o;
    };
    SceneObject& panel =
        anchoredTo("Panel", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {-200, -100}, {200, 100});
    // With anchors at opposite corners the size comes from the parent: 400 x 200 less 10 on each
    // side is 380 x 180.
    anchoredTo("Fill", panel, {0, 0}, {1, 1}, {10, 10}, {-10, -10});
    anchoredTo("Corner", canvas, {1, 1}, {1, 1}, {-100, -60}, {-20, -20});
    const struct {
        float width, height;
        Rect panel, fill, corner;
    } cases[] = {
        // The 1280 x 720 reference fits whole: the smaller of the two ratios scales.
        {1280, 720, {440, 260, 400, 200}, {450, 270, 380, 180}, {1180, 660, 80, 40}},
        {640, 720, {220, 310, 200, 100}, {225, 315, 190, 90}, {590, 690, 40, 20}},
        {720,
         1280,
         {247.5f, 583.75f, 225, 112.5f},
         {253.125f, 589.375f, 213.75f, 101.25f},
         {663.75f, 1246.25f, 45, 22.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ui.gather(world, c.width, c.height);
        // At 720 x 1280 the ratios are 0.5625 and about 1.78, so 0.5625 is used and the panel is
        // 225 wide, starting at 360 - 112.5 = 247.5. Floats hold all the expected numbers exactly.
        EXPECT_EQ(item("Panel")->rect, c.panel);
        EXPECT_EQ(item("Fill")->rect, c.fill);
        EXPECT_EQ(item("Corner")->rect, c.corner);
    }
    // The panel's own transform moves and scales it and what is laid out in it (y up).
    panel.transform().setLocalPosition({100, 50, 0});
    panel.transform().setLocalScale({0.5f, 0.5f, 1});
    ui.gather(world, 1280, 720);
    // The centre moves from (640, 360) to (740, 310), since the transform's y points up, and the
    // halved size spreads evenly around it. Fill's inset of 10 shrinks to 5 with it.
    EXPECT_EQ(item("Panel")->rect, (Rect{640, 260, 200, 100}));
    EXPECT_EQ(item("Fill")->rect, (Rect{645, 265, 190, 90}));
}

TEST_F(UiLayerTest, AMaskClipsWhatLiesBelowItAndDropsWhatFallsOutside) {
    SceneObject& view = widget("View", {100, 100, 400, 200});
    view.getComponent<RectLayout>()->mask = true;
    // These rectangles are in screen units, not relative to the parent. Half spans x 400 to 600
    // and the mask ends at 500, so 100 of its width remains; Out begins at 700 and is dropped.
    SceneObject& half = widget("Half", {400, 150, 200, 50}, &view);
    half.addComponent<Button>();
    SceneObject& out = widget("Out", {700, 150, 100, 50}, &view);
    out.addComponent<Button>();
    ui.gather(world, 1280, 720);
    ASSERT_NE(item("Half"), nullptr);
    EXPECT_EQ(item("Half")->shown, (Rect{400, 150, 100, 50}));
    EXPECT_TRUE(item("Half")->clipped);
    EXPECT_EQ(item("Out"), nullptr);
    EXPECT_EQ(item("View"), nullptr);  // a mask without a widget is not listed
    // The clipped part takes no clicks; the part shown does.
    click({550, 170}, {550, 170});
    // x = 550 lies inside Half's own rectangle but beyond the mask's edge.
    EXPECT_EQ(UiFocus::current(), nullptr);
    click({450, 170}, {450, 170});
    EXPECT_EQ(UiFocus::current(), &half);
}

TEST_F(UiLayerTest, ABlockingPanelTakesThePointerAndCoversWhatWasDrawnBefore) {
    SceneObject& behind = widget("Behind", {100, 100, 200, 100});
    Button& under = behind.addComponent<Button>();
    SceneObject& panel = widget("Panel", {0, 0, 640, 720});
    // The panel carries no widget, so the layout's flag alone must stop the pointer. Behind lies
    // wholly under it, while Ok, as its child, is drawn later and stays reachable.
    panel.getComponent<RectLayout>()->blocking = true;
    SceneObject& ok = widget("Ok", {400, 300, 100, 50}, &panel);
    Button& okButton = ok.addComponent<Button>();
    ui.gather(world, 1280, 720);
    EXPECT_TRUE(ui.blocked());
    EXPECT_FALSE(ui.reachable(&under));
    EXPECT_TRUE(ui.reachable(&okButton));
    // A press on the panel's body over the button behind it does nothing to that button.
    ui.pointerDown({150, 150});
    EXPECT_EQ(UiFocus::current(), nullptr);
    ui.pointerUp({150, 150});
    EXPECT_EQ(UiFocus::current(), nullptr);
    click({450, 320}, {450, 320});
    EXPECT_EQ(UiFocus::current(), &ok);
    panel.setActive(false);
    // The layer is gathered again so that it sees the panel gone.
    ui.gather(world, 1280, 720);
    EXPECT_FALSE(ui.blocked());
    EXPECT_TRUE(ui.reachable(&under));
}

TEST_F(UiLayerTest, AButtonIsClickedWhenTheMouseGoesUpOverIt) {
    SceneObject& b = widget("B", {100, 100, 200, 100});
    b.addComponent<Button>();
    // Both points lie within the button, so press and release need not coincide.
    click({150, 150}, {250, 180});
    EXPECT_EQ(UiFocus::current(), &b);
}

TEST_F(UiLayerTest, AButtonLeftBeforeTheMouseGoesUpIsNotClicked) {
    widget("B", {100, 100, 200, 100}).addComponent<Button>();
    click({150, 150}, {500, 500});
    EXPECT_EQ(UiFocus::current(), nullptr);
}

TEST_F(UiLayerTest, AButtonThatTakesNoClicksStaysUnclicked) {
    widget("B", {100, 100, 200, 100}).addComponent<Button>().interactable = false;
    click({150, 150}, {150, 150});
    EXPECT_EQ(UiFocus::current(), nullptr);
}

TEST_F(UiLayerTest, TheTopmostWidgetTakesTheMouse) {
    widget("Under", {100, 100, 200, 100}).addComponent<Button>();
    SceneObject& over = widget("Over", {150, 120, 200, 100});
    over.addComponent<Button>();
    click({200, 150}, {200, 150});
    EXPECT_EQ(UiFocus::current(), &over);
    // Pictures and text do not take the mouse.
    widget("Picture", {0, 0, 1280, 720}).addComponent<Image>();
    // Without this the focus left by the first click would satisfy the last check even if the
    // picture had swallowed the second.
    UiFocus::clear();
    click({200, 150}, {200, 150});
    EXPECT_EQ(UiFocus::current(), &over);
}

TEST_F(UiLayerTest, APressControlIsHeldFromDownToUpWhereverTheMouseGoes) {
    auto& brake = widget("Brake", {900, 500, 150, 100}).addComponent<PressControl>();
    ui.gather(world, 1280, 720);
    ui.pointerDown({950, 550});
    EXPECT_TRUE(brake.isPressed());
    ui.pointerMove({10, 10});
    EXPECT_TRUE(brake.isPressed());
    ui.pointerUp({10, 10});
    EXPECT_FALSE(brake.isPressed());
    ui.pointerDown({950, 550});
    // Ends the hold without a release position, so a control cannot stay pressed when no mouse-up
    // arrives.
    ui.cancelPointer();
    EXPECT_FALSE(brake.isPressed());
}

TEST_F(UiLayerTest, ASliderFollowsTheMouseWhileItIsDown) {
    auto& throttle = widget("Throttle", {1160, 300, 60, 360}).addComponent<Slider>();
    throttle.setMaxValue(30);
    throttle.setWholeNumbers(true);
    ui.gather(world, 1280, 720);
    ui.pointerDown({1190, 659});
    // The track runs from y = 660 at the bottom to 300 at the top. One pixel up is 1 / 360 of 30,
    // about 0.08, which whole numbers turn into 0; y = 480 is half of it, hence 15.
    EXPECT_EQ(throttle.value(), 0);
    ui.pointerMove({1190, 480});  // half way up
    EXPECT_EQ(throttle.value(), 15);
    ui.pointerMove({1190, 0});  // beyond the top
    EXPECT_EQ(throttle.value(), 30);
    ui.pointerUp({1190, 0});
    ui.pointerMove({1190, 660});
    // y = 660 would give 0 if the slider still followed the mouse after the release.
    EXPECT_EQ(throttle.value(), 30);
}

// A wide rectangle reads left to right, a tall one bottom to top. For 200 x 20 at x = 100 the
// fraction is 0.5, and -1 + 0.5 * 2 = 0; x = 250 is held at the maximum. An empty rectangle has no
// length to divide by and gives the minimum.
TEST(SliderValueAt, FollowsTheLongerSide) {
    World world;
    auto& s = world.createObject("S").addComponent<Slider>();
    s.setMinValue(-1);
    s.setMaxValue(1);
    struct Case {
        Rect rect;
        Vec2 at;
        float value;
    };
    const Case cases[] = {
        {{0, 0, 200, 20}, {0, 10}, -1},  {{0, 0, 200, 20}, {100, 10}, 0},
        {{0, 0, 200, 20}, {250, 10}, 1}, {{0, 0, 20, 200}, {10, 200}, -1},
        {{0, 0, 20, 200}, {10, 0}, 1},   {{0, 0, 20, 200}, {10, 100}, 0},
        {{0, 0, 0, 0}, {10, 10}, -1},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(UiLayer::sliderValueAt(s, c.rect, c.at), c.value)
            << c.rect.width << "x" << c.rect.height << " at " << c.at.x << "," << c.at.y;
}

}  // namespace
}  // namespace cb::window
