#pragma once
// Overlays over every screen: the loading popup the reward flow shows while it waits, and the
// pause overlay with its controls (resume, back to the menu, quit).

#include "engine/core/object.h"

namespace vorx {

class GameObject;
class Scene;
class Transform;

/// The loading popup under `canvas`, hidden; it takes every press while it shows.
GameObject* BuildLoadingPopup(Scene& s, Transform* canvas);

/// The pause overlay, hidden, as a root canvas above the game's; and the PauseMenu that drives
/// it (on its own object), told the match interface and the menu's mode chooser.
GameObject* BuildPauseOverlay(Scene& s, GameObject* hud, GameObject* modeChooser);

}  // namespace vorx
