#pragma once
// Scene values of the tanks and the arena objects, in one reviewed place: the tank templates,
// the missiles, the pickups, the effect-pool objects and the shared values of the menu shell.
// Prefab and scene code reads these structs; no tuning number is written in spawn code.
//
// Scale of things: a tank stands at local scale 5 (its respawn scale) and is about 1.5 x 2
// world units there; roads are 10 wide, city blocks about 2.4 wide on a 3.3 pitch, towers 8.
// The numbers are chosen so that a 2-minute match in data/arena.json is a real climb: a tank
// that keeps ramming the strongest buildings it can beat reaches about level 8 at one building
// every 2 s and about level 15 at one per second, after 7 to 14 growth steps (scale 7.8 to 10.6).

#include "engine/core/math.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/render/particle_system.h"

namespace vorx {

/// Where the camera looks at the city from while the menu shows.
inline constexpr Vec3 kMenuCameraPosition{0, 40, -40};
/// The stick's touch area: the bottom part of the screen (fraction of its height), the ring and
/// the knob (canvas pixels).
inline constexpr float kStickAreaHeight = 0.45f;
inline constexpr float kStickRingSize = 220;
inline constexpr float kStickKnobSize = 90;

/// Off-screen indicators: one per possible bot, their size and margin (screen pixels).
inline constexpr int kIndicatorCount = 11;
inline constexpr float kIndicatorSize = 64;
inline constexpr float kIndicatorEdgeBuffer = 48;

/// Radius of a spawn point's trigger: a tank standing closer than this keeps the point taken.
inline constexpr float kSpawnPointRadius = 2.5f;

/// Physics layers of the objects built here. Buildings use 0 (props) and 8 ("dest"), as the
/// arena file says; tanks, missiles and pickups get their own so that a bot's building search
/// on layers 0 and 8 finds buildings only, and missiles can ignore one another.
struct SceneLayers {
    static constexpr int kProps = 0;
    static constexpr int kDest = 8;
    static constexpr int kTanks = 9;
    static constexpr int kMissiles = 10;
    static constexpr int kPickups = 11;
};

/// A particle effect: its look, start size (world units), cycle length (s) and colour.
struct EffectDef {
    ParticleLook look = ParticleLook::Explosion;
    float startSize = 1.0f;
    float duration = 1.0f;
    Color color = Color::white();
};

/// One tank template (the local tank and the bots each have one).
struct TankDef {
    /// Driving speed in world units per second (+0.05 per level-up).
    float moveSpeed = 7.0f;
    /// Explosion start size per unit of half-diagonal of what explodes.
    float particleSizeCreate = 1.5f;
    /// What killing this tank is worth before its first death (bots overwrite it).
    int agoDeathLevel = 2;
    /// Local scale of the root (the local tank returns to (5, 5, 5) at every respawn).
    Vec3 scale{5, 5, 5};
    /// Height of the root above the ground; the tank is put back here after a fall.
    float height = 0.6f;

    // Rigid body: the knock-back impulse of 7.9 + 0.1 x level gives a 7.9 u/s push that the
    // drag brings down within about half a second, a throw of roughly 1.5 units.
    float mass = 1.0f;
    float drag = 5.0f;

    // Parts, in the tank's local units (times `scale` in the world).
    Vec3 bodySize{0.3f, 0.16f, 0.4f};  // the collision body
    Vec3 hullSize{0.3f, 0.1f, 0.4f};   // the visible hull
    float hullY = -0.07f;              // hull centre below the root (sits on the ground)
    Vec3 turretOffset{0, -0.01f, 0};   // the turret and barrel, animated when firing
    Vec3 turretSize{0.18f, 0.06f, 0.2f};
    Vec3 barrelOffset{0, 0, 0.2f};
    Vec3 barrelSize{0.05f, 0.03f, 0.24f};
    Vec3 muzzleOffset{0, -0.02f, 0.36f};
    Vec3 crownOffset{0, 0.12f, 0};
    Vec3 crownSize{0.12f, 0.08f, 0.12f};
    Color crownColor{1.0f, 0.82f, 0.25f, 1};
    Vec3 labelOffset{0, 0.3f, 0};
    /// Recoil of the barrel in the firing animation, in local units, and its length in seconds.
    float barrelKick = 0.06f;
    float fireAnimLength = 0.3f;

    /// Label texts (the label canvas is world space).
    int nameFontSize = 28;
    int levelFontSize = 24;

    EffectDef muzzleFlash{ParticleLook::MuzzleFlash, 0.8f, 0.2f, {1.0f, 0.9f, 0.6f, 1}};
    EffectDef levelUpEffect{ParticleLook::LevelUp, 3.0f, 1.0f, {0.4f, 1.0f, 0.5f, 1}};
    EffectDef speedTrail{ParticleLook::SpeedTrail, 0.5f, 1.0f, {0.6f, 0.9f, 1.0f, 1}};
};

/// The bots' template: a little slower than the local tank, so the player can catch them.
inline constexpr TankDef kBotTankDef = [] {
    TankDef d;
    d.moveSpeed = 6.0f;
    d.agoDeathLevel = 1;
    return d;
}();

/// What only a bot has: its building search and its path-following agent. The agent's speed is
/// the tank's moveSpeed, set when play starts and at every respawn.
struct BotDef {
    /// Start radius of the building search (world units). With the shell's growth of 5 per step
    /// a search reaches 55 units, a quarter of the arena, before it drops its level limit.
    float overlapRadius = 10.0f;
    /// Reaches full speed in a third of a second, and turns a road corner without sliding wide.
    float acceleration = 20.0f;
    float angularSpeed = 360.0f;
    /// 0: the agent drives right into what it was sent to, so the body really rams it.
    float stoppingDistance = 0.0f;
    /// Clearance kept from other agents (world units): the mesh's own clearance from walls.
    /// Tanks meet physically, so a larger one only makes agents shy of each other.
    float radius = 0.5f;
    /// None: bots are meant to run into one another (rams are how tanks fight), and steering
    /// around other agents was the dearest part of the crowd step.
    ObstacleAvoidanceType avoidance = ObstacleAvoidanceType::None;
};

inline constexpr BotDef kBotDef{};

/// Fixed steps per crowd update: the bots plan their driving 25 times a second, which halves the
/// dearest part of a headless match; they still turn, arrive and get pushed every step.
inline constexpr int kCrowdInterval = 2;

/// Helpers that belong to the local tank only.
struct LocalTankDef {
    /// Entries of the floating-text pool (entries 0 to 10 are used: at least 11).
    int textPoolSize = 11;
    /// Rise and fade of a floating award text.
    float textRise = 2.0f;
    float textLength = 0.8f;
    /// World size and colours of the building strength bar.
    Vec3 barSize{2.0f, 0.25f, 1.0f};
    Color barBackColor{0, 0, 0, 0.6f};
    Color barFillColor{1.0f, 0.3f, 0.2f, 1};
};

/// A missile template; both kinds share the flight and hit rules of BulletForward.
struct MissileDef {
    /// Solid box that strikes (local units; the missile is scaled to 0.3 x the tank scale).
    Vec3 bodySize{0.3f, 0.3f, 0.6f};
    /// Second box: its x is overwritten at launch to one world unit (1 / scale).
    Vec3 hitBoxSize{1.0f, 0.3f, 0.6f};
    /// Sensor that locks a target, ahead of the missile.
    float sensorRadius = 1.6f;
    Vec3 sensorCenter{0, 0, 1.8f};
    /// Visible part (swells 2.75 times at launch).
    Vec3 visualScale{0.25f, 0.25f, 0.5f};
    /// Light and damped: a missile pushes nothing noticeably and never drifts.
    float mass = 0.01f;
    float drag = 20.0f;
    Color color{1.0f, 0.85f, 0.3f, 1};
    EffectDef trail{ParticleLook::Sparkle, 0.3f, 0.5f, {1.0f, 0.85f, 0.3f, 1}};
};

inline constexpr MissileDef kAreaMissileDef = [] {
    MissileDef d;
    d.visualScale = {0.35f, 0.35f, 0.6f};
    d.color = {1.0f, 0.35f, 0.15f, 1};
    d.trail.color = d.color;
    return d;
}();

/// A pickup: a trigger with one visual per kind (AoE, Speed, Level).
struct PowerUpDef {
    float triggerRadius = 1.2f;
    Vec3 visualScale{1.2f, 1.2f, 1.2f};
    float height = 0.8f;
    Color colors[3] = {{1.0f, 0.35f, 0.15f, 1}, {0.2f, 0.8f, 1.0f, 1}, {1.0f, 0.85f, 0.2f, 1}};
};

/// The four pool kinds in order; how many of each the arena file says (data/arena.json).
struct EffectPoolDefs {
    EffectDef kinds[4] = {
        {ParticleLook::Explosion, 2.0f, 0.8f, {0.9f, 0.8f, 0.6f, 1}},  // crushed prop
        {ParticleLook::Explosion, 3.0f, 1.2f, {1.0f, 0.6f, 0.2f, 1}},  // explosion
        {ParticleLook::Debris, 1.0f, 0.8f, {0.7f, 0.7f, 0.7f, 1}},     // block debris
        {ParticleLook::Impact, 0.8f, 0.5f, {1.0f, 1.0f, 0.8f, 1}},     // impact
    };
    /// An explosion's children 0 to 2 (flash, smoke, sparks); child 2 is resized by area hits.
    EffectDef explosionParts[3] = {
        {ParticleLook::MuzzleFlash, 1.5f, 0.3f, {1.0f, 0.9f, 0.6f, 1}},
        {ParticleLook::Debris, 1.0f, 1.2f, {0.3f, 0.3f, 0.3f, 1}},
        {ParticleLook::Sparkle, 2.0f, 0.8f, {1.0f, 0.7f, 0.3f, 1}},
    };
};

/// The shared scene values of the menu shell that tanks and bots read.
struct MaintainerDef {
    /// Added to a tank's scale at each growth step (a dozen steps double a tank).
    Vec3 scaleUpAmount{0.4f, 0.4f, 0.4f};
    /// The local tank's scale at death and a bot's at respawn.
    Vec3 scaleDefault{5, 5, 5};
    /// The local tank's building bar floats this far above the building.
    Vec3 buildingBarOffset{0, 3.5f, 0};
    /// Seconds between a level-up and its growth step.
    float scaleUpDelayMS = 0.5f;
    /// Layers a bot searches for buildings: props and "dest" blocks.
    int npcLayerMask = (1 << SceneLayers::kProps) | (1 << SceneLayers::kDest);
};

}  // namespace vorx
