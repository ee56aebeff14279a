// A stop's name board: its lettering from the labels' font, the board's picture and the
// model that shows it, without a display.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "platform/core/scene_object.h"
#include "platform/core/world.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"
#include "platform/window/game_window.h"
#include "platform/window/models.h"
#include "platform/window/texture_cache.h"
#include "platform/window/ui_painter.h"

namespace cb::window {
namespace {

// The font the window letters with, in an atlas of its own.
class FontLettering : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(WindowConfig::kDefaultFont))
            GTEST_SKIP() << "no font at " << WindowConfig::kDefaultFont;
        ImVector<ImWchar> ranges;
        buildGlyphRanges("人民广场湿地公园", ranges);
        ranges_ = ranges;
        ImFontConfig config;
        font_ = atlas_.AddFontFromFileTTF(WindowConfig::kDefaultFont, 32, &config, ranges_.Data);
        ASSERT_NE(font_, nullptr);
        ASSERT_TRUE(atlas_.Build());
    }

    // Where the letters lie: their columns and rows (first and last), and how much ink.
    struct Ink {
        int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
        long sum = 0;
    };
    static Ink inkOf(const std::vector<uint8_t>& cover, int w, int h) {
        Ink ink;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t c = cover[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
                if (c < 128)
                    continue;
                ink.x0 = std::min(ink.x0, x);
                ink.x1 = std::max(ink.x1, x);
                ink.y0 = std::min(ink.y0, y);
                ink.y1 = std::max(ink.y1, y);
                ink.sum += c;
            }
        }
        return ink;
    }

    ImFontAtlas atlas_;
    ImVector<ImWchar> ranges_;
    ImFont* font_ = nullptr;
};

TEST_F(FontLettering, ANameIsLetteredCentredAndWhollyOnTheBoard) {
    struct Case {
        const char* text;
        int width, height;
    };
    // Short and long names, a wide board and a narrow one: the letters always fit.
    for (const Case& c : {Case{"人民广场", 256, 64}, Case{"湿地公园人民广场湿地公园", 256, 64},
                          Case{"人民", 128, 64}, Case{"Stop 12", 256, 40}}) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> cover;
        ASSERT_TRUE(letterText(font_, c.text, c.width, c.height, cover));
        ASSERT_EQ(cover.size(), static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
        const Ink ink = inkOf(cover, c.width, c.height);
        ASSERT_GT(ink.sum, 0) << "nothing lettered";
        EXPECT_GT(ink.x0, 0);
        EXPECT_LT(ink.x1, c.width - 1);
        EXPECT_GT(ink.y0, 0);
        EXPECT_LT(ink.y1, c.height - 1);
        // Centred: as much room left as right, and above as below, within a few pixels.
        EXPECT_NEAR(ink.x0, c.width - 1 - ink.x1, 6);
        EXPECT_NEAR(ink.y0, c.height - 1 - ink.y1, 8);
    }
    // Different names, different letters; nothing to say, a blank board.
    std::vector<uint8_t> a, b, none;
    ASSERT_TRUE(letterText(font_, "人民广场", 256, 64, a));
    ASSERT_TRUE(letterText(font_, "湿地公园", 256, 64, b));
    EXPECT_NE(a, b);
    ASSERT_TRUE(letterText(font_, "", 256, 64, none));
    EXPECT_EQ(inkOf(none, 256, 64).sum, 0);
}

TEST_F(FontLettering, BrokenTextAndBadSizesAreSafe) {
    std::vector<uint8_t> cover;
    // Cut-off and stray UTF-8 bytes letter as the fallback glyph, never past the end.
    for (const char* text : {"\xE4\xBA", "\xFF\xFE", "人\x80民", "\xF0\x9F\x98"}) {
        EXPECT_TRUE(letterText(font_, text, 64, 32, cover)) << text;
        EXPECT_EQ(cover.size(), 64u * 32u);
    }
    EXPECT_FALSE(letterText(font_, "人民", 0, 32, cover));
    EXPECT_FALSE(letterText(font_, "人民", 64, -1, cover));
    EXPECT_FALSE(letterText(nullptr, "人民", 64, 32, cover));
}

TEST(Sign, TheBoardIsItsColourWithWhiteLettersTheRightWayUp) {
    Texture t("Board");
    t.pattern = "sign";
    t.text = "x";
    t.width = 40;
    t.height = 20;
    t.color = {0, 0, 1, 1};
    // Letters that cover the top left quarter (top row first, as lettering gives them).
    const Lettering quarter = [](std::string_view, int w, int h, std::vector<uint8_t>& cover) {
        cover.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x)
                cover[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 255;
        return true;
    };
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    drawSign(t, quarter, w, h, rgba);
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 20);
    // GL's rows go bottom first: the letters are in the last rows, on the left.
    const auto at = [&](int x, int yUp) { return &rgba[(static_cast<size_t>(yUp) * 40 + static_cast<size_t>(x)) * 4]; };
    const unsigned char* letter = at(5, 15);
    const unsigned char* ground = at(30, 5);
    const unsigned char* lowLeft = at(5, 5);
    const unsigned char* edge = at(0, 10);
    EXPECT_EQ(letter[0], 255);
    EXPECT_EQ(letter[2], 255);
    EXPECT_EQ(ground[0], 0);
    EXPECT_EQ(ground[2], 255);
    EXPECT_EQ(lowLeft[0], 0);
    EXPECT_EQ(edge[0], 255);  // the white border
    EXPECT_EQ(ground[3], 255);
    // Lettering that fails or answers in another size leaves a blank board, not garbage.
    const Lettering wrong = [](std::string_view, int, int, std::vector<uint8_t>& cover) {
        cover.assign(3, 255);
        return true;
    };
    drawSign(t, wrong, w, h, rgba);
    EXPECT_EQ(at(10, 10)[0], 0);
    drawSign(t, nullptr, w, h, rgba);
    EXPECT_EQ(rgba.size(), 40u * 20u * 4u);
    // Several lines, several boards: the first on top (GL's last rows), each lettered
    // with its own line, so that the stops of a district can share one texture.
    t.text = "up\ndown";
    t.height = 40;
    const Lettering onlyUp = [](std::string_view text, int w, int h, std::vector<uint8_t>& cover) {
        cover.assign(static_cast<size_t>(w) * static_cast<size_t>(h), text == "up" ? 255 : 0);
        return true;
    };
    EXPECT_EQ(signRows(t), 2);
    drawSign(t, onlyUp, w, h, rgba);
    ASSERT_EQ(h, 40);
    EXPECT_EQ(at(20, 30)[0], 255);  // the top board, lettered all over
    EXPECT_EQ(at(20, 10)[0], 0);    // the bottom board, blank
    t.pattern = "waves";
    EXPECT_EQ(signRows(t), 1);
    t.pattern = "sign";
    // Sizes from the data are kept within reason.
    t.width = 1 << 30;
    t.height = -5;
    drawSign(t, quarter, w, h, rgba);
    EXPECT_LE(w, 1024);
    EXPECT_GT(h, 0);
}

TEST(Sign, ANameBoardIsDrawnAsABoardThatReadsTheRightWayFromBothSides) {
    World world;
    world.setActiveScene(world.createScene("street", 1));
    SceneObject& o = world.createObject("NameBoard", nullptr);
    auto& r = o.addComponent<Renderer>();
    r.mesh = MeshShape::Box;
    r.size = {1.7f, 0.44f, 0.06f};
    auto m = std::make_shared<Material>("StopName1_3");
    r.setSharedMaterial(m);
    ModelKey key = pickModel(r);
    ASSERT_EQ(key.kind, ModelKind::Sign);
    EXPECT_EQ(key.extra, 1);
    // On a texture of four boards, the faces take a quarter of it (the material's offset
    // picks which).
    auto boards = std::make_shared<Texture>("Boards");
    boards->pattern = "sign";
    boards->text = "a\nb\nc\nd";
    m->mainTexture = boards;
    const ModelKey four = pickModel(r);
    EXPECT_EQ(four.extra, 4);
    float vMax = 0;
    for (const MeshVertex& v : buildModel(four).vertices)
        vMax = v.paint > 0.5f ? std::max(vMax, v.uv[1]) : vMax;
    EXPECT_FLOAT_EQ(vMax, 0.25f);
    EXPECT_EQ(modelName(key), "sign");
    const MeshData mesh = buildModel(key);
    // The painted faces: seen from either side, u grows to the viewer's right. From +z
    // (looking along -z) the right is -x; from -z it is +x.
    int faces = 0;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const MeshVertex& a = mesh.vertices[mesh.indices[i]];
        if (a.paint < 0.5f)
            continue;
        const float nz = a.normal[2];
        const float side = a.position[2] > 0 ? 1.0f : -1.0f;
        for (int k = 0; k < 3; ++k) {
            const MeshVertex& v = mesh.vertices[mesh.indices[i + static_cast<size_t>(k)]];
            // u = 0 on the viewer's left: +x seen from +z, -x seen from -z.
            if (v.uv[0] < 0.01f) {
                EXPECT_GT(v.position[0] * side, 0) << "a face reads mirrored";
            }
        }
        EXPECT_GT(std::fabs(nz), 0.99f);
        ++faces;
    }
    EXPECT_EQ(faces, 4);  // two triangles a side
}

}  // namespace
}  // namespace cb::window
