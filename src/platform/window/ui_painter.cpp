/*
 * Draws the gathered widgets through Dear ImGui draw lists, and letters sign boards from the font
 * atlas. paintUi() goes through the items in their order, so later ones land on top, and within an
 * item paints the image, then a slider or a face, then the label. letterText() does not use the
 * draw lists: it decodes UTF-8 with nextCodePoint(), looks up the glyphs and samples the atlas
 * pixels into a coverage map on the CPU.
 */
#include "platform/window/ui_painter.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/core/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/press_control.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_label.h"
#include "platform/window/texture_cache.h"

namespace cb::window {
namespace {

// GetColorU32() also multiplies in ImGui's current style alpha, so an ImGui context must exist.
ImU32 rgba(Color c, float alphaScale = 1) {
    return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * alphaScale));
}

ImTextureID textureId(GLuint id) {
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id));
}

void paintImage(const UiItem& it, ImDrawList& list, TextureCache& textures) {
    const Image& img = *it.image;
    const float fill = img.fillAmount();
    if (fill <= 0)
        return;
    const ImVec2 a(it.rect.x, it.rect.y);
    // A part fill cuts the picture off at the right instead of squeezing it, as the texture's u
    // ends at `fill` too: 200 wide at 0.25 draws 50 pixels showing the left quarter.
    const ImVec2 b(it.rect.x + it.rect.width * fill, it.rect.y + it.rect.height);
    if (it.angle != 0) {
        // Turned about its middle (y is down on the screen, so anticlockwise is -angle).
        const float rad = -it.angle * 3.14159265f / 180;
        const float c = std::cos(rad), s = std::sin(rad);
        const ImVec2 mid((a.x + b.x) / 2, (a.y + b.y) / 2);
        ImVec2 q[4] = {a, ImVec2(b.x, a.y), b, ImVec2(a.x, b.y)};
        for (ImVec2& p : q) {
            const float dx = p.x - mid.x, dy = p.y - mid.y;
            // At 90 degrees c is 0 and s is -1, so a corner offset of (10, 0) goes to (0, -10), up
            // on the screen.
            p = ImVec2(mid.x + dx * c - dy * s, mid.y + dx * s + dy * c);
        }
        if (img.sprite)
            list.AddImageQuad(textureId(textures.get(img.sprite)), q[0], q[1], q[2], q[3],
                              ImVec2(0, 1), ImVec2(fill, 1), ImVec2(fill, 0), ImVec2(0, 0),
                              rgba(img.color));
        else
            list.AddQuadFilled(q[0], q[1], q[2], q[3], rgba(img.color));
        return;
    }
    if (img.sprite) {
        // GL textures hold the picture bottom row first.
        list.AddImage(textureId(textures.get(img.sprite)), a, b, ImVec2(0, 1), ImVec2(fill, 0),
                      rgba(img.color));
    } else {
        list.AddRectFilled(a, b, rgba(img.color));
    }
}

void paintFace(const UiItem& it, ImDrawList& list, bool usable, bool held) {
    const ImVec2 a(it.rect.x, it.rect.y), b(it.rect.x + it.rect.width, it.rect.y + it.rect.height);
    const float round = std::min(it.rect.height, it.rect.width) * 0.18f;
    Color face = it.press ? Color{0.85f, 0.45f, 0.15f, 0.92f} : Color{0.16f, 0.42f, 0.78f, 0.92f};
    if (held)
        face = {face.r * 0.7f, face.g * 0.7f, face.b * 0.7f, face.a};
    list.AddRectFilled(a, b, rgba(face, usable ? 1 : 0.45f), round);
    list.AddRect(a, b, rgba({1, 1, 1, 0.8f}, usable ? 1 : 0.45f), round, 0, 2);
}

void paintSlider(const UiItem& it, ImDrawList& list) {
    const Slider& s = *it.slider;
    const Rect r = it.rect;
    const float t = s.normalizedValue();
    const bool vertical = r.height > r.width;
    const float alpha = s.interactable ? 1 : 0.45f;
    list.AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.width, r.y + r.height),
                       rgba({0.1f, 0.1f, 0.12f, 0.7f}, alpha), 6);
    ImVec2 handle;
    if (vertical) {
        // Fills from the bottom up: at t = 0.25, with r.y 100 and height 200, the top edge is at
        // 250.
        const float y = r.y + r.height * (1 - t);
        list.AddRectFilled(ImVec2(r.x, y), ImVec2(r.x + r.width, r.y + r.height),
                           rgba({0.3f, 0.75f, 0.35f, 0.85f}, alpha), 6);
        handle = ImVec2(r.x + r.width / 2, y);
    } else {
        const float x = r.x + r.width * t;
        list.AddRectFilled(ImVec2(r.x, r.y), ImVec2(x, r.y + r.height),
                           rgba({0.3f, 0.75f, 0.35f, 0.85f}, alpha), 6);
        handle = ImVec2(x, r.y + r.height / 2);
    }
    // At 0.6 of the thickness the knob sticks out past the bar: 40 thick gives 24; thin bars still
    // get 6.
    const float radius = std::max(6.0f, std::min(r.width, r.height) * 0.6f);
    list.AddCircleFilled(handle, radius, rgba({0.95f, 0.95f, 0.95f, 1}, alpha));
    list.AddCircle(handle, radius, rgba({0.2f, 0.2f, 0.2f, 1}, alpha), 0, 2);
}

void paintLabel(const UiItem& it, ImDrawList& list, ImFont* font) {
    const TextLabel& label = *it.label;
    if (label.text.empty())
        return;
    const float size = std::max(1.0f, label.fontSize * it.unit);
    const char* begin = label.text.data();
    const char* end = begin + label.text.size();
    const float wrap = it.rect.width > 0 ? it.rect.width : 0;
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, wrap, begin, end);
    // Text larger than the rectangle starts at its left or top edge rather than before it, so its
    // beginning is not pushed out.
    const ImVec2 at(it.rect.x + std::max(0.0f, (it.rect.width - extent.x) / 2),
                    it.rect.y + std::max(0.0f, (it.rect.height - extent.y) / 2));
    list.AddText(font, size, at, rgba(label.color), begin, end, wrap);
}

// The next code point of UTF-8 `s` from `i` on (which it moves past it); U+FFFD for a
// broken sequence, which it skips a byte of.
unsigned nextCodePoint(std::string_view s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = b(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    const int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A stray continuation byte gives -1; a sequence cut off by the end of the text is refused
    // here, before b() would read past it.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Strips the length marker from the lead byte. For E2 82 AC the mask is 0x0F, leaving 2; the
    // next bytes add 0x02 and 0x2C, which gives U+20AC.
    unsigned cp = c & (0x3Fu >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((b(i + static_cast<size_t>(k)) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b(i + static_cast<size_t>(k)) & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

}  // namespace

bool letterText(const ImFont* font, std::string_view text, int width, int height,
                std::vector<uint8_t>& cover) {
    const ImFontAtlas* atlas = font ? font->ContainerAtlas : nullptr;
    // The glyphs are copied from the atlas's pixels in memory, so this fails once ImGui has been
    // told to drop them, for example by ClearTexData().
    if (!atlas || !atlas->TexPixelsAlpha8 || width < 1 || height < 1 || font->FontSize <= 0)
        return false;
    cover.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    std::vector<const ImFontGlyph*> glyphs;
    float advance = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned cp = nextCodePoint(text, i);
        // ImWchar may be 16 bits wide, where U+1F600 would be cut to 0xF600 and pick an unrelated
        // glyph.
        const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(cp <= 0xFFFF ? cp : 0xFFFD));
        if (!g)
            continue;
        glyphs.push_back(g);
        advance += g->AdvanceX;
    }
    // Text with nothing to draw still succeeds, with the map left at zeros.
    if (glyphs.empty() || advance <= 0)
        return true;
    // The tighter limit decides: a 256 x 64 board with font size 32 and advance 200 allows 1.44 by
    // height and about 1.13 by width, so 1.13 is used.
    const float scale = std::min(static_cast<float>(height) * 0.72f / font->FontSize,
                                 static_cast<float>(width) * 0.88f / advance);
    float pen = (static_cast<float>(width) - advance * scale) / 2;
    const float top = (static_cast<float>(height) - font->FontSize * scale) / 2;
    const int aw = atlas->TexWidth, ah = atlas->TexHeight;
    const unsigned char* alpha = atlas->TexPixelsAlpha8;
    for (const ImFontGlyph* g : glyphs) {
        const float x0 = pen + g->X0 * scale, x1 = pen + g->X1 * scale;
        const float y0 = top + g->Y0 * scale, y1 = top + g->Y1 * scale;
        // Moved on before the skip below, so spaces keep their width.
        pen += g->AdvanceX * scale;
        if (!g->Visible || x1 <= x0 || y1 <= y0)
            continue;
        // Rounding outwards takes in pixels the glyph partly covers; the limits keep the writes
        // inside the map when it overhangs.
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
        const int ix1 = std::min(width, static_cast<int>(std::ceil(x1)));
        const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
        const int iy1 = std::min(height, static_cast<int>(std::ceil(y1)));
        for (int y = iy0; y < iy1; ++y) {
            const float v = g->V0 + (g->V1 - g->V0) * ((static_cast<float>(y) + 0.5f - y0) / (y1 - y0));
            const int ay = std::clamp(static_cast<int>(v * static_cast<float>(ah)), 0, ah - 1);
            for (int x = ix0; x < ix1; ++x) {
                const float u =
                    g->U0 + (g->U1 - g->U0) * ((static_cast<float>(x) + 0.5f - x0) / (x1 - x0));
                const int ax = std::clamp(static_cast<int>(u * static_cast<float>(aw)), 0, aw - 1);
                uint8_t& c = cover[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                // Glyph boxes can overlap; keeping the larger value stops the empty margin of one
                // from erasing its neighbour.
                c = std::max(c, alpha[static_cast<size_t>(ay) * static_cast<size_t>(aw) + static_cast<size_t>(ax)]);
            }
        }
    }
    return true;
}

void paintUi(const std::vector<UiItem>& items, ImDrawList& list, ImFont* font,
             TextureCache& textures) {
    for (const UiItem& it : items) {
        // The paint functions work from the full rect, so the clip does the cutting; a clip
        // already on the list narrows it further, and the pop below must match this push.
        if (it.clipped)
            list.PushClipRect(ImVec2(it.shown.x, it.shown.y),
                              ImVec2(it.shown.x + it.shown.width, it.shown.y + it.shown.height),
                              true);
        if (it.image)
            paintImage(it, list, textures);
        if (it.slider) {
            paintSlider(it, list);
        } else if ((it.button || it.press) && !it.image) {
            const bool usable = it.button ? it.button->interactable : it.press->interactable;
            paintFace(it, list, usable, it.press && it.press->isPressed());
        }
        if (it.label && font)
            paintLabel(it, list, font);
        if (it.clipped)
            list.PopClipRect();
    }
}

}  // namespace cb::window
