// Labels, images and layout rectangles read from scene data.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "platform/render/texture.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_layout.h"
#include "platform/ui/text_label.h"
#include "ui_fixture.h"

namespace cb::testing {
namespace {

using Json = nlohmann::json;
using DisplayTest = UiTest;

// Loads labels, images and layouts from JSON and checks the values that come out. Text must keep
// its exact UTF-8 bytes, fill amounts must read between 0 and 1, and rectangles must follow screen
// size and anchor. Bad input is reported through the failures of a FieldStub.
TEST_F(DisplayTest, ChineseTextSurvivesByteForByte) {
    auto& label = manager->addComponent<TextLabel>();
    // The game-over reason: the quote characters are part of the text.
    const std::string reason =
        "\"\xE4\xBD\xA0\xE6\xB2\xA1\xE6\x9C\x89\xE5\x9C\xA8\xE7\xAB\x99\xE5\x8F\xB0\xE5\x81\x9C\xE8"
        "\xBD\xA6\"";
    // The byte literal is split inside its last Chinese character, E8 and then BD A6; joining
    // adjacent literals makes it whole again.
    ASSERT_EQ(reason, "\"你没有在站台停车\"");
    load(
        label,
        Json::parse(
            R"({"text": "\"\u4f60\u6ca1\u6709\u5728\u7ad9\u53f0\u505c\u8f66\"", "fontSize": 32})"));
    EXPECT_EQ(label.text, reason);
    EXPECT_FLOAT_EQ(label.fontSize, 32);
    // The C++ escapes leave a backslash and a quote in the JSON, which the parser turns into a
    // plain quote.
    load(label, Json::parse("{\"text\": \"" + std::string("\\\"你忘了转弯\\\"") + "\"}"));
    EXPECT_EQ(label.text, "\"你忘了转弯\"");
}

TEST_F(DisplayTest, ImageFillIsClampedAndItsSpriteIsADeclaredTexture) {
    auto& image = manager->addComponent<Image>();
    EXPECT_FLOAT_EQ(image.fillAmount(), 1);
    const std::vector<std::pair<float, float>> fills = {
        {0.4f, 0.4f}, {-0.5f, 0}, {1.5f, 1}, {0, 0}};
    for (auto [set, expected] : fills) {
        image.setFillAmount(set);
        EXPECT_FLOAT_EQ(image.fillAmount(), expected) << set;
    }
    // NaN compares false with both bounds, so a clamp made of comparisons alone could let it
    // through; it must read as 0.
    image.setFillAmount(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(image.fillAmount(), 0);

    FieldStub ctx;
    auto pressed = std::make_shared<Texture>("BikePressed");
    ctx.assets["BikePressed"] = pressed;
    // A color of three numbers gets an alpha of 1.
    ctx.load(image, {{"sprite", "BikePressed"}, {"fillAmount", 3}, {"color", {1, 0, 0}}});
    EXPECT_EQ(ctx.failures, std::vector<std::string>{});
    EXPECT_EQ(image.sprite, pressed);
    EXPECT_FLOAT_EQ(image.fillAmount(), 1);  // loaded out of range, read in range
    EXPECT_EQ(image.color, (Color{1, 0, 0, 1}));
    ctx.load(image, {{"sprite", "Missing"}});
    EXPECT_EQ(ctx.failures,
              std::vector<std::string>{"/sprite: the name of a declared asset of the right kind"});
}

TEST_F(DisplayTest, RectsScaleWithTheScreenHeightAndKeepToTheirAnchor) {
    auto& layout = manager->addComponent<RectLayout>();
    load(layout, {{"rect", {1100, 560, 140, 140}}, {"anchor", {1, 1}}});
    EXPECT_EQ(layout.screenRect(1280, 720), (Rect{1100, 560, 140, 140}));
    EXPECT_EQ(layout.screenRect(2560, 1440), (Rect{2200, 1120, 280, 280}));
    // The scale is 720 / 720 = 1, and the 640 extra units of width times the anchor's 1 move x
    // from 1100 to 1740. With anchor 0 below, x stays at 1100.
    EXPECT_EQ(layout.screenRect(1920, 720),
              (Rect{1740, 560, 140, 140}));  // wider: stays at the right edge
    layout.anchor = {0, 0};
    EXPECT_EQ(layout.screenRect(1920, 720), (Rect{1100, 560, 140, 140}));
    EXPECT_TRUE(layout.rect.contains({1100, 560}));
    // 1100 + 140 and 560 + 140 give this far corner, which lies outside, while the near corner is
    // inside.
    EXPECT_FALSE(layout.rect.contains({1240, 700}));

    // Both loads share one context, so their failures add up in load order.
    FieldStub ctx;
    ctx.load(layout, {{"rect", {0, 0, -5, 10}}});
    ctx.load(layout, {{"rect", {0, 0, 5}}});
    EXPECT_EQ(ctx.failures, (std::vector<std::string>{
                                "/rect: [x, y, width, height] with width and height of 0 or more",
                                "/rect: an array of 4 numbers"}));
}

}  // namespace
}  // namespace cb::testing
