#include "tools/icongen/icon.h"

#include <stb/stb_image_resize.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "scene/arena_data.h"
#include "scene/scene_config.h"
#include "scene/tank_prefabs.h"

namespace vorx::icongen {
namespace {

// The set: a street running away from the camera, the tank on it facing the viewer at an
// angle, a block of the city behind it. World units, as in the game.
constexpr float kGroundSize = 60;
constexpr float kRoadWidth = 7;
constexpr float kTankYaw = 195;  // degrees: nose towards the camera, turned a little
constexpr Vec3 kBlockPosition{-4.5f, 0, 6};
constexpr Vec3 kBlockSize{5, 12, 5};
constexpr int kBlockVariant = 6;  // a level-6 block: an office with window bands
constexpr Vec3 kCameraPosition{2.6f, 4.2f, -4.2f};
constexpr Vec3 kCameraTarget{0, 0.55f, 0.3f};
constexpr float kFieldOfView = 42;
constexpr Color kSky = Color::FromHex(0x314D79);
// The local tank's colour when the arena file cannot be read.
constexpr Color kFallbackTankColor = Color::FromHex(0x1E88E5);

// The rounded tile: a margin around it and the corner radius, as fractions of the icon size.
constexpr float kTileMargin = 1.0f / 32;
constexpr float kCornerRadius = 0.2f;
// Samples per pixel edge for the tile's edge coverage.
constexpr int kEdgeSamples = 4;

void Paint(GameObject* go, Color color) {
    if (auto* mesh = go ? go->GetComponent<MeshRenderer>() : nullptr)
        for (Material& m : mesh->materials)
            m.color = color;
}

void BuildSet(Scene& s, Color tankColor) {
    GameObject* ground = s.CreateGameObject("Ground");
    auto* groundMesh = ground->AddComponent<MeshRenderer>();
    groundMesh->mesh = MeshKind::Ground;
    groundMesh->localBounds = {{0, 0, 0}, {kGroundSize, 0, kGroundSize}};

    GameObject* block = s.CreateGameObject("Block");
    block->transform()->SetPosition(kBlockPosition);
    auto* blockMesh = block->AddComponent<MeshRenderer>();
    blockMesh->mesh = MeshKind::Block;
    blockMesh->localBounds = {{0, kBlockSize.y * 0.5f, 0}, kBlockSize};
    blockMesh->material().variant = static_cast<int>(BuildingKind::Block) * 100 + kBlockVariant;

    // The game's own tank, as the leader wears it: crowned, in the local tank's colour.
    const TankDef def;
    GameObject* tank = BuildTankObject(s, "Tank", nullptr, def);
    tank->transform()->SetPositionAndRotation({0, def.height, 0}, Quat::Euler({0, kTankYaw, 0}));
    tank->transform()->GetChild(0)->gameObject()->SetActive(false);  // no name label
    Transform* model = tank->transform()->GetChild(1);
    for (int i = 0; i < model->childCount(); ++i) {
        Transform* part = model->GetChild(i);
        if (part->gameObject()->name == "Crown") {
            part->gameObject()->SetActive(true);
            continue;
        }
        Paint(part->gameObject(), tankColor);
        for (int k = 0; k < part->childCount(); ++k)
            if (part->GetChild(k)->gameObject()->name != "Barrel")
                Paint(part->GetChild(k)->gameObject(), tankColor);
    }

    GameObject* eye = s.CreateGameObject("Camera");
    eye->tag = Camera::kMainCameraTag;
    eye->transform()->SetPositionAndRotation(kCameraPosition,
                                             Quat::LookRotation(kCameraTarget - kCameraPosition));
    auto* camera = eye->AddComponent<Camera>();
    camera->fieldOfView = kFieldOfView;
    camera->backgroundColor = kSky;
}

Color TankColor() {
    std::string error;
    std::optional<ArenaData> arena = LoadArena(DefaultArenaPath(), &error);
    if (!arena || arena->colors.empty()) {
        std::fprintf(stderr, "icongen: %s; the tank takes its usual blue\n", error.c_str());
        return kFallbackTankColor;
    }
    return arena->colors.front();
}

// Share of pixel (x, y) of an icon `size` pixels square that lies inside the rounded tile.
float TileCoverage(int x, int y, int size) {
    const float n = static_cast<float>(size);
    const float lo = kTileMargin * n, hi = n - kTileMargin * n, r = kCornerRadius * n;
    int inside = 0;
    for (int sy = 0; sy < kEdgeSamples; ++sy)
        for (int sx = 0; sx < kEdgeSamples; ++sx) {
            const float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kEdgeSamples;
            const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kEdgeSamples;
            // Distance outside the tile shrunk by the radius: inside when within the radius.
            const float dx = std::max({lo + r - px, 0.0f, px - (hi - r)});
            const float dy = std::max({lo + r - py, 0.0f, py - (hi - r)});
            if (px >= lo && px <= hi && py >= lo && py <= hi && dx * dx + dy * dy <= r * r)
                ++inside;
        }
    return static_cast<float>(inside) / (kEdgeSamples * kEdgeSamples);
}

}  // namespace

bool RenderIconScene(int size, Picture& out, std::string* error) {
    std::unique_ptr<OffscreenContext> context = OffscreenContext::Create(error);
    if (!context) return false;
    std::unique_ptr<RenderBackend> backend = CreateGlesBackend(context->loader(), true, error);
    if (!backend) return false;
    Screen::SetSize(size, size);
    QualitySettings::SetQualityLevel(QualitySettings::kLevelCount - 1);
    Renderer renderer(std::move(backend));
    renderer.SetDrawEveryFrame(false);
    renderer.SetGroundStrips({{{0, 0, 0}, kRoadWidth, kGroundSize}});
    {
        Engine engine(std::make_unique<ManualClock>());
        BuildSet(engine.scene(), TankColor());
        renderer.DrawNow(engine.scene());
    }
    int w = 0, h = 0;
    if (!renderer.ReadPixels(w, h, out.rgba) || w != size || h != size) {
        if (error) *error = "the rendered frame could not be read back";
        return false;
    }
    out.size = size;
    return true;
}

Picture MakeIcon(const Picture& scene, int size) {
    Picture icon;
    icon.size = size;
    icon.rgba.resize(static_cast<size_t>(size) * size * 4);
    // Colours are averaged in linear light, so thin bright edges keep their weight.
    stbir_resize_uint8_srgb(scene.rgba.data(), scene.size, scene.size, 0, icon.rgba.data(), size,
                            size, 0, 4, 3, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t& alpha = icon.rgba[(static_cast<size_t>(y) * size + x) * 4 + 3];
            alpha = static_cast<uint8_t>(TileCoverage(x, y, size) * 255.0f + 0.5f);
        }
    return icon;
}

std::string IconFileName(int size) {
    return std::to_string(size) + "x" + std::to_string(size) + ".png";
}

}  // namespace vorx::icongen
