#pragma once
// The game's sounds: which clip each event plays, how loud, how important, and whether it is
// placed in the world. Gameplay code calls one of these where the event happens; the table in
// sound_cues.cpp is the one place the sound design is tuned.
//
// Every call returns at once when no AudioSystem with output is installed (`vorx sim`, tests),
// and none of them draws from the game's Random, so sound never changes how a match plays.

#include <string_view>

#include "engine/core/math.h"
#include "game/tanks/power_up_types.h"

namespace vorx {

class AudioSource;
class GameObject;

namespace sound {

enum class Cue {
    Fire,
    ImpactBuilding,  // a missile destroys a building
    ImpactChip,      // a missile chips a building stronger than its tank
    ImpactTank,      // a missile destroys a tank
    ImpactDeflect,   // a missile glances off a tank at least as strong as its own
    ImpactArea,      // an area missile goes off
    TankExplode,     // any tank is destroyed
    Crush,           // a building falls (pitched and scaled by its size)
    RamBounce,       // a ram that destroys nothing
    RamSmash,        // a ram that destroys a building or a tank
    PickupArea,
    PickupSpeed,
    PickupLevel,
    LevelUp,
    Kill,   // the local tank destroyed another
    Death,  // the local tank was destroyed
    RespawnTick,
    CountdownTick,
    CountdownGo,
    FinalTick,  // each of the last five seconds
    EndWin,
    EndBlewUp,
    EndBest,
    EndNewBest,
    EndDoBetter,
    EndMapDestroyed,
    EndTimeOut,
    UiPress,
    Count
};

/// The clip `cue` plays (a file of data/sounds without the extension).
std::string_view ClipOf(Cue cue);
/// The music loops.
inline constexpr std::string_view kMenuMusic = "music_menu";
inline constexpr std::string_view kMatchMusic = "music_match";

/// Plays `cue` as plain stereo (the interface, the local player's own events).
void Play(Cue cue);
/// Plays `cue` at `position` in the world, `pitch` and `volumeScale` times its own.
void PlayAt(Cue cue, Vec3 position, float pitch = 1, float volumeScale = 1);

// --- Events with a little logic of their own ---------------------------------------------------
/// A building falls: larger buildings sound lower and louder.
void BuildingCrush(GameObject& building);
/// A ram at `position`: `broke` when it destroyed what it hit.
void Ram(bool broke, Vec3 position);
/// A pickup of `kind` taken at `position`.
void Pickup(PowerUpType kind, Vec3 position);
/// The start countdown shows `remaining`: a tick, and the start sound at 0.
void StartCountdown(int remaining);
/// The match clock shows `remaining` seconds: a tick for each of the last five.
void FinalSeconds(int remaining);
/// The respawn countdown (shown rounded) is at `seconds` and about to lose `step`: a tick when
/// the number shown changes.
void RespawnCountdown(float seconds, float step);
/// An end screen shows `headline`: its jingle, and the music makes way for it.
void Headline(std::string_view headline);
/// A button was pressed.
void UiPress();

// --- Music and sources -----------------------------------------------------------------------
void MenuMusic();
void MatchMusic();
/// Sets up `source` as a missile's flight noise (looping, following the missile).
void SetUpMissileFlight(AudioSource& source);

}  // namespace sound
}  // namespace vorx
