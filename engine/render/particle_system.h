#pragma once
// A particle effect: what it emits and whether it plays. The renderer simulates and draws the
// particles (CPU); game code restarts effects by deactivating and re-activating their object.

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace vorx {

/// The looks the renderer knows.
enum class ParticleLook : uint8_t {
    Explosion,
    Debris,
    Impact,
    SpeedTrail,
    LevelUp,
    MuzzleFlash,
    Sparkle
};

class ParticleSystem final : public Component {
public:
    ParticleLook look = ParticleLook::Explosion;
    /// Size of a particle at birth (world units).
    float startSize = 1;
    Color startColor = Color::white();
    /// Seconds one cycle of emission lasts.
    float duration = 1;
    /// Emits for ever (trails) instead of once.
    bool loop = false;
    /// Starts playing whenever the object becomes active.
    bool playOnAwake = true;

    void Play();
    void Stop();
    bool isPlaying() const { return m_playing; }
    /// Seconds since the last Play; the renderer uses it to restart its simulation.
    float time() const;
    /// Counts plays (the renderer restarts its particles when it changes).
    uint32_t playCount() const { return m_playCount; }

    void OnEnable() override;
    void OnDisable() override;

private:
    bool m_playing = false;
    uint32_t m_playCount = 0;
    float m_startTime = 0;
};

}  // namespace vorx
