#pragma once
// AudioSource: a sound that belongs to an object. It plays its clip at the object's place
// (following it while it moves) or as plain stereo, and stops when the component is disabled or
// destroyed. Extra one-shots (PlayOneShot) start at the object's place and play to their end.
// Needs an AudioSystem; without one (or without output) every call does nothing.

#include <string>
#include <string_view>

#include "engine/audio/audio_system.h"
#include "engine/core/component.h"

namespace vorx {

class AudioSource final : public Component {
public:
    /// Clip name in the clip folder (file name without the extension).
    std::string clip;
    /// 0..1, times the effects volume.
    float volume = 1;
    /// Playback rate; see SoundParams::pitch.
    float pitch = 1;
    /// 0..255, see ChannelBudget.
    int priority = 128;
    bool loop = false;
    /// Placed at the object and attenuated with distance; false plays it as plain stereo.
    bool spatial = true;
    float minDistance = 12;
    float maxDistance = 70;
    /// Play() whenever the component becomes active and enabled.
    bool playOnEnable = false;

    /// (Re)starts `clip` from the beginning.
    void Play();
    /// Stops what Play started.
    void Stop();
    /// Plays `oneShot` once at the object's place, `volumeScale` times this source's volume,
    /// beside whatever else this source plays.
    void PlayOneShot(std::string_view oneShot, float volumeScale = 1);
    /// The sound Play started is still playing.
    bool isPlaying() const;

    /// Plays when playOnEnable is set.
    void OnEnable() override;
    /// Stops what Play started (one-shots play out).
    void OnDisable() override;
    void OnDestroy() override;

private:
    SoundParams Params(float volumeScale) const;
    SoundHandle m_sound;
};

}  // namespace vorx
