#pragma once
// AudioListener: the ears of the scene, put on the camera. The AudioSystem places every
// spatial sound relative to the listener enabled last; with none, sounds are heard from the
// world origin facing +z.

#include "engine/audio/spatial.h"
#include "engine/core/component.h"

namespace vorx {

class AudioListener final : public Component {
public:
    /// Hear from where the camera's view meets the ground (the middle of a top-down view)
    /// rather than from the camera; see HearingPose.
    bool hearOnGround = true;
    /// Height of that ground plane.
    float groundHeight = 0;

    /// The listener sounds are placed from, or nullptr.
    static AudioListener* Active();
    /// Where it hears from now.
    ListenerPose Pose() const;

    /// Becomes the active listener.
    void OnEnable() override;
    /// Stops being it (sounds are then heard from the origin).
    void OnDisable() override;
};

}  // namespace vorx
