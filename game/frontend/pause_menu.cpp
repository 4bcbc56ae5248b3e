/*
 * Decides what Esc and losing the window do, by comparing the paused flag with whether a match is
 * running. Update tries resume, then pause, then closing a menu panel, and handles one of them per
 * key press. Pause and Resume change the flag, the overlay and the time scale together and do
 * nothing when already in that state.
 */
#include "game/frontend/pause_menu.h"

#include "engine/core/game_object.h"
#include "engine/ui/input.h"
#include "game/frontend/maintainer.h"
#include "game/match/level_manager.h"
#include "sdk/games/games_service.h"

namespace vorx {

bool PauseMenu::MatchRunning() const {
    const LevelManager* lm = LevelManager::Instance.get();
    const GameObject* h = hud.get();
    return lm && !lm->gameEnd && h && h->activeInHierarchy();
}

void PauseMenu::Update() {
    if (!Input::GetKeyDown(KeyCode::Escape)) return;
    // The leaderboard closes itself on Esc.
    if (GamesService::IsLeaderboardShowing()) return;
    Input::UseKeyDown(KeyCode::Escape);
    if (m_paused) {
        Resume();
        return;
    }
    if (MatchRunning()) {
        Pause();
        return;
    }
    Maintainer* shell = Maintainer::Instance.get();
    if (GameObject* chooser = modeChooser.get(); chooser && chooser->activeSelf()) {
        chooser->SetActive(false);
    } else if (shell && shell->isSettingsPanelOpenNow()) {
        shell->SettingsPanel();
    }
}

void PauseMenu::OnApplicationPause(bool paused) {
    // Only leaving pauses; coming back resumes nothing, so the overlay stays until Resume is
    // called.
    if (paused && !m_paused && MatchRunning()) Pause();
}

void PauseMenu::Pause() {
    if (m_paused || !MatchRunning()) return;
    m_paused = true;
    if (GameObject* o = overlay.get()) o->SetActive(true);
    if (Maintainer* shell = Maintainer::Instance.get()) shell->SetTimeScale(0);
}

void PauseMenu::Resume() {
    if (!m_paused) return;
    m_paused = false;
    if (GameObject* o = overlay.get()) o->SetActive(false);
    if (Maintainer* shell = Maintainer::Instance.get()) shell->SetTimeScale(1);
}

void PauseMenu::BackToMenu() {
    // Clears the flag without Resume, as NextGame itself sets the time scale to 1.
    m_paused = false;
    if (LevelManager* lm = LevelManager::Instance.get()) lm->NextGame();
}

}  // namespace vorx
