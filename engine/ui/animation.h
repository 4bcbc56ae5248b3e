#pragma once
// Named clips played on an object: a clip is a length and a function that poses the object at a
// point of the clip (scale a label, fade a text, slide a panel). Scene code builds the clips.
//
// Playing a clip restarts it from 0 and poses it at once; the tween system then advances every
// playing, active and enabled Animation once per frame, on game time or, with useUnscaledTime,
// on unscaled time (so menu and end-screen animations run while game time is stopped).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

namespace vorx {

enum class WrapMode {
    Once,  // stops at the end, posed at its last frame
    Loop,  // starts over until stopped
};

struct AnimationClip {
    std::string name;
    /// Seconds; a clip of length 0 poses its end at once.
    float length = 1;
    WrapMode wrapMode = WrapMode::Once;
    /// Poses the object at `normalizedTime`, 0 (start) to 1 (end). May be empty.
    std::function<void(float normalizedTime)> sample;
};

class Animation final : public Component {
public:
    /// Name of the default clip (the one Play() plays). Empty: the first clip added.
    std::string clip;
    /// Play the default clip whenever the component becomes active and enabled.
    bool playAutomatically = false;
    /// Advance on unscaled time instead of game time.
    bool useUnscaledTime = false;

    ~Animation() override;

    /// Adds a clip, or replaces the one of the same name. The first clip added becomes the
    /// default when none is named. Refused from inside one of this Animation's own clips.
    void AddClip(AnimationClip clip);
    /// The clip called `name`; nullptr if none.
    const AnimationClip* GetClip(std::string_view name) const;
    /// Number of clips added.
    int clipCount() const { return static_cast<int>(m_clips.size()); }

    /// Plays the default clip from 0. False (nothing plays) when there is no such clip.
    bool Play();
    /// Plays clip `name` from 0, replacing whatever was playing. False when there is none.
    bool Play(std::string_view name);
    /// Stops playing; the object keeps its current pose.
    void Stop();
    /// True while a clip is playing.
    bool isPlaying() const { return m_playing >= 0; }
    /// True while the clip called `name` is playing.
    bool IsPlaying(std::string_view name) const;
    /// Seconds into the playing clip (0 when stopped).
    float time() const { return static_cast<float>(static_cast<double>(m_elapsedNs) * 1e-9); }

    /// Joins the advanced animations; plays the default clip when playAutomatically.
    void OnEnable() override;
    /// Leaves the advanced animations; the clip keeps its place and resumes when re-enabled.
    void OnDisable() override;

    /// Advances every playing, active and enabled Animation by one frame (the tween system
    /// calls this after the tweens). Clip functions may play, stop, enable and disable others.
    static void AdvanceAll(float deltaTime, float unscaledDeltaTime);

private:
    int FindClip(std::string_view name) const;
    void PlayIndex(int index);
    /// Sets m_playing and mirrors it into the registry.
    void SetPlaying(int index);
    void Advance(int64_t dtNs);
    void Register();
    void Unregister();

    std::vector<AnimationClip> m_clips;
    int m_playing = -1;  // index into m_clips, -1 when stopped
    int64_t m_elapsedNs = 0;
    int m_registry = -1;      // position in the list of enabled animations
    bool m_sampling = false;  // inside one of the clip functions
};

}  // namespace vorx
