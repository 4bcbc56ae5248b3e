#include "game/presentation/bot_indicator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/tanks/player_base.h"

namespace vorx {
namespace {

constexpr float kRadToDegrees = 57.29578f;

// The label on the indicator's child 0; null when the indicator has no child or no text.
Text* LabelOf(const RectTransform* indicator) {
    const Transform* t = indicator->transform();
    if (t->childCount() == 0) return nullptr;
    return t->GetChild(0)->gameObject()->GetComponent<Text>();
}

// "name\nLVL level", written into the label's own string so a steady frame reuses its storage.
void WriteLabel(Text& label, const PlayerBase& tank) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, tank.level).ptr;
    std::string& s = label.text;
    s.assign(tank.username);
    s += "\nLVL ";
    s.append(digits, end);
}

// Camera::WorldToViewportPoint for every indicator of a step: the camera's pose and projection
// are taken once rather than for each point. The arithmetic is the camera's own, step for step,
// so the results are the same to the bit (a point on the viewport border stays on it).
class ViewportProjection {
public:
    explicit ViewportProjection(const Camera& cam) {
        const Transform* t = cam.transform();
        m_inverseRotation = t->rotation().inverse();
        m_position = t->position();
        m_halfHeightAtUnit = std::tan(cam.fieldOfView * kDeg2Rad * 0.5f);
        m_aspect = cam.aspect();
        // A root camera at scale 1 has its own local space as camera space.
        m_localIsCameraSpace = !t->parent() && t->localScale() == Vec3::one();
    }

    /// World point -> camera space.
    Vec3 ToCamera(Vec3 world) const { return m_inverseRotation * (world - m_position); }
    /// Camera-space point -> viewport point.
    Vec3 ToViewport(Vec3 c) const {
        const float halfHeight = m_halfHeightAtUnit * SafeDepth(c.z);
        const float halfWidth = halfHeight * m_aspect;
        return {0.5f + 0.5f * c.x / halfWidth, 0.5f + 0.5f * c.y / halfHeight, c.z};
    }
    /// True when the camera transform's InverseTransformPoint equals ToCamera.
    bool localIsCameraSpace() const { return m_localIsCameraSpace; }

private:
    // Points in the camera plane would divide by zero.
    static float SafeDepth(float z) {
        constexpr float kMin = 1e-6f;
        if (std::fabs(z) >= kMin) return z;
        return z < 0 ? -kMin : kMin;
    }

    Quat m_inverseRotation;
    Vec3 m_position;
    float m_halfHeightAtUnit = 1;
    float m_aspect = 1;
    bool m_localIsCameraSpace = false;
};

}  // namespace

void BotIndicator::OnEnable() {
    mainCamera = Camera::main();
    if (indicatorsPanel) indicatorsPanel->gameObject()->SetActive(true);
    if (!levelManager) return;

    const std::vector<Ref<PlayerBase>>& players = levelManager->playerList;
    for (size_t i = 1; i < players.size(); ++i) {
        PlayerBase* tank = players[i].get();
        targets.push_back(tank);
        if (!tank || i - 1 >= indicators.size()) continue;
        RectTransform* indicator = indicators[i - 1].get();
        if (!indicator) continue;
        indicator->gameObject()->SetActive(true);
        if (Image* arrow = indicator->gameObject()->GetComponent<Image>())
            arrow->color = tank->playerColor;
        if (Text* label = LabelOf(indicator)) {
            label->color = tank->playerColor;
            label->SetText(tank->username);
        }
    }
}

void BotIndicator::FixedUpdate() {
    Camera* cam = mainCamera.get();
    if (!cam) return;
    const Transform* camTransform = cam->transform();
    const ViewportProjection projection(*cam);
    const float width = static_cast<float>(Global::screenWidth);
    const float height = static_cast<float>(Global::screenHeight);

    // Entries appended by a second enable have no indicator of their own and are skipped.
    const size_t count = std::min(targets.size(), indicators.size());
    ParentFrame parent;  // the indicators normally share one parent: its layout is worked out once
    for (size_t i = 0; i < count; ++i) {
        RectTransform* indicator = indicators[i].get();
        if (!indicator) continue;
        const PlayerBase* tank = targets[i].get();
        if (!tank) {
            // The tank is gone for good: nothing left to point at.
            indicator->gameObject()->SetActive(false);
            continue;
        }
        const Vec3 world = tank->transform()->position();

        // Shown only for a living tank outside the viewport; on the border counts as inside.
        const Vec3 c = projection.ToCamera(world);
        Vec3 v = projection.ToViewport(c);
        const bool offScreen = v.x > 1 || v.y > 1 || v.x < 0 || v.y < 0;
        indicator->gameObject()->SetActive(!tank->isDeath && offScreen);

        // Behind the camera the projection comes out mirrored: flip it back to the tank's side.
        if (v.z < 0) {
            v.x = 1 - v.x;
            v.y = 1 - v.y;
        }
        v.z = std::max(v.z, 0.0f);
        const Vec3 s = cam->ViewportToScreenPoint(v);
        const float sx = Mathf::Clamp(s.x, m_edgeBuffer, width - m_edgeBuffer);
        const float sy = Mathf::Clamp(s.y, m_edgeBuffer, height - m_edgeBuffer);
        Transform* t = indicator->transform();
        Refresh(parent, t->parent());
        Place(indicator, sx, sy, parent);

        // 0 straight up the screen, growing toward the camera's right: a clockwise turn.
        const Vec3 p =
            projection.localIsCameraSpace() ? c : camTransform->InverseTransformPoint(world);
        const float angle = std::atan2(p.x, p.y);
        // The world rotation, written through the parent's rotation taken once per step.
        const Quat turn = Quat::AngleAxis(-angle * kRadToDegrees, Vec3::forward());
        t->SetLocalRotation(parent.transform ? (parent.inverseRotation * turn).normalized() : turn);

        if (Text* label = LabelOf(indicator)) WriteLabel(*label, *tank);
    }
}

void BotIndicator::Refresh(ParentFrame& parent, const Transform* p) {
    if (parent.known && p == parent.transform) return;
    const RectTransform* rect = p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
    parent.transform = p;
    parent.known = true;
    parent.laidOut = rect && RectTransformUtility::FrameOf(rect, parent.frame) &&
                     parent.frame.scale.x != 0 && parent.frame.scale.y != 0;
    parent.inverseRotation = p ? p->rotation().inverse() : Quat::identity();
}

void BotIndicator::Place(RectTransform* indicator, float sx, float sy, const ParentFrame& parent) {
    if (parent.laidOut) {
        // The pivot moves one parent unit per unit of anchoredPosition: shift it by the gap.
        const UiFrame& frame = parent.frame;
        const Vec2 wanted{(sx - frame.origin.x) / frame.scale.x,
                          (sy - frame.origin.y) / frame.scale.y};
        indicator->anchoredPosition += wanted - indicator->PivotIn(frame.rect);
        return;
    }
    indicator->anchoredPosition = {sx, sy};
}

}  // namespace vorx
