// The desktop window: an SDL2 window with an OpenGL 3.3 core context, the world drawn by
// WorldRenderer, the widgets by the immediate-mode UI library with a CJK font, the mouse
// and keyboard turned into Input keys, HUD keys and widget actions, and sound through
// an SDL audio device mixing the audio sources.
//
// A displayed frame of the front-end: zero or more logic frames, each with
// rememberPoses() before it and pollEvents() in its input phase, then render() at the
// display's place between the last two logic frames, then present(). readPixels() reads
// back what render() drew, before present().
#pragma once

#include <imgui.h>

#include <memory>
#include <optional>
#include <string>
#include <cstdint>
#include <vector>

#include "platform/window/audio_mix.h"
#include "platform/window/hud_keys.h"
#include "platform/window/png_io.h"
#include "platform/window/pose_history.h"
#include "platform/window/ui_layer.h"
#include "platform/window/world_renderer.h"

struct SDL_Window;

namespace cb {
class World;
class Input;
class DataDir;
class Renderer;
}  // namespace cb

namespace cb::window {

class TextureCache;
class WorldRenderer;

struct WindowConfig {
    static constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    std::string title = "citybus";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    // Multisampling of the world's edges: samples per pixel, 0 for none; kAutoSamples
    // for 4 on a graphics card and none on a software renderer, which pays for every
    // sample of every pixel on the processor (about three times the drawing's work).
    static constexpr int kAutoSamples = -1;
    int samples = kAutoSamples;
    std::string fontFile = kDefaultFont;
    float fontPixels = 32;    // the size glyphs are made at; labels scale from it
    std::string extraGlyphs;  // UTF-8 text whose characters the font must also carry
    bool audio = true;
    const DataDir* data = nullptr;  // textures and sound files are read from here
};

// The characters the window's font carries: ASCII, the common simplified Chinese ones and
// every character of `extra` (UTF-8).
void buildGlyphRanges(const std::string& extra, ImVector<ImWchar>& out);

// The key of the engine that an SDL key code stands for; nullopt for keys it has none of.
std::optional<Key> keyFromSdl(int sdlKeycode);
// Whether a key going down with SDL `modifiers` held reaches the game's Input: every key
// but D, which clears the store and needs Ctrl+Shift in the window.
bool reachesGame(Key key, int modifiers);

class GameWindow {
  public:
    // The window, or nullptr with `why` set when there is no display or no OpenGL 3.3.
    static std::unique_ptr<GameWindow> open(const WindowConfig& config, std::string& why);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // The display's refresh rate in frames a second (60 when it does not say).
    double refreshRate() const { return refreshRate_; }
    // The mixer that the audio sources should tell; nullptr when there is no sound device.
    AudioMix* audio() { return mix_.get(); }

    // Takes the window's events: keys go to `input` and the HUD keys, the mouse to the
    // widgets as they were drawn last. Returns false once the window is to close.
    bool pollEvents(World& world, Input& input, float realSeconds);
    // Queues a key event as the keyboard would, for the next pollEvents (scripted keys
    // take the player's way in). False for a key without an SDL key code.
    bool pushKey(Key key, bool down);
    // Before a logic frame: where the drawn objects stand, to draw them moving from there.
    void rememberPoses() { poses_.remember(); }
    // Draws the world and the widgets into the back buffer, the world `alpha` of the way
    // from the logic frame before the last to the last (1: as it is now).
    void render(World& world, float alpha = 1);
    // What render() drew, top row first.
    void readPixels(Pixels& out) const;
    // Waits until what render() asked of the GPU is done: for timing a frame whole.
    void finish();
    void present();

    // Makes the next render() also count what each object covers (see WorldRenderer),
    // in sight: a pixel that the widgets drawn over the world cover at least half
    // opaquely counts as the object's `hidden`, not as its `pixels`.
    void requestCoverage();
    const std::vector<ObjectCoverage>& coverage() const;
    // Pixels of the last counted picture that the widgets cover (as above).
    long interfacePixels() const { return interfacePixels_; }
    // A line drawn over the top of the game until replaced ("" for none): what the
    // player must know that the game itself does not show, such as unsaved progress.
    void setNotice(std::string text) { notice_ = std::move(text); }

    UiLayer& ui() { return ui_; }
    HudKeys& keys() { return keys_; }
    int drawCalls() const;
    long triangles() const;
    // Samples per pixel of the world in the last frame (0: not multisampled).
    int samples() const;

  private:
    GameWindow() = default;
    bool init(const WindowConfig& config, std::string& why);
    void openAudio(const WindowConfig& config);
    // Whether the GL draws on the processor (llvmpipe and the like).
    bool softwareRenderer() const;
    void lostFocus(Input& input);
    // Takes the widgets' cover off the counted coverage (see requestCoverage).
    void markInterface();

    SDL_Window* window_ = nullptr;
    void* gl_ = nullptr;
    bool imgui_ = false;
    bool imguiSdl_ = false;
    bool imguiGl_ = false;
    uint32_t audioDevice_ = 0;
    double refreshRate_ = 60;
    int width_ = 0, height_ = 0;
    ImFont* font_ = nullptr;
    ImVector<ImWchar> glyphRanges_;  // kept while the font atlas lives
    std::unique_ptr<TextureCache> textures_;
    std::unique_ptr<WorldRenderer> renderer_;
    std::unique_ptr<AudioMix> mix_;
    UiLayer ui_;
    HudKeys keys_;
    PoseHistory poses_;
    std::vector<Renderer*> renderers_;
    int sweepCountdown_ = 0;
    std::string notice_;
    bool coverageWanted_ = false;
    long interfacePixels_ = 0;
    std::vector<uint8_t> interfaceMask_;
};

}  // namespace cb::window
