#pragma once
// ActiveSetter: switches a widget between its usable and its dimmed state. Scene events call
// SetState; each part (button, image, press animation, text) is touched only when the object
// carries it, and a missing part is looked up on the object again on every call.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vorx {

class Button;
class ButtonPopAnim;
class Image;
class Text;

class ActiveSetter final : public Component {
public:
    /// Scene-set: the text's colour in the usable state.
    Color defaultColor = Color::white();

    /// true: usable (interactable, white image catching touches, press animation on, text in
    /// defaultColor); false: dimmed to the shell's halfOpacityColor, nothing catches touches.
    void SetState(bool willOpen);

private:
    Ref<Button> button;
    Ref<Image> image;
    Ref<ButtonPopAnim> pop;
    Ref<Text> text;
};

}  // namespace vorx
