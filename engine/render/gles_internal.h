#pragma once
// Shared by the passes of the GLES backend (gles_*.cpp): the GL entry points, the meshes and
// frame data they exchange, and the backend itself. Private to engine/render.

#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>
#include <stb/stb_truetype.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/ui_shapes.h"
#include "engine/render/video_textures.h"

namespace vorx {

class Camera;
class Canvas;
class GameObject;
class Image;
class ParticleSystem;
class Scene;
class Text;
class Transform;
struct Rect;

namespace gl {
#define X(name, type) extern type name;
#include "engine/render/gl_api.inc"
#undef X
}  // namespace gl

namespace gles {

using namespace gl;

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr float kFontBakeSize = 52.0f;
/// Room for every glyph of kGlyphRanges at kFontBakeSize (about 320 glyphs).
constexpr int kAtlasSize = 1024;
/// Below the glyphs, one row of kShapeCell-square distance fields of the shapes too costly to
/// work out per pixel: arrow, star, crown (in that order).
constexpr int kShapeCell = 256;
constexpr int kAtlasHeight = kAtlasSize + kShapeCell;
constexpr int kMaxUiQuads = 16384;
/// World units per canvas pixel of a world-space canvas at scale 1.
constexpr float kWorldCanvasUnit = 0.0034f;

// --- Meshes -------------------------------------------------------------------------------

enum MeshId : int {
    kMeshCube,
    kMeshBlock,
    kMeshHouse,
    kMeshTower,
    kMeshBench,
    kMeshLamp,
    kMeshTree,
    kMeshBin,
    kMeshHydrant,
    kMeshCar,
    kMeshKiosk,
    kMeshHull,
    kMeshTurret,
    kMeshBarrel,
    kMeshMissile,
    kMeshPickupAoE,
    kMeshPickupSpeed,
    kMeshPickupLevel,
    kMeshCrown,
    kMeshPlane,
    kMeshCount
};

// Vertex colour alpha says how a surface is coloured: tinted by the instance, fixed, a wall
// with windows, glowing, or a flat ground piece shaded by its instance kind.
constexpr float kPartTinted = 0, kPartFixed = 1, kPartWall = 2, kPartGlow = 3, kPartFlat = 4;
// Instance kinds (params.w) of flat ground pieces, shared with the mesh shader.
constexpr float kGroundKind = -1, kRoadKind = -2, kShadowKind = -3, kCrossingKind = -4;

struct Vertex {
    float p[3];
    float n[3];
    float c[4];
};

class MeshBuilder {
public:
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;

    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, Color col, float part) {
        const auto base = static_cast<uint16_t>(vertices.size());
        for (Vec3 p : {a, b, c, d})
            vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {col.r, col.g, col.b, part}});
        // Wound the same way around the outward normal, so back faces can be culled.
        const bool along = Vec3::Dot(Vec3::Cross(b - a, c - a), n) >= 0;
        for (int i : along ? std::array{0, 1, 2, 0, 2, 3} : std::array{0, 2, 1, 0, 3, 2})
            indices.push_back(static_cast<uint16_t>(base + i));
    }
    void Box(Vec3 lo, Vec3 hi, Color col, float part, bool bottom = false) {
        const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
        Quad({x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, {0, 1, 0}, col, part);
        if (bottom)
            Quad({x0, y0, z0}, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {0, -1, 0}, col, part);
        Quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {0, 0, -1}, col, part);
        Quad({x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}, {0, 0, 1}, col, part);
        Quad({x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}, {-1, 0, 0}, col, part);
        Quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {1, 0, 0}, col, part);
    }
    // A flat-shaded triangle whose normal points away from `inside`.
    void Tri(Vec3 a, Vec3 b, Vec3 c, Vec3 inside, Color col, float part) {
        Vec3 n = Vec3::Cross(b - a, c - a).normalized();
        if (Vec3::Dot(n, (a + b + c) / 3.0f - inside) < 0) n = -n;
        const auto base = static_cast<uint16_t>(vertices.size());
        for (Vec3 p : {a, b, c})
            vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {col.r, col.g, col.b, part}});
        const bool along = Vec3::Dot(Vec3::Cross(b - a, c - a), n) >= 0;
        for (int i : along ? std::array{0, 1, 2} : std::array{0, 2, 1})
            indices.push_back(static_cast<uint16_t>(base + i));
    }
    void Pyramid(Vec3 lo, Vec3 hi, float apexY, Color col, float part) {
        const Vec3 apex{(lo.x + hi.x) * 0.5f, apexY, (lo.z + hi.z) * 0.5f};
        const Vec3 inside{apex.x, (lo.y + apexY) * 0.5f, apex.z};
        const Vec3 c[4] = {
            {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}};
        for (int i = 0; i < 4; ++i)
            Tri(c[i], c[(i + 1) % 4], apex, inside, col, part);
    }
    // A gable roof over x: ridge along x at `ridgeY`.
    void Gable(Vec3 lo, Vec3 hi, float ridgeY, Color col, float part) {
        const float zm = (lo.z + hi.z) * 0.5f;
        const Vec3 inside{(lo.x + hi.x) * 0.5f, (lo.y + ridgeY) * 0.5f, zm};
        const Vec3 a{lo.x, lo.y, lo.z}, b{hi.x, lo.y, lo.z}, c{hi.x, lo.y, hi.z},
            d{lo.x, lo.y, hi.z};
        const Vec3 r0{lo.x, ridgeY, zm}, r1{hi.x, ridgeY, zm};
        Tri(a, b, r1, inside, col, part);
        Tri(a, r1, r0, inside, col, part);
        Tri(d, c, r1, inside, col, part);
        Tri(d, r1, r0, inside, col, part);
        Tri(a, d, r0, inside, col, part);
        Tri(b, c, r1, inside, col, part);
    }
    void Octahedron(Vec3 c, float r, Color col, float part) {
        const Vec3 px{c.x + r, c.y, c.z}, nx{c.x - r, c.y, c.z}, py{c.x, c.y + r, c.z},
            ny{c.x, c.y - r, c.z}, pz{c.x, c.y, c.z + r}, nz{c.x, c.y, c.z - r};
        for (Vec3 y : {py, ny}) {
            Tri(px, pz, y, c, col, part);
            Tri(pz, nx, y, c, col, part);
            Tri(nx, nz, y, c, col, part);
            Tri(nz, px, y, c, col, part);
        }
    }
};

/// The vertices and indices of built-in mesh `id`.
MeshBuilder BuildMesh(MeshId id);

// --- Shaders -------------------------------------------------------------------------------

extern const char* const kMeshVs;
extern const char* const kMeshFs;
extern const char* const kFlatVs;
extern const char* const kFlatFs;
extern const char* const kParticleVs;
extern const char* const kParticleFs;
extern const char* const kUiVs;
extern const char* const kUiFs;
extern const char* const kUpscaleVs;
extern const char* const kUpscaleFs;

/// A linked program of the two sources, each compiled with `defines` after its version line;
/// 0 (and `error` set) when either fails. Adds each compile and the link to `builds`.
GLuint Link(const char* vs, const char* fs, const char* defines, int& builds, std::string* error);

/// The programs that draw the world's surfaces, each with only the shading its surfaces need.
enum WorldProgramId : int {
    kProgObjects,    // tanks, props, missiles, pickups: lit colour
    kProgBuildings,  // lit colour with window bands on the walls
    kProgGround,
    kProgRoads,
    kProgShadows,
    // The ground layers without fog, for views that see no ground as far as the fog begins.
    kProgGroundClear,
    kProgRoadsClear,
    kProgShadowsClear,
    kWorldProgramCount
};

struct WorldProgram {
    GLuint id = 0;
    GLint viewProj = -1, lightDir = -1, camPos = -1, fogColor = -1, fog = -1, windowLights = -1;
};

// --- Frame data ----------------------------------------------------------------------------

struct Instance {
    float m[16];
    float color[4];
    float params[4];
};

struct Batch {
    GLuint vao = 0, instanceVbo = 0;
    size_t capacity = 0;
    std::vector<Instance> items;
};

struct Particle {
    Vec3 pos, vel;
    float age = 0, life = 1, size0 = 1, size1 = 1, gravity = 0;
    Color color;
};

struct Emitter {
    Ref<ParticleSystem> system;
    uint32_t playCount = 0;
    std::vector<Particle> particles;
    float emitCarry = 0;
    bool burstDone = false;
    uint64_t seenFrame = 0;
    uint32_t rng = 1;
};

struct ParticleGpu {
    float posSize[4];
    float color[4];
};

struct UiVertex {
    float x, y, u, v;
    float r, g, b, a;
    float shape, method, fill, radius;
    float w, h;
};

struct Affine {
    float sx = 1, sy = 1, tx = 0, ty = 0;
    Vec2 Apply(Vec2 p) const { return {p.x * sx + tx, p.y * sy + ty}; }
};

// Instance matrix: the transform's position, rotation and scale times the mesh's local bounds.
void FillInstance(Instance& inst, Vec3 pos, Quat rot, Vec3 scale, const Bounds& b, Color color,
                  Vec3 size, float kind);
/// out = a * b (column-major 4 x 4).
void Multiply(const float a[16], const float b[16], float out[16]);

struct WorldLabel {
    const Transform* canvas;  // a world-space canvas, or null for a loose text
    const Text* text;
    float depth;
};

/// Where the 3D view is drawn from (a camera's, or the start-up warm-up's).
struct View {
    Vec3 eye;
    Quat rotation;
    float fieldOfView = 60, nearClip = 0.3f, farClip = 1000;
    Color background = Color::FromHex(0x314D79);
    /// The point particles are kept off (world), when the camera has a focus, and the radius
    /// of the zone kept clear around it (world units, measured at its distance).
    bool hasFocus = false;
    Vec3 focus;
    float focusRadius = 0;
};

/// The clear zone's radius in units of the focus's size (half the diagonal of the box around
/// its meshes), so it grows with the tank.
constexpr float kFocusClearFactor = 1.9f;

/// Fills `rows` (kShapeCell rows of `stride` bytes) with the distance fields of the arrow, star
/// and crown side by side: 0.5 on the edge, 0.25 of the shape's half size per unit.
void BakeUiShapes(unsigned char* rows, int stride);

/// What a frame's 3D view derives from its View: the matrix and the camera's axes.
struct ViewFrame {
    const float* viewProj;
    Vec3 right, up, forward;
    float nearClip, aspect, ty;
    int viewW, viewH;
};

View ViewOf(const Camera& camera);

/// The particles of `all` to draw, in `kept`: those on the screen, and when they cover more
/// than `screens` screens' worth of area (their overdraw), an even spread of them that covers
/// about that. `covered` is the area of the ones on the screen, in screens.
const std::vector<ParticleGpu>& LimitParticleCoverage(const std::vector<ParticleGpu>& all, Vec3 eye,
                                                      const ViewFrame& v, float screens,
                                                      std::vector<ParticleGpu>& kept,
                                                      float& covered);

struct OverlayCanvas {
    Canvas* canvas;
    int order;
    size_t index;
};

class GlesBackend final : public RenderBackend {
public:
    bool Init(bool offscreen, std::string* error);
    ~GlesBackend() override;
    void Draw(Scene& scene, const RenderSettings& settings, RenderStats& stats) override;
    void SetGroundStrips(const std::vector<GroundStrip>& strips) override;
    bool ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba) override;
    void Forget() override { m_emitters.clear(); }

private:
    void MakeBatch(Batch& batch, MeshId mesh);
    void Upload(Batch& batch);
    void DrawBatch(Batch& batch, MeshId mesh, RenderStats& stats);
    void EnsureTargets(int width, int height, int sceneWidth, int sceneHeight);
    void Gather(Scene& scene);
    void AddMesh(const MeshRenderer& mr);
    void SimulateParticles(const RenderSettings& settings);
    void SpawnParticles(Emitter& e, int count, const ParticleSystem& ps, int& budgetLeft);
    void DrawParticles(const View& from, const ViewFrame& view, const RenderSettings& settings,
                       RenderStats& stats);
    /// Draws the 3D view for a w x h screen into the bound target of viewW x viewH pixels.
    void DrawWorld(const View& view, const RenderSettings& settings, int w, int h, int viewW,
                   int viewH, RenderStats& stats);
    void WarmUp(const RenderSettings& settings) override;
    /// Draws the reduced-resolution view over the whole of `target` (w x h pixels).
    void Upscale(GLuint target, int w, int h, RenderStats& stats);
    /// The program that draws batch `mesh` (or a flat ground layer).
    WorldProgramId ProgramOf(MeshId mesh) const;
    void UseWorldProgram(WorldProgramId id, const float viewProj[16], Vec3 eye, const View& from,
                         const RenderSettings& settings);
    bool m_groundFogged = true;  // this frame's view sees ground as far as the fog begins
    void BeginUi(int w, int h);
    void DrawUi(const Camera* camera, int w, int h, RenderStats& stats);
    void UiNode(const Transform* t, const Rect& parentRect, const Affine& parent, float alpha);
    void UiImage(const Image& image, const Rect& r, const Affine& aff, float angleDeg, float alpha);
    void UiFocusRing(const GameObject& go, const Rect& r, const Affine& aff, float alpha);
    void UiText(const Text& text, const Rect& r, const Affine& aff, float alpha, float pxScale);
    void UiQuad(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, Vec2 uv0, Vec2 uv1, Color c, float shape,
                float method, float fill, float radius, Vec2 sizePx);
    void WorldLabelDraw(const Camera& camera, const WorldLabel& label, int h);
    void FlushUi(RenderStats& stats);
    /// The interface atlas (glyphs and shapes); false when the font is missing (no glyphs).
    bool LoadFont();
    bool PackGlyphs(unsigned char* bitmap);

    bool m_offscreen = false;
    /// Shader compiles and program links so far; all of them happen in Init.
    int m_shaderBuilds = 0;
    std::array<WorldProgram, kWorldProgramCount> m_world{};
    GLuint m_particleProgram = 0, m_uiProgram = 0, m_upscaleProgram = 0, m_upscaleVao = 0;
    GLint m_upscaleScene = -1;
    GLint m_pViewProj = -1, m_pRight = -1, m_pUp = -1, m_pFocus = -1, m_pFocusArea = -1,
          m_pFocusRadius = -1;
    GLint m_uiScreen = -1, m_uiFont = -1;
    GLuint m_videoProgram = 0;  // the interface's video pictures
    GLint m_videoScreen = -1, m_videoPicture = -1;
    std::array<GLuint, kMeshCount> m_meshVbo{}, m_meshIbo{};
    std::array<GLsizei, kMeshCount> m_meshIndexCount{};
    std::array<Batch, kMeshCount> m_opaque, m_transparent;
    Batch m_ground, m_roads, m_shadows;
    bool m_roadsDirty = false;
    GLuint m_particleVao = 0, m_particleQuadVbo = 0, m_particleVbo = 0;
    size_t m_particleCapacity = 0;
    GLuint m_uiVao = 0, m_uiVbo = 0, m_uiIbo = 0;
    GLuint m_fontTex = 0;
    VideoTextures m_videoTextures;           // bound to texture unit 1 while drawn
    RenderStats* m_uiStats = nullptr;        // the drawn frame's counters, while the UI is drawn
    const GameObject* m_focus = nullptr;     // the navigation focus, while the UI is drawn
    std::vector<stbtt_packedchar> m_glyphs;  // indexed by GlyphSlot
    float m_fontAscent = 0;
    bool m_fontOk = false;
    // Targets: the final picture (offscreen) and the reduced-resolution 3D view.
    GLuint m_targetFbo = 0, m_targetColor = 0, m_targetDepth = 0;
    int m_targetW = 0, m_targetH = 0;
    GLuint m_sceneFbo = 0, m_sceneColor = 0 /* a texture */, m_sceneDepth = 0;
    int m_sceneW = 0, m_sceneH = 0;
    // Per-frame scratch (kept to avoid allocation in a steady frame).
    std::vector<Emitter> m_emitters;
    std::vector<ParticleGpu> m_particleGpu;
    std::vector<ParticleGpu> m_particleDraw;  // the drawn ones, when coverage is limited
    std::vector<UiVertex> m_ui;
    std::vector<WorldLabel> m_labels;
    std::vector<OverlayCanvas> m_overlays;
    std::vector<RichChar> m_rich;
    std::vector<ParticleSystem*> m_systems;
    std::vector<std::pair<float, float>> m_lineWidths;
    uint64_t m_frame = 0;
    float m_lastTime = -1;
};

}  // namespace gles
}  // namespace vorx
