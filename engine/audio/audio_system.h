#pragma once
// Sound: effects on a budget of mixer channels, placed and panned from the listener, and a
// music loop that cross-fades to the next. SDL2_mixer inside.
//
// Whoever builds the engine owns one AudioSystem, next to it (declared after it, so it goes
// first):
//
//   Engine engine(std::make_unique<ManualClock>());
//   AudioSystem audio(engine, "data/sounds");   // added to the frame, and the one Current() is
//
// Output is off unless the program asked for it with EnableOutput(true) before building the
// system (the desktop window does; `vorx sim`, screenshots and tests do not): a system without
// output opens no device, loads nothing, and every call returns at once, so a headless run pays
// nothing for sound and its results cannot depend on it. Sound never draws from the game's
// Random.
//
// Clips are the WAV (or OGG) files of the clip folder, known by file name without the extension
// ("fire" for fire.wav). All of them are loaded once when the device opens; a pitched variant
// is resampled once on its first use and kept. A missing folder, a damaged file or an unknown
// clip name gives one warning and silence.
//
// Effects share kEffectChannels channels (see ChannelBudget for who gets one); music plays on
// two more, one fading in while the other fades out. Volumes start from the settings
// "audio.music_volume" and "audio.effects_volume" (0..1, defaults 0.6 and 0.8; out-of-range
// values are clamped, text that is not a number warns and keeps the default);
// "audio.buffer_frames" sizes the device buffer (1024 frames at 44.1 kHz). Once per frame (the
// engine's frame-step stage, on unscaled time, so sound goes on while the game is stopped) the
// system places the playing effects around the listener, advances the music fade and frees
// channels whose sounds ended. A frame that starts no sound allocates nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vorx {

class Transform;

/// How one effect plays.
struct SoundParams {
    /// 0..1, times the effects volume.
    float volume = 1;
    /// Playback rate (2 = an octave up, shorter); rounded to whole semitones within two octaves.
    float pitch = 1;
    /// 0..255: a sound keeps its channel against newer sounds of lower priority.
    int priority = 128;
    bool loop = false;
    /// Placed at `position` (attenuated and panned from the listener); otherwise plain stereo.
    bool spatial = false;
    Vec3 position;
    /// Full level up to minDistance world units, silent from maxDistance on.
    float minDistance = 12;
    float maxDistance = 70;
};

/// A playing effect; stays valid (and reads as not playing) once its sound ended.
struct SoundHandle {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class AudioSystem final : public EngineSystem {
public:
    /// Effect channels shared by every sound effect.
    static constexpr int kEffectChannels = 24;

    /// Whether systems built from now on open the audio device (process-wide; off at start).
    static void EnableOutput(bool on);
    static bool outputEnabled();

    /// Adds itself to `engine` and becomes Current(). With output enabled it opens the device
    /// (SDL's audio driver: SDL_AUDIODRIVER chooses, "disk" writes to SDL_DISKAUDIOFILE) and
    /// loads every clip in `clipFolder`; without a device it logs one warning and stays silent.
    AudioSystem(Engine& engine, std::string clipFolder);
    /// Stops every sound and closes the device.
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    /// The installed system, or nullptr.
    static AudioSystem* Current();
    /// A device is open: sounds are heard.
    bool active() const;
    /// Frames are heard while a device is open: the listener (on the camera) must follow.
    bool PresentsFrame() const override { return active(); }

    // --- Effects -----------------------------------------------------------------------------
    /// Plays `clip` once (or looping); an empty handle when silent, unknown or out-budgeted.
    SoundHandle Play(std::string_view clip, const SoundParams& params);
    /// As Play, following `follow` while it exists (its position is read every frame).
    SoundHandle PlayAt(std::string_view clip, const SoundParams& params, Transform* follow);
    /// Stops one sound; stale handles are ignored.
    void Stop(SoundHandle sound);
    /// Stops every effect (the music goes on).
    void StopAllEffects();
    bool IsPlaying(SoundHandle sound) const;
    /// Effect channels in use.
    int effectsPlaying() const;
    /// Effects started since the device opened (dropped ones not counted).
    uint64_t effectsStarted() const;

    // --- Music -------------------------------------------------------------------------------
    /// Loops `clip` as the music, cross-fading from the current loop over `fadeSeconds` of real
    /// time; the loop already playing is left alone.
    void PlayMusic(std::string_view clip, float fadeSeconds = 1.5f);
    /// Fades the music out over `fadeSeconds`.
    void StopMusic(float fadeSeconds = 1.0f);
    /// The music loop playing or fading in ("" when none).
    std::string_view music() const;

    // --- Volumes -----------------------------------------------------------------------------
    /// Music and effects volume, 0..1 (clamped), applied to what plays from the next frame on.
    void SetMusicVolume(float volume);
    void SetEffectsVolume(float volume);
    float musicVolume() const { return m_musicVolume; }
    float effectsVolume() const { return m_effectsVolume; }

    /// Seconds of sound the device has been fed since it opened (the audio clock; tests line
    /// the game up with it). 0 without a device.
    double outputSeconds() const;

    /// Places the playing effects, advances the music fade and frees finished channels.
    void FrameStep(float dt, float unscaledDt) override;
    /// Sounds that follow objects of the old scene stop; the music goes on.
    void SceneUnloading() override;

private:
    struct Impl;

    Engine* m_engine;
    std::unique_ptr<Impl> m_impl;
    float m_musicVolume = 0.6f;
    float m_effectsVolume = 0.8f;
};

}  // namespace vorx
