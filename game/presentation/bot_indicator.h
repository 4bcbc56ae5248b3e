#pragma once
// BotIndicator: an arrow at the screen edge for every rival tank that is off screen, tinted in
// the tank's colour and labelled with its name and level. The match start enables it outside
// Hardcore; it pairs one indicator with each bot once per enable and then moves, turns, shows
// and hides the indicators every physics step of a drawn frame (a presentation component).
//
// Placement: an indicator is a RectTransform whose parent (indicatorsPanel) is laid out on a
// screen-space overlay canvas. Its pivot is put on the computed screen pixel: the pixel is
// converted into the parent's units through the canvas layout, so any anchors, pivot and canvas
// scale factor work. Outside a laid-out canvas (headless scenes without a canvas) the pixel is
// written to anchoredPosition as it is, which is right for a full-screen panel at scale 1 with
// the indicator anchored at its lower-left corner. The depth of the projected point is dropped:
// overlay layout has no depth. The arrow's turn is the transform's rotation about z.
//
// Indicator layout: the object carries the arrow Image; its child 0 carries the label Text.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/event_system.h"

namespace vorx {

class Camera;
class LevelManager;
class PlayerBase;
class RectTransform;
class Transform;

class BotIndicator final : public PresentationComponent {
public:
    /// Scene-set: the match controller whose playerList supplies the tanks.
    Ref<LevelManager> levelManager;
    /// The tanks followed, in pairing order; targets[i] is shown by indicators[i]. Not cleared
    /// on enable: enabling again within one scene appends the bots once more.
    std::vector<Ref<PlayerBase>> targets;
    /// Scene-set: one indicator per possible bot.
    std::vector<Ref<RectTransform>> indicators;
    /// Scene-set: the panel holding the indicators; activated on enable.
    Ref<Transform> indicatorsPanel;
    /// Kept for the scene; indicators are always clamped to the screen.
    bool clampToScreen = true;
    /// Scene-set: margin kept between an indicator and the screen edge, in screen pixels.
    float m_edgeBuffer = 0;

    /// Takes the main camera, shows the panel and pairs every bot of playerList (entry 0, the
    /// local tank, is skipped) with the next indicator: activated, tinted, named.
    void OnEnable() override;
    /// Places, turns, shows or hides and relabels each paired indicator.
    void FixedUpdate() override;
    /// Drawing resumes: the indicators are placed from where the tanks are now.
    void CatchUp() override { FixedUpdate(); }

private:
    /// The layout and world rotation of the last indicator's parent, kept through one step.
    struct ParentFrame {
        const Transform* transform = nullptr;
        bool known = false;
        bool laidOut = false;  // on a laid-out screen-space canvas
        UiFrame frame;
        Quat inverseRotation;
    };
    /// Makes `parent` describe transform `p` (worked out again only when `p` changes).
    static void Refresh(ParentFrame& parent, const Transform* p);
    /// Puts `indicator`'s pivot on screen pixel (`sx`, `sy`); `parent` describes its parent.
    static void Place(RectTransform* indicator, float sx, float sy, const ParentFrame& parent);

    Ref<Camera> mainCamera;
    [[maybe_unused]] bool m_outOfScreen = false;  // kept for the scene; nothing reads it
    [[maybe_unused]] bool PointTarget = false;    // kept for the scene; nothing reads it
};

}  // namespace vorx
