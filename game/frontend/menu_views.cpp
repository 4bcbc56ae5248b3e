#include "game/frontend/menu_views.h"

#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "game/frontend/maintainer.h"
#include "sdk/games/games_service.h"

namespace vorx {

void SettingsPanelView::Refresh(bool force) {
    const int signedIn = GamesService::IsAuthenticated() ? 1 : 0;
    if (force || signedIn != m_signedIn) {
        m_signedIn = signedIn;
        if (GameObject* in = signInButton.get()) in->SetActive(signedIn == 0);
        if (GameObject* out = signOutButton.get()) out->SetActive(signedIn == 1);
    }
    // The shell keeps the switch's state on every write of the profile value; reading the store
    // itself each frame would cost a decryption per frame.
    const Maintainer* shell = Maintainer::Instance.get();
    const int vibration = shell && shell->isVibrationOn() ? 1 : 0;
    if (force || vibration != m_vibration) {
        m_vibration = vibration;
        if (Text* t = vibrationState.get()) t->text = vibration ? "VIBRATION ON" : "VIBRATION OFF";
    }
}

}  // namespace vorx
