/*
 * Assembles the match's objects in code from the plain definition structs: tanks, missiles,
 * pickups, pooled effects and the building bar. BuildTankObject makes the body both tank kinds
 * share, and the bot and local builders then add their controller and wire it to parts of that
 * body by child index, so the order in which children are created matters. The Prefab functions
 * return closures that build a fresh object on every call. Parts shown only at times, such as
 * flashes, the crown and the bar, are built switched off.
 */
#include "scene/tank_prefabs.h"

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/ui/animation.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/control/player_npc.h"
#include "game/control/player_user.h"
#include "game/frontend/maintainer.h"
#include "game/presentation/sound_cues.h"
#include "game/tanks/building_ui.h"
#include "game/tanks/bullet_forward.h"
#include "game/tanks/destructible.h"
#include "game/tanks/power_up.h"

namespace vorx {
namespace {

GameObject* Node(Scene& s, std::string name, Transform* parent, Vec3 localPosition = {}) {
    GameObject* go = s.CreateGameObject(std::move(name), parent);
    go->transform()->SetLocalPosition(localPosition);
    return go;
}

MeshRenderer* Mesh(GameObject* go, MeshKind kind, Color color = Color::white(), int variant = 0) {
    auto* mesh = go->AddComponent<MeshRenderer>();
    mesh->mesh = kind;
    // The meshes are unit boxes around their origin; the object's scale sizes them.
    mesh->localBounds = {{0, 0, 0}, {1, 1, 1}};
    mesh->material().color = color;
    mesh->material().variant = variant;
    return mesh;
}

ParticleSystem* Effect(GameObject* go, const EffectDef& def, bool loop = false) {
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->look = def.look;
    ps->startSize = def.startSize;
    ps->duration = def.duration;
    ps->startColor = def.color;
    ps->loop = loop;
    ps->playOnAwake = true;  // a pooled effect restarts each time it is switched on
    return ps;
}

Text* Label(Scene& s, std::string name, Transform* parent, std::string text, int fontSize) {
    GameObject* go = Node(s, std::move(name), parent);
    go->AddComponent<RectTransform>();
    Text* t = go->AddComponent<Text>();
    t->text = std::move(text);
    t->fontSize = fontSize;
    t->alignment = TextAnchor::MiddleCenter;
    return t;
}

// The barrel kicks back over the first part of the clip and returns over the rest.
constexpr float kKickShare = 0.3f;

// Must run after the turret has been placed, because the position it has now is kept as the rest
// position. Every frame of the clip is computed from that and not from the current place, so
// firing again halfway through adds no drift.
void AddFiringClip(GameObject* turret, const TankDef& def) {
    auto* anim = turret->AddComponent<Animation>();
    Ref<Transform> t = turret->transform();
    const Vec3 rest = turret->transform()->localPosition();
    const float kick = def.barrelKick;
    // With a kick of 0.06, u = 0.15 puts the turret 0.03 back, u = 0.3 the full 0.06, u = 0.65 is
    // at 0.03 again and u = 1 is exactly at rest. In a clip of 0.3 s the peak comes at 0.09 s.
    anim->AddClip({"Fire", def.fireAnimLength, WrapMode::Once, [t, rest, kick](float u) {
                       if (!t) return;
                       const float back =
                           u < kKickShare ? u / kKickShare : (1.0f - u) / (1.0f - kKickShare);
                       t->SetLocalPosition(rest - Vec3{0, 0, kick * back});
                   }});
}

}  // namespace

// The root's children are, in order, Label 0, Model 1, Body 2, Muzzle 3 and SpeedTrail 4, and
// Muzzle holds Flash 0 and LevelUp 1. BuildBotTank and BuildLocalTank fetch parts by these
// indices, so a new child belongs at the end, or those calls must change with it.
GameObject* BuildTankObject(Scene& s, std::string name, Transform* parent, const TankDef& def) {
    Scene::BuildScope scope(s);
    GameObject* root = s.CreateGameObject(std::move(name), parent);
    Transform* r = root->transform();
    root->tag = "Player";
    root->layer = SceneLayers::kTanks;
    // All the parts hang below this scale, so a tank that grows takes its model, collider and
    // muzzle along: a body 0.3 wide is 1.5 units at scale 5 and 1.62 at 5.4.
    r->SetLocalScale(def.scale);

    auto* body = root->AddComponent<Rigidbody>();
    body->SetMass(def.mass);
    body->SetDrag(def.drag);
    body->SetFreezeRotation(true);  // heading comes from steering, never from contacts

    GameObject* label = Node(s, "Label", r, def.labelOffset);
    label->AddComponent<RectTransform>();
    label->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
    Label(s, "Name", label->transform(), "", def.nameFontSize);
    Label(s, "Level", label->transform(), "Level 1", def.levelFontSize);

    GameObject* model = Node(s, "Model", r);
    // With the default numbers the hull's underside is at -0.07 - 0.05 = -0.12, or -0.6 at scale
    // 5, which meets the ground when the root stands at height 0.6.
    GameObject* hull = Node(s, "Hull", model->transform(), {0, def.hullY, 0});
    hull->transform()->SetLocalScale(def.hullSize);
    Mesh(hull, MeshKind::TankHull);
    // The turret node carries the firing animation and moves turret and barrel together.
    GameObject* turret = Node(s, "Turret", model->transform(), def.turretOffset);
    // The size goes on this leaf and not on the Turret node, since a scale there would also
    // stretch the barrel and its offset.
    GameObject* turretMesh = Node(s, "TurretMesh", turret->transform());
    turretMesh->transform()->SetLocalScale(def.turretSize);
    Mesh(turretMesh, MeshKind::TankTurret);
    GameObject* barrel = Node(s, "Barrel", turret->transform(), def.barrelOffset);
    barrel->transform()->SetLocalScale(def.barrelSize);
    Mesh(barrel, MeshKind::TankBarrel);
    AddFiringClip(turret, def);
    GameObject* crown = Node(s, "Crown", model->transform(), def.crownOffset);
    crown->transform()->SetLocalScale(def.crownSize);
    Mesh(crown, MeshKind::Crown, def.crownColor);
    crown->SetActive(false);

    // The collider sits on a child, so the tag and layer are repeated here; those set on the root
    // are fields of the root object alone.
    GameObject* collision = Node(s, "Body", r);
    collision->tag = "Player";
    collision->layer = SceneLayers::kTanks;
    collision->AddComponent<BoxCollider>()->SetSize(def.bodySize);

    // Hangs from the root and not from the turret, so the recoil does not move the point or its
    // effects.
    GameObject* muzzle = Node(s, "Muzzle", r, def.muzzleOffset);
    GameObject* flash = Node(s, "Flash", muzzle->transform());
    Effect(flash, def.muzzleFlash);
    flash->SetActive(false);
    GameObject* levelUp = Node(s, "LevelUp", muzzle->transform());
    Effect(levelUp, def.levelUpEffect);
    levelUp->SetActive(false);

    GameObject* trail = Node(s, "SpeedTrail", r);
    Effect(trail, def.speedTrail, true);
    trail->SetActive(false);
    return root;
}

// Copies only the gameplay numbers. The physical ones (mass, drag, sizes) are used up while the
// object is built, so applying another definition later does not reshape the tank.
void ApplyTankDef(PlayerBase& tank, const TankDef& def) {
    tank.moveSpeed = def.moveSpeed;
    tank.particleSizeCreate = def.particleSizeCreate;
    tank.agoDeathLevel = def.agoDeathLevel;
    tank.SetEnabled(false);  // idle until the countdown switches the tanks on
}

namespace {

// Floating award texts: each entry moves to the award, its text rises and fades.
Transform* BuildTextPool(Scene& s, Transform* parent, const LocalTankDef& local) {
    GameObject* pool = Node(s, "FloatingTexts", parent);
    for (int i = 0; i < local.textPoolSize; ++i) {
        GameObject* entry = Node(s, "Text" + std::to_string(i), pool->transform());
        // Two levels keep two movements apart: the entry can be put at the award while the clip
        // moves only the holder, relative to it.
        GameObject* holder = Node(s, "Mesh", entry->transform());
        auto* text = holder->AddComponent<Text>();
        text->alignment = TextAnchor::MiddleCenter;
        text->color = {1, 1, 1, 0};  // white glyphs, hidden until an award shows them
        auto* anim = holder->AddComponent<Animation>();
        Ref<Transform> t = holder->transform();
        Ref<Text> label = text;
        const float rise = local.textRise;
        // With a rise of 2, u = 0.5 gives a height of 1 and an alpha of 0.5. The clip ends at
        // alpha 0, so the text is hidden again without further work.
        anim->AddClip({"Rise", local.textLength, WrapMode::Once, [t, label, rise](float u) {
                           if (t) t->SetLocalPosition({0, rise * u, 0});
                           if (label) label->color.a = 1.0f - u;
                       }});
    }
    return pool->transform();
}

}  // namespace

PlayerNPC* BuildBotTank(Scene& s, Transform* parent, const TankDef& def, const BotDef& botDef) {
    Scene::BuildScope scope(s);
    GameObject* root = BuildTankObject(s, "PlayerNPC", parent, def);
    // The agent is added and set up before the controller, which is then handed the pointer. It
    // starts with the same speed as the tank's moveSpeed.
    auto* agent = root->AddComponent<NavMeshAgent>();
    agent->SetSpeed(def.moveSpeed);
    agent->SetAcceleration(botDef.acceleration);
    agent->SetAngularSpeed(botDef.angularSpeed);
    agent->SetStoppingDistance(botDef.stoppingDistance);
    agent->SetRadius(botDef.radius);
    agent->SetObstacleAvoidanceType(botDef.avoidance);
    auto* bot = root->AddComponent<PlayerNPC>();
    ApplyTankDef(*bot, def);
    bot->agent = agent;
    bot->overlapRadius = botDef.overlapRadius;
    // Child 4 is the SpeedTrail made by BuildTankObject.
    bot->speedParticules = root->transform()->GetChild(4)->gameObject();
    return bot;
}

// Both definitions are copied into the closure, so the caller's structs may go away before the
// prefab is used. The bot is built without a parent, and placing it is left to whoever spawns it.
Prefab BotTankPrefab(const TankDef& def, const BotDef& bot) {
    return [def, bot](Scene& s) -> GameObject* {
        return BuildBotTank(s, nullptr, def, bot)->gameObject();
    };
}

PlayerUser* BuildLocalTank(Scene& s, Transform* parent, Transform* worldParent, const TankDef& def,
                           const LocalTankDef& local) {
    Scene::BuildScope scope(s);
    GameObject* root = BuildTankObject(s, "PlayerUser", parent, def);
    root->transform()->SetLocalPosition({0, def.height, 0});
    auto* tank = root->AddComponent<PlayerUser>();
    ApplyTankDef(*tank, def);
    Transform* r = root->transform();
    // Child 3 is the Muzzle and its child 1 the LevelUp effect; child 4 of the root is the
    // SpeedTrail.
    tank->levelUp_effect = r->GetChild(3)->GetChild(1);
    tank->speedParticules = r->GetChild(4)->gameObject();
    // The texts and the bar go under worldParent and not under the tank, so they neither move with
    // it nor grow with its scale.
    tank->textMeshPool = BuildTextPool(s, worldParent, local);
    tank->buildingBarImage = BuildBuildingBar(s, worldParent, local)->transform();
    return tank;
}

GameObject* BuildBuildingBar(Scene& s, Transform* parent, const LocalTankDef& local) {
    Scene::BuildScope scope(s);
    GameObject* bar = Node(s, "BuildingBar", parent);
    bar->AddComponent<RectTransform>();
    bar->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
    bar->AddComponent<BuildingUI>();
    // The size is set as a scale on the bar itself, and Back and Fill inherit it. Fill lies inside
    // Back and is cut horizontally, so its fill amount shows the strength left.
    bar->transform()->SetLocalScale(local.barSize);
    GameObject* back = Node(s, "Back", bar->transform());
    back->AddComponent<RectTransform>();
    back->AddComponent<Image>()->color = local.barBackColor;
    GameObject* fill = Node(s, "Fill", back->transform());
    fill->AddComponent<RectTransform>();
    auto* image = fill->AddComponent<Image>();
    image->color = local.barFillColor;
    image->fillMethod = FillMethod::Horizontal;
    bar->SetActive(false);
    return bar;
}

// The root carries everything physical: a light body, two solid boxes and a trigger sphere. The
// visual and the trail are children without colliders, so changing the look cannot change what a
// missile hits. The definition is copied into the closure and need not outlive this call.
Prefab MissilePrefab(const MissileDef& def) {
    return [def](Scene& s) -> GameObject* {
        GameObject* root = s.CreateGameObject("Missile");
        root->layer = SceneLayers::kMissiles;
        auto* body = root->AddComponent<Rigidbody>();
        body->SetMass(def.mass);
        body->SetDrag(def.drag);
        body->SetFreezeRotation(true);
        root->AddComponent<BulletForward>();
        root->AddComponent<BoxCollider>()->SetSize(def.bodySize);
        root->AddComponent<BoxCollider>()->SetSize(def.hitBoxSize);  // resized at launch
        auto* sensor = root->AddComponent<SphereCollider>();
        sensor->SetIsTrigger(true);
        // With the default radius of 1.6 and centre 1.8 ahead, the sensor covers local z 0.2 to
        // 3.4, so it starts just in front of the missile's origin.
        sensor->SetRadius(def.sensorRadius);
        sensor->SetCenter(def.sensorCenter);
        sound::SetUpMissileFlight(*root->AddComponent<AudioSource>());

        GameObject* visual = Node(s, "Visual", root->transform());
        visual->transform()->SetLocalScale(def.visualScale);
        visual->transform()->SetPresentationOnly(true);  // looks only: the colliders are the root's
        Mesh(visual, MeshKind::Missile, def.color);
        GameObject* trail = Node(s, "Trail", root->transform());
        Effect(trail, def.trail, true);
        return root;
    };
}

// An area missile has the same parts as the plain one; what sets it apart here is the definition
// passed in.
Prefab AreaMissilePrefab(const MissileDef& def) {
    return MissilePrefab(def);
}

PowerUp* BuildPickup(Scene& s, Transform* parent, Vec3 position, PowerUpType initial,
                     const PowerUpDef& def) {
    Scene::BuildScope scope(s);
    GameObject* root = s.CreateGameObject("PowerUp", parent);
    root->layer = SceneLayers::kPickups;
    // Only x and z are taken from the position; the height comes from the definition, so (12, 5,
    // -7) becomes (12, 0.8, -7) with the default.
    root->transform()->SetPosition({position.x, def.height, position.z});
    auto* trigger = root->AddComponent<SphereCollider>();
    trigger->SetIsTrigger(true);
    trigger->SetRadius(def.triggerRadius);
    trigger->SetEnabled(false);  // taken at the first restore
    auto* pickup = root->AddComponent<PowerUp>();
    pickup->powerUpType = initial;
    // This follows the initial kind only: a Level pickup is infinite, the other two are timed.
    pickup->durationType =
        initial == PowerUpType::Level ? DurationType::Infinite : DurationType::Timed;
    static constexpr const char* kNames[3] = {"AoE", "Speed", "Level"};
    // The index ties three things together: the child's name, its colour and the material variant.
    // A change of order in kNames must be matched in the definition's colours. All three visuals
    // start hidden, whatever the initial kind.
    for (int i = 0; i < 3; ++i) {
        GameObject* visual = Node(s, kNames[i], root->transform());
        visual->transform()->SetLocalScale(def.visualScale);
        Mesh(visual, MeshKind::Pickup, def.colors[i], i);
        visual->SetActive(false);
    }
    return pickup;
}

GameObject* BuildEffect(Scene& s, Transform* parent, int kind, const EffectPoolDefs& defs) {
    Scene::BuildScope scope(s);
    // A kind outside 0 to 3 takes entry 1, the explosion, so the array is not read past its ends.
    const EffectDef& def = defs.kinds[kind < 0 || kind > 3 ? 1 : kind];
    GameObject* go = Node(s, "Effect" + std::to_string(kind), parent);
    Effect(go, def);
    // The names follow the order of explosionParts, so part i gets definition i. The parts hang
    // below the effect and are switched on and off together with it.
    if (kind == 0 || kind == 1) {
        static constexpr const char* kParts[3] = {"Flash", "Smoke", "Sparks"};
        for (int i = 0; i < 3; ++i)
            Effect(Node(s, kParts[i], go->transform()), defs.explosionParts[i]);
    }
    go->SetActive(false);
    return go;
}

// The result has four entries whatever the length of `pools`, and index equals kind, so callers
// can index it by kind. With two definitions given, kinds 2 and 3 become empty pools named "pool2"
// and "pool3"; definitions after the fourth are ignored.
std::vector<Ref<Transform>> BuildEffectPools(Scene& s, Transform* parent,
                                             const std::vector<PoolDef>& pools,
                                             const EffectPoolDefs& defs) {
    Scene::BuildScope scope(s);
    GameObject* root = Node(s, "EffectPools", parent);
    std::vector<Ref<Transform>> out;
    for (int kind = 0; kind < 4; ++kind) {
        const bool known = static_cast<size_t>(kind) < pools.size();
        // The definition's own `kind` is only used as the object's name; the look is chosen by its
        // position in the list.
        GameObject* pool =
            Node(s, known ? pools[static_cast<size_t>(kind)].kind : "pool" + std::to_string(kind),
                 root->transform());
        const int size = known ? pools[static_cast<size_t>(kind)].size : 0;
        for (int i = 0; i < size; ++i)
            BuildEffect(s, pool->transform(), kind, defs);
        out.push_back(pool->transform());
    }
    return out;
}

void ApplyMaintainerDef(Maintainer& shell, const MaintainerDef& def) {
    shell.scaleUpAmount = def.scaleUpAmount;
    shell.scaleDefault = def.scaleDefault;
    shell.buildingBarOffset = def.buildingBarOffset;
    shell.scaleUpDelayMS = def.scaleUpDelayMS;
    shell.npcLayerMask = def.npcLayerMask;
    // The two missile prefabs come from the default definitions and not from `def`, so a custom
    // MaintainerDef leaves them as they are.
    shell.missileObject = MissilePrefab();
    shell.upgradedMissileObject = AreaMissilePrefab();
}

// Meant to be called once per building, since every call adds another component. startLevel is
// taken from mainLevel and not from level, so those two begin equal.
Destructible* AddDestructible(GameObject* building, const BuildingDef& def) {
    auto* d = building->AddComponent<Destructible>();
    d->level = def.level;
    d->mainLevel = def.mainLevel;
    d->startLevel = def.mainLevel;
    return d;
}

// Does nothing without a physics world, so it has to be called once the world exists. Only the
// pair of missile with missile is switched off; missiles still meet tanks and buildings.
void ConfigureTankLayers() {
    if (Physics::world())
        Physics::IgnoreLayerCollision(SceneLayers::kMissiles, SceneLayers::kMissiles);
}

}  // namespace vorx
