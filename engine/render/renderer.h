#pragma once
// The renderer: an engine system that draws the scene at the end of every frame.
//
// Headless runs (sim, tests) use it without a backend: Render() does nothing and nothing else
// changes. The window and the screenshot command give it a GPU backend (GLES 3.0), which draws
// the meshes instanced (one draw per mesh kind), CPU particles, world-space labels and the
// screen-space canvases. Quality levels change real settings through QualitySettings::onChanged.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace vorx {

class Scene;

/// Counters of the last drawn frame.
struct RenderStats {
    int drawCalls = 0;
    int instances = 0;
    /// Meshes left out because nothing of them was in view.
    int culled = 0;
    /// Particles drawn (those on the screen, within the coverage limit).
    int particles = 0;
    /// Screens' worth of area the particles on the screen cover, before the limit.
    float particleScreens = 0;
    int uiQuads = 0;
    /// Video pictures copied into their textures.
    int videoUploads = 0;
    /// Shader compiles and program links since the backend started (not only this frame): the
    /// backend builds every program before the first scene is drawn, so it stays put after.
    int shaderBuilds = 0;
};

/// A flat strip drawn on the ground (roads), centre on the ground, axis-aligned.
struct GroundStrip {
    Vec3 center;
    float sizeX = 0, sizeZ = 0;
};

/// What a quality level changes.
struct RenderSettings {
    /// Fraction of the screen resolution the 3D view is drawn at (the UI stays sharp).
    float renderScale = 1;
    /// Live particles at most, over all effects.
    int particleBudget = 3000;
    /// Screens' worth of area the drawn particles cover at most (their overdraw): past it an
    /// even spread of them is drawn.
    float particleCoverage = 3.0f;
    /// Distance fog and window lights.
    bool fog = true;
    bool windowLights = true;
    /// Soft blob shadows under tanks.
    bool blobShadows = true;
};

/// The settings of quality level `level` (clamped to 0..2).
RenderSettings RenderSettingsForLevel(int level);

/// A drawing backend; the renderer owns it.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    /// Draws `scene` to the backend's target at Screen::width() x Screen::height().
    virtual void Draw(Scene& scene, const RenderSettings& settings, RenderStats& stats) = 0;
    /// Sets the static ground strips (roads).
    virtual void SetGroundStrips(const std::vector<GroundStrip>& strips) = 0;
    /// Reads the last drawn frame as RGBA rows, top row first; false when not possible.
    virtual bool ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba) = 0;
    /// Drops every reference into the scene (particle emitters) before a reload.
    virtual void Forget() = 0;
    /// Draws once with every program in every state a frame uses, into the targets frames of
    /// `settings` use at the screen's size, so that the driver builds nothing in later frames.
    /// Changes no state a frame relies on (the roads stay).
    virtual void WarmUp(const RenderSettings& settings) = 0;
};

class Renderer final : public EngineSystem {
public:
    /// Without a backend the renderer is headless and draws nothing.
    explicit Renderer(std::unique_ptr<RenderBackend> backend = nullptr);
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Draws the current scene (Engine stage) when a backend is set and drawing is enabled.
    void Render() override;
    /// Forgets the emitters of the old scene.
    void SceneUnloading() override;
    /// True when Render will draw: a backend, drawing every frame, and the window visible.
    bool PresentsFrame() const override { return m_backend && m_drawEveryFrame && m_visible; }
    /// Warms the backend up for the new scene at the current quality level (no shader is built
    /// or first drawn in the frames that follow).
    void SceneLoaded(Scene& scene) override;

    /// Draws `scene` now, regardless of the enabled flag (screenshots, benchmarks).
    void DrawNow(Scene& scene);
    /// Turns drawing at the Render stage on or off (screenshots draw one chosen frame).
    void SetDrawEveryFrame(bool on) { m_drawEveryFrame = on; }
    /// False while the window cannot be seen (minimised, hidden): nothing is drawn.
    void SetVisible(bool visible) { m_visible = visible; }
    /// True when there is no backend.
    bool headless() const { return !m_backend; }
    /// Counters of the last drawn frame.
    const RenderStats& stats() const { return m_stats; }
    /// Settings in use (from the current quality level).
    const RenderSettings& settings() const { return m_settings; }
    /// Sets the static ground strips (roads).
    void SetGroundStrips(const std::vector<GroundStrip>& strips);
    /// Reads the last drawn frame (RGBA, top row first).
    bool ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba);

private:
    std::unique_ptr<RenderBackend> m_backend;
    RenderSettings m_settings;
    RenderStats m_stats;
    bool m_drawEveryFrame = true;
    bool m_visible = true;
};

/// Loads a GL function by name (SDL_GL_GetProcAddress, eglGetProcAddress).
using GlProcLoader = void* (*)(const char* name);

/// A GLES 3.0 backend on the GL context current on this thread. With `offscreen` it draws into
/// its own framebuffer (read back by ReadPixels); otherwise into the window's. Null (and
/// `error` set) when the context lacks what it needs.
std::unique_ptr<RenderBackend> CreateGlesBackend(GlProcLoader loader, bool offscreen,
                                                 std::string* error);

/// A GL context with no window and no display (EGL surfaceless on Mesa), current on this
/// thread while it lives.
class OffscreenContext {
public:
    /// Creates the context; null (and `error` set) when EGL offers no surfaceless GLES 3.
    static std::unique_ptr<OffscreenContext> Create(std::string* error);
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;
    /// The function loader of this context.
    GlProcLoader loader() const;

private:
    OffscreenContext() = default;
    struct State;
    std::unique_ptr<State> m_state;
};

/// Writes RGBA rows (top row first) as a PNG; false when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
/// Reads an image file as RGBA rows (top row first); false when it cannot be read.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba);

}  // namespace vorx
