#include "engine/ui/animation.h"

#include <cmath>

#include "engine/core/assert.h"
#include "engine/core/debug.h"

namespace vorx {
namespace {

// Every active and enabled Animation. While AdvanceAll walks it, removals leave a hole that is
// closed after the walk, so clip functions may enable and disable animations freely.
// `playing` mirrors, entry for entry, whether each one plays: most enabled animations stand
// still, and the walk passes them without reaching into their objects.
struct Registry {
    std::vector<Animation*> list;
    std::vector<uint8_t> playing;
    bool walking = false;
    bool holes = false;
};

Registry& registry() {
    static Registry r = [] {
        Registry fresh;
        fresh.list.reserve(64);
        fresh.playing.reserve(64);
        return fresh;
    }();
    return r;
}

int64_t FrameNs(float seconds) {
    return seconds > 0 ? std::llround(static_cast<double>(seconds) * 1e9) : 0;
}

// Clip lengths in whole microseconds, so a float length such as 0.3f ends on the frame a
// 0.02 s clock reaches 0.3 s rather than one frame later.
int64_t LengthNs(float seconds) {
    return seconds > 0 ? std::llround(static_cast<double>(seconds) * 1e6) * 1000 : 0;
}

}  // namespace

Animation::~Animation() {
    Unregister();
}

void Animation::AddClip(AnimationClip c) {
    // A clip function runs from inside the clip list: growing the list would free it mid-call.
    VORX_ASSERT(!m_sampling && "clips may not be added from one of the Animation's own clips");
    if (m_sampling) {
        Debug::LogError("Animation.AddClip refused: called from one of its own clips");
        return;
    }
    if (clip.empty()) clip = c.name;
    int at = FindClip(c.name);
    if (at >= 0)
        m_clips[static_cast<size_t>(at)] = std::move(c);
    else
        m_clips.push_back(std::move(c));
}

const AnimationClip* Animation::GetClip(std::string_view name) const {
    int at = FindClip(name);
    return at >= 0 ? &m_clips[static_cast<size_t>(at)] : nullptr;
}

int Animation::FindClip(std::string_view name) const {
    for (size_t i = 0; i < m_clips.size(); ++i)
        if (m_clips[i].name == name) return static_cast<int>(i);
    return -1;
}

bool Animation::Play() {
    return Play(clip);
}

bool Animation::Play(std::string_view name) {
    int at = FindClip(name);
    if (at < 0) return false;
    PlayIndex(at);
    return true;
}

void Animation::SetPlaying(int index) {
    m_playing = index;
    if (m_registry >= 0) registry().playing[static_cast<size_t>(m_registry)] = index >= 0;
}

void Animation::PlayIndex(int index) {
    SetPlaying(index);
    m_elapsedNs = 0;
    // Posed at once, so the first frame shows the clip's start.
    Advance(0);
}

void Animation::Stop() {
    SetPlaying(-1);
    m_elapsedNs = 0;
}

bool Animation::IsPlaying(std::string_view name) const {
    return m_playing >= 0 && m_clips[static_cast<size_t>(m_playing)].name == name;
}

void Animation::Advance(int64_t dtNs) {
    if (m_playing < 0) return;
    const int index = m_playing;
    const AnimationClip& c = m_clips[static_cast<size_t>(index)];
    const int64_t length = LengthNs(c.length);
    m_elapsedNs += dtNs;
    float t = 1;
    if (m_elapsedNs >= length) {
        if (c.wrapMode == WrapMode::Loop && length > 0) {
            m_elapsedNs %= length;
            t = static_cast<float>(static_cast<double>(m_elapsedNs) / static_cast<double>(length));
        } else {
            // Stopped before the last pose is drawn, so the clip function may play again.
            SetPlaying(-1);
            m_elapsedNs = length;
        }
    } else {
        t = static_cast<float>(static_cast<double>(m_elapsedNs) / static_cast<double>(length));
    }
    if (c.sample) {
        const bool outer = m_sampling;
        m_sampling = true;
        c.sample(t);
        m_sampling = outer;
    }
}

void Animation::OnEnable() {
    Register();
    if (playAutomatically) Play();
}

void Animation::OnDisable() {
    Unregister();
}

void Animation::Register() {
    if (m_registry >= 0) return;
    Registry& r = registry();
    m_registry = static_cast<int>(r.list.size());
    r.list.push_back(this);
    r.playing.push_back(m_playing >= 0);
}

void Animation::Unregister() {
    if (m_registry < 0) return;
    Registry& r = registry();
    size_t at = static_cast<size_t>(m_registry);
    m_registry = -1;
    if (r.walking) {
        r.list[at] = nullptr;
        r.playing[at] = 0;
        r.holes = true;
        return;
    }
    Animation* last = r.list.back();
    const uint8_t lastPlaying = r.playing.back();
    r.list.pop_back();
    r.playing.pop_back();
    if (last != this) {
        r.list[at] = last;
        r.playing[at] = lastPlaying;
        last->m_registry = static_cast<int>(at);
    }
}

void Animation::AdvanceAll(float deltaTime, float unscaledDeltaTime) {
    Registry& r = registry();
    const int64_t gameNs = FrameNs(deltaTime);
    const int64_t unscaledNs = FrameNs(unscaledDeltaTime);
    // Animations enabled during the walk start advancing next frame.
    const size_t count = r.list.size();
    r.walking = true;
    for (size_t i = 0; i < count; ++i) {
        if (!r.playing[i]) continue;
        Animation* a = r.list[i];
        a->Advance(a->useUnscaledTime ? unscaledNs : gameNs);
    }
    r.walking = false;
    if (!r.holes) return;
    r.holes = false;
    size_t w = 0;
    for (size_t i = 0; i < r.list.size(); ++i) {
        Animation* a = r.list[i];
        if (!a) continue;
        a->m_registry = static_cast<int>(w);
        r.playing[w] = r.playing[i];
        r.list[w++] = a;
    }
    r.list.resize(w);
    r.playing.resize(w);
}

}  // namespace vorx
