#pragma once
// The start menu: coins, the mode card with its chooser, the best result, the name field, PLAY
// and RANKING, and the settings panel that slides in from the right edge (music and effects
// volume, quality, full screen, vibration, sign-in, sign-out, quit). Every control is built here
// together with the operation it calls.

#include "scene/cross_promote_panel.h"

namespace vorx {

class GameObject;
class Maintainer;
class Scene;
class Transform;

struct MenuScreen {
    /// The menu root (the match start hides it).
    GameObject* root = nullptr;
    /// The mode chooser popup (Esc closes it).
    GameObject* modeChooser = nullptr;
    /// The cross-promotion corner (hidden until its videos are ready).
    CrossPromotePanel crossPromote;
};

/// Builds the menu under `canvas` ("Canvas/Menu") and hands its widgets to `shell`.
MenuScreen BuildMenuScreen(Scene& s, Transform* canvas, Maintainer& shell);

}  // namespace vorx
