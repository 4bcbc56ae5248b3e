/*
 * Tracks whether an effect plays and since when; it simulates nothing itself.
 */
#include "engine/render/particle_system.h"

#include "engine/core/time.h"

namespace vorx {

void ParticleSystem::Play() {
    m_playing = true;
    // Counts even when already playing, so a restart shows although isPlaying stays true.
    ++m_playCount;
    m_startTime = Time::time();
}

void ParticleSystem::Stop() {
    m_playing = false;
}

float ParticleSystem::time() const {
    return m_playing ? Time::time() - m_startTime : 0;
}

void ParticleSystem::OnEnable() {
    if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
    m_playing = false;
}

}  // namespace vorx
