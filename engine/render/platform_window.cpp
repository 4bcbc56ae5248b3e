#include "engine/render/platform_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/io/device.h"
#include "engine/render/gl_driver_pin.h"
#include "engine/ui/input.h"

namespace vorx {

struct PlatformWindow::State {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    SDL_GameController* pad = nullptr;
    // The pad's rumble stands in as the device's vibrator while the pad is open.
    bool rumble = false;
    int pixelW = 0, pixelH = 0;
    // Window size and place before going full screen, put back on leaving it.
    int windowedW = 0, windowedH = 0;
    int windowedX = 0, windowedY = 0;
    // Gamepad directions (up, down, left, right): from the left stick, from the d-pad, and the
    // arrow keys they hold together.
    bool padStick[4] = {false, false, false, false};
    bool padDpad[4] = {false, false, false, false};
    bool padKeys[4] = {false, false, false, false};
    // Keys this window has reported down, so every release matches a press.
    bool keyDown[static_cast<size_t>(KeyCode::Count)] = {};
};

namespace {

void* SdlLoader(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

KeyCode MapKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_RETURN:
            return KeyCode::Return;
        case SDLK_ESCAPE:
            return KeyCode::Escape;
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_w:
            return KeyCode::W;
        case SDLK_a:
            return KeyCode::A;
        case SDLK_s:
            return KeyCode::S;
        case SDLK_d:
            return KeyCode::D;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        default:
            return KeyCode::None;
    }
}

/// Keys that also type a character: while a text field has the focus they type, not steer.
bool TypesText(KeyCode key) {
    return key == KeyCode::W || key == KeyCode::A || key == KeyCode::S || key == KeyCode::D ||
           key == KeyCode::Space;
}

/// The pad's buttons that close overlays and open the pause, as Esc does.
bool IsPadBack(Uint8 button) {
    return button == SDL_CONTROLLER_BUTTON_BACK || button == SDL_CONTROLLER_BUTTON_B ||
           button == SDL_CONTROLLER_BUTTON_START;
}

// Strength of a vibration on the pad's low- and high-frequency motors (0..0xFFFF).
constexpr Uint16 kRumbleLow = 0xA000;
constexpr Uint16 kRumbleHigh = 0xC000;

/// Index of a d-pad button in the pad's direction order (up, down, left, right); -1 otherwise.
int DpadIndex(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return 0;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return 1;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return 2;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return 3;
        default:
            return -1;
    }
}

/// Adds the mappings of <data folder>/gamecontrollerdb.txt (the community database's usual
/// name), then SDL_GAMECONTROLLERCONFIG's again, so what the player set for this run wins over
/// the file. SDL has read the variable (and SDL_GAMECONTROLLERCONFIG_FILE) at start already.
void AddControllerMappings() {
    const std::string file = Application::persistentDataPath() + "/gamecontrollerdb.txt";
    if (SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb")) {
        const int added = SDL_GameControllerAddMappingsFromRW(rw, 1);
        if (added < 0)
            Debug::LogWarning("Window: " + file + " holds no controller mappings (" +
                              SDL_GetError() + ")");
        else
            Debug::Log("Window: " + std::to_string(added) + " controller mappings from " + file);
    }
    if (const char* env = std::getenv("SDL_GAMECONTROLLERCONFIG"); env && *env) {
        if (SDL_RWops* rw = SDL_RWFromConstMem(env, static_cast<int>(std::strlen(env))))
            SDL_GameControllerAddMappingsFromRW(rw, 1);
    }
}

/// True when a window at `rect` would show enough of itself on some display to be grabbed
/// (its top-left part, where a title bar is).
bool OnSomeDisplay(const SDL_Rect& rect) {
    const SDL_Rect corner{rect.x, rect.y, std::min(rect.w, 160), std::min(rect.h, 48)};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds, overlap;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 &&
            SDL_IntersectRect(&corner, &bounds, &overlap) &&
            overlap.w * overlap.h * 2 >= corner.w * corner.h)
            return true;
    }
    return false;
}

/// SDL's stand-ins when no display can be opened.
bool IsHeadlessDriver(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

std::unique_ptr<PlatformWindow> PlatformWindow::Open(const WindowOptions& options,
                                                     std::string* error) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    // A DISPLAY naming a dead X server makes SDL fall back to its offscreen driver without a
    // word: the player would see nothing. Refuse unless asked for.
    const char* allowEnv = std::getenv("VORX_ALLOW_OFFSCREEN");
    const bool allowOffscreen =
        options.allowOffscreen || (allowEnv && std::strcmp(allowEnv, "1") == 0);
    if (const char* driver = SDL_GetCurrentVideoDriver();
        IsHeadlessDriver(driver) && !allowOffscreen) {
        const char* display = std::getenv("DISPLAY");
        if (error)
            *error = std::string("DISPLAY=") + (display ? display : "") +
                     " names no running display, so SDL fell back to its '" + driver +
                     "' video driver (VORX_ALLOW_OFFSCREEN=1 accepts that)";
        SDL_Quit();
        return nullptr;
    }
    AddControllerMappings();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Fit the portrait window inside the usable display area.
    int w = std::max(1, options.width), h = std::max(1, options.height);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const float fit =
            std::min({1.0f, static_cast<float>(usable.w) * 0.95f / static_cast<float>(w),
                      static_cast<float>(usable.h) * 0.92f / static_cast<float>(h)});
        w = std::max(1, static_cast<int>(static_cast<float>(w) * fit));
        h = std::max(1, static_cast<int>(static_cast<float>(h) * fit));
    }
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (options.hasPosition && OnSomeDisplay({options.x, options.y, w, h})) {
        x = options.x;
        y = options.y;
    }
    SDL_Window* window =
        SDL_CreateWindow(options.title.c_str(), x, y, w, h,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        if (error) *error = SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        if (error) *error = SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_Quit();
        return nullptr;
    }
    detail::PinGlDriverForLeakChecks();
    // Vsync is not offered everywhere (GLX under a virtual X server); the frame cap covers it.
    if (options.vsync && SDL_GL_SetSwapInterval(1) != 0)
        Debug::Log(std::string("Window: no vsync (") + SDL_GetError() + ")");
    std::unique_ptr<PlatformWindow> out(new PlatformWindow());
    out->m_state = std::make_unique<State>();
    out->m_state->window = window;
    out->m_state->context = context;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i) && (out->m_state->pad = SDL_GameControllerOpen(i))) break;
    out->UpdateRumble();
    Input::simulateTouchWithMouse = true;
    // SDL starts text input with the window on desktops; it follows the focused field instead.
    SDL_StopTextInput();
    out->m_textInput = false;
    Input::SetTextInputActive(false);
    Screen::onResolutionRequest = [raw = out.get()](int rw, int rh, bool full) {
        SDL_SetWindowSize(raw->m_state->window, rw, rh);
        raw->SetFullScreen(full);
    };
    Screen::onFullScreenRequest = [raw = out.get()](bool full) { raw->SetFullScreen(full); };
    Screen::SetFullScreenState(false);
    if (options.fullScreen) out->SetFullScreen(true);
    out->m_placementChanged = false;  // where it opened is what was asked for
    out->UpdateSize();
    return out;
}

PlatformWindow::~PlatformWindow() {
    if (!m_state) return;
    Screen::onResolutionRequest = nullptr;
    Screen::onFullScreenRequest = nullptr;
    ClosePad();
    SDL_GL_DeleteContext(m_state->context);
    SDL_DestroyWindow(m_state->window);
    SDL_Quit();
}

GlProcLoader PlatformWindow::loader() const {
    return &SdlLoader;
}

void PlatformWindow::UpdateRumble() {
    SDL_GameController* pad = m_state->pad;
    const bool want = pad && SDL_GameControllerHasRumble(pad);
    if (want) {
        Device::SetVibrator([pad](int milliseconds) {
            if (milliseconds > 0)
                SDL_GameControllerRumble(pad, kRumbleLow, kRumbleHigh,
                                         static_cast<Uint32>(milliseconds));
        });
    } else if (m_state->rumble) {
        Device::ResetVibrator();
    }
    m_state->rumble = want;
}

void PlatformWindow::ClosePad() {
    if (!m_state->pad) return;
    // The vibrator holds the pad: it goes first.
    if (m_state->rumble) Device::ResetVibrator();
    m_state->rumble = false;
    SDL_GameControllerClose(m_state->pad);
    m_state->pad = nullptr;
}

void PlatformWindow::UpdateSize() {
    SDL_GL_GetDrawableSize(m_state->window, &m_state->pixelW, &m_state->pixelH);
    Screen::SetSize(m_state->pixelW, m_state->pixelH);
}

void PlatformWindow::SetFullScreen(bool on) {
    if (on == m_fullScreen) return;
    if (on) {
        SDL_GetWindowSize(m_state->window, &m_state->windowedW, &m_state->windowedH);
        SDL_GetWindowPosition(m_state->window, &m_state->windowedX, &m_state->windowedY);
    }
    const bool leaving = m_fullScreen && !on;
    m_fullScreen = on;
    SDL_SetWindowFullscreen(m_state->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // A window manager restores the size itself; without one (Xvfb, kiosks) nobody would.
    if (leaving && m_state->windowedW > 0)
        SDL_SetWindowSize(m_state->window, m_state->windowedW, m_state->windowedH);
    Screen::SetFullScreenState(on);
    m_placementChanged = true;
    UpdateSize();
}

WindowPlacement PlatformWindow::placement() const {
    WindowPlacement p;
    p.fullScreen = m_fullScreen;
    if (m_fullScreen) {
        p.x = m_state->windowedX;
        p.y = m_state->windowedY;
        p.width = m_state->windowedW;
        p.height = m_state->windowedH;
    } else {
        SDL_GetWindowPosition(m_state->window, &p.x, &p.y);
        SDL_GetWindowSize(m_state->window, &p.width, &p.height);
    }
    return p;
}

bool PlatformWindow::visible() const {
    const Uint32 flags = SDL_GetWindowFlags(m_state->window);
    return !(flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
}

std::string PlatformWindow::videoDriver() const {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver ? driver : "";
}

void PlatformWindow::SetAppPaused(bool paused, WindowEvents& events) {
    // Focus loss and minimising often come together: one change, told once.
    if (paused == m_appPaused) return;
    m_appPaused = paused;
    events.pauseChanges.push_back(paused);
}

void PlatformWindow::UpdateTextInput() {
    const bool want = Input::textInputActive();
    if (want == m_textInput) return;
    m_textInput = want;
    if (want) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
        Input::InjectComposition("");
    }
}

void PlatformWindow::UpdateGamepadKeys() {
    const KeyCode keys[4] = {KeyCode::UpArrow, KeyCode::DownArrow, KeyCode::LeftArrow,
                             KeyCode::RightArrow};
    for (int i = 0; i < 4; ++i) {
        const bool want = m_state->padStick[i] || m_state->padDpad[i];
        if (want != m_state->padKeys[i]) {
            m_state->padKeys[i] = want;
            Input::InjectKey(keys[i], want);
        }
    }
}

WindowEvents PlatformWindow::PumpEvents() {
    WindowEvents events;
    events.placementChanged = m_placementChanged;
    m_placementChanged = false;
    // A field focused during the last frame gets this pump's typing.
    UpdateTextInput();
    SDL_Event e;
    // Window points -> drawable pixels, y up.
    int winW = 1, winH = 1;
    SDL_GetWindowSize(m_state->window, &winW, &winH);
    const float kx = static_cast<float>(m_state->pixelW) / static_cast<float>(std::max(winW, 1));
    const float ky = static_cast<float>(m_state->pixelH) / static_cast<float>(std::max(winH, 1));
    auto toScreen = [&](int x, int y) {
        return Vec2{static_cast<float>(x) * kx,
                    static_cast<float>(m_state->pixelH) - static_cast<float>(y) * ky};
    };
    auto key = [&](KeyCode code, bool down) {
        bool& held = m_state->keyDown[static_cast<size_t>(code)];
        if (held == down) return;
        held = down;
        Input::InjectKey(code, down);
    };
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                Application::Quit();
                break;
            case SDL_APP_LOWMEMORY:
                Application::RaiseLowMemory();
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                SetAppPaused(true, events);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                SetAppPaused(false, events);
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        UpdateSize();
                        events.placementChanged = true;
                        break;
                    case SDL_WINDOWEVENT_MOVED:
                        events.placementChanged = true;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        // Keys and buttons released elsewhere never come back: let go of all.
                        Input::Reset();
                        std::fill(std::begin(m_state->keyDown), std::end(m_state->keyDown), false);
                        std::fill(std::begin(m_state->padKeys), std::end(m_state->padKeys), false);
                        std::fill(std::begin(m_state->padStick), std::end(m_state->padStick),
                                  false);
                        std::fill(std::begin(m_state->padDpad), std::end(m_state->padDpad), false);
                        SetAppPaused(true, events);
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN:
                        SetAppPaused(true, events);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                    case SDL_WINDOWEVENT_RESTORED:
                        SetAppPaused(false, events);
                        break;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const bool down = e.type == SDL_KEYDOWN;
                const SDL_Keycode sym = e.key.keysym.sym;
                if (down && !e.key.repeat && sym == SDLK_F11) SetFullScreen(!m_fullScreen);
                if (down && !e.key.repeat && sym == SDLK_F12) events.screenshotRequested = true;
                if (down && sym == SDLK_q && (e.key.keysym.mod & KMOD_CTRL)) Application::Quit();
                // Text entry deletes on every press, auto-repeats included.
                if (down && sym == SDLK_BACKSPACE && m_textInput) Input::InjectBackspace();
                if (e.key.repeat) break;
                const KeyCode code = MapKey(sym);
                if (code == KeyCode::None) break;
                // While a field takes text, letters and Space type: they must not steer too.
                // Releases always go through, so nothing held before stays held.
                if (down && m_textInput && TypesText(code)) break;
                key(code, down);
                break;
            }
            case SDL_TEXTINPUT:
                if (m_textInput) Input::InjectText(e.text.text);
                break;
            case SDL_TEXTEDITING:
                if (m_textInput) Input::InjectComposition(e.edit.text);
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID)
                    Input::InjectMouseMove(toScreen(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                const int button = e.button.button == SDL_BUTTON_LEFT    ? 0
                                   : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                                         : 2;
                Input::InjectMouseMove(toScreen(e.button.x, e.button.y));
                Input::InjectMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // A real touch screen: fingers go through as they are.
                Input::simulateTouchWithMouse = false;
                const Vec2 p{e.tfinger.x * static_cast<float>(m_state->pixelW),
                             (1.0f - e.tfinger.y) * static_cast<float>(m_state->pixelH)};
                const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                                         : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                                  : TouchPhase::Moved;
                Input::InjectTouch(static_cast<int>(e.tfinger.fingerId % Input::kMaxTouches), phase,
                                   p);
                break;
            }
            case SDL_CONTROLLERDEVICEADDED:
                if (!m_state->pad) {
                    m_state->pad = SDL_GameControllerOpen(e.cdevice.which);
                    UpdateRumble();
                }
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (m_state->pad &&
                    e.cdevice.which ==
                        SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(m_state->pad))) {
                    // Let go of the directions it held.
                    std::fill(std::begin(m_state->padStick), std::end(m_state->padStick), false);
                    std::fill(std::begin(m_state->padDpad), std::end(m_state->padDpad), false);
                    UpdateGamepadKeys();
                    ClosePad();
                }
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
                const Uint8 button = e.cbutton.button;
                if (button == SDL_CONTROLLER_BUTTON_A) {
                    // Fires in a match, presses the focused control in a menu.
                    Input::InjectKey(KeyCode::Space, down);
                    Input::InjectKey(KeyCode::Return, down);
                } else if (IsPadBack(button)) {
                    Input::InjectKey(KeyCode::Escape, down);
                } else if (const int dpad = DpadIndex(button); dpad >= 0) {
                    m_state->padDpad[dpad] = down;
                    UpdateGamepadKeys();
                }
                break;
            }
            default:
                break;
        }
    }
    if (m_state->pad) {
        const float x =
            SDL_GameControllerGetAxis(m_state->pad, SDL_CONTROLLER_AXIS_LEFTX) / 32767.0f;
        const float y =
            SDL_GameControllerGetAxis(m_state->pad, SDL_CONTROLLER_AXIS_LEFTY) / 32767.0f;
        constexpr float kDead = 0.35f;
        const bool stick[4] = {y<-kDead, y> kDead, x<-kDead, x> kDead};
        std::copy(std::begin(stick), std::end(stick), std::begin(m_state->padStick));
        UpdateGamepadKeys();
    }
    return events;
}

void PlatformWindow::Present() {
    SDL_GL_SwapWindow(m_state->window);
}

}  // namespace vorx
