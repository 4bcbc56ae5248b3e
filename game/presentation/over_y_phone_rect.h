#pragma once
// OverYPhoneRect: on tall screens (Global::isOverYPhone) moves this widget to its tall-screen
// place, once before the first frame. On other screens nothing moves.

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace vorx {

class RectTransform;

class OverYPhoneRect final : public Component {
public:
    /// Scene-set: a placeholder whose anchored position is the tall-screen place.
    Ref<RectTransform> overYRectTransform;

    /// Takes this object's rectangle.
    void Awake() override;
    /// On tall screens copies the placeholder's anchored position.
    void Start() override;

private:
    Ref<RectTransform> thisRect;
};

}  // namespace vorx
