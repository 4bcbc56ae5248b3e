/*
 * Turns a component's settings into calls on the current AudioSystem, and keeps the handle of the
 * last Play in m_sound so that a restart, disable or destroy can stop just that sound.
 */
#include "engine/audio/audio_source.h"

#include "engine/core/transform.h"

namespace vorx {

SoundParams AudioSource::Params(float volumeScale) const {
    SoundParams p;
    p.volume = volume * volumeScale;
    p.pitch = pitch;
    p.priority = priority;
    p.loop = loop;
    p.spatial = spatial;
    p.position = transform()->position();
    p.minDistance = minDistance;
    p.maxDistance = maxDistance;
    return p;
}

void AudioSource::Play() {
    AudioSystem* audio = AudioSystem::Current();
    if (!audio || !audio->active()) return;
    // Stopped before m_sound is overwritten; a running loop would otherwise lose its handle here
    // and play on.
    audio->Stop(m_sound);
    m_sound = audio->PlayAt(clip, Params(1), spatial ? transform() : nullptr);
}

void AudioSource::Stop() {
    if (AudioSystem* audio = AudioSystem::Current()) audio->Stop(m_sound);
    m_sound = {};
}

void AudioSource::PlayOneShot(std::string_view oneShot, float volumeScale) {
    AudioSystem* audio = AudioSystem::Current();
    if (!audio || !audio->active()) return;
    SoundParams p = Params(volumeScale);
    // No handle is kept, so a looping one-shot could not be stopped from here.
    p.loop = false;
    audio->Play(oneShot, p);
}

bool AudioSource::isPlaying() const {
    const AudioSystem* audio = AudioSystem::Current();
    return audio && audio->IsPlaying(m_sound);
}

void AudioSource::OnEnable() {
    if (playOnEnable) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    Stop();
}

}  // namespace vorx
