/*
 * Opens an SDL window with an OpenGL 3.3 core context, feeds its events to the game and draws the
 * world with the interface on top. open() succeeds only when init() gets through every required
 * step; sound is optional. In each round pollEvents() gathers the widgets and routes keys and
 * pointer, render() gathers them again and draws into the back buffer, and present() shows it, so
 * readPixels() belongs between those last two. Sound runs beside this on SDL's audio thread, which
 * touches only the AudioMix.
 */
#include "platform/window/game_window.h"

#include <SDL.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/audio/audio_clip.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/scenes/data_dir.h"
#include "platform/window/gl.h"
#include "platform/window/offscreen_picture.h"
#include "platform/window/texture_cache.h"
#include "platform/window/ui_painter.h"
#include "platform/window/wav_loader.h"
#include "platform/window/world_renderer.h"

namespace cb::window {
namespace {

// The device, the WAV loader and the generated clips share this rate, so at pitch 1 a clip
// advances one sample per output frame.
constexpr int kOutputRate = 44100;

// SDL calls this on its audio thread with a size in bytes. A stereo float frame takes 8 bytes, so
// 4096 bytes are 512 frames.
void audioCallback(void* user, Uint8* stream, int bytes) {
    static_cast<AudioMix*>(user)->mix(reinterpret_cast<float*>(stream),
                                      bytes / static_cast<int>(2 * sizeof(float)));
}

}  // namespace

// Collects ImGui's common Chinese set plus each character of the UTF-8 text in `extra`.
// BuildRanges() appends a zero-terminated list, so `out` is emptied first or an old terminator
// would end the list early.
void buildGlyphRanges(const std::string& extra, ImVector<ImWchar>& out) {
    ImFontAtlas atlas;  // only for its table of ranges
    ImFontGlyphRangesBuilder glyphs;
    glyphs.AddRanges(atlas.GetGlyphRangesChineseSimplifiedCommon());
    glyphs.AddText(extra.c_str(), extra.c_str() + extra.size());
    out.clear();
    glyphs.BuildRanges(&out);
}

// Letters, digits and function keys map by their distance from the first of the run, so SDLK_F5
// becomes Key::F1 + 4. This needs the Key enumerators of each run to stay consecutive and in the
// same order. Keys outside the table give nullopt, which callers ignore.
std::optional<Key> keyFromSdl(int code) {
    if (code >= SDLK_a && code <= SDLK_z)
        return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
    if (code >= SDLK_0 && code <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Digit0) + (code - SDLK_0));
    if (code >= SDLK_F1 && code <= SDLK_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDLK_F1));
    switch (code) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::Escape;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        case SDLK_RSHIFT:
            return Key::RightShift;
        case SDLK_LCTRL:
            return Key::LeftControl;
        case SDLK_RCTRL:
            return Key::RightControl;
        case SDLK_LALT:
            return Key::LeftAlt;
        case SDLK_RALT:
            return Key::RightAlt;
        default:
            return std::nullopt;
    }
}

bool reachesGame(Key key, int modifiers) {
    // The game's D key wipes every stored value: in the window it takes Ctrl+Shift+D, so a
    // player on letter keys never loses the save by a slip.
    if (key != Key::D)
        return true;
    // Each mask covers the left and right key, so the two are tested separately: one Ctrl and one
    // Shift from either side will do.
    return (modifiers & KMOD_CTRL) != 0 && (modifiers & KMOD_SHIFT) != 0;
}

namespace {

// The SDL key code that keyFromSdl() turns into `key`; 0 when there is none.
int sdlKeycodeOf(Key key) {
    static const int kSpecial[] = {SDLK_ESCAPE, SDLK_SPACE,  SDLK_RETURN, SDLK_BACKSPACE,
                                   SDLK_TAB,    SDLK_UP,     SDLK_DOWN,   SDLK_LEFT,
                                   SDLK_RIGHT,  SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL,
                                   SDLK_RCTRL,  SDLK_LALT,   SDLK_RALT};
    // Searches with keyFromSdl() itself instead of a second table, so the two directions cannot
    // disagree. A key that is missing from kSpecial and from the runs is not found, so a new
    // special key has to be added in both places.
    const auto matches = [&](int code) { return keyFromSdl(code) == key; };
    for (int code = SDLK_a; code <= SDLK_z; ++code) {
        if (matches(code))
            return code;
    }
    for (int code = SDLK_0; code <= SDLK_9; ++code) {
        if (matches(code))
            return code;
    }
    for (int code = SDLK_F1; code <= SDLK_F12; ++code) {
        if (matches(code))
            return code;
    }
    for (int code : kSpecial) {
        if (matches(code))
            return code;
    }
    return 0;
}

}  // namespace

// Queues a synthetic key event, which takes effect when pollEvents() reads it and then follows the
// same path as a real key. Returns false when the key has no SDL code or SDL does not queue the
// event.
bool GameWindow::pushKey(Key key, bool down) {
    const int code = sdlKeycodeOf(key);
    if (code == 0)
        return false;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.windowID = SDL_GetWindowID(window_);
    e.key.keysym.sym = code;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(code);
    // A script's D is meant: it comes with the chord a player needs for it.
    if (key == Key::D)
        e.key.keysym.mod = KMOD_LCTRL | KMOD_LSHIFT;
    return SDL_PushEvent(&e) == 1;
}

// On failure the half-built window is destroyed on return, so the destructor has to cope with
// init() stopping at any step; `why` then holds the reason.
std::unique_ptr<GameWindow> GameWindow::open(const WindowConfig& config, std::string& why) {
    std::unique_ptr<GameWindow> w(new GameWindow());
    if (!w->init(config, why))
        return nullptr;
    return w;
}

bool GameWindow::init(const WindowConfig& config, std::string& why) {
#ifdef __GLIBC__
    // The software renderer takes and frees large blocks for every draw; handing them
    // back to the system each time made page faults the largest cost of a frame.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("no display: ") + SDL_GetError();
        return false;
    }
    // Without a display SDL falls back on drivers that draw nowhere: a window there would
    // run unseen. Only asked for by name (SDL_VIDEODRIVER) do they count.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((name == "offscreen" || name == "dummy") && !(asked && name == asked)) {
        why =
            "no video driver can open a window here (no display; SDL offers only \"" + name + "\")";
        return false;
    }
    // These have to be set before the window is created, since SDL picks the pixel format and the
    // context version from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // The world is multisampled in a buffer of its own (see WorldRenderer): the window's
    // own needs none, which every display offers.
    window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               config.width, config.height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                   (config.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_) {
        why = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) {
        why = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(window_, gl_);
    // Asks for buffer swaps in step with the display's refresh.
    SDL_GL_SetSwapInterval(1);
    // SDL reports a rate of 0 when it does not know it; the member then keeps its earlier value.
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 &&
        mode.refresh_rate > 0)
        refreshRate_ = mode.refresh_rate;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // This flag and the two backend results record how far the start got, so the destructor shuts
    // down only what was started.
    imgui_ = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing written next to the game
    io.LogFilename = nullptr;
    imguiSdl_ = ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
    imguiGl_ = ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!imguiSdl_ || !imguiGl_) {
        why = "the interface library does not start on this OpenGL";
        return false;
    }
    // The game's messages are Chinese: the common characters, and every one of the text
    // the caller knows of (the scenes' labels), at one size that the labels scale from.
    buildGlyphRanges(config.extraGlyphs, glyphRanges_);
    ImFontConfig fontConfig;
    // Without oversampling each glyph takes less room, which matters for an atlas with thousands
    // of Chinese characters.
    fontConfig.OversampleH = 1;
    fontConfig.OversampleV = 1;
    std::error_code ec;
    // The check comes first because ImGui may assert on a missing font file; the error_code form
    // keeps a failing lookup from throwing.
    if (std::filesystem::exists(config.fontFile, ec))
        font_ = io.Fonts->AddFontFromFileTTF(config.fontFile.c_str(), config.fontPixels,
                                             &fontConfig, glyphRanges_.Data);
    if (!font_) {
        logWarning("window: cannot read the font \"", config.fontFile,
                   "\"; Chinese text will not show");
        font_ = io.Fonts->AddFontDefault();
    }
    // Made now rather than in the first frame, which would then be late.
    io.Fonts->Build();

    // An exception from building the cache or the renderer becomes an ordinary failure with its
    // message in `why`.
    try {
        textures_ = std::make_unique<TextureCache>(config.data);
        // Name boards are lettered once, as their textures are made, in the labels' font.
        textures_->setLettering([font = font_](std::string_view text, int w, int h,
                                               std::vector<uint8_t>& cover) {
            return letterText(font, text, w, h, cover);
        });
        renderer_ = std::make_unique<WorldRenderer>(*textures_);
        // The automatic setting means 4 samples on a graphics card and none on a software
        // renderer, where each extra sample costs processor time.
        renderer_->setSamples(config.samples == WindowConfig::kAutoSamples
                                  ? (softwareRenderer() ? 0 : 4)
                                  : config.samples);
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
    // A failure in here only logs a warning, and the window opens without sound.
    if (config.audio)
        openAudio(config);
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    keys_.setUi(&ui_);
    return true;
}

// Needs the GL context to be current, because the renderer string comes from it. The names looked
// for are those of Mesa's software rasterizers.
bool GameWindow::softwareRenderer() const {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string name = renderer ? renderer : "";
    return name.find("llvmpipe") != std::string::npos ||
           name.find("softpipe") != std::string::npos || name.find("swrast") != std::string::npos;
}

void GameWindow::openAudio(const WindowConfig& config) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logWarning("window: no sound (", SDL_GetError(), ")");
        return;
    }
    const DataDir* data = config.data;
    // The loader keeps the raw DataDir pointer and uses it whenever a clip is first needed, so the
    // directory must outlive the mixer. An empty result from loadWav() selects the generated
    // waveform.
    mix_ = std::make_unique<AudioMix>(kOutputRate, [data](const AudioClip& clip) {
        ClipSamples s = loadWav(clip, data, kOutputRate);
        return s.data.empty() ? generateClip(clip.name(), clip.length, kOutputRate) : s;
    });
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    // A buffer of 512 frames at 44100 Hz lasts about 12 ms: smaller would cut the delay but leave
    // mix() less time to deliver.
    want.samples = 512;
    want.callback = audioCallback;
    want.userdata = mix_.get();
    SDL_AudioSpec have{};
    // The final 0 allows no changes to the format, so SDL converts for the device if necessary and
    // the callback can rely on stereo floats at kOutputRate.
    audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audioDevice_ == 0) {
        logWarning("window: no sound device (", SDL_GetError(), ")");
        // Undoes both steps, so a zero audioDevice_ also means that the audio subsystem is not
        // held; the destructor relies on that.
        mix_.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // SDL opens devices paused; the callback starts running from here on.
    SDL_PauseAudioDevice(audioDevice_, 0);
}

// Takes things down in reverse order of dependence. Closing the device ends the callback before
// mix_ goes away, and the renderer, the textures and ImGui's GL backend are released while the
// context they belong to still exists.
GameWindow::~GameWindow() {
    if (audioDevice_) {
        SDL_CloseAudioDevice(audioDevice_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    renderer_.reset();
    textures_.reset();
    if (imguiGl_)
        ImGui_ImplOpenGL3_Shutdown();
    if (imguiSdl_)
        ImGui_ImplSDL2_Shutdown();
    if (imgui_)
        ImGui::DestroyContext();
    if (gl_)
        SDL_GL_DeleteContext(gl_);
    if (window_)
        SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

// Key and button releases that happen while another window has the focus never arrive here, so
// what is held is let go now; otherwise a key would stay down until pressed again.
void GameWindow::lostFocus(Input& input) {
    input.releaseAll();
    ui_.cancelPointer();
    keys_.keyUp(Key::Space);
    keys_.keyUp(Key::Up);
    keys_.keyUp(Key::Down);
    keys_.keyUp(Key::Left);
    keys_.keyUp(Key::Right);
}

// Returns false once a quit event is seen, but still drains the queue and updates the keys in that
// call.
bool GameWindow::pollEvents(World& world, Input& input, float realSeconds) {
    keys_.resolve(world);
    // The widgets as they are now: several logic frames may have run since the last
    // drawing, loading scenes and destroying what it showed. The mouse and the HUD keys
    // go by these.
    ui_.gather(world, static_cast<float>(width_), static_cast<float>(height_));
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        ImGui_ImplSDL2_ProcessEvent(&e);
        switch (e.type) {
            case SDL_QUIT:
                open = false;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    lostFocus(input);
                break;
            case SDL_KEYDOWN:
                // The system's auto-repeat is dropped, so holding a key counts as one press.
                if (e.key.repeat)
                    break;
                if (auto key = keyFromSdl(e.key.keysym.sym)) {
                    // Only the game's input is guarded: a D without the chord still reaches keys_.
                    if (reachesGame(*key, e.key.keysym.mod))
                        input.pressKey(*key);
                    keys_.keyDown(*key);
                }
                break;
            case SDL_KEYUP:
                if (auto key = keyFromSdl(e.key.keysym.sym)) {
                    // Releases go through without the chord test, because Ctrl or Shift may come
                    // up before D does, and D would then stay pressed.
                    input.releaseKey(*key);
                    keys_.keyUp(*key);
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: {
                // Mouse positions come in window units; the widgets sit in drawable pixels.
                int ww = 1, wh = 1;
                SDL_GetWindowSize(window_, &ww, &wh);
                // In a window 800 units wide with 1600 drawable pixels sx is 2, so a click at 100
                // lands at pixel 200. The max() avoids a division by zero.
                const float sx = static_cast<float>(width_) / static_cast<float>(std::max(ww, 1));
                const float sy = static_cast<float>(height_) / static_cast<float>(std::max(wh, 1));
                if (e.type == SDL_MOUSEMOTION) {
                    ui_.pointerMove(
                        {static_cast<float>(e.motion.x) * sx, static_cast<float>(e.motion.y) * sy});
                } else if (e.button.button == SDL_BUTTON_LEFT) {
                    const Vec2 p{static_cast<float>(e.button.x) * sx,
                                 static_cast<float>(e.button.y) * sy};
                    if (e.type == SDL_MOUSEBUTTONDOWN)
                        ui_.pointerDown(p);
                    else
                        ui_.pointerUp(p);
                }
                break;
            }
            default:
                break;
        }
    }
    // Comes after the loop, so the elapsed time is applied to the key state that includes this
    // call's events.
    keys_.update(realSeconds);
    return open;
}

// Draws one picture into the back buffer without showing it. The size is read again first because
// the window can be resized at any time.
void GameWindow::render(World& world, float alpha) {
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    ui_.gather(world, static_cast<float>(width_), static_cast<float>(height_), &renderers_);
    renderer_->draw(world, renderers_, width_, height_, &poses_, alpha);
    const Camera* camera = Camera::main(world);
    // Tracking follows the draw, so renderer_->draw() works with the poses recorded by earlier
    // render() calls. Without a main camera a null object is passed.
    poses_.track(renderers_, camera ? &camera->object() : nullptr);

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The widgets are drawn in drawable pixels: one display unit a pixel.
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(1, 1);
    // The SDL backend has just set the size in window units; it has to be overwritten before
    // ImGui::NewFrame(), which reads it.
    ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
    ImGui::NewFrame();
    paintUi(ui_.items(), *ImGui::GetBackgroundDrawList(), font_, *textures_);
    if (!notice_.empty() && font_) {
        // The foreground list is drawn after the background list that holds the widgets, so the
        // notice covers them.
        ImDrawList& top = *ImGui::GetForegroundDrawList();
        // A height of 1080 gives 30 pixels; below 504 the minimum of 14 applies. The band is half
        // a text size taller than the text, which starts a quarter down, leaving equal margins.
        const float size = std::max(14.0f, static_cast<float>(height_) / 36);
        const ImVec2 extent = font_->CalcTextSizeA(size, FLT_MAX, 0, notice_.c_str());
        top.AddRectFilled(ImVec2(0, 0), ImVec2(static_cast<float>(width_), extent.y + size / 2),
                          IM_COL32(140, 20, 20, 230));
        top.AddText(font_, size, ImVec2(size / 2, size / 4), IM_COL32(255, 255, 255, 255),
                    notice_.c_str());
    }
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Has to wait until here: markInterface() replays the draw data that ImGui::Render() has just
    // produced.
    if (coverageWanted_) {
        coverageWanted_ = false;
        markInterface();
    }

    // Textures of unloaded scenes go now and then, not every frame.
    if (--sweepCountdown_ <= 0) {
        textures_->sweep();
        sweepCountdown_ = 300;
    }
}

// Reads the back buffer, so it must run after render() and before present(); after a swap its
// content is undefined.
void GameWindow::readPixels(Pixels& out) const {
    out.width = width_;
    out.height = height_;
    out.rgba.resize(static_cast<size_t>(width_) * height_ * 4);
    std::vector<uint8_t> rows(out.rgba.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const size_t row = static_cast<size_t>(width_) * 4;
    for (int y = 0; y < height_; ++y) {
        // OpenGL delivers the bottom row first, so the rows are flipped: with a height of 3,
        // output row 0 comes from row 2.
        std::copy_n(rows.begin() + static_cast<ptrdiff_t>((height_ - 1 - y) * row), row,
                    out.rgba.begin() + static_cast<ptrdiff_t>(y * row));
    }
    // The picture is opaque whatever the blending left in the alpha channel.
    for (size_t i = 3; i < out.rgba.size(); i += 4)
        out.rgba[i] = 255;
}

// Blocks until the GL has carried out every command issued so far, so time measured around it
// includes the drawing.
void GameWindow::finish() {
    glFinish();
}

void GameWindow::present() {
    SDL_GL_SwapWindow(window_);
}

// Only sets the request; the next render() fulfils it, and coverage() has the result after that.
void GameWindow::requestCoverage() {
    if (!renderer_)
        return;
    renderer_->requestCoverage();
    coverageWanted_ = true;
}

// The count is cleared first, so an early return reports no covered pixels. The draw data includes
// the notice band, which therefore counts as interface too.
void GameWindow::markInterface() {
    // The widgets once more, alone, on a clear offscreen picture: the alpha they leave
    // is how opaquely they cover each pixel of the world.
    interfacePixels_ = 0;
    const OffscreenPicture picture(width_, height_, OffscreenPicture::Depth::None);
    if (!picture.complete()) {
        logWarning("screenshot: no offscreen picture for the interface; its cover is not taken off");
        return;
    }
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    const std::vector<uint8_t> rgba = picture.read();
    interfaceMask_.resize(rgba.size() / 4);
    for (size_t i = 0; i < interfaceMask_.size(); ++i) {
        // A pixel counts as covered from about half opacity: alpha 128 gives 1, alpha 127 gives 0.
        interfaceMask_[i] = rgba[i * 4 + 3] >= 128 ? 1 : 0;
        interfacePixels_ += interfaceMask_[i];
    }
    // If the renderer does not take the mask, the count goes back to 0 so that it does not report
    // a cover that was never applied.
    if (!renderer_->hideUnder(interfaceMask_))
        interfacePixels_ = 0;
}

// The static empty list gives the returned reference something lasting to point at while there is
// no renderer.
const std::vector<ObjectCoverage>& GameWindow::coverage() const {
    static const std::vector<ObjectCoverage> kNone;
    return renderer_ ? renderer_->coverage() : kNone;
}

int GameWindow::drawCalls() const {
    return renderer_ ? renderer_->drawCalls() : 0;
}

long GameWindow::triangles() const {
    return renderer_ ? renderer_->triangles() : 0;
}

int GameWindow::samples() const {
    return renderer_ ? renderer_->samples() : 0;
}

}  // namespace cb::window
