// The GLES 3.0 backend: meshes made in code and drawn instanced (one draw per mesh kind), CPU
// particles, labels that face the camera and the screen-space canvases, all from plain scene
// data read once per frame.

#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/media/video_frames.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/ui_shapes.h"
#include "engine/render/video_textures.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace vorx {
namespace gl {
#define X(name, type) type name = nullptr;
#include "engine/render/gl_api.inc"
#undef X
}  // namespace gl

namespace {

using namespace gl;

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr float kFontBakeSize = 52.0f;
/// Room for every glyph of kGlyphRanges at kFontBakeSize (about 320 glyphs).
constexpr int kAtlasSize = 1024;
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
        for (int i : {0, 1, 2, 0, 2, 3})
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
        for (int i : {0, 1, 2})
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

Color Hex(unsigned rgb) {
    return Color::FromHex(rgb);
}

MeshBuilder BuildMesh(MeshId id) {
    MeshBuilder m;
    const Color white = Color::white();
    switch (id) {
        case kMeshCube:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, white, kPartTinted);
            break;
        case kMeshBlock:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.42f, 0.5f}, white, kPartWall);
            m.Box({-0.5f, 0.42f, -0.5f}, {0.5f, 0.46f, 0.5f}, Hex(0xE9E4DA), kPartFixed);
            m.Box({-0.42f, 0.42f, -0.42f}, {0.42f, 0.45f, 0.42f}, Hex(0x77808C), kPartFixed);
            m.Box({0.05f, 0.45f, 0.0f}, {0.3f, 0.5f, 0.3f}, Hex(0xBFC5CC), kPartFixed);
            break;
        case kMeshHouse:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.15f, 0.5f}, white, kPartWall);
            m.Gable({-0.52f, 0.15f, -0.54f}, {0.52f, 0.15f, 0.54f}, 0.5f, Hex(0xC8553D),
                    kPartFixed);
            break;
        case kMeshTower:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.36f, 0.5f}, white, kPartWall);
            m.Box({-0.4f, 0.36f, -0.4f}, {0.4f, 0.47f, 0.4f}, white, kPartWall);
            m.Box({-0.42f, 0.36f, -0.42f}, {0.42f, 0.37f, 0.42f}, Hex(0xE0E4EA), kPartFixed);
            m.Box({-0.34f, 0.47f, -0.34f}, {0.34f, 0.48f, 0.34f}, Hex(0x6B7480), kPartFixed);
            m.Box({-0.03f, 0.48f, -0.03f}, {0.03f, 0.5f, 0.03f}, Hex(0xFF4444), kPartGlow);
            break;
        case kMeshBench:
            m.Box({-0.5f, -0.1f, -0.5f}, {0.5f, 0.05f, 0.15f}, Hex(0xB5793F), kPartFixed);
            m.Box({-0.5f, 0.1f, 0.25f}, {0.5f, 0.5f, 0.45f}, Hex(0xB5793F), kPartFixed);
            m.Box({-0.45f, -0.5f, -0.4f}, {-0.35f, -0.1f, 0.4f}, Hex(0x3A3A40), kPartFixed);
            m.Box({0.35f, -0.5f, -0.4f}, {0.45f, -0.1f, 0.4f}, Hex(0x3A3A40), kPartFixed);
            break;
        case kMeshLamp:
            m.Box({-0.1f, -0.5f, -0.1f}, {0.1f, 0.38f, 0.1f}, Hex(0x3C4250), kPartFixed);
            m.Box({-0.3f, 0.38f, -0.3f}, {0.3f, 0.46f, 0.3f}, Hex(0x3C4250), kPartFixed);
            m.Box({-0.24f, 0.3f, -0.24f}, {0.24f, 0.38f, 0.24f}, Hex(0xFFE9A8), kPartGlow);
            break;
        case kMeshTree:
            m.Box({-0.12f, -0.5f, -0.12f}, {0.12f, -0.05f, 0.12f}, Hex(0x8A5A33), kPartFixed);
            m.Pyramid({-0.5f, -0.2f, -0.5f}, {0.5f, -0.2f, 0.5f}, 0.25f, Hex(0x4FA85A), kPartFixed);
            m.Pyramid({-0.38f, 0.1f, -0.38f}, {0.38f, 0.1f, 0.38f}, 0.5f, Hex(0x67C06E),
                      kPartFixed);
            break;
        case kMeshBin:
            m.Box({-0.4f, -0.5f, -0.4f}, {0.4f, 0.3f, 0.4f}, Hex(0x3E8E5E), kPartFixed);
            m.Box({-0.46f, 0.3f, -0.46f}, {0.46f, 0.5f, 0.46f}, Hex(0x2C6B46), kPartFixed);
            break;
        case kMeshHydrant:
            m.Box({-0.3f, -0.5f, -0.3f}, {0.3f, 0.3f, 0.3f}, Hex(0xE63B2E), kPartFixed);
            m.Box({-0.2f, 0.3f, -0.2f}, {0.2f, 0.5f, 0.2f}, Hex(0xB82A20), kPartFixed);
            m.Box({-0.5f, -0.1f, -0.12f}, {0.5f, 0.1f, 0.12f}, Hex(0xB82A20), kPartFixed);
            break;
        case kMeshCar:
            m.Box({-0.5f, -0.3f, -0.5f}, {0.5f, 0.1f, 0.5f}, white, kPartTinted);
            m.Box({-0.42f, 0.1f, -0.28f}, {0.42f, 0.48f, 0.22f}, Hex(0x2D3A4E), kPartFixed);
            for (float x : {-0.52f, 0.36f})
                for (float z : {-0.4f, 0.2f})
                    m.Box({x, -0.5f, z}, {x + 0.16f, -0.15f, z + 0.22f}, Hex(0x1E1E22), kPartFixed);
            m.Box({-0.4f, -0.15f, 0.5f}, {-0.2f, 0.0f, 0.52f}, Hex(0xFFF3C0), kPartGlow);
            m.Box({0.2f, -0.15f, 0.5f}, {0.4f, 0.0f, 0.52f}, Hex(0xFFF3C0), kPartGlow);
            break;
        case kMeshKiosk:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.25f, 0.5f}, white, kPartTinted);
            m.Box({-0.58f, 0.25f, -0.58f}, {0.58f, 0.36f, 0.58f}, Hex(0xF2F2F2), kPartFixed);
            m.Pyramid({-0.58f, 0.36f, -0.58f}, {0.58f, 0.36f, 0.58f}, 0.5f, Hex(0xE84A5F),
                      kPartFixed);
            break;
        case kMeshHull:
            m.Box({-0.4f, -0.25f, -0.5f}, {0.4f, 0.5f, 0.42f}, white, kPartTinted);
            m.Box({-0.4f, 0.0f, 0.42f}, {0.4f, 0.35f, 0.55f}, Color{0.85f, 0.85f, 0.85f},
                  kPartTinted);
            m.Box({-0.56f, -0.5f, -0.55f}, {-0.34f, 0.25f, 0.6f}, Hex(0x2B2D33), kPartFixed);
            m.Box({0.34f, -0.5f, -0.55f}, {0.56f, 0.25f, 0.6f}, Hex(0x2B2D33), kPartFixed);
            break;
        case kMeshTurret:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, Color{1.12f, 1.12f, 1.12f},
                  kPartTinted);
            m.Box({-0.2f, 0.5f, -0.35f}, {0.15f, 0.65f, 0.0f}, Color{0.7f, 0.7f, 0.7f},
                  kPartTinted);
            break;
        case kMeshBarrel:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, Hex(0x3A3D44), kPartFixed);
            m.Box({-0.7f, -0.7f, 0.35f}, {0.7f, 0.7f, 0.5f}, Hex(0x24262B), kPartFixed);
            break;
        case kMeshMissile:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.2f}, white, kPartTinted);
            m.Pyramid({-0.5f, -0.5f, 0.2f}, {0.5f, 0.5f, 0.2f}, 0.0f, white, kPartGlow);
            m.Box({-0.3f, -0.3f, -0.6f}, {0.3f, 0.3f, -0.5f}, Hex(0xFFF0A0), kPartGlow);
            break;
        case kMeshPickupAoE:
            m.Octahedron({0, 0, 0}, 0.5f, white, kPartTinted);
            m.Box({-0.12f, -0.12f, -0.12f}, {0.12f, 0.12f, 0.12f}, white, kPartGlow);
            break;
        case kMeshPickupSpeed:
            // Two chevrons pointing forward (+z).
            for (float z : {-0.35f, 0.05f}) {
                m.Box({-0.45f, -0.15f, z}, {-0.05f, 0.15f, z + 0.15f}, white, kPartTinted);
                m.Box({0.05f, -0.15f, z}, {0.45f, 0.15f, z + 0.15f}, white, kPartTinted);
                m.Box({-0.2f, -0.15f, z + 0.1f}, {0.2f, 0.15f, z + 0.35f}, white, kPartTinted);
            }
            break;
        case kMeshPickupLevel:
            m.Box({-0.15f, -0.5f, -0.15f}, {0.15f, 0.05f, 0.15f}, white, kPartTinted);
            m.Pyramid({-0.42f, 0.05f, -0.42f}, {0.42f, 0.05f, 0.42f}, 0.5f, white, kPartTinted);
            break;
        case kMeshCrown:
            m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, -0.1f, 0.5f}, white, kPartTinted);
            for (float x : {-0.35f, 0.35f})
                for (float z : {-0.35f, 0.35f})
                    m.Pyramid({x - 0.15f, -0.1f, z - 0.15f}, {x + 0.15f, -0.1f, z + 0.15f}, 0.5f,
                              white, kPartTinted);
            m.Box({-0.12f, -0.4f, -0.52f}, {0.12f, -0.2f, -0.5f}, Hex(0xE8324A), kPartGlow);
            break;
        case kMeshPlane:
            m.Quad({-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f},
                   {0, 1, 0}, white, kPartFlat);
            break;
        case kMeshCount:
            break;
    }
    return m;
}

// --- Shaders -------------------------------------------------------------------------------

constexpr const char* kMeshVs = R"(#version 300 es
layout(location=0) in vec3 aPos;
layout(location=1) in vec3 aNormal;
layout(location=2) in vec4 aColor;
layout(location=3) in vec4 iM0;
layout(location=4) in vec4 iM1;
layout(location=5) in vec4 iM2;
layout(location=6) in vec4 iM3;
layout(location=7) in vec4 iColor;
layout(location=8) in vec4 iParams;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec3 vLocal;
out vec4 vColor;
flat out float vPart;
flat out vec4 vParams;
flat out float vAlpha;
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 w = m * vec4(aPos, 1.0);
    vec3 s = vec3(length(iM0.xyz), length(iM1.xyz), length(iM2.xyz));
    vNormal = normalize(mat3(m) * (aNormal / max(s * s, vec3(1e-6))));
    vWorld = w.xyz;
    vLocal = aPos;
    vPart = aColor.a;
    vParams = iParams;
    vAlpha = iColor.a;
    vColor = vec4(aColor.a == 1.0 || aColor.a == 3.0 && aColor.r + aColor.g + aColor.b < 2.99
                      ? aColor.rgb : aColor.rgb * iColor.rgb, 1.0);
    gl_Position = uViewProj * w;
}
)";

constexpr const char* kMeshFs = R"(#version 300 es
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec3 vLocal;
in vec4 vColor;
flat in float vPart;
flat in vec4 vParams;
flat in float vAlpha;
uniform vec3 uLightDir;
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec3 uFog;  // start, end, on
uniform float uWindowLights;
out vec4 outColor;
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
void main() {
    vec3 n = normalize(vNormal);
    vec3 base = vColor.rgb;
    float alpha = vAlpha;
    vec3 glow = vec3(0.0);
    bool lit = true;
    if (vPart > 3.5) {
        // Ground pieces: -1 ground, -2 road, -3 blob shadow, -4 road crossing.
        vec3 size = vParams.xyz;
        vec2 p = vLocal.xz * size.xz;
        if (vParams.w < -3.5) {
            base = vec3(0.30, 0.32, 0.36);
        } else if (vParams.w > -1.5) {
            vec2 cell = floor(vWorld.xz / 6.0);
            float c = mod(cell.x + cell.y, 2.0);
            base = mix(vec3(0.56, 0.74, 0.50), vec3(0.60, 0.78, 0.53), c);
        } else if (vParams.w > -2.5) {
            bool alongX = size.x >= size.z;
            float along = alongX ? p.x : p.y;
            float across = alongX ? p.y : p.x;
            float halfW = (alongX ? size.z : size.x) * 0.5;
            base = vec3(0.30, 0.32, 0.36);
            if (halfW - abs(across) < 0.9) base = vec3(0.78, 0.78, 0.74);
            else if (abs(across) < 0.14 && fract(along / 3.0) < 0.5) base = vec3(0.95, 0.86, 0.35);
        } else {
            float r = length(vLocal.xz * 2.0);
            alpha = (1.0 - smoothstep(0.35, 1.0, r)) * 0.42;
            base = vec3(0.05, 0.07, 0.12);
            lit = false;
        }
    } else if (vPart > 2.5) {
        lit = false;
    } else if (vPart > 1.5 && abs(n.y) < 0.5) {
        // Window bands: floors of 0.9 units, denser and taller windows on stronger buildings.
        vec3 size = vParams.xyz;
        vec3 p = vLocal * size;
        float level = mod(vParams.w, 100.0);
        float h = p.y + size.y * 0.5;
        float u = abs(n.x) > 0.5 ? p.z : p.x;
        float floorH = 0.9;
        float colW = level > 6.0 ? 0.55 : 0.8;
        float fy = fract(h / floorH);
        float fx = fract(u / colW + 0.5);
        float top = size.y * (vParams.w >= 200.0 ? 0.86 : 0.92) - 0.25;
        float band = level > 9.0 ? 0.62 : 0.48;
        if (h > 0.55 && h < top && fy > 0.28 && fy < 0.28 + band && fx > 0.18 && fx < 0.82) {
            vec2 id = vec2(floor(h / floorH), floor(u / colW + 0.5) + dot(vParams.xyz, vec3(3.1, 7.7, 1.3)));
            float r = hash(id + floor(vWorld.xz));
            base = mix(vec3(0.26, 0.38, 0.55), vec3(0.42, 0.58, 0.75), r);
            if (uWindowLights > 0.5 && r > 0.78) glow = vec3(1.0, 0.86, 0.55) * 0.55;
        }
    }
    vec3 color = base;
    if (lit) {
        float ndl = max(dot(n, uLightDir), 0.0);
        vec3 ambient = mix(vec3(0.42, 0.40, 0.45), vec3(0.62, 0.68, 0.80), n.y * 0.5 + 0.5);
        color = base * (ambient + ndl * vec3(0.62, 0.58, 0.50)) + glow;
    }
    float d = distance(vWorld, uCamPos);
    float f = uFog.z * smoothstep(uFog.x, uFog.y, d);
    color = mix(color, uFogColor, f);
    outColor = vec4(color, alpha);
}
)";

constexpr const char* kParticleVs = R"(#version 300 es
layout(location=0) in vec2 aCorner;
layout(location=1) in vec4 iPosSize;
layout(location=2) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec4 uFocus;  // the focus point: x/z, y/z and z in camera space; w: 1 when there is one
uniform vec2 uFocusRadius;  // the clear zone's radius, as x/z and in world units
out vec2 vUv;
out vec4 vColor;
flat out float vInFront;
void main() {
    vec3 w = iPosSize.xyz + (uRight * aCorner.x + uUp * aCorner.y) * iPosSize.w;
    vUv = aCorner * 2.0;
    vColor = iColor;
    gl_Position = uViewProj * vec4(w, 1.0);
    // How much the particle lies in front of the focus (clip w is the camera-space depth), with
    // a margin of the zone's radius for effects around it; further back the focus hides the
    // particle anyway.
    float depth = (uViewProj * vec4(iPosSize.xyz, 1.0)).w;
    vInFront = uFocus.w * (1.0 - smoothstep(uFocus.z, uFocus.z + uFocusRadius.y, depth));
}
)";

constexpr const char* kParticleFs = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
flat in float vInFront;
uniform vec4 uFocus;
uniform vec4 uFocusArea;  // viewport size in pixels; pixels -> x/z, y/z scale
uniform vec2 uFocusRadius;
out vec4 outColor;
void main() {
    float r = length(vUv);
    float a = 1.0 - smoothstep(0.55, 1.0, r);
    if (vInFront > 0.0) {
        // A hole around the focus on screen: clear in the middle, back to full strength at its
        // rim. Clear means clear: any floor left to each puff adds up over a stack of them.
        vec2 t = (gl_FragCoord.xy / uFocusArea.xy * 2.0 - 1.0) * uFocusArea.zw;
        float over = 1.0 - smoothstep(0.5 * uFocusRadius.x, 1.6 * uFocusRadius.x, length(t - uFocus.xy));
        a *= 1.0 - over * vInFront;
    }
    if (a <= 0.0) discard;
    outColor = vec4(vColor.rgb * (1.0 + 0.35 * (1.0 - r)), vColor.a * a);
}
)";

constexpr const char* kUiVs = R"(#version 300 es
layout(location=0) in vec4 aPosUv;
layout(location=1) in vec4 aColor;
layout(location=2) in vec4 aShape;
layout(location=3) in vec2 aSize;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
flat out vec4 vShape;
out vec2 vSize;
void main() {
    vUv = aPosUv.zw;
    vColor = aColor;
    vShape = aShape;
    vSize = aSize;
    gl_Position = vec4(aPosUv.xy / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kUiFs = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
flat in vec4 vShape;
in vec2 vSize;
uniform sampler2D uFont;
uniform sampler2D uVideo;
out vec4 outColor;
float sdRoundBox(vec2 p, vec2 b, float r) {
    vec2 q = abs(p) - b + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
float sdTriangle(vec2 p, vec2 p0, vec2 p1, vec2 p2) {
    vec2 e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
    vec2 v0 = p - p0, v1 = p - p1, v2 = p - p2;
    vec2 pq0 = v0 - e0 * clamp(dot(v0, e0) / dot(e0, e0), 0.0, 1.0);
    vec2 pq1 = v1 - e1 * clamp(dot(v1, e1) / dot(e1, e1), 0.0, 1.0);
    vec2 pq2 = v2 - e2 * clamp(dot(v2, e2) / dot(e2, e2), 0.0, 1.0);
    float s = sign(e0.x * e2.y - e0.y * e2.x);
    vec2 d = min(min(vec2(dot(pq0, pq0), s * (v0.x * e0.y - v0.y * e0.x)),
                     vec2(dot(pq1, pq1), s * (v1.x * e1.y - v1.y * e1.x))),
                 vec2(dot(pq2, pq2), s * (v2.x * e2.y - v2.y * e2.x)));
    return -sqrt(d.x) * sign(d.y);
}
float sdStar5(vec2 p, float r, float rf) {
    const vec2 k1 = vec2(0.809016994375, -0.587785252292);
    const vec2 k2 = vec2(-k1.x, k1.y);
    p.x = abs(p.x);
    p -= 2.0 * max(dot(k1, p), 0.0) * k1;
    p -= 2.0 * max(dot(k2, p), 0.0) * k2;
    p.x = abs(p.x);
    p.y -= r;
    vec2 ba = rf * vec2(-k1.y, k1.x) - vec2(0, 1);
    float h = clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
    return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}
void main() {
    int shape = int(vShape.x + 0.5);
    float method = vShape.y;
    float fill = vShape.z;
    float rad = vShape.w;
    vec2 p = (vUv - 0.5) * vSize;
    if (shape != 6) {
        if (method > 0.5 && method < 1.5 && vUv.x > fill) discard;
        if (method > 1.5) {
            float ang = atan(p.x, p.y);
            if (ang < 0.0) ang += 6.2831853;
            if (ang > fill * 6.2831853) discard;
        }
    }
    if (shape == 8) {
        // A video picture: rows uploaded top row first.
        vec4 v = texture(uVideo, vec2(vUv.x, 1.0 - vUv.y));
        outColor = vec4(v.rgb * vColor.rgb, v.a * vColor.a);
        return;
    }
    float d = -1.0;
    float r = min(vSize.x, vSize.y) * 0.5;
    if (shape == 1) d = sdRoundBox(p, vSize * 0.5, min(rad, r));
    else if (shape == 2) d = length(p) - r;
    else if (shape == 3) d = abs(length(p) - (r - rad * 0.5)) - rad * 0.5;
    else if (shape == 4) {
        vec2 h = vSize * 0.5;
        float outer = sdTriangle(p, vec2(0.0, h.y), vec2(h.x, -h.y), vec2(-h.x, -h.y));
        float notch = sdTriangle(p, vec2(0.0, -h.y * 0.35), vec2(h.x * 1.2, -h.y * 1.3),
                                 vec2(-h.x * 1.2, -h.y * 1.3));
        d = max(outer, -notch);
    } else if (shape == 5) d = sdStar5(p, r, 0.45);
    else if (shape == 9) {
        // An outline `fill` pixels wide whose outer corners have radius `rad`.
        float lw = fill;
        vec2 b = vSize * 0.5 - lw * 0.5;
        d = abs(sdRoundBox(p, b, clamp(rad - lw * 0.5, 0.0, min(b.x, b.y)))) - lw * 0.5;
    }
    else if (shape == 7) {
        vec2 h = vSize * 0.5;
        float base = sdRoundBox(p - vec2(0.0, -h.y * 0.6), vec2(h.x * 0.9, h.y * 0.3), 2.0);
        float t1 = sdTriangle(p, vec2(-h.x, h.y * 0.8), vec2(-h.x * 0.9, -h.y * 0.4), vec2(-h.x * 0.2, -h.y * 0.4));
        float t2 = sdTriangle(p, vec2(0.0, h.y), vec2(-h.x * 0.45, -h.y * 0.4), vec2(h.x * 0.45, -h.y * 0.4));
        float t3 = sdTriangle(p, vec2(h.x, h.y * 0.8), vec2(h.x * 0.2, -h.y * 0.4), vec2(h.x * 0.9, -h.y * 0.4));
        d = min(base, min(t1, min(t2, t3)));
    }
    float a = 1.0;
    if (shape == 6) {
        a = texture(uFont, vUv).r;
    } else if (shape != 0) {
        float w = max(fwidth(d), 0.75);
        a = clamp(0.5 - d / w, 0.0, 1.0);
    }
    if (a <= 0.0) discard;
    outColor = vec4(vColor.rgb, vColor.a * a);
}
)";

GLuint Compile(GLenum type, const char* src, std::string* error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint Link(const char* vs, const char* fs, std::string* error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    GLuint f = v ? Compile(GL_FRAGMENT_SHADER, fs, error) : 0;
    if (!v || !f) return 0;
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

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

float Rand(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s & 0xFFFFFF) / static_cast<float>(0x1000000);
}

uint32_t HashPos(Vec3 p) {
    auto xi = static_cast<int32_t>(std::floor(p.x * 3.0f));
    auto zi = static_cast<int32_t>(std::floor(p.z * 3.0f));
    uint32_t h = static_cast<uint32_t>(xi) * 73856093u ^ static_cast<uint32_t>(zi) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

constexpr unsigned kBlockColors[] = {0xF3DDBF, 0xEBB8A2, 0xCFDCE6, 0xF7EBC6, 0xBFDDBF,
                                     0xE6CDE9, 0xDCC6AA, 0xF2C6C2, 0xD3E4F0};
constexpr unsigned kTowerColors[] = {0x93BCE0, 0xA9CBEA, 0x9FD4C6, 0xB8C4D9, 0xC9D6E8};
constexpr unsigned kCarColors[] = {0xE53935, 0x1E88E5, 0xFDD835, 0xF5F5F5, 0x43A047, 0xFB8C00};
constexpr unsigned kKioskColors[] = {0xFFF3E0, 0xE3F2FD, 0xFCE4EC};

// Instance matrix: the transform's position, rotation and scale times the mesh's local bounds.
void FillInstance(Instance& inst, Vec3 pos, Quat rot, Vec3 scale, const Bounds& b, Color color,
                  Vec3 size, float kind) {
    const Vec3 s = Vec3::Scale(scale, b.size);
    const Vec3 c = pos + rot * Vec3::Scale(scale, b.center);
    const Vec3 cx = rot * Vec3{s.x, 0, 0}, cy = rot * Vec3{0, s.y, 0}, cz = rot * Vec3{0, 0, s.z};
    const float m[16] = {cx.x, cx.y, cx.z, 0, cy.x, cy.y, cy.z, 0,
                         cz.x, cz.y, cz.z, 0, c.x,  c.y,  c.z,  1};
    std::memcpy(inst.m, m, sizeof m);
    inst.color[0] = color.r;
    inst.color[1] = color.g;
    inst.color[2] = color.b;
    inst.color[3] = color.a;
    inst.params[0] = size.x;
    inst.params[1] = size.y;
    inst.params[2] = size.z;
    inst.params[3] = kind;
}

void Multiply(const float a[16], const float b[16], float out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float v = 0;
            for (int k = 0; k < 4; ++k)
                v += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = v;
        }
}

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

/// Grows the world box `lo`..`hi` by the meshes drawn under `t` (its own and its children's).
void AddMeshBounds(const Transform* t, Vec3& lo, Vec3& hi, int depth) {
    const GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    if (const auto* mr = go->GetComponent<MeshRenderer>(); mr && mr->enabled()) {
        // The world box of the rotated local box: centre, and half extents through |rotation|.
        const Vec3 scale = t->lossyScale();
        const Vec3 c = t->position() + t->rotation() * Vec3::Scale(scale, mr->localBounds.center);
        const Vec3 e = Vec3::Scale(scale, mr->localBounds.extents());
        const Quat q = t->rotation();
        const Vec3 ax = q * Vec3{e.x, 0, 0}, ay = q * Vec3{0, e.y, 0}, az = q * Vec3{0, 0, e.z};
        const Vec3 half{std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
                        std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                        std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)};
        lo = {std::min(lo.x, c.x - half.x), std::min(lo.y, c.y - half.y),
              std::min(lo.z, c.z - half.z)};
        hi = {std::max(hi.x, c.x + half.x), std::max(hi.y, c.y + half.y),
              std::max(hi.z, c.z + half.z)};
    }
    if (depth >= 4) return;
    for (int i = 0; i < t->childCount(); ++i)
        AddMeshBounds(t->GetChild(i), lo, hi, depth + 1);
}

View ViewOf(const Camera& camera) {
    View v;
    v.eye = camera.transform()->position();
    v.rotation = camera.transform()->rotation();
    v.fieldOfView = camera.fieldOfView;
    v.nearClip = camera.nearClipPlane;
    v.farClip = camera.farClipPlane;
    v.background = camera.backgroundColor;
    const Transform* focus = camera.focus.get();
    if (focus && focus->gameObject()->activeInHierarchy()) {
        // The focus point and its size come from the box around its meshes; a focus that draws
        // nothing counts as a one-unit ball at its position.
        Vec3 lo = Vec3::one() * 1e30f, hi = Vec3::one() * -1e30f;
        AddMeshBounds(focus, lo, hi, 0);
        const bool drawn = lo.x <= hi.x;
        v.hasFocus = true;
        v.focus = drawn ? (lo + hi) * 0.5f : focus->position();
        v.focusRadius =
            kFocusClearFactor * (drawn ? std::max((hi - lo).magnitude() * 0.5f, 0.25f) : 1.0f);
    }
    return v;
}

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
    /// Draws the 3D view for a w x h screen into the bound target of viewW x viewH pixels.
    void DrawWorld(const View& view, const RenderSettings& settings, int w, int h, int viewW,
                   int viewH, RenderStats& stats);
    void WarmUp();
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
    bool LoadFont();

    bool m_offscreen = false;
    GLuint m_meshProgram = 0, m_particleProgram = 0, m_uiProgram = 0;
    GLint m_uViewProj = -1, m_uLightDir = -1, m_uCamPos = -1, m_uFogColor = -1, m_uFog = -1,
          m_uWindowLights = -1;
    GLint m_pViewProj = -1, m_pRight = -1, m_pUp = -1, m_pFocus = -1, m_pFocusArea = -1,
          m_pFocusRadius = -1;
    GLint m_uiScreen = -1, m_uiFont = -1, m_uiVideo = -1;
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
    GLuint m_sceneFbo = 0, m_sceneColor = 0, m_sceneDepth = 0;
    int m_sceneW = 0, m_sceneH = 0;
    // Per-frame scratch (kept to avoid allocation in a steady frame).
    std::vector<Emitter> m_emitters;
    std::vector<ParticleGpu> m_particleGpu;
    std::vector<UiVertex> m_ui;
    std::vector<WorldLabel> m_labels;
    std::vector<OverlayCanvas> m_overlays;
    std::vector<RichChar> m_rich;
    std::vector<ParticleSystem*> m_systems;
    std::vector<std::pair<float, float>> m_lineWidths;
    uint64_t m_frame = 0;
    float m_lastTime = -1;
};

bool GlesBackend::Init(bool offscreen, std::string* error) {
    m_offscreen = offscreen;
    m_meshProgram = Link(kMeshVs, kMeshFs, error);
    m_particleProgram = m_meshProgram ? Link(kParticleVs, kParticleFs, error) : 0;
    m_uiProgram = m_particleProgram ? Link(kUiVs, kUiFs, error) : 0;
    if (!m_uiProgram) return false;
    m_uViewProj = glGetUniformLocation(m_meshProgram, "uViewProj");
    m_uLightDir = glGetUniformLocation(m_meshProgram, "uLightDir");
    m_uCamPos = glGetUniformLocation(m_meshProgram, "uCamPos");
    m_uFogColor = glGetUniformLocation(m_meshProgram, "uFogColor");
    m_uFog = glGetUniformLocation(m_meshProgram, "uFog");
    m_uWindowLights = glGetUniformLocation(m_meshProgram, "uWindowLights");
    m_pViewProj = glGetUniformLocation(m_particleProgram, "uViewProj");
    m_pRight = glGetUniformLocation(m_particleProgram, "uRight");
    m_pUp = glGetUniformLocation(m_particleProgram, "uUp");
    m_pFocus = glGetUniformLocation(m_particleProgram, "uFocus");
    m_pFocusArea = glGetUniformLocation(m_particleProgram, "uFocusArea");
    m_pFocusRadius = glGetUniformLocation(m_particleProgram, "uFocusRadius");
    m_uiScreen = glGetUniformLocation(m_uiProgram, "uScreen");
    m_uiFont = glGetUniformLocation(m_uiProgram, "uFont");
    m_uiVideo = glGetUniformLocation(m_uiProgram, "uVideo");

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
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glGenBuffers(1, &m_particleVbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_particleVbo);
    for (GLuint a = 1; a <= 2; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleGpu),
                              reinterpret_cast<void*>(static_cast<uintptr_t>((a - 1) * 16)));
        glVertexAttribDivisor(a, 1);
    }

    // UI: quads of four vertices over one shared index buffer.
    glGenVertexArrays(1, &m_uiVao);
    glBindVertexArray(m_uiVao);
    glGenBuffers(1, &m_uiVbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kMaxUiQuads * 4 * sizeof(UiVertex)),
                 nullptr, GL_DYNAMIC_DRAW);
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
    for (int q = 0; q < kMaxUiQuads && q * 4 + 3 < 65536; ++q)
        for (int i : {0, 1, 2, 0, 2, 3})
            idx.push_back(static_cast<uint16_t>(q * 4 + i));
    glGenBuffers(1, &m_uiIbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_uiIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 2), idx.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);

    m_fontOk = LoadFont();
    if (!m_fontOk)
        Debug::LogWarning(std::string("Renderer: no font at ") + kFontPath +
                          "; texts are not drawn.");
    m_ui.reserve(static_cast<size_t>(kMaxUiQuads) * 4);
    WarmUp();
    return true;
}

void GlesBackend::WarmUp() {
    // Drivers finish building a program (and its variants for each blend, depth and target
    // format) at its first draw, not at link time. One draw of every program over every mesh, in
    // every state a frame uses, here at start-up, keeps that out of the first frames of a match.
    const int w = std::max(Screen::width(), 1), h = std::max(Screen::height(), 1);
    EnsureTargets(w, h, std::max(1, w / 2), std::max(1, h / 2));
    const Bounds unit{{0, 0, 0}, {1, 1, 1}};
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
    // The reduced-resolution path (scene target, then a blit), then the full-resolution one.
    glBindFramebuffer(GL_FRAMEBUFFER, m_sceneFbo);
    glViewport(0, 0, m_sceneW, m_sceneH);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawWorld(view, all, w, h, m_sceneW, m_sceneH, scratch);
    const GLuint target = m_offscreen ? m_targetFbo : 0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_sceneFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    glBlitFramebuffer(0, 0, m_sceneW, m_sceneH, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, w, h);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawWorld(view, all, w, h, w, h, scratch);
    BeginUi(w, h);
    for (UiShape shape : {UiShape::Rect, UiShape::Glyph, UiShape::Video})
        UiQuad({0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0}, {1, 1}, Color::white(),
               static_cast<float>(shape), 0, 1, 0, {8, 8});
    FlushUi(scratch);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glFinish();

    // Leave nothing behind: no instance, no particle, no reduced-resolution target.
    for (int i = 0; i < kMeshCount; ++i) {
        m_opaque[i].items.clear();
        m_transparent[i].items.clear();
    }
    m_ground.items.clear();
    m_roads.items.clear();
    m_roadsDirty = false;
    m_shadows.items.clear();
    m_particleGpu.clear();
    glDeleteFramebuffers(1, &m_sceneFbo);
    glDeleteRenderbuffers(1, &m_sceneColor);
    glDeleteRenderbuffers(1, &m_sceneDepth);
    m_sceneFbo = m_sceneColor = m_sceneDepth = 0;
    m_sceneW = m_sceneH = 0;
}

bool GlesBackend::LoadFont() {
    std::ifstream in(kFontPath, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    if (data.empty() || !stbtt_InitFont(&info, data.data(), 0)) return false;
    // Every range of kGlyphRanges into one atlas, in order, so GlyphSlot indexes m_glyphs.
    std::vector<unsigned char> bitmap(static_cast<size_t>(kAtlasSize) * kAtlasSize);
    m_glyphs.assign(static_cast<size_t>(kGlyphCount), stbtt_packedchar{});
    std::array<stbtt_pack_range, std::size(kGlyphRanges)> ranges{};
    int slot = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        ranges[i].font_size = kFontBakeSize;
        ranges[i].first_unicode_codepoint_in_range = static_cast<int>(kGlyphRanges[i].first);
        ranges[i].num_chars = kGlyphRanges[i].count;
        ranges[i].chardata_for_range = &m_glyphs[static_cast<size_t>(slot)];
        slot += kGlyphRanges[i].count;
    }
    stbtt_pack_context pack;
    // Two pixels between glyphs keep linear filtering from bleeding a neighbour in.
    if (!stbtt_PackBegin(&pack, bitmap.data(), kAtlasSize, kAtlasSize, 0, 2, nullptr)) return false;
    const bool packed = stbtt_PackFontRanges(&pack, data.data(), 0, ranges.data(),
                                             static_cast<int>(ranges.size())) != 0;
    stbtt_PackEnd(&pack);
    if (!packed) {
        Debug::LogWarning(
            "Renderer: the font atlas is too small for its glyphs; some letters "
            "are not drawn.");
    }
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    m_fontAscent = static_cast<float>(ascent) * stbtt_ScaleForPixelHeight(&info, kFontBakeSize);
    glGenTextures(1, &m_fontTex);
    glBindTexture(GL_TEXTURE_2D, m_fontTex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 bitmap.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

GlesBackend::~GlesBackend() {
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
    glDeleteProgram(m_meshProgram);
    glDeleteProgram(m_particleProgram);
    glDeleteProgram(m_uiProgram);
}

void GlesBackend::MakeBatch(Batch& batch, MeshId mesh) {
    glGenVertexArrays(1, &batch.vao);
    glBindVertexArray(batch.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_meshVbo[mesh]);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(24));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_meshIbo[mesh]);
    glGenBuffers(1, &batch.instanceVbo);
    glBindBuffer(GL_ARRAY_BUFFER, batch.instanceVbo);
    for (GLuint a = 0; a < 6; ++a) {
        glEnableVertexAttribArray(3 + a);
        glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(static_cast<uintptr_t>(a * 16)));
        glVertexAttribDivisor(3 + a, 1);
    }
    glBindVertexArray(0);
}

void GlesBackend::Upload(Batch& batch) {
    if (batch.items.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, batch.instanceVbo);
    const auto bytes = static_cast<GLsizeiptr>(batch.items.size() * sizeof(Instance));
    if (batch.items.size() > batch.capacity) {
        batch.capacity = batch.items.size() + batch.items.size() / 2 + 16;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.capacity * sizeof(Instance)),
                     nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, batch.items.data());
}

void GlesBackend::DrawBatch(Batch& batch, MeshId mesh, RenderStats& stats) {
    if (batch.items.empty()) return;
    glBindVertexArray(batch.vao);
    glDrawElementsInstanced(GL_TRIANGLES, m_meshIndexCount[mesh], GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(batch.items.size()));
    ++stats.drawCalls;
    stats.instances += static_cast<int>(batch.items.size());
}

void GlesBackend::SetGroundStrips(const std::vector<GroundStrip>& strips) {
    m_roads.items.clear();
    // Flat pieces are painted in list order (see DrawWorld), so they all lie on the ground.
    auto add = [&](Vec3 center, float sizeX, float sizeZ, float kind) {
        m_roads.items.emplace_back();
        FillInstance(m_roads.items.back(), center, Quat::identity(), Vec3::one(),
                     {{0, 0, 0}, {sizeX, 1, sizeZ}}, Color::white(), {sizeX, 0, sizeZ}, kind);
    };
    for (const GroundStrip& s : strips)
        add(s.center, s.sizeX, s.sizeZ, kRoadKind);
    // Where two roads cross, plain asphalt over both: neither road's kerbs nor centre line run
    // through the crossing.
    for (size_t i = 0; i < strips.size(); ++i)
        for (size_t j = i + 1; j < strips.size(); ++j) {
            const GroundStrip &a = strips[i], &b = strips[j];
            if ((a.sizeX >= a.sizeZ) == (b.sizeX >= b.sizeZ)) continue;
            const float x0 = std::max(a.center.x - a.sizeX * 0.5f, b.center.x - b.sizeX * 0.5f);
            const float x1 = std::min(a.center.x + a.sizeX * 0.5f, b.center.x + b.sizeX * 0.5f);
            const float z0 = std::max(a.center.z - a.sizeZ * 0.5f, b.center.z - b.sizeZ * 0.5f);
            const float z1 = std::min(a.center.z + a.sizeZ * 0.5f, b.center.z + b.sizeZ * 0.5f);
            if (x1 > x0 && z1 > z0)
                add({(x0 + x1) * 0.5f, a.center.y, (z0 + z1) * 0.5f}, x1 - x0, z1 - z0,
                    kCrossingKind);
        }
    m_roadsDirty = true;
}

void GlesBackend::EnsureTargets(int width, int height, int sceneWidth, int sceneHeight) {
    auto make = [](GLuint& fbo, GLuint& color, GLuint& depth, int w, int h) {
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
    if (scaled && (sceneWidth != m_sceneW || sceneHeight != m_sceneH)) {
        make(m_sceneFbo, m_sceneColor, m_sceneDepth, sceneWidth, sceneHeight);
        m_sceneW = sceneWidth;
        m_sceneH = sceneHeight;
    }
}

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
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba.data() + static_cast<size_t>(y) * row,
                    raw.data() + static_cast<size_t>(height - 1 - y) * row, row);
    return true;
}

// --- Gathering -----------------------------------------------------------------------------

void GlesBackend::AddMesh(const MeshRenderer& mr) {
    const Transform& t = *mr.transform();
    const Material& mat = mr.materials.empty() ? Material{} : mr.materials.front();
    MeshId id = kMeshCube;
    Color color = mat.color;
    const int kind = mat.variant / 100, level = mat.variant % 100;
    const bool plainWhite = color.r == 1 && color.g == 1 && color.b == 1;
    switch (mr.mesh) {
        case MeshKind::Cube:
            id = kMeshCube;
            break;
        case MeshKind::Block:
            id = level <= 3 ? kMeshHouse : kMeshBlock;
            break;
        case MeshKind::Tower:
            id = kMeshTower;
            break;
        case MeshKind::Prop:
            id = static_cast<MeshId>(kMeshBench + std::clamp(kind - 2, 0, kMeshKiosk - kMeshBench));
            break;
        case MeshKind::TankHull:
            id = kMeshHull;
            break;
        case MeshKind::TankTurret:
            id = kMeshTurret;
            break;
        case MeshKind::TankBarrel:
            id = kMeshBarrel;
            break;
        case MeshKind::Missile:
            id = kMeshMissile;
            break;
        case MeshKind::Pickup:
            id = static_cast<MeshId>(kMeshPickupAoE + std::clamp(mat.variant, 0, 2));
            break;
        case MeshKind::Crown:
            id = kMeshCrown;
            break;
        case MeshKind::Ground: {
            Instance inst;
            FillInstance(inst, t.position(), Quat::identity(), Vec3::one(),
                         {mr.localBounds.center, {mr.localBounds.size.x, 1, mr.localBounds.size.z}},
                         Color::white(), mr.localBounds.size, kGroundKind);
            m_ground.items.push_back(inst);
            return;
        }
    }
    const Vec3 pos = t.position();
    if (plainWhite) {
        // Buildings and street furniture get their colours from a palette keyed by place.
        const uint32_t h = HashPos(pos);
        if (id == kMeshBlock || id == kMeshHouse)
            color = Color::FromHex(kBlockColors[h % std::size(kBlockColors)], color.a);
        else if (id == kMeshTower)
            color = Color::FromHex(kTowerColors[h % std::size(kTowerColors)], color.a);
        else if (id == kMeshCar)
            color = Color::FromHex(kCarColors[h % std::size(kCarColors)], color.a);
        else if (id == kMeshKiosk)
            color = Color::FromHex(kKioskColors[h % std::size(kKioskColors)], color.a);
        else if (id == kMeshCube)
            color = Color::FromHex(0xC9CED6, color.a);
    }
    const Vec3 scale = t.lossyScale();
    const bool transparent = mat.transparent;
    if (transparent && color.a >= 0.99f) color.a = 0.3f;
    Batch& batch = transparent ? m_transparent[id] : m_opaque[id];
    batch.items.emplace_back();
    FillInstance(batch.items.back(), pos, t.rotation(), scale, mr.localBounds, color,
                 Vec3::Scale(scale, mr.localBounds.size), static_cast<float>(mat.variant));
    if (id == kMeshHull) {
        // A soft shadow under every tank.
        const float r =
            std::max(scale.x * mr.localBounds.size.x, scale.z * mr.localBounds.size.z) * 1.7f;
        m_shadows.items.emplace_back();
        FillInstance(m_shadows.items.back(), {pos.x, 0, pos.z}, Quat::identity(), Vec3::one(),
                     {{0, 0, 0}, {r, 1, r}}, Color::black(), {r, 0, r}, kShadowKind);
    }
}

void GlesBackend::Gather(Scene& scene) {
    for (auto& b : m_opaque)
        b.items.clear();
    for (auto& b : m_transparent)
        b.items.clear();
    m_ground.items.clear();
    m_shadows.items.clear();
    m_labels.clear();
    m_overlays.clear();
    m_systems.clear();
    for (const auto& goPtr : scene.objects()) {
        const GameObject* go = goPtr.get();
        if (!go || go->IsDestroying() || !go->activeInHierarchy()) continue;
        for (const auto& comp : go->components()) {
            Component* c = comp.get();
            if (!c->enabled()) continue;
            if (auto* mr = dynamic_cast<MeshRenderer*>(c)) {
                AddMesh(*mr);
            } else if (auto* ps = dynamic_cast<ParticleSystem*>(c)) {
                m_systems.push_back(ps);
            } else if (auto* canvas = dynamic_cast<Canvas*>(c)) {
                const Transform* parent = go->transform()->parent();
                const bool nested = parent && parent->gameObject()->GetComponentInParent<Canvas>();
                if (canvas->renderMode == RenderMode::WorldSpace) {
                    m_labels.push_back({go->transform(), nullptr, 0});
                } else if (!nested) {
                    m_overlays.push_back({canvas, canvas->sortingOrder, m_overlays.size()});
                }
            } else if (auto* text = dynamic_cast<Text*>(c)) {
                if (!go->GetComponentInParent<Canvas>()) m_labels.push_back({nullptr, text, 0});
            }
        }
    }
}

// --- Particles -----------------------------------------------------------------------------

struct LookProfile {
    int burst;   // particles at Play
    float rate;  // per second while playing (loops)
    float lifeMin, lifeMax;
    float speedMin, speedMax;  // times startSize
    float sizeStart, sizeEnd;  // times startSize
    float gravity;
    float upBias;
};

LookProfile ProfileOf(ParticleLook look) {
    switch (look) {
        case ParticleLook::Explosion:
            return {26, 0, 0.4f, 0.9f, 0.6f, 1.8f, 0.35f, 0.75f, 0, 0.6f};
        case ParticleLook::Debris:
            return {16, 0, 0.6f, 1.2f, 1.5f, 4.0f, 0.35f, 0.25f, -14, 1.0f};
        case ParticleLook::Impact:
            return {10, 0, 0.2f, 0.45f, 1.0f, 3.0f, 0.5f, 0.2f, 0, 0.3f};
        case ParticleLook::SpeedTrail:
            return {0, 28, 0.3f, 0.6f, 0.1f, 0.4f, 1.0f, 0.2f, 0, 0.5f};
        case ParticleLook::LevelUp:
            return {40, 0, 0.6f, 1.1f, 0.6f, 1.2f, 0.25f, 0.05f, 2, 1.5f};
        case ParticleLook::MuzzleFlash:
            return {8, 0, 0.08f, 0.2f, 0.5f, 2.0f, 0.9f, 0.3f, 0, 0.2f};
        case ParticleLook::Sparkle:
            return {0, 30, 0.2f, 0.45f, 0.2f, 1.0f, 0.7f, 0.1f, 0, 0.3f};
    }
    return {10, 0, 0.5f, 1, 1, 2, 1, 1, 0, 0};
}

void GlesBackend::SpawnParticles(Emitter& e, int count, const ParticleSystem& ps, int& budgetLeft) {
    const LookProfile prof = ProfileOf(ps.look);
    const Vec3 origin = ps.transform()->position();
    const float size = std::max(ps.startSize, 0.05f);
    for (int i = 0; i < count && budgetLeft > 0; ++i, --budgetLeft) {
        Particle p;
        Vec3 dir{Rand(e.rng) * 2 - 1, Rand(e.rng) * 2 - 1 + prof.upBias, Rand(e.rng) * 2 - 1};
        if (ps.look == ParticleLook::LevelUp) {
            const float a = Rand(e.rng) * 2 * kPi;
            dir = {std::cos(a), 0.3f + Rand(e.rng), std::sin(a)};
        }
        dir = dir.normalized();
        const float speed = (prof.speedMin + (prof.speedMax - prof.speedMin) * Rand(e.rng)) * size;
        p.pos = origin + dir * (0.1f * size);
        p.vel = dir * speed;
        p.life = prof.lifeMin + (prof.lifeMax - prof.lifeMin) * Rand(e.rng);
        p.size0 = prof.sizeStart * size * (0.7f + 0.6f * Rand(e.rng));
        p.size1 = prof.sizeEnd * size;
        p.gravity = prof.gravity;
        p.color = ps.startColor;
        if (ps.look == ParticleLook::Explosion && Rand(e.rng) < 0.35f)
            p.color = {ps.startColor.r * 0.35f, ps.startColor.g * 0.33f, ps.startColor.b * 0.33f,
                       1};
        e.particles.push_back(p);
    }
}

void GlesBackend::SimulateParticles(const RenderSettings& settings) {
    const float now = Time::time();
    float dt = m_lastTime < 0 ? 0 : std::clamp(now - m_lastTime, 0.0f, 0.1f);
    m_lastTime = now;
    int live = 0;
    for (const Emitter& e : m_emitters)
        live += static_cast<int>(e.particles.size());
    int budgetLeft = std::max(settings.particleBudget - live, 0);
    for (ParticleSystem* ps : m_systems) {
        Emitter* e = nullptr;
        for (Emitter& cand : m_emitters)
            if (cand.system.get() == ps) e = &cand;
        if (!e) {
            if (!ps->isPlaying()) continue;
            m_emitters.emplace_back();
            e = &m_emitters.back();
            e->system = ps;
            // Seeded by the effect's identity, not its address: screenshots repeat run to run.
            e->rng = static_cast<uint32_t>(ps->GetInstanceID()) * 2654435761u | 1u;
            e->playCount = ps->playCount() - 1;  // a new emitter starts as a fresh play
        }
        e->seenFrame = m_frame;
        if (e->playCount != ps->playCount()) {
            // A restart: the old particles go and the burst fires again.
            e->playCount = ps->playCount();
            budgetLeft += static_cast<int>(e->particles.size());
            e->particles.clear();
            e->burstDone = false;
            e->emitCarry = 0;
        }
        if (!ps->isPlaying()) continue;
        const LookProfile prof = ProfileOf(ps->look);
        const float scale = settings.particleBudget >= 3000   ? 1.0f
                            : settings.particleBudget >= 1500 ? 0.7f
                                                              : 0.4f;
        if (!e->burstDone) {
            e->burstDone = true;
            SpawnParticles(*e,
                           std::max(1, static_cast<int>(static_cast<float>(prof.burst) * scale)),
                           *ps, budgetLeft);
            if (prof.burst == 0) e->particles.clear();
        }
        if (prof.rate > 0 && (ps->loop || ps->time() < ps->duration)) {
            e->emitCarry += prof.rate * scale * dt;
            const int n = static_cast<int>(e->emitCarry);
            e->emitCarry -= static_cast<float>(n);
            SpawnParticles(*e, n, *ps, budgetLeft);
        }
    }
    // Step, and drop emitters whose system is gone or stopped showing.
    m_particleGpu.clear();
    for (size_t i = 0; i < m_emitters.size();) {
        Emitter& e = m_emitters[i];
        if (!e.system || e.seenFrame != m_frame) {
            m_emitters[i] = std::move(m_emitters.back());
            m_emitters.pop_back();
            continue;
        }
        size_t keep = 0;
        for (size_t k = 0; k < e.particles.size(); ++k) {
            Particle p = e.particles[k];
            p.age += dt;
            if (p.age >= p.life) continue;
            p.vel.y += p.gravity * dt;
            p.vel *= 1.0f / (1.0f + 1.8f * dt);
            p.pos += p.vel * dt;
            if (p.pos.y < 0.05f) {
                p.pos.y = 0.05f;
                p.vel.y = -p.vel.y * 0.3f;
            }
            e.particles[keep++] = p;
            const float u = p.age / p.life;
            const float size = p.size0 + (p.size1 - p.size0) * u;
            const float alpha = p.color.a * (1.0f - u * u);
            m_particleGpu.push_back(
                {{p.pos.x, p.pos.y, p.pos.z, size}, {p.color.r, p.color.g, p.color.b, alpha}});
        }
        e.particles.resize(keep);
        ++i;
    }
}

// --- Drawing -------------------------------------------------------------------------------

void GlesBackend::Draw(Scene& scene, const RenderSettings& settings, RenderStats& stats) {
    ++m_frame;
    const int w = std::max(Screen::width(), 1), h = std::max(Screen::height(), 1);
    const float scale = std::clamp(settings.renderScale, 0.25f, 1.0f);
    const int sw = std::max(1, static_cast<int>(static_cast<float>(w) * scale));
    const int sh = std::max(1, static_cast<int>(static_cast<float>(h) * scale));
    EnsureTargets(w, h, sw, sh);
    Gather(scene);
    Camera* camera = Camera::main();
    SimulateParticles(settings);

    const bool scaled = sw != w || sh != h;
    const GLuint target = m_offscreen ? m_targetFbo : 0;
    glBindFramebuffer(GL_FRAMEBUFFER, scaled ? m_sceneFbo : target);
    glViewport(0, 0, scaled ? sw : w, scaled ? sh : h);
    const Color bg = camera ? camera->backgroundColor : Color::FromHex(0x314D79);
    glClearColor(bg.r, bg.g, bg.b, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (camera) DrawWorld(ViewOf(*camera), settings, w, h, scaled ? sw : w, scaled ? sh : h, stats);
    if (scaled) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_sceneFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        glBlitFramebuffer(0, 0, sw, sh, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glViewport(0, 0, w, h);
    }
    DrawUi(camera, w, h, stats);
    glBindVertexArray(0);
}

void GlesBackend::DrawWorld(const View& from, const RenderSettings& settings, int w, int h,
                            int viewW, int viewH, RenderStats& stats) {
    const Vec3 eye = from.eye;
    const Quat q = from.rotation;
    const Vec3 r = q * Vec3::right(), u = q * Vec3::up(), f = q * Vec3::forward();
    const float view[16] = {r.x,
                            u.x,
                            f.x,
                            0,
                            r.y,
                            u.y,
                            f.y,
                            0,
                            r.z,
                            u.z,
                            f.z,
                            0,
                            -Vec3::Dot(r, eye),
                            -Vec3::Dot(u, eye),
                            -Vec3::Dot(f, eye),
                            1};
    const float n = std::max(from.nearClip, 0.01f), fa = std::max(from.farClip, n + 1);
    const float ty = 1.0f / std::tan(from.fieldOfView * kDeg2Rad * 0.5f);
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const float proj[16] = {ty / aspect,
                            0,
                            0,
                            0,
                            0,
                            ty,
                            0,
                            0,
                            0,
                            0,
                            (fa + n) / (fa - n),
                            1,
                            0,
                            0,
                            -2 * fa * n / (fa - n),
                            0};
    float vp[16];
    Multiply(proj, view, vp);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(m_meshProgram);
    glUniformMatrix4fv(m_uViewProj, 1, GL_FALSE, vp);
    const float light[3] = {0.36f, 0.83f, -0.42f};
    glUniform3fv(m_uLightDir, 1, light);
    const float cam[3] = {eye.x, eye.y, eye.z};
    glUniform3fv(m_uCamPos, 1, cam);
    const Color bg = from.background;
    const float fogColor[3] = {bg.r * 0.5f + 0.45f, bg.g * 0.5f + 0.47f, bg.b * 0.5f + 0.5f};
    glUniform3fv(m_uFogColor, 1, fogColor);
    const float fog[3] = {70.0f, 190.0f, settings.fog ? 1.0f : 0.0f};
    glUniform3fv(m_uFog, 1, fog);
    glUniform1f(m_uWindowLights, settings.windowLights ? 1.0f : 0.0f);

    // Flat layers: the ground, the roads (their markings come from the shader) with their
    // crossings, then the blob shadows. They share one plane, where no depth buffer can order
    // them at the distances the camera sees them from, so they are painted in that order with
    // the depth test passing always. They still write the ground's depth, which hides whatever
    // sinks below it; everything drawn later stands on or above them.
    glDepthFunc(GL_ALWAYS);
    Upload(m_ground);
    DrawBatch(m_ground, kMeshPlane, stats);
    if (m_roadsDirty) {
        m_roads.capacity = 0;
        m_roadsDirty = false;
        Upload(m_roads);
    }
    DrawBatch(m_roads, kMeshPlane, stats);
    if (settings.blobShadows) {
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        Upload(m_shadows);
        DrawBatch(m_shadows, kMeshPlane, stats);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glDepthFunc(GL_LEQUAL);
    for (int i = 0; i < kMeshCount; ++i) {
        Upload(m_opaque[i]);
        DrawBatch(m_opaque[i], static_cast<MeshId>(i), stats);
    }
    // Blended: see-through buildings, then particles; neither writes depth.
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    for (int i = 0; i < kMeshCount; ++i) {
        Upload(m_transparent[i]);
        DrawBatch(m_transparent[i], static_cast<MeshId>(i), stats);
    }
    if (!m_particleGpu.empty()) {
        glUseProgram(m_particleProgram);
        glUniformMatrix4fv(m_pViewProj, 1, GL_FALSE, vp);
        const float rr[3] = {r.x, r.y, r.z}, uu[3] = {u.x, u.y, u.z};
        glUniform3fv(m_pRight, 1, rr);
        glUniform3fv(m_pUp, 1, uu);
        // The focus in the units the shader compares in: camera-space x/z and y/z.
        const Vec3 rel = from.focus - eye;
        const float depth = Vec3::Dot(rel, f);
        const bool focus = from.hasFocus && depth > n;
        const float fx = focus ? Vec3::Dot(rel, r) / depth : 0,
                    fy = focus ? Vec3::Dot(rel, u) / depth : 0;
        glUniform4f(m_pFocus, fx, fy, depth, focus ? 1.0f : 0.0f);
        glUniform4f(m_pFocusArea, static_cast<float>(viewW), static_cast<float>(viewH), aspect / ty,
                    1.0f / ty);
        glUniform2f(m_pFocusRadius, focus ? from.focusRadius / depth : 0.0f,
                    focus ? from.focusRadius : 1.0f);
        glBindVertexArray(m_particleVao);
        glBindBuffer(GL_ARRAY_BUFFER, m_particleVbo);
        if (m_particleGpu.size() > m_particleCapacity) {
            m_particleCapacity = m_particleGpu.size() * 2;
            glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(m_particleCapacity * sizeof(ParticleGpu)), nullptr,
                         GL_DYNAMIC_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0,
                        static_cast<GLsizeiptr>(m_particleGpu.size() * sizeof(ParticleGpu)),
                        m_particleGpu.data());
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        (void)quad;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_meshIbo[kMeshPlane]);
        glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr,
                                static_cast<GLsizei>(m_particleGpu.size()));
        ++stats.drawCalls;
        stats.particles = static_cast<int>(m_particleGpu.size());
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
}

// --- User interface ------------------------------------------------------------------------

void GlesBackend::UiQuad(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, Vec2 uv0, Vec2 uv1, Color c,
                         float shape, float method, float fill, float radius, Vec2 sizePx) {
    if (m_ui.size() + 4 > static_cast<size_t>(kMaxUiQuads) * 4) return;
    const Vec2 uvs[4] = {{uv0.x, uv0.y}, {uv1.x, uv0.y}, {uv1.x, uv1.y}, {uv0.x, uv1.y}};
    const Vec2 ps[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i)
        m_ui.push_back({ps[i].x, ps[i].y, uvs[i].x, uvs[i].y, c.r, c.g, c.b, c.a, shape, method,
                        fill, radius, sizePx.x, sizePx.y});
}

void GlesBackend::FlushUi(RenderStats& stats) {
    if (m_ui.empty()) return;
    glBindVertexArray(m_uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, m_uiVbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(m_ui.size() * sizeof(UiVertex)),
                    m_ui.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_ui.size() / 4 * 6), GL_UNSIGNED_SHORT,
                   nullptr);
    ++stats.drawCalls;
    stats.uiQuads += static_cast<int>(m_ui.size() / 4);
    m_ui.clear();
}

void GlesBackend::UiImage(const Image& image, const Rect& r, const Affine& aff, float angleDeg,
                          float alpha) {
    Color c = image.color;
    c.a *= alpha;
    if (c.a <= 0.002f || r.width <= 0 || r.height <= 0) return;
    if (image.fillMethod != FillMethod::None && image.fillAmount() <= 0) return;
    // An image a video player targets shows its picture, or nothing while it has none.
    VideoFrameView video;
    const bool isVideo = VideoFrames::Find(image, video);
    if (isVideo && !video.rgba) return;
    const SpriteShape sprite = ResolveSprite(image.sprite);
    Vec2 lo = aff.Apply(r.min()), hi = aff.Apply(r.max());
    const Vec2 size{std::fabs(hi.x - lo.x), std::fabs(hi.y - lo.y)};
    Vec2 p[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    if (std::fabs(angleDeg) > 0.01f) {
        const auto* rt = image.gameObject()->GetComponent<RectTransform>();
        const Vec2 pivot =
            rt ? Vec2{lo.x + size.x * rt->pivot.x, lo.y + size.y * rt->pivot.y} : (lo + hi) * 0.5f;
        const float a = angleDeg * kDeg2Rad, cs = std::cos(a), sn = std::sin(a);
        for (Vec2& v : p) {
            const Vec2 d = v - pivot;
            v = {pivot.x + d.x * cs - d.y * sn, pivot.y + d.x * sn + d.y * cs};
        }
    }
    const float method = image.fillMethod == FillMethod::Horizontal  ? 1.0f
                         : image.fillMethod == FillMethod::Radial360 ? 2.0f
                                                                     : 0.0f;
    if (isVideo) {
        if (!m_uiStats) return;  // drawn inside DrawUi only
        // The quads so far sample the texture bound before; this one samples its own.
        FlushUi(*m_uiStats);
        glActiveTexture(GL_TEXTURE1);
        const bool bound = m_videoTextures.Bind(video, m_frame, m_uiStats->videoUploads);
        glActiveTexture(GL_TEXTURE0);
        if (bound)
            UiQuad(p[0], p[1], p[2], p[3], {0, 0}, {1, 1}, c, static_cast<float>(UiShape::Video),
                   method, image.fillAmount(), 0, size);
        return;
    }
    const float radius = sprite.radius * std::min(size.x, size.y);
    UiQuad(p[0], p[1], p[2], p[3], {0, 0}, {1, 1}, c, static_cast<float>(sprite.shape), method,
           image.fillAmount(), radius, size);
}

void GlesBackend::UiText(const Text& text, const Rect& r, const Affine& aff, float alpha,
                         float pxScale) {
    if (!m_fontOk || text.text.empty() || text.fontSize <= 0) return;
    Color base = text.color;
    base.a *= alpha;
    if (base.a <= 0.002f) return;
    m_rich.clear();
    ParseRichText(text.text, base, text.richText, m_rich);
    float fs = static_cast<float>(text.fontSize);
    float s = fs / kFontBakeSize;
    float lineH = fs * 1.18f;
    // Line widths.
    m_lineWidths.clear();
    float width = 0;
    for (const RichChar& rc : m_rich) {
        if (rc.c == '\n') {
            m_lineWidths.push_back({width, 0});
            width = 0;
            continue;
        }
        const int gi = GlyphSlot(rc.c);
        if (gi != kNoGlyph) width += m_glyphs[static_cast<size_t>(gi)].xadvance * s;
    }
    m_lineWidths.push_back({width, 0});
    float total = lineH * static_cast<float>(m_lineWidths.size());
    if (text.bestFit) {
        float widest = 0;
        for (const auto& line : m_lineWidths)
            widest = std::max(widest, line.first);
        float k = 1;
        if (widest > r.width && widest > 0) k = r.width / widest;
        if (total * k > r.height && total > 0) k = r.height / total;
        k = std::max(k, std::min(1.0f, static_cast<float>(text.minFontSize) / fs));
        if (k < 1) {
            fs *= k;
            s *= k;
            lineH *= k;
            total *= k;
            for (auto& line : m_lineWidths)
                line.first *= k;
        }
    }
    const int a = static_cast<int>(text.alignment);
    const int col = a % 3, row = a / 3;
    float top = row == 0   ? r.y + r.height
                : row == 1 ? r.y + r.height * 0.5f + total * 0.5f
                           : r.y + total;
    const float shadowOffset = std::max(1.0f, fs * 0.06f);
    const Color shadow{0.05f, 0.06f, 0.12f, 0.45f * base.a};
    for (int pass = 0; pass < 2; ++pass) {
        size_t line = 0;
        auto lineStart = [&](size_t l) {
            const float lw = m_lineWidths[l].first;
            return col == 0   ? r.x
                   : col == 1 ? r.x + r.width * 0.5f - lw * 0.5f
                              : r.x + r.width - lw;
        };
        float pen = lineStart(0);
        float baseline = top - m_fontAscent * s - (lineH - fs) * 0.5f;
        const Vec2 off = pass == 0 ? Vec2{shadowOffset * 0.6f, -shadowOffset} : Vec2{};
        for (const RichChar& rc : m_rich) {
            if (rc.c == '\n') {
                ++line;
                pen = lineStart(std::min(line, m_lineWidths.size() - 1));
                baseline -= lineH;
                continue;
            }
            const int gi = GlyphSlot(rc.c);
            if (gi == kNoGlyph) continue;
            const stbtt_packedchar& g = m_glyphs[static_cast<size_t>(gi)];
            if (g.x1 > g.x0) {
                const float x0 = pen + g.xoff * s + off.x,
                            x1 = x0 + static_cast<float>(g.x1 - g.x0) * s;
                const float y1 = baseline - g.yoff * s + off.y,
                            y0 = y1 - static_cast<float>(g.y1 - g.y0) * s;
                const Vec2 lo = aff.Apply({x0, y0}), hi = aff.Apply({x1, y1});
                Color c = pass == 0 ? shadow : rc.color;
                if (pass == 0) c.a = 0.45f * rc.color.a;
                const float inv = 1.0f / static_cast<float>(kAtlasSize);
                UiQuad(lo, {hi.x, lo.y}, hi, {lo.x, hi.y}, {g.x0 * inv, g.y1 * inv},
                       {g.x1 * inv, g.y0 * inv}, c, static_cast<float>(UiShape::Glyph), 0, 1, 0,
                       {hi.x - lo.x, hi.y - lo.y});
            }
            pen += g.xadvance * s;
        }
    }
    (void)pxScale;
}

void GlesBackend::UiNode(const Transform* t, const Rect& parentRect, const Affine& parent,
                         float alpha) {
    const GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    const auto* rt = go->GetComponent<RectTransform>();
    const Rect r = rt ? rt->RectIn(parentRect) : parentRect;
    Affine aff = parent;
    const Vec3 ls = t->localScale();
    if (ls.x != 1 || ls.y != 1) {
        const Vec2 pv =
            rt ? Vec2{r.x + r.width * rt->pivot.x, r.y + r.height * rt->pivot.y} : r.center();
        // parent ∘ translate(pv) ∘ scale(ls) ∘ translate(-pv)
        aff.sx = parent.sx * ls.x;
        aff.sy = parent.sy * ls.y;
        aff.tx = parent.tx + parent.sx * (pv.x - pv.x * ls.x);
        aff.ty = parent.ty + parent.sy * (pv.y - pv.y * ls.y);
    }
    if (ls.x == 0 || ls.y == 0) return;
    if (const auto* group = go->GetComponent<CanvasGroup>(); group && group->enabled())
        alpha *= std::clamp(group->alpha, 0.0f, 1.0f);
    if (alpha <= 0.002f) return;
    if (const auto* image = go->GetComponent<Image>(); image && image->enabled())
        UiImage(*image, r, aff, t->localEulerAngles().z, alpha);
    if (const auto* text = go->GetComponent<Text>(); text && text->enabled())
        UiText(*text, r, aff, alpha, aff.sx);
    for (int i = 0; i < t->childCount(); ++i)
        UiNode(t->GetChild(i), r, aff, alpha);
    if (go == m_focus) UiFocusRing(*go, r, aff, alpha);
}

void GlesBackend::UiFocusRing(const GameObject& go, const Rect& r, const Affine& aff, float alpha) {
    // A gold ring a little outside the control, following its shape, in a soft wider glow.
    const Image* image = go.GetComponent<Image>();
    const SpriteShape sprite = ResolveSprite(image ? std::string_view(image->sprite) : "");
    const bool round = sprite.shape == UiShape::Circle || sprite.shape == UiShape::Ring;
    const float px = std::fabs(aff.sx);
    const float ownCorner =
        sprite.shape == UiShape::RoundedRect ? sprite.radius * std::min(r.width, r.height) : 0.0f;
    // `outset` and `width` in canvas units: the ring's outer edge lies `outset` beyond the control.
    auto ring = [&](float outset, float width, float a) {
        const Rect o{r.x - outset, r.y - outset, r.width + 2 * outset, r.height + 2 * outset};
        const Vec2 lo = aff.Apply(o.min()), hi = aff.Apply(o.max());
        const Vec2 size{std::fabs(hi.x - lo.x), std::fabs(hi.y - lo.y)};
        if (size.x <= 0 || size.y <= 0) return;
        const float corner = round ? std::min(size.x, size.y) * 0.5f : (ownCorner + outset) * px;
        UiQuad(lo, {hi.x, lo.y}, hi, {lo.x, hi.y}, {0, 0}, {1, 1},
               Color{1.0f, 0.84f, 0.31f, a * alpha}, static_cast<float>(UiShape::Outline), 0,
               std::max(1.5f, width * px), corner, size);
    };
    ring(13, 11, 0.3f);
    ring(9, 5, 0.95f);
}

void GlesBackend::WorldLabelDraw(const Camera& camera, const WorldLabel& label, int h) {
    const Transform* anchor = label.canvas ? label.canvas : label.text->transform();
    const Vec3 sp = camera.WorldToScreenPoint(anchor->position());
    if (sp.z <= camera.nearClipPlane) return;
    const float pxPerWorld =
        static_cast<float>(h) / (2.0f * sp.z * std::tan(camera.fieldOfView * kDeg2Rad * 0.5f));
    const Vec3 ls = anchor->lossyScale();
    const float k = pxPerWorld * kWorldCanvasUnit * std::fabs(ls.y);
    if (k < 0.02f) return;
    Affine aff{k * std::fabs(ls.x) / std::max(std::fabs(ls.y), 1e-4f), k, sp.x, sp.y};
    if (!label.canvas) {
        UiText(*label.text, Rect{0, 0, 0, 0}, aff, 1.0f, k);
        return;
    }
    const auto* rt = label.canvas->gameObject()->GetComponent<RectTransform>();
    const Vec2 size = rt ? rt->sizeDelta : Vec2{100, 100};
    const Rect rect{-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
    float alpha = 1;
    if (const auto* group = label.canvas->gameObject()->GetComponent<CanvasGroup>();
        group && group->enabled())
        alpha = group->alpha;
    if (const auto* image = label.canvas->gameObject()->GetComponent<Image>();
        image && image->enabled())
        UiImage(*image, rect, aff, 0, alpha);
    // Texts left at the canvas centre stack in child order, first on top (a label's name above
    // its level).
    float stackHeight = 0;
    int stacked = 0;
    for (int i = 0; i < label.canvas->childCount(); ++i) {
        const GameObject* child = label.canvas->GetChild(i)->gameObject();
        const auto* text = child->GetComponent<Text>();
        const auto* crt = child->GetComponent<RectTransform>();
        if (child->activeInHierarchy() && text && (!crt || crt->anchoredPosition == Vec2{})) {
            stackHeight += static_cast<float>(text->fontSize) * 1.1f;
            ++stacked;
        }
    }
    float y = stackHeight * 0.5f;
    for (int i = 0; i < label.canvas->childCount(); ++i) {
        const Transform* ct = label.canvas->GetChild(i);
        const GameObject* child = ct->gameObject();
        const auto* text = child->GetComponent<Text>();
        const auto* crt = child->GetComponent<RectTransform>();
        if (stacked > 1 && child->activeInHierarchy() && text &&
            (!crt || crt->anchoredPosition == Vec2{})) {
            const float lh = static_cast<float>(text->fontSize) * 1.1f;
            Affine shifted = aff;
            shifted.ty += (y - lh * 0.5f) * aff.sy;
            y -= lh;
            if (text->enabled())
                UiText(*text, Rect{rect.x, -lh * 0.5f, rect.width, lh}, shifted, alpha, k);
            continue;
        }
        UiNode(ct, rect, aff, alpha);
    }
}

void GlesBackend::BeginUi(int w, int h) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(m_uiProgram);
    glUniform2f(m_uiScreen, static_cast<float>(w), static_cast<float>(h));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_fontTex);
    glUniform1i(m_uiFont, 0);
    glUniform1i(m_uiVideo, 1);
    m_ui.clear();
}

void GlesBackend::DrawUi(const Camera* camera, int w, int h, RenderStats& stats) {
    BeginUi(w, h);
    m_uiStats = &stats;
    const EventSystem* events = EventSystem::current();
    m_focus = events ? events->currentSelectedGameObject() : nullptr;
    if (camera) {
        for (WorldLabel& l : m_labels) {
            const Transform* anchor = l.canvas ? l.canvas : l.text->transform();
            l.depth = camera->WorldToCameraPoint(anchor->position()).z;
        }
        std::sort(m_labels.begin(), m_labels.end(),
                  [](const WorldLabel& a, const WorldLabel& b) { return a.depth > b.depth; });
        for (const WorldLabel& l : m_labels)
            WorldLabelDraw(*camera, l, h);
    }
    std::sort(m_overlays.begin(), m_overlays.end(),
              [](const OverlayCanvas& a, const OverlayCanvas& b) {
                  return a.order != b.order ? a.order < b.order : a.index < b.index;
              });
    // Canvases are laid out for a 720 x 1280 portrait screen and scaled to fit.
    const float sf = std::min(static_cast<float>(w) / 720.0f, static_cast<float>(h) / 1280.0f);
    for (const OverlayCanvas& oc : m_overlays) {
        oc.canvas->scaleFactor = sf;
        const Rect root{0, 0, static_cast<float>(w) / sf, static_cast<float>(h) / sf};
        const Transform* t = oc.canvas->transform();
        float alpha = 1;
        if (const auto* group = t->gameObject()->GetComponent<CanvasGroup>();
            group && group->enabled())
            alpha = group->alpha;
        const Affine aff{sf, sf, 0, 0};
        if (const auto* image = t->gameObject()->GetComponent<Image>(); image && image->enabled())
            UiImage(*image, root, aff, 0, alpha);
        if (const auto* text = t->gameObject()->GetComponent<Text>(); text && text->enabled())
            UiText(*text, root, aff, alpha, sf);
        for (int i = 0; i < t->childCount(); ++i)
            UiNode(t->GetChild(i), root, aff, alpha);
    }
    FlushUi(stats);
    glDisable(GL_BLEND);
    m_uiStats = nullptr;
    m_focus = nullptr;
    m_videoTextures.Sweep(m_frame);
}

}  // namespace

std::unique_ptr<RenderBackend> CreateGlesBackend(GlProcLoader loader, bool offscreen,
                                                 std::string* error) {
    if (!loader) {
        if (error) *error = "no GL function loader";
        return nullptr;
    }
    bool complete = true;
#define X(name, type)                                         \
    gl::name = reinterpret_cast<type>(loader(#name));         \
    if (!gl::name) {                                          \
        complete = false;                                     \
        if (error) *error = std::string("GL lacks ") + #name; \
    }
#include "engine/render/gl_api.inc"
#undef X
    if (!complete) return nullptr;
    auto backend = std::make_unique<GlesBackend>();
    if (!backend->Init(offscreen, error)) return nullptr;
    return backend;
}

}  // namespace vorx
