/*
 * Turns game events into sounds. The event functions choose a cue; Start looks it up in kCues,
 * lets Due drop repeats that come too soon and too near, and passes the clip with its settings to
 * the audio system. Without an active audio system these functions play nothing and record no
 * start time. Music requests go straight to that system, while the missile flight loop is
 * configured on an AudioSource the caller supplies.
 */
#include "game/presentation/sound_cues.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/render/mesh_renderer.h"

namespace vorx::sound {
namespace {

// Priorities, 0..255: the clock and the interface over the player's own events, over what
// happens in the world, over the missiles' flight noise.
constexpr int kPriorityHeadline = 250;
constexpr int kPriorityInterface = 240;
constexpr int kPriorityClock = 235;
constexpr int kPriorityOwn = 215;
constexpr int kPriorityPickup = 190;
constexpr int kPriorityBlast = 175;
constexpr int kPriorityShot = 160;
// Table rows shift these bases by 5 or 10 to rank cues inside a group: a tank hit gets 160, level
// with a shot.
constexpr int kPriorityHit = 150;
constexpr int kPriorityDebris = 130;
constexpr int kPriorityFlight = 40;

// One row of the sound design. A row that stops early takes the defaults below: "fire" sets a gap
// of 0.03 and keeps the distances 12 and 70.
struct CueDef {
    Cue cue;
    const char* clip;
    float volume;  // 0..1 before the effects volume
    int priority;
    bool spatial;
    // The same cue again sooner than this (seconds) and within minDistance of the last one is
    // dropped: twenty buildings falling to one area blast make one crash, not twenty stacked.
    float minGap = 0;
    float minDistance = 12;  // full level up to here (world units)
    float maxDistance = 70;  // silent from here on
};

// The sound design, in Cue order.
constexpr CueDef kCues[] = {
    {Cue::Fire, "fire", 0.7f, kPriorityShot, true, 0.03f},
    {Cue::ImpactBuilding, "impact_building", 0.8f, kPriorityHit, true, 0.05f, 14, 80},
    {Cue::ImpactChip, "impact_chip", 0.7f, kPriorityDebris, true, 0.05f},
    {Cue::ImpactTank, "impact_tank", 0.8f, kPriorityHit + 10, true, 0.05f},
    {Cue::ImpactDeflect, "impact_deflect", 0.7f, kPriorityHit - 10, true, 0.05f},
    {Cue::ImpactArea, "impact_area", 1.0f, kPriorityBlast, true, 0.1f, 16, 90},
    {Cue::TankExplode, "tank_explode", 0.9f, kPriorityBlast, true, 0.05f, 16, 90},
    {Cue::Crush, "crush", 0.8f, kPriorityDebris + 5, true, 0.08f, 14, 80},
    {Cue::RamBounce, "ram_bounce", 0.6f, kPriorityDebris - 10, true, 0.12f},
    {Cue::RamSmash, "ram_smash", 0.75f, kPriorityHit - 5, true, 0.06f},
    {Cue::PickupArea, "pickup_area", 0.8f, kPriorityPickup, true},
    {Cue::PickupSpeed, "pickup_speed", 0.8f, kPriorityPickup, true},
    {Cue::PickupLevel, "pickup_level", 0.8f, kPriorityPickup, true},
    {Cue::LevelUp, "level_up", 0.7f, kPriorityOwn, false, 0.1f},
    {Cue::Kill, "kill", 0.8f, kPriorityOwn, false, 0.1f},
    {Cue::Death, "death", 0.9f, kPriorityOwn + 5, false},
    {Cue::RespawnTick, "respawn_tick", 0.6f, kPriorityClock, false},
    {Cue::CountdownTick, "countdown_tick", 0.6f, kPriorityClock, false},
    {Cue::CountdownGo, "countdown_go", 0.7f, kPriorityClock, false},
    {Cue::FinalTick, "final_tick", 0.6f, kPriorityClock, false},
    {Cue::EndWin, "end_win", 0.9f, kPriorityHeadline, false},
    {Cue::EndBlewUp, "end_blew_up", 0.9f, kPriorityHeadline, false},
    {Cue::EndBest, "end_best", 0.9f, kPriorityHeadline, false},
    {Cue::EndNewBest, "end_new_best", 0.9f, kPriorityHeadline, false},
    {Cue::EndDoBetter, "end_do_better", 0.9f, kPriorityHeadline, false},
    {Cue::EndMapDestroyed, "end_map_destroyed", 0.9f, kPriorityHeadline, false},
    {Cue::EndTimeOut, "end_time_out", 0.9f, kPriorityHeadline, false},
    {Cue::UiPress, "ui_press", 0.5f, kPriorityInterface, false, 0.03f},
};
// A missing or surplus row stops the build here, and a misplaced one at the InCueOrder check;
// Start would otherwise pick the wrong clip.
static_assert(std::size(kCues) == static_cast<size_t>(Cue::Count), "one entry per cue");

constexpr bool InCueOrder() {
    for (size_t i = 0; i < std::size(kCues); ++i)
        if (static_cast<size_t>(kCues[i].cue) != i) return false;
    return true;
}
static_assert(InCueOrder(), "kCues is indexed by Cue");

// The missiles' flight noise.
constexpr const char* kFlightClip = "missile_loop";
constexpr float kFlightVolume = 0.35f;

// Building sizes (half-diagonal of the bounds, world units) around this sound as recorded;
// smaller ones higher and quieter, larger ones lower and louder.
constexpr float kCrushReferenceSize = 2.0f;
constexpr float kCrushPitchExponent = -0.6f;

constexpr float kFadeToMatch = 1.2f;
constexpr float kFadeToMenu = 1.5f;
constexpr float kFadeForHeadline = 0.6f;

// Ties a headline's exact text to its cue. When a wording changes elsewhere, this table must
// follow, or the headline finds no match and gets no sound.
struct Headliner {
    std::string_view text;
    Cue cue;
};
constexpr Headliner kHeadlines[] = {
    {"YOU WIN!", Cue::EndWin},
    {"BLEW UP!", Cue::EndBlewUp},
    {"YOU ARE THE BEST!", Cue::EndBest},
    {"NEW BEST SCORE!", Cue::EndNewBest},
    {"YOU CAN DO BETTER", Cue::EndDoBetter},
    {"MAP DESTROYED!", Cue::EndMapDestroyed},
    {"TIME OUT!", Cue::EndTimeOut},
};

// The system that is heard, or null (headless runs).
AudioSystem* Heard() {
    AudioSystem* audio = AudioSystem::Current();
    return audio && audio->active() ? audio : nullptr;
}

// When and where each cue last started (real time). Kept across matches; a new engine starts
// its clock at 0, so a time ahead of now counts as long ago.
struct LastStart {
    // Far enough in the past that the first request for a cue is due.
    float time = -1e9f;
    Vec3 position;
};
std::array<LastStart, static_cast<size_t>(Cue::Count)> g_lastStart;

// Tells whether the cue may start and, if it has a gap, records the start. A dropped request
// leaves the record alone, so the gap runs from the last accepted start: with a gap of 0.05,
// requests at 0, 0.03 and 0.06 s in one place let the first and third through.
bool Due(const CueDef& def, bool placed, Vec3 position) {
    if (def.minGap <= 0) return true;
    const float now = Time::realtimeSinceStartup();
    LastStart& last = g_lastStart[static_cast<size_t>(def.cue)];
    // A sound without a place counts as near. One at least minDistance away passes at once and
    // becomes the new remembered place.
    const bool near = !placed || Vec3::Distance(position, last.position) < def.minDistance;
    if (near && now >= last.time && now - last.time < def.minGap) return false;
    last = {now, position};
    return true;
}

// The cue must be below Cue::Count, since it indexes the table unchecked.
void Start(AudioSystem& audio, Cue cue, bool placed, Vec3 position, float pitch,
           float volumeScale) {
    const CueDef& def = kCues[static_cast<size_t>(cue)];
    if (!Due(def, placed, position)) return;
    SoundParams p;
    p.volume = def.volume * volumeScale;
    p.pitch = pitch;
    p.priority = def.priority;
    // Both must agree: a cue marked non-spatial stays flat even when given a position, and Play
    // makes even a spatial cue flat.
    p.spatial = placed && def.spatial;
    p.position = position;
    p.minDistance = def.minDistance;
    p.maxDistance = def.maxDistance;
    audio.Play(def.clip, p);
}

}  // namespace

// Gives an empty view for a value outside the table, such as Cue::Count.
std::string_view ClipOf(Cue cue) {
    const size_t i = static_cast<size_t>(cue);
    return i < std::size(kCues) ? kCues[i].clip : std::string_view();
}

void Play(Cue cue) {
    if (AudioSystem* audio = Heard()) Start(*audio, cue, false, {}, 1, 1);
}

void PlayAt(Cue cue, Vec3 position, float pitch, float volumeScale) {
    if (AudioSystem* audio = Heard()) Start(*audio, cue, true, position, pitch, volumeScale);
}

void BuildingCrush(GameObject& building) {
    AudioSystem* audio = Heard();
    if (!audio) return;
    const auto* mesh = building.GetComponentInChildren<MeshRenderer>(true);
    // A building without a mesh counts as the reference size, which gives pitch 1 and volume 0.55.
    const float size = mesh ? mesh->bounds().extents().magnitude() : kCrushReferenceSize;
    // The floor of 0.05 keeps the ratio above zero, where the negative exponent would give
    // infinity.
    const float ratio = std::max(size, 0.05f) / kCrushReferenceSize;
    // Size 4 gives ratio 2 and a pitch of about 0.66; size 1 gives about 1.52.
    const float pitch = std::clamp(std::pow(ratio, kCrushPitchExponent), 0.5f, 2.0f);
    // Size 4 gives 0.75, which Start multiplies by the cue's own 0.8 to reach 0.6. The upper limit
    // is met at size 6.5.
    const float volume = std::clamp(0.35f + 0.1f * size, 0.35f, 1.0f);
    Start(*audio, Cue::Crush, true, building.transform()->position(), pitch, volume);
}

void Ram(bool broke, Vec3 position) {
    PlayAt(broke ? Cue::RamSmash : Cue::RamBounce, position);
}

void Pickup(PowerUpType kind, Vec3 position) {
    switch (kind) {
        case PowerUpType::AoE:
            PlayAt(Cue::PickupArea, position);
            break;
        case PowerUpType::Speed:
            PlayAt(Cue::PickupSpeed, position);
            break;
        case PowerUpType::Level:
            PlayAt(Cue::PickupLevel, position);
            break;
    }
}

// Counting 3, 2, 1, 0 gives three ticks and one go; negative values stay silent.
void StartCountdown(int remaining) {
    if (remaining > 0)
        Play(Cue::CountdownTick);
    else if (remaining == 0)
        Play(Cue::CountdownGo);
}

// Keeps no memory of the last second, and FinalTick has no minimum gap, so the caller must call
// once per second to get one tick each.
void FinalSeconds(int remaining) {
    if (remaining >= 1 && remaining <= 5) Play(Cue::FinalTick);
}

void RespawnCountdown(float seconds, float step) {
    // The countdown shows the rounded seconds and ends (respawns) at 1.
    const int shown = Mathf::RoundToInt(seconds);
    // Looks one step ahead, so seconds must be the value before step is taken off. From 3.6 with a
    // step of 0.2, the shown number goes from 4 to 3 and ticks.
    const int next = Mathf::RoundToInt(seconds - step);
    // The last test silences the step that reaches 1 or less, where the countdown ends.
    if (next != shown && next >= 1 && seconds - step > 1.0f) Play(Cue::RespawnTick);
}

// The music stops only once a text matches, so an unknown headline leaves it playing.
void Headline(std::string_view headline) {
    AudioSystem* audio = Heard();
    if (!audio) return;
    for (const Headliner& h : kHeadlines)
        if (h.text == headline) {
            audio->StopMusic(kFadeForHeadline);
            Start(*audio, h.cue, false, {}, 1, 1);
            return;
        }
}

void UiPress() {
    Play(Cue::UiPress);
}

void MenuMusic() {
    if (AudioSystem* audio = Heard()) audio->PlayMusic(kMenuMusic, kFadeToMenu);
}

void MatchMusic() {
    if (AudioSystem* audio = Heard()) audio->PlayMusic(kMatchMusic, kFadeToMatch);
}

// Only fills in the source's fields and needs no active audio system. Priority 40 lies below every
// cue in the table, the lowest being ram_bounce at 120.
void SetUpMissileFlight(AudioSource& source) {
    source.clip = kFlightClip;
    source.volume = kFlightVolume;
    source.priority = kPriorityFlight;
    source.loop = true;
    source.spatial = true;
    source.playOnEnable = true;
}

}  // namespace vorx::sound
