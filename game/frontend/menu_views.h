#pragma once
// SettingsPanelView: keeps the settings panel's state displays in step with the account and the
// profile: exactly one of the sign-in and sign-out controls shows (by the games service's
// signed-in state), and the vibration switch names its state. It writes only on a change.

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace vorx {

class GameObject;
class Text;

class SettingsPanelView final : public Component {
public:
    /// Scene-set: shown while signed out.
    Ref<GameObject> signInButton;
    /// Scene-set: shown while signed in.
    Ref<GameObject> signOutButton;
    /// Scene-set: "VIBRATION ON" / "VIBRATION OFF".
    Ref<Text> vibrationState;

    /// Applies the current state at once.
    void OnEnable() override { Refresh(true); }
    void Update() override { Refresh(false); }

private:
    void Refresh(bool force);

    int m_signedIn = -1;  // last shown state; -1 before the first refresh
    int m_vibration = -1;
};

}  // namespace vorx
