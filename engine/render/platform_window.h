#pragma once
// The desktop window: an SDL2 window with a GLES 3 context, and the mapping of the mouse, keys,
// gamepad and real touches onto the Input facade. The play loop (app/window.cpp) drives it.
// While a gamepad that can rumble is open, its rumble is the device's vibrator
// (Device::Vibrate); unplugging it takes the vibrator away again.
//
// Gamepads are known by SDL's game controller database: SDL's built-in mappings, then
// <data folder>/gamecontrollerdb.txt when there is one, then SDL_GAMECONTROLLERCONFIG (and the
// file SDL_GAMECONTROLLERCONFIG_FILE names), which win over the file.

#include <memory>
#include <string>
#include <vector>

#include "engine/render/renderer.h"

namespace vorx {

struct WindowOptions {
    /// Wanted size in window points; scaled down, keeping the aspect, to fit the display.
    int width = 720;
    int height = 1280;
    /// Top-left corner on the desktop; centred when unset or when the window would not be on
    /// any display there.
    bool hasPosition = false;
    int x = 0, y = 0;
    /// Starts full screen (desktop resolution); the size above is the windowed one.
    bool fullScreen = false;
    std::string title = "Vorx";
    bool vsync = true;
    /// Accept SDL's offscreen video driver (it stands in silently when DISPLAY names no live X
    /// server); off, Open refuses it. VORX_ALLOW_OFFSCREEN=1 turns it on as well.
    bool allowOffscreen = false;
};

/// What one PumpEvents call saw that the loop has to act on (input, sizes, quit and low memory
/// are handled inside).
struct WindowEvents {
    /// Application pause changes in the order they happened (focus lost or minimised: true;
    /// focus gained or restored: false); each is a real change, never a repeat.
    std::vector<bool> pauseChanges;
    /// F12: save a picture of the next drawn frame.
    bool screenshotRequested = false;
    /// The window was resized or moved, or went into or out of full screen (see placement()).
    bool placementChanged = false;
};

/// Where the window is: its windowed size and place (kept while full screen), in window points.
struct WindowPlacement {
    int x = 0, y = 0;
    int width = 0, height = 0;
    bool fullScreen = false;
};

class PlatformWindow {
public:
    /// Opens the window; null (and `error` set) when there is no video device or no GL.
    static std::unique_ptr<PlatformWindow> Open(const WindowOptions& options, std::string* error);
    ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    /// The GL function loader of the window's context.
    GlProcLoader loader() const;
    /// Handles pending events, once per frame before the engine ticks: mouse, keys, touches and
    /// the gamepad go to Input (Esc and the pad's Back, B and Start as KeyCode::Escape; A as
    /// Space, which fires, and Return, which presses the focused control; the d-pad and the left
    /// stick as the arrow keys); typed text and the input method's composition go to Input while
    /// Input::textInputActive() (the window turns SDL's text input on and off with it); size
    /// changes go to Screen; F11 toggles full screen; the close button and Ctrl+Q call
    /// Application::Quit(); the system's low-memory signal raises Application::RaiseLowMemory().
    WindowEvents PumpEvents();
    /// Shows the drawn frame.
    void Present();
    /// Switches between windowed and full-screen desktop (Screen::SetFullScreen comes here too).
    void SetFullScreen(bool on);
    /// The windowed size and place, and whether the window is full screen now.
    WindowPlacement placement() const;
    /// False while the window is minimised or hidden: a frame drawn then is never seen.
    bool visible() const;
    /// Name of SDL's video driver ("x11", "wayland", "offscreen", ...).
    std::string videoDriver() const;

private:
    PlatformWindow() = default;
    void UpdateSize();
    /// Installs the open pad's rumble as the device's vibrator (or removes it).
    void UpdateRumble();
    void ClosePad();
    /// The pad's left stick and d-pad together, as held arrow keys.
    void UpdateGamepadKeys();
    void UpdateTextInput();
    void SetAppPaused(bool paused, WindowEvents& events);
    struct State;
    std::unique_ptr<State> m_state;
    bool m_fullScreen = false;
    bool m_appPaused = false;
    bool m_textInput = false;
    bool m_placementChanged = false;  // by a call (F11, a request) since the last pump
};

}  // namespace vorx
