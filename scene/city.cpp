/*
 * Creates the scene objects for the ground, outer walls and buildings of an ArenaData. Walls and
 * buildings both start in StaticBox, which sets a box collider on the ground, and BuildCity then
 * adds what is drawn and, for buildings, the tag, layer, destruction and path blocking. A wall
 * gets its renderer from the full box before SplitWall cuts the collider into pieces, so that
 * order matters. Path obstacles carry a building's index in the arena list, which ties them to
 * that list's order.
 */
#include "scene/city.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_mesh_obstacle.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "scene/arena_data.h"
#include "scene/tank_prefabs.h"

namespace vorx {
namespace {

// Kinds other than Block and Tower share the Prop mesh, including one added later without its own
// case. The exact kind still reaches the material through its variant number.
MeshKind MeshFor(BuildingKind kind) {
    switch (kind) {
        case BuildingKind::Block:
            return MeshKind::Block;
        case BuildingKind::Tower:
            return MeshKind::Tower;
        default:
            return MeshKind::Prop;
    }
}

// A solid, unmoving box: position on the ground, full size, yaw in degrees.
GameObject* StaticBox(Scene& s, std::string name, Transform* parent, Vec3 position, Vec3 size,
                      float yaw) {
    GameObject* go = s.CreateGameObject(std::move(name), parent);
    go->transform()->SetPositionAndRotation(position, Quat::Euler(0, yaw, 0));
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize(size);
    // The object's origin is at its base, so the box is raised by half its height: one 10 high
    // spans 0 to 10.
    box->SetCenter({0, size.y * 0.5f, 0});
    return go;
}

// Longest piece of an outer wall's collider, world units.
constexpr float kWallPieceLength = 12.0f;

// A wall the length of the arena is one box to the eye but several to physics: a collider that
// long spans the whole broad-phase tree, and every search of the tree would wade through the
// branches above it.
void SplitWall(GameObject* wall, BoxCollider& box) {
    // Expects a box that still has the full wall size and is centred along the wall. A length of
    // 30 gives ceil(2.5) = 3 pieces of 10, centred at -10, 0 and 10.
    const Vec3 size = box.size();
    const bool alongX = size.x >= size.z;
    const float length = alongX ? size.x : size.z;
    // Rounding up keeps each piece within the limit, and the minimum of 1 keeps the division below
    // valid.
    const int pieces = std::max(1, static_cast<int>(std::ceil(length / kWallPieceLength)));
    const float piece = length / static_cast<float>(pieces);
    box.SetSize(alongX ? Vec3{piece, size.y, size.z} : Vec3{size.x, size.y, piece});
    for (int k = 0; k < pieces; ++k) {
        // The first piece reuses the existing collider; otherwise the full set would come on top
        // of it.
        BoxCollider* part = k == 0 ? &box : wall->AddComponent<BoxCollider>();
        const float along = -0.5f * length + (static_cast<float>(k) + 0.5f) * piece;
        part->SetSize(box.size());
        part->SetCenter(alongX ? Vec3{along, size.y * 0.5f, 0} : Vec3{0, size.y * 0.5f, along});
    }
}

}  // namespace

GameObject* BuildCity(Scene& s, const ArenaData& arena) {
    GameObject* city = s.CreateGameObject("City");
    Transform* root = city->transform();

    const ArenaBounds& b = arena.bounds;
    GameObject* ground = s.CreateGameObject("Ground", root);
    auto* groundMesh = ground->AddComponent<MeshRenderer>();
    groundMesh->mesh = MeshKind::Ground;
    groundMesh->localBounds = {{(b.minX + b.maxX) * 0.5f, 0, (b.minZ + b.maxZ) * 0.5f},
                               {b.maxX - b.minX, 0, b.maxZ - b.minZ}};

    // Outer walls just outside the drivable rectangle.
    const float t = b.wallThickness, h = b.wallHeight;
    // Each wall is longer by its thickness at both ends, so the corners are closed. For x from 0
    // to 100 and thickness 2 the south wall covers -2 to 102.
    const float w = b.maxX - b.minX + 2 * t, d = b.maxZ - b.minZ + 2 * t;
    const float cx = (b.minX + b.maxX) * 0.5f, cz = (b.minZ + b.maxZ) * 0.5f;
    GameObject* walls = s.CreateGameObject("Walls", root);
    // Shifting the centre out by half the thickness puts the inner face exactly on the edge of the
    // drivable rectangle.
    StaticBox(s, "WallSouth", walls->transform(), {cx, 0, b.minZ - t * 0.5f}, {w, h, t}, 0);
    StaticBox(s, "WallNorth", walls->transform(), {cx, 0, b.maxZ + t * 0.5f}, {w, h, t}, 0);
    StaticBox(s, "WallWest", walls->transform(), {b.minX - t * 0.5f, 0, cz}, {t, h, d}, 0);
    StaticBox(s, "WallEast", walls->transform(), {b.maxX + t * 0.5f, 0, cz}, {t, h, d}, 0);
    for (int i = 0; i < walls->transform()->childCount(); ++i) {
        GameObject* wall = walls->transform()->GetChild(i)->gameObject();
        auto* box = wall->GetComponent<BoxCollider>();
        // Copied before SplitWall shrinks the box, so the mesh still covers the whole wall.
        const Vec3 size = box->size();
        auto* mesh = wall->AddComponent<MeshRenderer>();
        mesh->mesh = MeshKind::Cube;
        mesh->localBounds = {{0, size.y * 0.5f, 0}, size};
        SplitWall(wall, *box);
    }

    GameObject* buildings = s.CreateGameObject("Buildings", root);
    for (size_t index = 0; index < arena.buildings.size(); ++index) {
        const BuildingDef& def = arena.buildings[index];
        GameObject* go =
            StaticBox(s, def.name, buildings->transform(), def.position, def.size, def.yaw);
        go->tag = def.tag;
        go->layer = def.layer;
        auto* mesh = go->AddComponent<MeshRenderer>();
        mesh->mesh = MeshFor(def.kind);
        mesh->localBounds = {{0, def.size.y * 0.5f, 0}, def.size};
        // Packs kind and level into one number: a Tower, kind 1, of level 7 gives 107.
        mesh->material().variant = static_cast<int>(def.kind) * 100 + def.level;
        AddDestructible(go, def);
        // Only "dest" buildings block paths; props are crushed on the way.
        if (def.tag == "dest")
            go->AddComponent<NavMeshObstacle>()->buildingIndex = static_cast<int>(index);
    }
    return city;
}

}  // namespace vorx
