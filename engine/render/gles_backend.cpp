// The GLES 3.0 backend: meshes made in code and drawn instanced (one draw per mesh kind), CPU
// particles, labels that face the camera and the screen-space canvases, all from plain scene
// data read once per frame. The passes live in gles_world, gles_particles, gles_ui and
// gles_text; the meshes and shaders in gles_meshes and gles_shaders.

#include "engine/render/gles_internal.h"

#include <algorithm>
#include <cstring>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/render/camera.h"

namespace vorx {
namespace gl {
// Defines one function pointer for each entry of the list, null until CreateGlesBackend fills it
// from the same list. No GL call may run before that.
#define X(name, type) type name = nullptr;
#include "engine/render/gl_api.inc"
#undef X
}  // namespace gl

namespace gles {

// Builds the programs, then the static buffers, then the font, and ends with a warm-up that draws
// with all of them. A program that fails to build makes it return false; a missing font only costs
// the texts and a warning.
bool GlesBackend::Init(bool offscreen, std::string* error) {
    // Set first because the warm-up at the end reads it, both to size the targets and to choose
    // the framebuffer to draw into.
    m_offscreen = offscreen;
    struct Recipe {
        const char *vs, *fs, *defines;
    };
    // The position in this table is the program's index in m_world, so the order must agree with
    // the code that picks programs by index. The last three repeat the ground, road and shadow
    // variants without FOG. A table shorter than kWorldProgramCount would leave null sources.
    const Recipe recipes[kWorldProgramCount] = {
        {kMeshVs, kMeshFs, ""},
        {kMeshVs, kMeshFs, "#define WINDOWS 1\n"},
        {kFlatVs, kFlatFs, "#define GROUND 1\n#define FOG 1\n"},
        {kFlatVs, kFlatFs, "#define ROADS 1\n#define FOG 1\n"},
        {kFlatVs, kFlatFs, "#define SHADOW 1\n#define FOG 1\n"},
        {kFlatVs, kFlatFs, "#define GROUND 1\n"},
        {kFlatVs, kFlatFs, "#define ROADS 1\n"},
        {kFlatVs, kFlatFs, "#define SHADOW 1\n"},
    };
    for (int i = 0; i < kWorldProgramCount; ++i) {
        WorldProgram& p = m_world[i];
        p.id = Link(recipes[i].vs, recipes[i].fs, recipes[i].defines, m_shaderBuilds, error);
        if (!p.id) return false;
        // A variant that does not use one of these uniforms gets location -1, which GL ignores
        // when a value is set. That lets one struct serve all the variants.
        p.viewProj = glGetUniformLocation(p.id, "uViewProj");
        p.lightDir = glGetUniformLocation(p.id, "uLightDir");
        p.camPos = glGetUniformLocation(p.id, "uCamPos");
        p.fogColor = glGetUniformLocation(p.id, "uFogColor");
        p.fog = glGetUniformLocation(p.id, "uFog");
        p.windowLights = glGetUniformLocation(p.id, "uWindowLights");
    }
    // Each link below runs only if the one before succeeded. A failure therefore passes 0 down to
    // m_upscaleProgram, whose single test covers all four, and no later link can replace the first
    // error text.
    m_particleProgram = Link(kParticleVs, kParticleFs, "", m_shaderBuilds, error);
    m_uiProgram = m_particleProgram ? Link(kUiVs, kUiFs, "", m_shaderBuilds, error) : 0;
    m_videoProgram =
        m_uiProgram ? Link(kUiVs, kUiFs, "#define VIDEO 1\n", m_shaderBuilds, error) : 0;
    m_upscaleProgram = m_videoProgram ? Link(kUpscaleVs, kUpscaleFs, "", m_shaderBuilds, error) : 0;
    if (!m_upscaleProgram) return false;
    m_upscaleScene = glGetUniformLocation(m_upscaleProgram, "uScene");
    glGenVertexArrays(1, &m_upscaleVao);
    m_pViewProj = glGetUniformLocation(m_particleProgram, "uViewProj");
    m_pRight = glGetUniformLocation(m_particleProgram, "uRight");
    m_pUp = glGetUniformLocation(m_particleProgram, "uUp");
    m_pFocus = glGetUniformLocation(m_particleProgram, "uFocus");
    m_pFocusArea = glGetUniformLocation(m_particleProgram, "uFocusArea");
    m_pFocusRadius = glGetUniformLocation(m_particleProgram, "uFocusRadius");
    m_uiScreen = glGetUniformLocation(m_uiProgram, "uScreen");
    m_uiFont = glGetUniformLocation(m_uiProgram, "uFont");
    m_videoScreen = glGetUniformLocation(m_videoProgram, "uScreen");
    m_videoPicture = glGetUniformLocation(m_videoProgram, "uVideo");

    // Mesh data is uploaded once and never changes here. Each mesh gets two batches, one for
    // opaque and one for transparent instances, so that the two can be drawn under different blend
    // and depth state.
    for (int i = 0; i < kMeshCount; ++i) {
        MeshBuilder mb = BuildMesh(static_cast<MeshId>(i));
        glGenBuffers(1, &m_meshVbo[i]);
        glBindBuffer(GL_ARRAY_BUFFER, m_meshVbo[i]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mb.vertices.size() * sizeof(Vertex)),
                     mb.vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &m_meshIbo[i]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_meshIbo[i]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(mb.indices.size() * sizeof(uint16_t)),
                     mb.indices.data(), GL_STATIC_DRAW);
        // Kept because the CPU copy of the mesh is dropped at the end of this pass, and the draw
        // calls still need the number of indices.
        m_meshIndexCount[i] = static_cast<GLsizei>(mb.indices.size());
        MakeBatch(m_opaque[i], static_cast<MeshId>(i));
        MakeBatch(m_transparent[i], static_cast<MeshId>(i));
    }
    MakeBatch(m_ground, kMeshPlane);
    MakeBatch(m_roads, kMeshPlane);
    MakeBatch(m_shadows, kMeshPlane);

    // Particles: one quad, one instance per particle.
    glGenVertexArrays(1, &m_particleVao);
    glBindVertexArray(m_particleVao);
    const float corners[8] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
    glGenBuffers(1, &m_particleQuadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_particleQuadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // The stride of 8 bytes is two floats, one corner. This attribute has no divisor, so it steps
    // through the four corners for every particle.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glGenBuffers(1, &m_particleVbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_particleVbo);
    // A particle is read as two groups of four floats: attribute 1 at byte 0 and attribute 2 at
    // byte 16. The layout of ParticleGpu must keep to this.
    for (GLuint a = 1; a <= 2; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleGpu),
                              reinterpret_cast<void*>(static_cast<uintptr_t>((a - 1) * 16)));
        // Advances the attribute once per instance instead of once per vertex, so all four corners
        // of a quad see the same particle.
        glVertexAttribDivisor(a, 1);
    }

    // UI: quads of four vertices over one shared index buffer.
    glGenVertexArrays(1, &m_uiVao);
    glBindVertexArray(m_uiVao);
    glGenBuffers(1, &m_uiVbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_uiVbo);
    // Only reserves room for the largest batch, four vertices per quad; the null pointer means no
    // data is uploaded yet.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kMaxUiQuads * 4 * sizeof(UiVertex)),
                 nullptr, GL_DYNAMIC_DRAW);
    // Float counts of the four attributes, in the order of UiVertex's fields. The offsets come out
    // as 0, 16, 32 and 48 bytes, 56 bytes in total; a change to UiVertex needs the same change
    // here and in the shader inputs.
    const int sizes[4] = {4, 4, 4, 2};
    size_t offset = 0;
    for (GLuint a = 0; a < 4; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                              reinterpret_cast<void*>(offset));
        offset += static_cast<size_t>(sizes[a]) * 4;
    }
    std::vector<uint16_t> idx;
    idx.reserve(static_cast<size_t>(kMaxUiQuads) * 6);
    // Two triangles per quad sharing the diagonal from corner 0 to corner 2: quad 1 gives 4, 5, 6,
    // 4, 6, 7. The second condition stops before an index would overflow 16 bits; the last quad
    // that fits is 16383, ending at vertex 65535.
    for (int q = 0; q < kMaxUiQuads && q * 4 + 3 < 65536; ++q)
        for (int i : {0, 1, 2, 0, 2, 3})
            idx.push_back(static_cast<uint16_t>(q * 4 + i));
    glGenBuffers(1, &m_uiIbo);
    // The index buffer binding is stored in the bound vertex array, so this must happen while
    // m_uiVao is still bound. Unbinding the vertex array afterwards keeps later buffer bindings
    // from altering it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_uiIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 2), idx.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);

    m_fontOk = LoadFont();
    if (!m_fontOk)
        Debug::LogWarning(std::string("Renderer: no font at ") + kFontPath +
                          "; texts are not drawn.");
    m_ui.reserve(static_cast<size_t>(kMaxUiQuads) * 4);
    // Comes last because it draws with every program, mesh and buffer made above.
    WarmUp(RenderSettings{});
    return true;
}

// Only the render scale is read from the settings. The instance and particle lists are emptied at
// the end, so it must not run between gathering a frame's data and drawing it.
void GlesBackend::WarmUp(const RenderSettings& settings) {
    // Drivers finish building a program (and its variants for each blend, depth, texture and
    // target format) at its first draw, not at link time. One draw of every program over every
    // mesh, in every state a frame uses, into the targets the frames will use, keeps that out
    // of the frames: once at start-up and again when a scene has loaded.
    const int w = std::max(Screen::width(), 1), h = std::max(Screen::height(), 1);
    const float scale = std::clamp(settings.renderScale, 0.25f, 1.0f);
    // At full scale a half-size scene target is made anyway, so that the reduced-resolution path
    // is exercised too: a 1280 x 720 screen gives 640 x 360 both at scale 0.5 and at scale 1.
    const int sw = scale < 1 ? std::max(1, static_cast<int>(static_cast<float>(w) * scale)) : w / 2;
    const int sh = scale < 1 ? std::max(1, static_cast<int>(static_cast<float>(h) * scale)) : h / 2;
    EnsureTargets(w, h, std::max(1, sw), std::max(1, sh));
    // The roads stay (they are set once); everything else drawn here goes after.
    std::vector<Instance> roads;
    // The local list is empty, so the swap sets the real roads aside without copying and leaves an
    // empty batch for the warm-up instances.
    roads.swap(m_roads.items);
    const Bounds unit{{0, 0, 0}, {1, 1, 1}};
    // One instance per batch is enough to trigger the draw. The alpha of 0.3 stands for the
    // transparent case, 1 for the opaque one.
    for (int i = 0; i < kMeshCount; ++i) {
        for (Batch* b : {&m_opaque[i], &m_transparent[i]}) {
            b->items.emplace_back();
            FillInstance(b->items.back(), {0, 0.5f, 0}, Quat::identity(), Vec3::one(), unit,
                         Color{1, 1, 1, b == &m_opaque[i] ? 1.0f : 0.3f}, Vec3::one(), 205);
        }
    }
    const Bounds flat{{0, 0, 0}, {4, 1, 4}};
    for (auto [batch, kind] : {std::pair{&m_ground, kGroundKind},
                               {&m_roads, kRoadKind},
                               {&m_roads, kCrossingKind},
                               {&m_shadows, kShadowKind}}) {
        batch->items.emplace_back();
        FillInstance(batch->items.back(), {}, Quat::identity(), Vec3::one(), flat, Color::white(),
                     {4, 0, 4}, kind);
    }
    // The instance list has changed, so the copy in the GPU buffer is out of date.
    m_roadsDirty = true;
    m_particleGpu.push_back({{0, 1, 0, 1}, {1, 0.6f, 0.2f, 0.8f}});
    RenderSettings all;  // every optional pass on
    RenderStats scratch;
    View view;
    view.eye = {0, 3, -6};
    view.rotation = Quat::Euler({20, 0, 0});
    view.hasFocus = true;  // the particle shader's clearing branch too
    view.focus = {0, 0.5f, 0};
    view.focusRadius = kFocusClearFactor;
    // The reduced-resolution path (scene target, then scaled up), then the full-resolution one.
    glBindFramebuffer(GL_FRAMEBUFFER, m_sceneFbo);
    glViewport(0, 0, m_sceneW, m_sceneH);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Each from two views: one that sees the horizon (ground fogged) and one looking down at the
    // ground close by, as a match does (ground without fog).
    View down = view;
    down.eye = {0, 12, -4};
    down.rotation = Quat::Euler({70, 0, 0});
    DrawWorld(view, all, w, h, m_sceneW, m_sceneH, scratch);
    DrawWorld(down, all, w, h, m_sceneW, m_sceneH, scratch);
    // Framebuffer 0 is the window's own; an offscreen backend has no use for it and draws into its
    // own target.
    const GLuint target = m_offscreen ? m_targetFbo : 0;
    Upscale(target, w, h, scratch);
    // Upscale left its picture in this target and wrote no depth, so both are cleared before the
    // full-resolution path draws over them.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawWorld(view, all, w, h, w, h, scratch);
    DrawWorld(down, all, w, h, w, h, scratch);
    BeginUi(w, h);
    // A picture on the video unit set up as a clip's are (the driver's variants depend on the
    // format, the filters, the wrapping and whether the size is a power of two).
    GLuint picture = 0;
    // A 3 x 3 picture is the smallest square whose side is not a power of two. Its rows are 12
    // bytes, which suits the unpack alignment of 4 set below.
    const uint8_t texels[3 * 3 * 4] = {};
    glGenTextures(1, &picture);
    // The picture goes on unit 1 so that whatever is bound on unit 0 stays in place; unit 0 is
    // made active again afterwards.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, picture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 3, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glActiveTexture(GL_TEXTURE0);
    for (UiShape shape : {UiShape::Rect, UiShape::Glyph, UiShape::Crown})
        UiQuad({0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0}, {1, 1}, Color::white(),
               static_cast<float>(shape), 0, 1, 0, {8, 8});
    // The queued shapes must go out before the program changes, or they would be drawn by the
    // video program instead.
    FlushUi(scratch);
    glUseProgram(m_videoProgram);
    UiQuad({0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0}, {1, 1}, Color::white(),
           static_cast<float>(UiShape::Video), 0, 1, 0, {8, 8});
    FlushUi(scratch);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    // Waits until the driver has carried out all of the draws, so that the cost is paid here and
    // not in the first real frame.
    glFinish();
    glDeleteTextures(1, &picture);

    // Leave nothing behind but the targets: no instance, no particle; the roads as they were.
    for (int i = 0; i < kMeshCount; ++i) {
        m_opaque[i].items.clear();
        m_transparent[i].items.clear();
    }
    m_ground.items.clear();
    // Swapping back restores the real roads, and the warm-up instances are freed with the local
    // list. The dirty flag is set again because the GPU buffer may still hold the warm-up ones.
    m_roads.items.swap(roads);
    m_roadsDirty = true;
    m_shadows.items.clear();
    m_particleGpu.clear();
}

// Expects the finished view in m_sceneColor and covers every pixel of the target, which is why
// Draw need not clear the target first. It leaves the target bound, with depth test and blending
// off.
void GlesBackend::Upscale(GLuint target, int w, int h, RenderStats& stats) {
    // One triangle over the whole target, sampling the reduced-resolution view (cheaper on the
    // software rasteriser than a scaling blit).
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, w, h);
    // The target's depth was not cleared on this path, so a depth test could reject the triangle;
    // blending would mix in the previous picture.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(m_upscaleProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_sceneColor);
    glUniform1i(m_upscaleScene, 0);
    // Init gives this vertex array no attributes: the three vertices carry no buffer data, and the
    // vertex shader has to place them itself.
    glBindVertexArray(m_upscaleVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
}

GlesBackend::~GlesBackend() {
    // GL ignores the name 0 in these calls, so objects that were never made need no check. The GL
    // context must still be current here.
    for (auto* b : {&m_ground, &m_roads, &m_shadows}) {
        glDeleteVertexArrays(1, &b->vao);
        glDeleteBuffers(1, &b->instanceVbo);
    }
    for (int i = 0; i < kMeshCount; ++i) {
        for (auto* b : {&m_opaque[i], &m_transparent[i]}) {
            glDeleteVertexArrays(1, &b->vao);
            glDeleteBuffers(1, &b->instanceVbo);
        }
        glDeleteBuffers(1, &m_meshVbo[i]);
        glDeleteBuffers(1, &m_meshIbo[i]);
    }
    glDeleteVertexArrays(1, &m_particleVao);
    glDeleteBuffers(1, &m_particleQuadVbo);
    glDeleteBuffers(1, &m_particleVbo);
    glDeleteVertexArrays(1, &m_uiVao);
    glDeleteBuffers(1, &m_uiVbo);
    glDeleteBuffers(1, &m_uiIbo);
    glDeleteTextures(1, &m_fontTex);
    glDeleteFramebuffers(1, &m_targetFbo);
    glDeleteRenderbuffers(1, &m_targetColor);
    glDeleteRenderbuffers(1, &m_targetDepth);
    glDeleteFramebuffers(1, &m_sceneFbo);
    glDeleteRenderbuffers(1, &m_sceneColor);
    glDeleteRenderbuffers(1, &m_sceneDepth);
    for (const WorldProgram& p : m_world)
        glDeleteProgram(p.id);
    glDeleteProgram(m_particleProgram);
    glDeleteProgram(m_uiProgram);
    glDeleteProgram(m_videoProgram);
}

// Makes the targets on first need and gives them new storage only when their size changes, so
// calling it every frame is cheap. Resizing discards the old contents and changes the framebuffer
// binding, so callers bind their target afterwards.
void GlesBackend::EnsureTargets(int width, int height, int sceneWidth, int sceneHeight) {
    auto make = [](GLuint& fbo, GLuint& color, GLuint& depth, int w, int h) {
        // The names are made once and kept; a later resize only replaces the storage behind them.
        if (!fbo) {
            glGenFramebuffers(1, &fbo);
            glGenRenderbuffers(1, &color);
            glGenRenderbuffers(1, &depth);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    };
    if (m_offscreen && (width != m_targetW || height != m_targetH)) {
        make(m_targetFbo, m_targetColor, m_targetDepth, width, height);
        m_targetW = width;
        m_targetH = height;
    }
    const bool scaled = sceneWidth != width || sceneHeight != height;
    // At full resolution the scene target is left as it is, neither resized nor freed, so going
    // back to the same reduced size costs no allocation.
    if (scaled && (sceneWidth != m_sceneW || sceneHeight != m_sceneH)) {
        // The reduced-resolution view's colour is a texture: the upscale samples it.
        if (!m_sceneFbo) {
            glGenFramebuffers(1, &m_sceneFbo);
            glGenTextures(1, &m_sceneColor);
            glGenRenderbuffers(1, &m_sceneDepth);
        }
        glBindTexture(GL_TEXTURE_2D, m_sceneColor);
        // The null pointer allocates without uploading. Level 0 is the only level, so the
        // minifying filter must be one without mipmaps; GL's default would leave the texture
        // incomplete.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sceneWidth, sceneHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        // Nearest texels: linear filtering over the whole screen costs the software
        // rasteriser about three times as much, and blurs the flat-shaded edges.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindRenderbuffer(GL_RENDERBUFFER, m_sceneDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, sceneWidth, sceneHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, m_sceneFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_sceneColor,
                               0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  m_sceneDepth);
        m_sceneW = sceneWidth;
        m_sceneH = sceneHeight;
    }
}

// Reads back the target the last frame was drawn to, as tightly packed RGBA rows from the top
// down. Returns false, leaving rgba untouched, when there is no size yet, as with an offscreen
// target not made so far.
bool GlesBackend::ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba) {
    width = m_offscreen ? m_targetW : Screen::width();
    height = m_offscreen ? m_targetH : Screen::height();
    if (width <= 0 || height <= 0) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, m_offscreen ? m_targetFbo : 0);
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    // GL rows run bottom-up; image files run top-down.
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    // With a height of 3, output row 0 comes from raw row 2, row 1 from row 1 and row 2 from row
    // 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba.data() + static_cast<size_t>(y) * row,
                    raw.data() + static_cast<size_t>(height - 1 - y) * row, row);
    return true;
}

// --- Drawing -------------------------------------------------------------------------------

void GlesBackend::Draw(Scene& scene, const RenderSettings& settings, RenderStats& stats) {
    ++m_frame;
    stats.shaderBuilds = m_shaderBuilds;
    const int w = std::max(Screen::width(), 1), h = std::max(Screen::height(), 1);
    // The scale is held between a quarter and full size, and the sizes below are cut to whole
    // pixels, at least 1: a width of 1280 at 0.3 gives 384.
    const float scale = std::clamp(settings.renderScale, 0.25f, 1.0f);
    const int sw = std::max(1, static_cast<int>(static_cast<float>(w) * scale));
    const int sh = std::max(1, static_cast<int>(static_cast<float>(h) * scale));
    EnsureTargets(w, h, sw, sh);
    Gather(scene);
    Camera* camera = Camera::main();
    SimulateParticles(settings);

    // Compares the resulting sizes rather than the scale, in the same way as EnsureTargets, so the
    // scene target is used only when that call has provided it at this size.
    const bool scaled = sw != w || sh != h;
    const GLuint target = m_offscreen ? m_targetFbo : 0;
    glBindFramebuffer(GL_FRAMEBUFFER, scaled ? m_sceneFbo : target);
    glViewport(0, 0, scaled ? sw : w, scaled ? sh : h);
    // Without a main camera the frame is still cleared, to the same colour as a camera's default,
    // and the UI is still drawn; only the world is left out.
    const Color bg = camera ? camera->backgroundColor : Color::FromHex(0x314D79);
    glClearColor(bg.r, bg.g, bg.b, 1);
    // glClear obeys the depth mask, so if an earlier pass had left it off, the old depth would
    // survive and hide parts of the new frame.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (camera) DrawWorld(ViewOf(*camera), settings, w, h, scaled ? sw : w, scaled ? sh : h, stats);
    if (scaled) Upscale(target, w, h, stats);
    DrawUi(camera, w, h, stats);
    glBindVertexArray(0);
}

}  // namespace gles

// Loads every GL function through the loader, then builds the backend. Returns null on failure,
// with the reason in error if the caller gave one. A GL context must be current, as Init makes GL
// calls at once.
std::unique_ptr<RenderBackend> CreateGlesBackend(GlProcLoader loader, bool offscreen,
                                                 std::string* error) {
    if (!loader) {
        if (error) *error = "no GL function loader";
        return nullptr;
    }
    bool complete = true;
// Expanded once for each function in the list. A missing one does not stop the loop, so error ends
// up naming the last one missing.
#define X(name, type)                                         \
    gl::name = reinterpret_cast<type>(loader(#name));         \
    if (!gl::name) {                                          \
        complete = false;                                     \
        if (error) *error = std::string("GL lacks ") + #name; \
    }
#include "engine/render/gl_api.inc"
#undef X
    // Checked before the backend exists, because both Init and the destructor call through these
    // pointers.
    if (!complete) return nullptr;
    auto backend = std::make_unique<gles::GlesBackend>();
    // On failure the backend is destroyed on return, which deletes the GL objects it had made up
    // to that point.
    if (!backend->Init(offscreen, error)) return nullptr;
    return backend;
}

}  // namespace vorx
