/*
 * Creates UI objects in layers: Node makes the bare object, Place or Stretch sets its rectangle,
 * and the widget functions then add and fill in the components. Buttons and sliders reuse Picture
 * for their press area, and a button's caption is a stretched label. Place and Stretch read the
 * RectTransform without a null check, so the object must already have one, as those from Node do.
 */
#include "scene/screen_kit.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "game/presentation/button_pop_anim.h"
#include "game/presentation/sound_cues.h"

namespace vorx::ui {

// The rectangle is added before the active flag is set, so a node made hidden can still be placed
// or stretched.
GameObject* Node(Scene& s, std::string name, Transform* parent, bool active) {
    GameObject* go = s.CreateGameObject(std::move(name), parent);
    go->AddComponent<RectTransform>();
    go->SetActive(active);
    return go;
}

RectTransform* Place(GameObject* go, const Placement& p) {
    auto* rt = go->GetComponent<RectTransform>();
    // Both anchors sit on one point, so sizeDelta is the widget's full size and does not follow
    // the parent's.
    rt->anchorMin = rt->anchorMax = p.anchor;
    rt->pivot = p.pivot;
    rt->anchoredPosition = p.position;
    rt->sizeDelta = p.size;
    return rt;
}

RectTransform* Stretch(GameObject* go, float inset) {
    auto* rt = go->GetComponent<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->pivot = {0.5f, 0.5f};
    rt->anchoredPosition = {};
    // With the anchors on opposite corners, sizeDelta is the difference from the parent's size: an
    // inset of 10 gives -20, so a 720 wide parent holds a 700 wide child.
    rt->sizeDelta = {-2 * inset, -2 * inset};
    return rt;
}

namespace {

Text* Style(Text* t, std::string text, const Font& font) {
    t->text = std::move(text);
    t->fontSize = font.size;
    t->alignment = font.align;
    t->color = font.color;
    if (font.fit) {
        t->bestFit = true;
        // The lower limit is half the wanted size but at least 10: 54 may shrink to 27, while 16
        // stops at 10 rather than 8.
        t->minFontSize = std::max(10, font.size / 2);
    }
    return t;
}

}  // namespace

Text* Label(Scene& s, std::string name, Transform* parent, const Placement& p, std::string text,
            const Font& font) {
    GameObject* go = Node(s, std::move(name), parent);
    Place(go, p);
    return Style(go->AddComponent<Text>(), std::move(text), font);
}

Text* FillLabel(Scene& s, std::string name, Transform* parent, std::string text, const Font& font) {
    GameObject* go = Node(s, std::move(name), parent);
    Stretch(go);
    return Style(go->AddComponent<Text>(), std::move(text), font);
}

Image* Picture(Scene& s, std::string name, Transform* parent, const Placement& p,
               std::string sprite, Color color, bool catchesPresses) {
    GameObject* go = Node(s, std::move(name), parent);
    Place(go, p);
    Image* image = go->AddComponent<Image>();
    image->sprite = std::move(sprite);
    image->color = color;
    image->raycastTarget = catchesPresses;
    return image;
}

Button* MakeButton(Scene& s, std::string name, Transform* parent, const Placement& p,
                   const ButtonLook& look, std::function<void()> onClick) {
    Image* image = Picture(s, std::move(name), parent, p, look.sprite, look.color, true);
    GameObject* go = image->gameObject();
    Button* button = go->AddComponent<Button>();
    // The press sound is registered apart from the caller's handler, so a button with an empty
    // handler still sounds.
    button->onClick.AddListener(sound::UiPress);
    if (onClick) button->onClick.AddListener(std::move(onClick));
    go->AddComponent<ButtonPopAnim>();
    if (!look.caption.empty())
        FillLabel(s, "Caption", go->transform(), look.caption,
                  {look.captionSize, TextAnchor::MiddleCenter, look.captionColor, true});
    return button;
}

Slider* MakeSlider(Scene& s, std::string name, Transform* parent, const Placement& p,
                   std::function<void(float)> onChange) {
    // The whole rectangle catches presses (invisible), so the thin track is easy to hit; its
    // pill shape is the one the focus ring follows.
    Image* area =
        Picture(s, std::move(name), parent, p, "pill", Color::FromHex(0xFFFFFF, 0.0f), true);
    GameObject* go = area->gameObject();
    Transform* t = go->transform();
    constexpr float kTrackHeight = 14;
    // The handle is a square of at most 44 pixels, or less on a low slider: a height of 30 gives a
    // 30 pixel handle.
    const float handleSize = std::min(44.0f, p.size.y);
    const Placement track{{0.5f, 0.5f}, {0.5f, 0.5f}, {}, {p.size.x, kTrackHeight}};
    // The track, fill and handle leave catchesPresses at its default of false, so a press on them
    // goes to the area that carries the Slider.
    Picture(s, "Track", t, track, "pill", Color::FromHex(0xFFFFFF, 0.18f));
    Image* fill = Picture(s, "Fill", t, track, "pill", kGreen);
    fill->fillMethod = FillMethod::Horizontal;
    Image* handle = Picture(s, "Handle", t, {{0, 0.5f}, {0.5f, 0.5f}, {}, {handleSize, handleSize}},
                            "circle", Color::white());
    Slider* slider = go->AddComponent<Slider>();
    // The slider is told of its handle and fill here, so both must be built first.
    slider->handleRect = handle->gameObject()->GetComponent<RectTransform>();
    slider->fillImage = fill;
    if (onChange) slider->onValueChanged.push_back(std::move(onChange));
    return slider;
}

Image* Backdrop(Scene& s, Transform* parent, Color color) {
    GameObject* go = Node(s, "Backdrop", parent);
    Stretch(go);
    Image* image = go->AddComponent<Image>();
    image->sprite = "rect";
    image->color = color;
    image->raycastTarget = true;
    return image;
}

}  // namespace vorx::ui
