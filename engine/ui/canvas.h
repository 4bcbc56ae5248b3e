#pragma once
// The root of a user-interface tree. Plain data: the renderer draws canvases by sortingOrder,
// the event system hits the highest first. Enabled canvases list themselves (ActiveCanvases), so
// neither has to walk the scene to find them.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace vorx {

class Camera;

enum class RenderMode {
    ScreenSpaceOverlay,  // covers the screen, drawn over the 3D view
    WorldSpace,          // a rectangle placed in the world by its Transform
};

class Canvas final : public Component {
public:
    /// Drawing order among canvases: higher draws later (on top).
    int sortingOrder = 0;
    /// Screen pixels per canvas pixel.
    float scaleFactor = 1;
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    /// The camera a world-space canvas is seen through (labels turned to face it).
    Ref<Camera> worldCamera;

    /// Every canvas that is active and enabled, nested ones and every render mode included, in
    /// the creation order of their objects. Kept up to date by OnEnable/OnDisable, so the event
    /// system never scans the scene for them.
    static const std::vector<Canvas*>& ActiveCanvases();

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace vorx
