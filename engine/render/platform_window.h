#pragma once
// The desktop window: an SDL2 window with a GLES 3 context, and the mapping of the mouse, keys,
// gamepad and real touches onto the Input facade. The play loop (app/window.cpp) drives it.

#include <memory>
#include <string>

#include "engine/render/renderer.h"

namespace vorx {

struct WindowOptions {
    /// Wanted size in pixels; scaled down, keeping the aspect, to fit the display.
    int width = 720;
    int height = 1280;
    std::string title = "Vorx";
    bool vsync = true;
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
    /// Handles pending events: input goes to Input, size changes to Screen, Esc toggles the
    /// pause, F11 full screen. False once the window was closed.
    bool PumpEvents();
    /// Shows the drawn frame.
    void Present();
    /// True while Esc has the game paused.
    bool paused() const { return m_paused; }
    /// Switches between windowed and full-screen desktop.
    void SetFullScreen(bool on);

private:
    PlatformWindow() = default;
    void UpdateSize();
    void UpdateGamepadKeys(float x, float y);
    struct State;
    std::unique_ptr<State> m_state;
    bool m_paused = false;
    bool m_fullScreen = false;
    float m_timeScaleBeforePause = 1;
};

}  // namespace vorx
