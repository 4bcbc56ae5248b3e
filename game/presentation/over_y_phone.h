#pragma once
// OverYPhone: on tall screens (Global::isOverYPhone) swaps the menu animations for their
// tall-screen variants, then starts the menu animation. Acts once, at creation.
//
// A variant is the clip of the same Animation named after the current clip with "_over"
// appended; the scene must supply one for menuAnim and for every entry of anims.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace vorx {

class Animation;

class OverYPhone final : public Component {
public:
    /// Scene-set: further animations that have tall-screen variants.
    std::vector<Ref<Animation>> anims;
    /// Scene-set: the menu animation played at start; without it nothing happens.
    Ref<Animation> menuAnim;

    /// Picks the variants on tall screens, plays menuAnim and makes it play whenever enabled.
    void Awake() override;
};

}  // namespace vorx
