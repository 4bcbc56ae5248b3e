/*
 * Lists a scene's pressable controls and writes them out as text. CollectControls starts Visit at
 * each root object; Visit recurses through the active children, extending one shared path string,
 * and appends an entry for each control whose screen frame can be computed. WriteControlMap
 * collects the whole list before opening the file, then prints the focus line ahead of the
 * controls.
 */
#include "engine/ui/control_map.h"

#include <cmath>
#include <cstdio>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace vorx {
namespace {

// `go` itself (not an ancestor) receives handler interface T.
template <class T>
bool Handles(GameObject* go) {
    // The handler search climbs to ancestors, so without the comparison a label inside a button
    // would count as a control too.
    return EventSystem::GetEventHandler<T>(go) == go;
}

/// The root canvas above `go` (the top-most Canvas on the way up) is a live overlay canvas.
bool UnderLiveOverlayCanvas(const GameObject& go) {
    // Overwritten at each Canvas met, so the one nearest the scene root wins. FrameOf checks the
    // render mode but not whether that canvas is enabled.
    const Canvas* root = nullptr;
    for (const Transform* t = go.transform(); t; t = t->parent())
        if (const Canvas* c = t->gameObject()->GetComponent<Canvas>()) root = c;
    return root && root->isActiveAndEnabled() && root->renderMode == RenderMode::ScreenSpaceOverlay;
}

void Visit(GameObject* go, std::string& path, std::vector<ControlInfo>& out) {
    if (!go || go->IsDestroying() || !go->activeInHierarchy()) return;
    const size_t mark = path.size();
    if (!path.empty()) path += '/';
    path += go->name;
    const Selectable* selectable = go->GetComponent<Selectable>();
    // A Selectable counts even while disabled; the handler interfaces count only on active and
    // enabled components.
    const bool isControl =
        selectable || Handles<IPointerClickHandler>(go) || Handles<IDragHandler>(go);
    UiFrame frame;
    if (isControl && UnderLiveOverlayCanvas(*go) &&
        RectTransformUtility::FrameOf(go->GetComponent<RectTransform>(), frame)) {
        const Rect r = frame.ScreenRect();
        ControlInfo info;
        info.path = path;
        // Screen pixels are y up from the bottom; window pixels are y down from the top.
        info.x = static_cast<int>(std::lround(r.x));
        // On a 1080 pixel high screen, a rectangle at y 100 and 130 high gives 1080 - 100 - 130 =
        // 850.
        info.y =
            static_cast<int>(std::lround(static_cast<float>(Screen::height()) - r.y - r.height));
        info.w = static_cast<int>(std::lround(r.width));
        info.h = static_cast<int>(std::lround(r.height));
        info.interactable = selectable ? selectable->IsInteractable() : true;
        EventSystem* events = EventSystem::current();
        info.hit = events && events->IsReachable(go);
        info.focused = events && events->currentSelectedGameObject() == go;
        out.push_back(std::move(info));
    }
    Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i)
        Visit(t->GetChild(i)->gameObject(), path, out);
    // Cuts this object's name off again, so the next sibling extends the parent's path.
    path.resize(mark);
}

}  // namespace

void CollectControls(Scene& scene, std::vector<ControlInfo>& out) {
    std::string path;
    for (const auto& go : scene.objects())
        if (go && !go->transform()->parent()) Visit(go.get(), path, out);
}

bool WriteControlMap(Scene& scene, const std::string& path) {
    std::vector<ControlInfo> controls;
    CollectControls(scene, controls);
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "# screen %d %d\n# path x y w h interactable hit\n", Screen::width(),
                 Screen::height());
    for (const ControlInfo& c : controls)
        if (c.focused) std::fprintf(f, "# focus %s\n", c.path.c_str());
    for (const ControlInfo& c : controls)
        std::fprintf(f, "%s %d %d %d %d %d %d\n", c.path.c_str(), c.x, c.y, c.w, c.h,
                     c.interactable ? 1 : 0, c.hit ? 1 : 0);
    // Buffered text may be written only on closing, so a failed write can first show here.
    return std::fclose(f) == 0;
}

}  // namespace vorx
