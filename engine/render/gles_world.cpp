// The GLES backend's world pass: gathering the scene's meshes into instance batches, the
// ground layers, and the 3D view drawn from the camera.

#include "engine/render/gles_internal.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"

namespace vorx::gles {

namespace {

/// Distance fog: none up to kFogStart, full at kFogEnd (world units from the camera).
constexpr float kFogStart = 70.0f, kFogEnd = 190.0f;
/// The winding of the meshes' outer faces as seen on the screen.
constexpr GLenum kFrontFace = GL_CW;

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

/// The view's six planes (inward normals, unit length) from its view-projection matrix.
struct Frustum {
    float planes[6][4];

    explicit Frustum(const float vp[16]) {
        // Row r of the column-major matrix is vp[r], vp[4 + r], vp[8 + r], vp[12 + r].
        auto row = [vp](int r, int c) { return vp[c * 4 + r]; };
        for (int i = 0; i < 6; ++i) {
            const int axis = i / 2;
            const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
            float len = 0;
            for (int c = 0; c < 4; ++c) {
                planes[i][c] = row(3, c) + sign * row(axis, c);
                if (c < 3) len += planes[i][c] * planes[i][c];
            }
            len = std::sqrt(len);
            if (len > 0)
                for (float& v : planes[i])
                    v /= len;
        }
    }

    /// False when the instance's box lies wholly outside one plane: its ball (the mesh fills
    /// the unit box the instance matrix scales, rotates and places) is tested.
    bool MaySee(const Instance& inst) const {
        const float* m = inst.m;
        const float r2 = m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[4] * m[4] + m[5] * m[5] +
                         m[6] * m[6] + m[8] * m[8] + m[9] * m[9] + m[10] * m[10];
        const float radius = 0.5f * std::sqrt(r2) * 1.05f;
        for (const auto& p : planes)
            if (p[0] * m[12] + p[1] * m[13] + p[2] * m[14] + p[3] < -radius) return false;
        return true;
    }

    /// Drops the instances of `items` nothing of which is in view (in place, order kept) and
    /// returns how many.
    int Cull(std::vector<Instance>& items) const {
        const auto kept = std::remove_if(items.begin(), items.end(),
                                         [this](const Instance& i) { return !MaySee(i); });
        const int dropped = static_cast<int>(items.end() - kept);
        items.erase(kept, items.end());
        return dropped;
    }
};

}  // namespace

void Multiply(const float a[16], const float b[16], float out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float v = 0;
            for (int k = 0; k < 4; ++k)
                v += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = v;
        }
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

    // Whether any ground in view lies as far as the fog begins: the farthest ground the view
    // sees is where its corner rays meet it (nothing stands below the ground), or none at all
    // when a corner ray misses the ground (the horizon is in view).
    m_groundFogged = false;
    if (settings.fog)
        for (float cx : {-1.0f, 1.0f})
            for (float cy : {-1.0f, 1.0f}) {
                const Vec3 d = r * (cx * aspect / ty) + u * (cy / ty) + f;
                const bool hits = d.y < -1e-4f && eye.y > 0;
                if (!hits || -eye.y / d.y * d.magnitude() > kFogStart * 0.9f) m_groundFogged = true;
            }
    const auto flat = [this](WorldProgramId fogged) {
        return m_groundFogged
                   ? fogged
                   : static_cast<WorldProgramId>(fogged - kProgGround + kProgGroundClear);
    };

    // Opaque meshes first, each batch nearest first, so that the depth test turns away what
    // they hide before it is shaded: the rest of the meshes, and the ground under them.
    auto byDistance = [eye](const Instance& a, const Instance& b) {
        const float da = (a.m[12] - eye.x) * (a.m[12] - eye.x) +
                         (a.m[14] - eye.z) * (a.m[14] - eye.z) +
                         (a.m[13] - eye.y) * (a.m[13] - eye.y);
        const float db = (b.m[12] - eye.x) * (b.m[12] - eye.x) +
                         (b.m[14] - eye.z) * (b.m[14] - eye.z) +
                         (b.m[13] - eye.y) * (b.m[13] - eye.y);
        return da < db;
    };
    // Meshes wholly outside the view are neither uploaded nor sent through the vertex stage.
    const Frustum frustum(vp);
    for (Batch& b : m_opaque)
        stats.culled += frustum.Cull(b.items);
    for (Batch& b : m_transparent)
        stats.culled += frustum.Cull(b.items);

    // The meshes are closed and wound alike: their back faces are never seen, not even through
    // a see-through building.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(kFrontFace);
    for (WorldProgramId program : {kProgObjects, kProgBuildings}) {
        UseWorldProgram(program, vp, eye, from, settings);
        for (int i = 0; i < kMeshCount; ++i) {
            if (ProgramOf(static_cast<MeshId>(i)) != program || m_opaque[i].items.empty()) continue;
            std::sort(m_opaque[i].items.begin(), m_opaque[i].items.end(), byDistance);
            Upload(m_opaque[i]);
            DrawBatch(m_opaque[i], static_cast<MeshId>(i), stats);
        }
    }

    // Flat layers: the ground, the roads (their markings come from the shader) with their
    // crossings, then the blob shadows. They share one plane, where no depth buffer can order
    // them at the distances the camera sees them from, so they are painted in that order and
    // write no depth: each is tested against the meshes only, which hides them behind the
    // meshes and hides whatever part of a mesh sinks below the ground.
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    UseWorldProgram(flat(kProgGround), vp, eye, from, settings);
    Upload(m_ground);
    DrawBatch(m_ground, kMeshPlane, stats);
    UseWorldProgram(flat(kProgRoads), vp, eye, from, settings);
    if (m_roadsDirty) {
        m_roads.capacity = 0;
        m_roadsDirty = false;
        Upload(m_roads);
    }
    DrawBatch(m_roads, kMeshPlane, stats);
    // Blended from here on: shadows, see-through buildings, then particles.
    glEnable(GL_BLEND);
    if (settings.blobShadows) {
        UseWorldProgram(flat(kProgShadows), vp, eye, from, settings);
        Upload(m_shadows);
        DrawBatch(m_shadows, kMeshPlane, stats);
    }
    glEnable(GL_CULL_FACE);
    for (WorldProgramId program : {kProgObjects, kProgBuildings}) {
        UseWorldProgram(program, vp, eye, from, settings);
        for (int i = 0; i < kMeshCount; ++i) {
            if (ProgramOf(static_cast<MeshId>(i)) != program || m_transparent[i].items.empty())
                continue;
            Upload(m_transparent[i]);
            DrawBatch(m_transparent[i], static_cast<MeshId>(i), stats);
        }
    }
    glDisable(GL_CULL_FACE);
    DrawParticles(from, {vp, r, u, f, n, aspect, ty, viewW, viewH}, settings, stats);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
}

WorldProgramId GlesBackend::ProgramOf(MeshId mesh) const {
    switch (mesh) {
        case kMeshBlock:
        case kMeshHouse:
        case kMeshTower:
            return kProgBuildings;
        default:
            return kProgObjects;
    }
}

void GlesBackend::UseWorldProgram(WorldProgramId id, const float viewProj[16], Vec3 eye,
                                  const View& from, const RenderSettings& settings) {
    const WorldProgram& p = m_world[id];
    glUseProgram(p.id);
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, viewProj);
    const float light[3] = {0.36f, 0.83f, -0.42f};
    glUniform3fv(p.lightDir, 1, light);
    const float cam[3] = {eye.x, eye.y, eye.z};
    glUniform3fv(p.camPos, 1, cam);
    const Color bg = from.background;
    const float fogColor[3] = {bg.r * 0.5f + 0.45f, bg.g * 0.5f + 0.47f, bg.b * 0.5f + 0.5f};
    glUniform3fv(p.fogColor, 1, fogColor);
    const float fog[3] = {kFogStart, kFogEnd, settings.fog ? 1.0f : 0.0f};
    glUniform3fv(p.fog, 1, fog);
    glUniform1f(p.windowLights, settings.windowLights ? 1.0f : 0.0f);
}

}  // namespace vorx::gles
