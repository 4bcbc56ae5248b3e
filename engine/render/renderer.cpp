/*
 * Turns a quality level into render settings, passes scene drawing to an optional GPU backend,
 * makes a GL context without a window, and moves pictures to and from image files. Render() draws
 * only while presenting is allowed and an engine is current, then goes through DrawNow(), which
 * asks for nothing but a backend. Both draw with m_settings, which the quality callback replaces
 * when the level changes. An OffscreenContext has to outlive a GLES backend that draws with it.
 */
#include "engine/render/renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>

#include "engine/core/application.h"
#include "engine/render/gl_driver_pin.h"

namespace vorx {

RenderSettings RenderSettingsForLevel(int level) {
    RenderSettings s;
    // Levels outside the range take the nearest end, so -1 gives the settings of level 0.
    switch (std::clamp(level, 0, QualitySettings::kLevelCount - 1)) {
        case 0:
            s.renderScale = 0.5f;
            s.particleBudget = 600;
            s.particleCoverage = 1.0f;
            s.fog = false;
            s.windowLights = false;
            s.blobShadows = false;
            break;
        case 1:
            s.renderScale = 0.6f;
            s.particleBudget = 1500;
            s.particleCoverage = 2.0f;
            s.blobShadows = true;
            break;
        default:
            // The top level lowers only the scale; its 3000 particles, coverage of 3 and effects
            // are the defaults of RenderSettings.
            s.renderScale = 0.75f;
            break;
    }
    return s;
}

Renderer::Renderer(std::unique_ptr<RenderBackend> backend)
    : m_backend(std::move(backend)),
      m_settings(RenderSettingsForLevel(QualitySettings::GetQualityLevel())) {
    // The callback holds a bare pointer to this renderer, so the destructor has to empty the slot
    // before the object is gone.
    QualitySettings::onChanged = [this](int level) { m_settings = RenderSettingsForLevel(level); };
    if (m_backend) Application::CountFrameDrawer(1);
}

Renderer::~Renderer() {
    QualitySettings::onChanged = nullptr;
    if (m_backend) Application::CountFrameDrawer(-1);
}

void Renderer::Render() {
    if (!PresentsFrame() || !Engine::HasCurrent()) return;
    DrawNow(Engine::Current().scene());
}

void Renderer::SceneUnloading() {
    if (m_backend) m_backend->Forget();
}

void Renderer::SceneLoaded(Scene& /*scene*/) {
    if (m_backend) m_backend->WarmUp(m_settings);
}

void Renderer::DrawNow(Scene& scene) {
    if (!m_backend) return;
    m_stats = RenderStats{};
    m_backend->Draw(scene, m_settings, m_stats);
}

void Renderer::SetGroundStrips(const std::vector<GroundStrip>& strips) {
    if (m_backend) m_backend->SetGroundStrips(strips);
}

bool Renderer::ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba) {
    return m_backend && m_backend->ReadPixels(width, height, rgba);
}

// --- EGL surfaceless context ---------------------------------------------------------------

struct OffscreenContext::State {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

namespace {
void* EglLoader(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}
}  // namespace

std::unique_ptr<OffscreenContext> OffscreenContext::Create(std::string* error) {
    auto fail = [error](const char* what) -> std::unique_ptr<OffscreenContext> {
        if (error) *error = what;
        return nullptr;
    };
    EGLDisplay display = EGL_NO_DISPLAY;
    // The surfaceless platform needs no display server and no device node.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // A driver may hand out an address for an entry point it does not support, so the display
    // itself is tested too before the default one is tried.
    if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) return fail("no EGL display (try EGL_PLATFORM=surfaceless)");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return fail("eglInitialize failed");
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        eglTerminate(display);
        return fail("EGL has no OpenGL ES");
    }
    // Surface type 0 asks for no kind of surface; left out, EGL would look only for configs that
    // can draw to windows.
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, 0,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display, configAttribs, &config, 1, &count);
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                     EGL_NONE};
    // When no config matched, count is still 0 and the context is requested without one.
    EGLContext context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR,
                                          EGL_NO_CONTEXT, contextAttribs);
    detail::PinGlDriverForLeakChecks();
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        return fail("eglCreateContext (GLES 3.0) failed");
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        eglTerminate(display);
        return fail("eglMakeCurrent without a surface failed");
    }
    std::unique_ptr<OffscreenContext> out(new OffscreenContext());
    out->m_state = std::make_unique<State>();
    out->m_state->display = display;
    out->m_state->context = context;
    return out;
}

OffscreenContext::~OffscreenContext() {
    if (!m_state) return;
    // EGL only marks a context for deletion while it is current, so it is released first. That
    // works only on the thread where it is current.
    eglMakeCurrent(m_state->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(m_state->display, m_state->context);
    eglTerminate(m_state->display);
}

GlProcLoader OffscreenContext::loader() const {
    return &EglLoader;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // Widening to size_t before multiplying keeps large sizes from overflowing int. A 2 x 2
    // picture needs 16 bytes; bytes beyond the need are ignored.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4)
        return false;
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba) {
    int channels = 0;
    // Asking for 4 channels makes stb convert the picture to RGBA; channels receives the file's
    // own count and is not used. On failure rgba keeps its old contents.
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!data) return false;
    rgba.assign(data, data + static_cast<size_t>(width) * height * 4);
    stbi_image_free(data);
    return true;
}

}  // namespace vorx
