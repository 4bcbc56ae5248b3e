#include "engine/audio/audio_listener.h"

#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace vorx {
namespace {
// A handle, not a pointer: a listener destroyed with its scene reads as gone.
Ref<AudioListener> g_active;
}  // namespace

AudioListener* AudioListener::Active() {
    return g_active.get();
}

ListenerPose AudioListener::Pose() const {
    const Transform* t = transform();
    return HearingPose(t->position(), t->forward(), t->right(), hearOnGround, groundHeight);
}

void AudioListener::OnEnable() {
    g_active = this;
}

void AudioListener::OnDisable() {
    if (g_active.get() == this) g_active = nullptr;
}

}  // namespace vorx
