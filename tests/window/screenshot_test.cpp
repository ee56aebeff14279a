// The window under a virtual display: the menu, the driving HUD reached by script from the
// menu, and the completion screen, each written as a screenshot and looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/ui/rect_layout.h"
#include "platform/window/png_io.h"
#include "display_test.h"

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

class WindowScreenshots : public test::DisplayTest<WindowScreenshots> {
  protected:
    WindowScreenshots() : DisplayTest("citybus_window") {}

    // Plays from `scene` (with `script`) and loads the screenshot taken after `after` s.
    // An empty `scene` starts where the game starts.
    Pixels shoot(const std::string& scene, double after, const std::string& script = {},
                 const std::string& data = kData, const std::string& size = {}) {
        const std::string file = (dir_ / "shot.png").string();
        std::vector<std::string> argv = {
            CITYBUS_BINARY, "play",         "--data", data,      "--store",
            ":memory:",     "--screenshot", file,     "--after", std::to_string(after)};
        if (!scene.empty()) {
            argv.push_back("--scene");
            argv.push_back(scene);
        }
        if (!size.empty()) {
            argv.push_back("--size");
            argv.push_back(size);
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

    nlohmann::json labels_;
};


// The shipped game's screens at the window sizes a player may have, reached by script
// from the first scene: what the player can press lies wholly in the window, and no two
// such widgets overlap (those a modal panel covers cannot be pressed and do not count).
struct ShippedScreen {
    const char* name;
    const char* script;
    const char* blockedWidget;  // a widget that a modal panel covers here, or nullptr
};
constexpr ShippedScreen kShippedScreens[] = {
    {"MainMenu", "game_menu.json", nullptr},
    {"Shop", "game_shop.json", nullptr},
    {"LevelSelect", "game_level_select.json", nullptr},
    {"Hud", "game_hud.json", nullptr},
    {"Pause", "game_pause.json", "Game/Canvas/HUD/PlayerUI/Brake"},
    {"Completion", "game_complete.json", "Game/Canvas/HUD/PauseButton"},
};
constexpr const char* kWindowSizes[] = {"1280x720", "800x600", "720x1280"};

class ShippedScreenSizes
    : public WindowScreenshots,
      public ::testing::WithParamInterface<std::tuple<ShippedScreen, const char*>> {};

Rect rectOf(const nlohmann::json& entry) {
    const auto& r = entry["rect"];
    return {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
}

TEST_P(ShippedScreenSizes, EveryWidgetToPressIsInTheWindowAndClearOfTheOthers) {
    const auto [screen, size] = GetParam();
    const Pixels p = shoot("", 0.3, screen.script, kGameData, size);
    const std::string expected = std::to_string(p.width) + "x" + std::to_string(p.height);
    ASSERT_EQ(expected, size);
    ASSERT_TRUE(labels_.is_array());
    std::vector<std::pair<std::string, Rect>> reachable;
    bool blockedSeen = screen.blockedWidget == nullptr;
    for (const auto& e : labels_) {
        if (!e.contains("widget"))
            continue;
        const std::string name = e["widget"].get<std::string>();
        if (screen.blockedWidget && name == screen.blockedWidget) {
            EXPECT_FALSE(e["reachable"].get<bool>()) << name << " can be pressed under the panel";
            blockedSeen = true;
        }
        if (e["reachable"].get<bool>())
            reachable.emplace_back(name, rectOf(e));
    }
    EXPECT_TRUE(blockedSeen) << screen.blockedWidget << " is not drawn";
    EXPECT_FALSE(reachable.empty());
    constexpr float kSlack = 0.5f;
    for (size_t i = 0; i < reachable.size(); ++i) {
        const auto& [name, r] = reachable[i];
        EXPECT_TRUE(r.x >= -kSlack && r.y >= -kSlack && r.x + r.width <= p.width + kSlack &&
                    r.y + r.height <= p.height + kSlack)
            << name << " is not wholly in the window";
        const Rect inner{r.x + kSlack, r.y + kSlack, r.width - 2 * kSlack, r.height - 2 * kSlack};
        for (size_t k = i + 1; k < reachable.size(); ++k)
            EXPECT_FALSE(inner.overlaps(reachable[k].second))
                << name << " overlaps " << reachable[k].first;
    }
    if (std::string(screen.name) == "Completion") {
        // The title keeps its text and the time row reads minutes:seconds.
        bool title = false, time = false;
        for (const auto& e : labels_) {
            if (!e.contains("text"))
                continue;
            const std::string t = e["text"].get<std::string>();
            title = title || t == "关卡完成!";
            time = time || (t.find(':') != std::string::npos &&
                            t.find_first_not_of("0123456789:") == std::string::npos);
        }
        EXPECT_TRUE(title);
        EXPECT_TRUE(time);
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedScreenSizes,
                         ::testing::Combine(::testing::ValuesIn(kShippedScreens),
                                            ::testing::ValuesIn(kWindowSizes)),
                         [](const auto& info) {
                             std::string size = std::get<1>(info.param);
                             size[size.find('x')] = '_';
                             return std::string(std::get<0>(info.param).name) + "_" + size;
                         });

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

TEST_F(WindowScreenshots, TheGamesLogGoesToAFileBesideTheStore) {
    const std::filesystem::path store = dir_ / "progress" / "settings.db";
    EXPECT_EQ(test::runProgram({CITYBUS_BINARY, "play", "--data", kData, "--store", store.string(),
                                "--scene", "Missing", "--seconds", "1"},
                               display_->environment()),
              1);
    // The start scene's failure is in the log file, beside the store.
    std::ifstream log(dir_ / "progress" / "citybus.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("[error]"), std::string::npos) << text.str();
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
