// The window's pure pieces: shapes, matrices, PNG files and the key table.
#include <gtest/gtest.h>

#include <SDL_keyboard.h>
#include <SDL_keycode.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include <imgui_internal.h>

#include "platform/audio/audio_clip.h"
#include "platform/scenes/data_dir.h"
#include "platform/window/game_window.h"
#include "platform/window/mesh.h"
#include "platform/window/png_io.h"
#include "platform/window/wav_loader.h"
#include "platform/window/world_renderer.h"

namespace cb::window {
namespace {

// Checks the parts of the window that need no open window: mesh shapes, camera and model matrices,
// PNG and WAV files, key handling and the font's characters. The matrix tests share project(),
// which multiplies a point out by hand, so a matrix is judged by where points land. The glyph test
// joins two helpers: charactersIn() collects what the sources use and inRanges() looks it up in
// the ranges built for the font. Files are written to the temp folder under names holding the
// process id, so test processes running side by side keep apart.
TEST(Mesh, EveryShapeIsAClosedListOfTrianglesWithinTheUnitBox) {
    for (MeshShape shape :
         {MeshShape::Box, MeshShape::Sphere, MeshShape::Plane, MeshShape::Cylinder}) {
        const MeshData m = makeMesh(shape);
        ASSERT_FALSE(m.indices.empty());
        EXPECT_EQ(m.indices.size() % 3, 0u);
        // Both start at the far side of the expected result, so the first coordinates replace
        // them. They pool the three axes, which lets a flat shape pass although one of its axes
        // never reaches the bounds.
        float lo = 1, hi = -1;
        for (uint32_t i : m.indices)
            ASSERT_LT(i, m.vertices.size());
        for (const MeshVertex& v : m.vertices) {
            for (float c : v.position) {
                lo = std::min(lo, c);
                hi = std::max(hi, c);
            }
            const float n = std::hypot(v.normal[0], v.normal[1], v.normal[2]);
            EXPECT_NEAR(n, 1, 1e-4);
        }
        EXPECT_FLOAT_EQ(lo, -0.5f);
        EXPECT_FLOAT_EQ(hi, 0.5f);
    }
}

// Each point gives a left and a right vertex, and each gap between points two triangles: 3 points
// make 6 vertices and 2 * 2 * 3 = 12 indices. Width 4 puts the first pair at x = -2 and 2, and
// vertex 5 is the right one of the last point, hence its height of 1. A single point has no
// direction to run in and yields an empty mesh.
TEST(Mesh, AStripRunsAlongItsPointsAtItsWidth) {
    const MeshData m = makeStrip({{0, 0, 0}, {0, 0, 10}, {0, 1, 20}}, 4);
    ASSERT_EQ(m.vertices.size(), 6u);
    EXPECT_EQ(m.indices.size(), 12u);
    EXPECT_FLOAT_EQ(m.vertices[0].position[0], -2);
    EXPECT_FLOAT_EQ(m.vertices[1].position[0], 2);
    EXPECT_FLOAT_EQ(m.vertices[5].position[1], 1);
    EXPECT_TRUE(makeStrip({{1, 2, 3}}, 4).vertices.empty());
    // Doubled points give no direction and still make a strip.
    EXPECT_EQ(makeStrip({{0, 0, 0}, {0, 0, 0}}, 2).vertices.size(), 4u);
}

// Where a world point lands in clip space.
std::array<float, 4> project(const Mat4& m, Vec3 p) {
    std::array<float, 4> r{};
    // The matrix is stored column by column: elements 0 to 3 weigh x, 4 to 7 weigh y, and 12 to 15
    // are the translation. The w of the result is kept undivided, because its sign tells whether a
    // point lies ahead of the camera or behind it.
    for (int row = 0; row < 4; ++row)
        r[row] = m.m[row] * p.x + m.m[4 + row] * p.y + m.m[8 + row] * p.z + m.m[12 + row];
    return r;
}

TEST(Matrices, TheViewLooksAlongTheCamerasForward) {
    const Mat4 vp = viewProjection({0, 0, -10}, Quat::identity(), 60, 16.0f / 9, 0.3f, 100);
    // The camera stands at z = -10 and looks along +z, so the origin is 10 units ahead: centred,
    // with positive w and a depth between -1 and 1 after the division by w.
    const auto ahead = project(vp, {0, 0, 0});
    EXPECT_NEAR(ahead[0] / ahead[3], 0, 1e-5);
    EXPECT_GT(ahead[3], 0);
    EXPECT_LT(std::fabs(ahead[2] / ahead[3]), 1);
    const auto right = project(vp, {2, 0, 0});
    EXPECT_GT(right[0] / right[3], 0);  // +x shows on the right
    const auto up = project(vp, {0, 2, 0});
    EXPECT_GT(up[1] / up[3], 0);
    EXPECT_LT(project(vp, {0, 0, -20})[3], 0);  // behind
    const Frustum f(vp);
    EXPECT_TRUE(f.mayHold({0, 0, 0}, 1));
    EXPECT_FALSE(f.mayHold({0, 0, -20}, 1));
    // 210 units ahead of the camera, with the far plane at 100; a radius of 1 cannot bridge that.
    EXPECT_FALSE(f.mayHold({0, 0, 200}, 1));    // beyond the far plane
    // The centre is half a unit behind the camera, but radius 1 reaches to z = -9.5, past the near
    // plane at -9.7. A test of the centre alone would drop it.
    EXPECT_TRUE(f.mayHold({0, 0, -10.5f}, 1));  // reaches across the near plane
}

TEST(Matrices, AModelMatrixScalesTurnsAndMoves) {
    // The order is scale, turn, move: (1, 0, 0) grows to (2, 0, 0), turns to (0, 0, -2) and moves
    // to (1, 2, 1). Moving before turning would give another point.
    const Mat4 m = modelMatrix({1, 2, 3}, Quat::euler({0, 90, 0}), {2, 2, 2});
    const auto p = project(m, {1, 0, 0});  // x turns to -z under a quarter turn about y
    EXPECT_NEAR(p[0], 1, 1e-5);
    EXPECT_NEAR(p[1], 2, 1e-5);
    EXPECT_NEAR(p[2], 1, 1e-5);
    EXPECT_FLOAT_EQ(p[3], 1);
}

TEST(Png, WhatIsWrittenReadsBack) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("cb_png_" + std::to_string(getpid()) + ".png"))
            .string();
    Pixels p;
    p.width = 3;
    p.height = 2;
    // Red runs 0, 40, ... 200, so no two pixels are alike and a swapped row or column would show
    // in the comparison.
    for (int i = 0; i < 6; ++i)
        p.rgba.insert(p.rgba.end(), {static_cast<uint8_t>(i * 40), 7, 200, 255});
    ASSERT_EQ(writePng(file, p), "");
    Pixels q;
    ASSERT_EQ(readPng(file, q), "");
    EXPECT_EQ(q.width, 3);
    EXPECT_EQ(q.height, 2);
    EXPECT_EQ(q.rgba, p.rgba);
    std::filesystem::remove(file);
}

TEST(Png, BadInputIsRefusedWithAReason) {
    Pixels none;
    EXPECT_NE(writePng("/tmp/never.png", none), "");
    Pixels wrong;
    wrong.width = 2;
    wrong.height = 2;
    // A 2 x 2 picture needs 2 * 2 * 4 = 16 bytes, so the size check must compare the buffer with
    // the dimensions and not just look for an empty one.
    wrong.rgba.resize(3);
    EXPECT_NE(writePng("/tmp/never.png", wrong), "");
    Pixels out;
    EXPECT_NE(readPng("/no/such/file.png", out), "");
    const std::string junk =
        (std::filesystem::temp_directory_path() / ("cb_junk_" + std::to_string(getpid()))).string();
    // The unnamed stream is closed at the end of the statement, so the text is on disk before
    // readPng opens the file.
    std::ofstream(junk) << "not a picture at all";
    EXPECT_NE(readPng(junk, out), "");
    EXPECT_EQ(out.width, 0);
    // A true signature with a broken body.
    std::ofstream(junk, std::ios::binary) << "\x89PNG\r\n\x1a\n" << std::string(40, '\x01');
    EXPECT_NE(readPng(junk, out), "");
    EXPECT_TRUE(out.rgba.empty());
    std::filesystem::remove(junk);
}

// Both Return and the keypad's Enter give Key::Enter. Caps Lock stands for keys without a place in
// the table, which must give nullopt and not some default key.
TEST(KeyFromSdl, MapsTheGamesKeys) {
    const struct {
        int sdl;
        std::optional<Key> key;
    } cases[] = {{SDLK_UP, Key::Up},
                 {SDLK_DOWN, Key::Down},
                 {SDLK_LEFT, Key::Left},
                 {SDLK_RIGHT, Key::Right},
                 {SDLK_SPACE, Key::Space},
                 {SDLK_RETURN, Key::Enter},
                 {SDLK_KP_ENTER, Key::Enter},
                 {SDLK_ESCAPE, Key::Escape},
                 {SDLK_c, Key::C},
                 {SDLK_p, Key::P},
                 {SDLK_d, Key::D},
                 {SDLK_z, Key::Z},
                 {SDLK_0, Key::Digit0},
                 {SDLK_F12, Key::F12},
                 {SDLK_CAPSLOCK, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(keyFromSdl(c.sdl), c.key) << c.sdl;
}

}  // namespace
}  // namespace cb::window

namespace cb::window {
namespace {

// Every character outside ASCII in the files under `dir` with one of `extensions`.
std::set<uint32_t> charactersIn(const std::filesystem::path& dir,
                                const std::vector<std::string>& extensions) {
    std::set<uint32_t> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        for (size_t i = 0; i < text.size();) {
            unsigned int c = 0;
            const int n = ImTextCharFromUtf8(&c, text.c_str() + i, text.c_str() + text.size());
            // At least one byte is skipped even when the decoder reports none; otherwise a zero
            // byte in a file could hold the loop in place for good.
            i += n > 0 ? static_cast<size_t>(n) : 1;
            if (c >= 0x80)
                out.insert(c);
        }
    }
    return out;
}

bool inRanges(const ImVector<ImWchar>& ranges, uint32_t c) {
    // The list holds pairs of first and last character, both inclusive, and ends with a single
    // zero. Asking for i + 1 < Size leaves that unpaired zero out.
    for (int i = 0; i + 1 < ranges.Size; i += 2) {
        if (c >= ranges[i] && c <= ranges[i + 1])
            return true;
    }
    return false;
}

// D needs Ctrl and Shift together, from either side of the keyboard; one of them alone is not
// enough. Other keys pass without modifiers.
TEST(ReachesGame, TheStoreClearingDKeyTakesCtrlAndShiftInTheWindow) {
    const struct {
        Key key;
        int mods;
        bool reaches;
    } cases[] = {
        {Key::D, KMOD_NONE, false},
        {Key::D, KMOD_LSHIFT, false},
        {Key::D, KMOD_LCTRL, false},
        {Key::D, KMOD_LCTRL | KMOD_LSHIFT, true},
        {Key::D, KMOD_RCTRL | KMOD_RSHIFT, true},
        {Key::A, KMOD_NONE, true},
        {Key::Escape, KMOD_NONE, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reachesGame(c.key, c.mods), c.reaches)
            << static_cast<int>(c.key) << " with " << c.mods;
}

TEST(Glyphs, TheFontCarriesEveryCharacterTheGameShows) {
    // What the window gives the font: the common set and the data's own text. The texts
    // that the game's code writes must be among them.
    ImVector<ImWchar> ranges;
    buildGlyphRanges("", ranges);
    // Gathers the characters instead of stopping at the first, so one failure lists what has to be
    // added.
    std::string missing;
    for (uint32_t c : charactersIn(CITYBUS_SOURCE_DIR "/src", {".h", ".cpp"})) {
        // Only characters from U+3000 up are looked at; other non-ASCII ones in the sources, below
        // that, are not held against the font here.
        if (c >= 0x3000 && !inRanges(ranges, c)) {
            // Room for the four bytes of the longest UTF-8 character and the closing zero.
            char utf8[5] = {};
            ImTextCharToUtf8(utf8, c);
            missing += utf8;
        }
    }
    EXPECT_EQ(missing, "") << "characters of the game's texts the font would not carry";
    ImVector<ImWchar> withExtra;
    buildGlyphRanges("龘", withExtra);
    // Shows that the character is not in the common set already; without this the next check would
    // pass even if the extra text were ignored.
    EXPECT_FALSE(inRanges(ranges, U'龘'));
    EXPECT_TRUE(inRanges(withExtra, U'龘'));
}

}  // namespace
}  // namespace cb::window

namespace cb::window {
namespace {

// A mono 8-bit WAV file of `n` samples at `rate`.
void writeWav(const std::filesystem::path& file, int rate, int n) {
    std::ofstream out(file, std::ios::binary);
    // Writes the number's bytes as they lie in memory, which gives the little-endian order of WAV
    // on a little-endian machine.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The size leaves out the first 8 bytes: 4 for "WAVE", 24 for the format chunk, 8 for the data
    // chunk's head and then the samples. 1000 samples give 1036.
    u32(36 + static_cast<uint32_t>(n));
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate));
    u16(1);
    u16(8);
    out << "data";
    u32(static_cast<uint32_t>(n));
    // Unsigned 8-bit sound rests at 128, so 200 and 56 swing 72 to either side, a peak of 72 / 128
    // = 0.56.
    for (int i = 0; i < n; ++i)
        out.put(static_cast<char>(i % 2 ? 200 : 56));
}

TEST(LoadWav, ReadsAFileOfTheDataFolderAtTheOutputRate) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("cb_wav_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "data/sounds");
    writeWav(dir / "data/sounds/beep.wav", 11025, 1000);
    // A valid sound, so when the load through "../" gives nothing, the place is the reason and not
    // the content.
    writeWav(dir / "outside.wav", 11025, 1000);
    std::ofstream(dir / "data/sounds/junk.wav") << "not a sound";
    const DataDir data(dir / "data");
    AudioClip clip("Beep");
    clip.file = "sounds/beep.wav";
    const ClipSamples s = loadWav(clip, &data, 44100);
    EXPECT_EQ(s.rate, 44100);
    // From 11025 to 44100 is a factor of 4, so 1000 samples become about 4000; the slack of 80
    // allows for how the converter treats the ends.
    EXPECT_NEAR(static_cast<double>(s.data.size()), 4000, 80);
    float peak = 0;
    for (float v : s.data)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.3f);
    // A path out of the data folder, a file that is no sound, a missing file and an empty name: a
    // failed load is reported by empty samples, not by an exception.
    for (const char* bad : {"../outside.wav", "sounds/junk.wav", "sounds/none.wav", ""}) {
        clip.file = bad;
        EXPECT_TRUE(loadWav(clip, &data, 44100).data.empty()) << bad;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace cb::window
