#pragma once
// PauseMenu: Esc (or the gamepad's back button) during a match stops game time and shows the
// pause overlay; resuming hides it and lets time run again. Losing the window (focus, minimise)
// mid-match pauses the same way, so the player comes back to a waiting game. In the menu, Esc
// closes what is open: the mode chooser, then the settings panel. The end screens have game
// time stopped already and take no pause.

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace vorx {

class GameObject;

class PauseMenu final : public Component {
public:
    /// Scene-set: the pause overlay (hidden until paused).
    Ref<GameObject> overlay;
    /// Scene-set: the match interface; a match runs while it shows and the match has not ended.
    Ref<GameObject> hud;
    /// Scene-set: the menu's mode chooser (closed by Esc in the menu).
    Ref<GameObject> modeChooser;

    void Update() override;
    void OnApplicationPause(bool paused) override;

    /// Stops game time and shows the overlay (only during a running match).
    void Pause();
    /// Hides the overlay and lets game time run.
    void Resume();
    /// Abandons the match and reloads the scene into the menu.
    void BackToMenu();
    bool isPaused() const { return m_paused; }

private:
    bool MatchRunning() const;

    bool m_paused = false;
};

}  // namespace vorx
