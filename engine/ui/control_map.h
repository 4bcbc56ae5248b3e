#pragma once
// The control map: every control a player can press on the screen right now, with its place in
// window pixels, so a driver outside the process (xdotool under Xvfb) can aim at it.
//
// A control is an object, active in the hierarchy, under an active and enabled screen-space
// overlay canvas, that has a Selectable (Button, Slider, InputField), or an active and enabled
// component taking clicks or drags (IPointerClickHandler, IDragHandler: the stick, overlay close
// areas).
//
// File format, one control a line, in scene order (roots in creation order, children depth
// first):
//   # screen <W> <H>
//   # path x y w h interactable hit
//   # focus Canvas/Menu/PlayButton        (only while a control has the navigation focus)
//   Canvas/Menu/PlayButton 140 850 440 130 1 1
// The path joins object names from the scene root with '/'; names may hold spaces, so a reader
// takes the six numbers from the end of the line. x y w h is the rectangle in whole window
// pixels with the origin at the top-left corner. interactable is the Selectable's
// IsInteractable() (1 for other controls); hit is 1 when a press at the rectangle's centre reaches
// this very control (EventSystem::IsReachable).

#include <string>
#include <vector>

namespace vorx {

class Scene;

struct ControlInfo {
    /// Object names from the scene root, joined by '/'.
    std::string path;
    /// Window pixels, origin top-left.
    int x = 0, y = 0, w = 0, h = 0;
    bool interactable = true;
    /// A press at the centre is delivered to this control (nothing on top, not clipped away).
    bool hit = false;
    /// Has the navigation focus (EventSystem::currentSelectedGameObject).
    bool focused = false;
};

/// Every control of `scene` (see the header comment), appended to `out` in scene order. Hits
/// are tested with EventSystem::current(); without one no control is hit.
void CollectControls(Scene& scene, std::vector<ControlInfo>& out);
/// Writes the control map of `scene` to `path`; false when the file cannot be written.
bool WriteControlMap(Scene& scene, const std::string& path);

}  // namespace vorx
