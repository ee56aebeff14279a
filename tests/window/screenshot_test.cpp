// The window under a virtual display: the menu, the driving HUD reached by script from the
// menu, and the completion screen, each written as a screenshot and looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/window/png_io.h"
#include "xvfb_session.h"

namespace cb::window {
namespace {

const std::string kData = CITYBUS_SOURCE_DIR "/tests/window/data";
const std::string kGameData = CITYBUS_SOURCE_DIR "/data";

struct Stats {
    double mean = 0, deviation = 0;
};

// Brightness over a rectangle of the picture (clipped to it).
Stats brightness(const Pixels& p, int x0, int y0, int w, int h) {
    double sum = 0, squares = 0;
    long n = 0;
    for (int y = std::max(0, y0); y < std::min(p.height, y0 + h); ++y) {
        for (int x = std::max(0, x0); x < std::min(p.width, x0 + w); ++x) {
            const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
            const double v = 0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2];
            sum += v;
            squares += v * v;
            ++n;
        }
    }
    if (n == 0)
        return {};
    const double mean = sum / n;
    return {mean, std::sqrt(std::max(0.0, squares / n - mean * mean))};
}

size_t distinctColours(const Pixels& p) {
    std::set<uint32_t> seen;
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4 * 7)
        seen.insert(p.rgba[i] << 16 | p.rgba[i + 1] << 8 | p.rgba[i + 2]);
    return seen.size();
}

// Share of the pixels of a rectangle that are the sliders' green fill.
double greenShare(const Pixels& p, int x0, int y0, int w, int h) {
    long green = 0, n = 0;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
            green += (px[1] > 150 && px[0] < 120 && px[2] < 130) ? 1 : 0;
            ++n;
        }
    }
    return n ? static_cast<double>(green) / n : 0;
}

class WindowScreenshots : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { display_ = new test::XvfbSession(); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override {
        if (!display_->available())
            GTEST_SKIP() << "no virtual display: " << display_->why();
        dir_ = std::filesystem::temp_directory_path() /
               ("citybus_window_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Plays from `scene` (with `script`) and loads the screenshot taken after `after` s.
    // An empty `scene` starts where the game starts.
    Pixels shoot(const std::string& scene, double after, const std::string& script = {},
                 const std::string& data = kData) {
        const std::string file = (dir_ / "shot.png").string();
        std::vector<std::string> argv = {
            CITYBUS_BINARY, "play",         "--data", data,      "--store",
            ":memory:",     "--screenshot", file,     "--after", std::to_string(after)};
        if (!scene.empty()) {
            argv.push_back("--scene");
            argv.push_back(scene);
        }
        if (!script.empty()) {
            argv.push_back("--script");
            argv.push_back(CITYBUS_SOURCE_DIR "/tests/window/scripts/" + script);
        }
        EXPECT_EQ(test::runProgram(argv, display_->environment()), 0);
        Pixels p;
        EXPECT_EQ(readPng(file, p), "");
        std::ifstream labels(file + ".labels.json");
        labels_ = nlohmann::json::parse(labels, nullptr, false);
        return p;
    }

    // Every label that nothing covers shows strokes of its text: pixels well apart from
    // the rectangle's usual colour. Returns how many were looked at.
    int expectLabelsDrawn(const Pixels& p) const {
        EXPECT_TRUE(labels_.is_array());
        int looked = 0;
        for (const auto& l : labels_) {
            if (!l.contains("text") || l["covered"].get<bool>())
                continue;
            const auto r = l["rect"];
            const int x = static_cast<int>(r[0].get<double>()),
                      y = static_cast<int>(r[1].get<double>());
            const int w = static_cast<int>(r[2].get<double>()),
                      h = static_cast<int>(r[3].get<double>());
            EXPECT_GE(strokes(p, x, y, w, h), 12)
                << "label \"" << l["text"].get<std::string>() << "\" shows no text";
            ++looked;
        }
        return looked;
    }

    // Pixels of the rectangle whose brightness is far from the rectangle's median.
    static int strokes(const Pixels& p, int x0, int y0, int w, int h) {
        std::vector<int> values;
        for (int y = std::max(0, y0); y < std::min(p.height, y0 + h); ++y) {
            for (int x = std::max(0, x0); x < std::min(p.width, x0 + w); ++x) {
                const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
                values.push_back((299 * px[0] + 587 * px[1] + 114 * px[2]) / 1000);
            }
        }
        if (values.empty())
            return 0;
        std::vector<int> sorted = values;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                         sorted.end());
        const int median = sorted[sorted.size() / 2];
        int n = 0;
        for (int v : values)
            n += std::abs(v - median) > 40 ? 1 : 0;
        return n;
    }

    static void expectNotBlank(const Pixels& p) {
        ASSERT_EQ(p.width, 1280);
        ASSERT_EQ(p.height, 720);
        EXPECT_GT(brightness(p, 0, 0, p.width, p.height).deviation, 15);
        EXPECT_GT(distinctColours(p), 16u);
    }
    // A label's rectangle holds drawn strokes: bright and dark pixels side by side.
    static void expectGlyphs(const Pixels& p, int x, int y, int w, int h) {
        EXPECT_GT(brightness(p, x, y, w, h).deviation, 12)
            << "no text in [" << x << ", " << y << ", " << w << ", " << h << "]";
    }

    static test::XvfbSession* display_;
    std::filesystem::path dir_;
    nlohmann::json labels_;
};

test::XvfbSession* WindowScreenshots::display_ = nullptr;

TEST_F(WindowScreenshots, MainMenuShowsItsTitleAndButtonCaptions) {
    const Pixels p = shoot("Menu", 0.5);
    expectNotBlank(p);
    expectGlyphs(p, 390, 120, 500, 100);  // Title
    expectGlyphs(p, 490, 300, 300, 90);   // Play's caption
    expectGlyphs(p, 490, 420, 300, 90);   // Settings' caption
    // A label without text leaves its panel plain: the glyph checks can tell.
    EXPECT_LT(brightness(p, 495, 545, 290, 50).deviation, 2);
    EXPECT_EQ(strokes(p, 495, 545, 290, 50), 0);
    EXPECT_EQ(expectLabelsDrawn(p), 3);
}

TEST_F(WindowScreenshots, ScriptedClickLeadsFromTheMenuToTheDrivingHud) {
    const Pixels p = shoot("Menu", 1.5, "menu_to_hud.json");
    expectNotBlank(p);
    expectGlyphs(p, 40, 30, 300, 70);     // the speed display on its panel
    expectGlyphs(p, 540, 560, 200, 100);  // the open-door button's caption
    expectGlyphs(p, 960, 560, 160, 100);  // the brake's caption
    // The throttle was dragged to 20 of 30: its lower two thirds are filled ...
    EXPECT_GT(greenShare(p, 1165, 460, 50, 190), 0.8);
    EXPECT_LT(greenShare(p, 1165, 310, 50, 50), 0.1);
    // ... and the Left key moved the turn slider from the middle to its left end.
    EXPECT_LT(greenShare(p, 100, 605, 60, 50), 0.1);
}

TEST_F(WindowScreenshots, CompletionScreenShowsTitleTimeAndNextButton) {
    const Pixels p = shoot("Complete", 0.5);
    expectNotBlank(p);
    expectGlyphs(p, 340, 90, 600, 100);  // Title
    expectGlyphs(p, 390, 370, 500, 70);  // EndTime
    expectGlyphs(p, 490, 480, 300, 90);  // Next's caption
}

// The shipped game, played from its first scene by script as a person would.
TEST_F(WindowScreenshots, GameMainMenuAfterTheConsent) {
    const Pixels p = shoot("", 0.3, "game_menu.json", kGameData);
    expectNotBlank(p);
    EXPECT_GE(expectLabelsDrawn(p), 3);
}

TEST_F(WindowScreenshots, GameDrivingHudOfTheFirstLevel) {
    const Pixels p = shoot("", 0.5, "game_hud.json", kGameData);
    expectNotBlank(p);
    EXPECT_GE(expectLabelsDrawn(p), 3);
}

TEST_F(WindowScreenshots, GameCompletionScreenOfTheFirstLevel) {
    const Pixels p = shoot("", 0.5, "game_complete.json", kGameData);
    expectNotBlank(p);
    EXPECT_GE(expectLabelsDrawn(p), 3);
}

TEST_F(WindowScreenshots, TheGamesQuitButtonClosesTheWindow) {
    // The script ends with half a minute of waiting, and the run would go on for ten
    // more; the window closes at once instead, with success. Killed at 90 s otherwise.
    EXPECT_EQ(test::runProgram(
                  {CITYBUS_BINARY, "play", "--data", kGameData, "--store", ":memory:", "--script",
                   CITYBUS_SOURCE_DIR "/tests/window/scripts/game_quit.json", "--seconds", "600"},
                  display_->environment(), 90),
              0);
}

TEST_F(WindowScreenshots, ClosingBeforeTheScreenshotIsAFailure) {
    const std::string file = (dir_ / "never.png").string();
    EXPECT_EQ(test::runProgram(
                  {CITYBUS_BINARY, "play", "--data", kGameData, "--store", ":memory:", "--script",
                   CITYBUS_SOURCE_DIR "/tests/window/scripts/game_quit.json", "--screenshot", file},
                  display_->environment()),
              1);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(WindowScreenshots, ABadScriptEndsTheWindowWithStatusTwo) {
    const std::string script = (dir_ / "bad.json").string();
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[{\"wiggle\": 1}]", f);
        std::fclose(f);
    }
    EXPECT_EQ(test::runProgram({CITYBUS_BINARY, "play", "--data", kData, "--store",
                                ":memory:", "--script", script, "--seconds", "1"},
                               display_->environment()),
              2);
}

TEST_F(WindowScreenshots, AScriptStepThatFailsEndsTheWindowWithStatusOne) {
    const std::string script = (dir_ / "missing.json").string();
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[{\"click\": \"Canvas/NoSuchButton\"}]", f);
        std::fclose(f);
    }
    EXPECT_EQ(test::runProgram({CITYBUS_BINARY, "play", "--data", kData, "--store",
                                ":memory:", "--script", script, "--seconds", "2"},
                               display_->environment()),
              1);
}

}  // namespace
}  // namespace cb::window
