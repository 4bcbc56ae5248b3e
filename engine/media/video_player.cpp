#include "engine/media/video_player.h"

#include "engine/ui/image.h"

namespace vorx {

// Placeholder until the decoder lands: the player accepts calls and shows nothing.
struct VideoPlayer::Impl {
    bool playing = false;
};

void VideoEvent::AddListener(Ref<Object> owner, Listener listener) {
    m_listeners.push_back({owner, std::move(listener)});
}
void VideoEvent::RemoveAllListeners() { m_listeners.clear(); }
void VideoEvent::Invoke(VideoPlayer& player) {
    for (size_t i = 0; i < m_listeners.size(); ++i)
        if (m_listeners[i].owner) m_listeners[i].listener(player);
}

VideoPlayer::VideoPlayer() : m_impl(std::make_unique<Impl>()) {}
VideoPlayer::~VideoPlayer() = default;
void VideoPlayer::Play() {
    if (isActiveAndEnabled()) m_impl->playing = true;
}
void VideoPlayer::Pause() { m_impl->playing = false; }
void VideoPlayer::Stop() { m_impl->playing = false; }
bool VideoPlayer::isPlaying() const { return m_impl->playing; }
double VideoPlayer::time() const { return 0; }
double VideoPlayer::length() const { return 0; }
int VideoPlayer::width() const { return 0; }
int VideoPlayer::height() const { return 0; }
void VideoPlayer::Update() {}
void VideoPlayer::OnDisable() { Stop(); }

}  // namespace vorx
