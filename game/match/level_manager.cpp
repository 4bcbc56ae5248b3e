#include "game/match/level_manager.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/animation.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/tanks/player_base.h"

namespace vorx {
namespace {

void SetActive(const Ref<GameObject>& go, bool value) {
    if (go) go->SetActive(value);
}

void SetText(const Ref<Text>& t, std::string value) {
    if (t) t->text = std::move(value);
}

// The component of type T on child path `path` of `root` (inactive objects included).
template <class T>
T* ChildComponent(Transform* root, std::initializer_list<int> path) {
    Transform* t = root;
    for (int i : path) {
        if (!t || i >= t->childCount()) return nullptr;
        t = t->GetChild(i);
    }
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

}  // namespace

LevelManager::LevelManager() {
    RegisterInvoke<&LevelManager::StartTimerStartdown>("StartTimerStartdown");
    RegisterInvoke<&LevelManager::HelperOff>("HelperOff");
}

void LevelManager::Awake() {
    Instance = this;
    if (playerLocal) localPlayerObjectName = playerLocal->gameObject()->name;
    if (hardcoreProgressBar) hardcoreProgressBarImage = hardcoreProgressBar->gameObject()->GetComponent<Image>();
}

void LevelManager::OnDestroy() {
    if (Instance.get() == this) Instance = nullptr;
}

void LevelManager::SetGameMode(int value) {
    if (value >= 0 && value <= 2) gameMode = static_cast<GameMode>(value);
}

void LevelManager::GameStart() {
    // The stored mode wins when it is one of the three.
    int stored = Global::gameMode();
    if (IsValidGameMode(stored)) gameMode = static_cast<GameMode>(stored);

    for (auto& go : openingObjects) SetActive(go, true);
    for (auto& go : closingObjects) SetActive(go, false);

    if (cameraScript) {
        cameraScript->transform()->SetRotation(Quat::Euler(Global::cameraDefRot));
        cameraScript->SetEnabled(true);
    }

    SpawnPlayers();
    HelperOn();
    StartPowerUps();

    bool hardcore = gameMode == GameMode::Hardcore;
    if (hardcore) {
        if (hardcoreProgressBar) {
            if (Transform* parent = hardcoreProgressBar->parent()) parent->gameObject()->SetActive(true);
            if (Text* best = ChildComponent<Text>(hardcoreProgressBar, {2}))
                best->text = "%" + fmt::F2(Global::bestScoreHardcore());
        }
        SetText(timerText, "01:59");
        if (killUI) killUI->gameObject()->SetActive(false);
    } else {
        UpdateScoreboard();
        if (gameMode == GameMode::Classic)
            SetText(timerText, "01:59");
        else
            SetText(timerText, "PLAYERS:" + fmt::Int(static_cast<long long>(playerList.size())));
    }
    if (scoreboardPanel) scoreboardPanel->gameObject()->SetActive(!hardcore);
    if (botIndicator) botIndicator->SetEnabled(!hardcore);

    if (timer_textanim)
        if (auto* anim = timer_textanim->GetComponent<Animation>()) anim->Play();

    Invoke("StartTimerStartdown", 1);
}

void LevelManager::HelperOn() {
    if (playerLocal && playerLocal->fireUIDefault) playerLocal->fireUIDefault->gameObject()->SetActive(false);
    SetActive(helperPanel, true);
    Invoke("HelperOff", 3);
}

void LevelManager::HelperOff() {
    if (playerLocal && playerLocal->fireUIDefault) playerLocal->fireUIDefault->gameObject()->SetActive(true);
    SetActive(helperPanel, false);
}

void LevelManager::StartTimerStartdown() { StartCoroutine(TimerStartdown()); }

Text* LevelManager::CountdownText() const {
    return timer_textanim ? ChildComponent<Text>(timer_textanim->transform(), {0, 0}) : nullptr;
}

Routine LevelManager::TimerStartdown() {
    while (isGameStarting) {
        --startdown;
        if (Text* t = CountdownText()) t->text = fmt::Int(startdown);
        if (startdown <= 0) {
            isGameStarting = false;
            OpenUserScript();
            if (gameMode != GameMode::Survival) StartCoroutine(Timer());
            SetActive(vehicles, true);
        }
        co_await wait;
    }
}

Routine LevelManager::Timer() {
    while (!gameEnd) {
        if (countdown <= 0) {
            // Stops this routine too, at its next wait; the end screen's count-ups start after.
            StopAllCoroutines();
            GameEnd(false);
        } else {
            --countdown;
        }
        if (countdown <= 5 && fiveSecondsText) {
            GameObject* go = fiveSecondsText->gameObject();
            if (!go->activeInHierarchy()) {
                go->SetActive(true);
                if (auto* anim = go->GetComponent<Animation>()) anim->Play();
            }
            fiveSecondsText->text = "00:0" + fmt::Int(countdown);
        }
        SetText(timerText, "0" + fmt::Int(countdown / 60) + ":" + AddZeroToSeconds(countdown % 60));
        co_await wait;
    }
}

std::string LevelManager::AddZeroToSeconds(int seconds) {
    return seconds > 9 ? fmt::Int(seconds) : "0" + fmt::Int(seconds);
}

void LevelManager::OpenUserScript() {
    SetActive(timer_textanim, false);
    for (auto& tank : playerList) {
        if (!tank) continue;
        tank->SetEnabled(true);
        if (tank != playerLocal) tank->SetRandomTarget(0);
    }
}

void LevelManager::CloseUserScript() {
    SetActive(timer_textanim, true);
    for (auto& tank : playerList)
        if (tank) tank->SetEnabled(false);
}

void LevelManager::CheckGameEndForSurvival() {
    int alive = 0;
    for (auto& tank : playerList)
        if (tank && !tank->isDeath) ++alive;
    if (gameMode == GameMode::Survival) SetText(timerText, "PLAYERS:" + fmt::Int(alive));
    if (alive == 1) GameEnd(false);
}

void LevelManager::GameEnd(bool isFromDestructed) {
    if (gameEnd) return;
    Time::SetTimeScale(0);
    gameEnd = true;

    if (gameMode == GameMode::Survival) {
        int botsAlive = 0;
        for (auto& tank : playerList)
            if (tank && tank != playerLocal && !tank->isDeath) ++botsAlive;
        botsAlive = std::min<int>(botsAlive, static_cast<int>(Global::survivalCoins.size()) - 1);
        collectedCoin = Global::survivalCoins[static_cast<size_t>(botsAlive)];

        int place = botsAlive + 1;
        int64_t best = Global::bestScoreSurvival();
        if (best == 0 || best > place) Global::set_bestScoreSurvival(place);
        SetText(endPopupSurvivalPlaceText, "YOU ARE " + Maintainer::PlaceStringifier(fmt::Int(place)));
        SetText(endPopupSurvivalTitleText, place == 1 ? "YOU WIN!" : "BLEW UP!");
        if (endPopupSurvivalScoreboard) {
            if (Text* t = ChildComponent<Text>(endPopupSurvivalScoreboard, {1})) t->text = "#" + fmt::Int(place);
            if (Text* t = ChildComponent<Text>(endPopupSurvivalScoreboard, {2})) t->text = Global::username();
        }
        StartCoroutine(CountUpToTarget(endPopupSurvivalCoinText, collectedCoin, 1.5f));
        SetActive(endPopupSurvival, true);
    } else if (gameMode == GameMode::Hardcore) {
        destructedPercentage = GetDestructedPercentage();
        if (endPopupHardcoreProgressBar) {
            endPopupHardcoreProgressBar->SetFillAmount(destructedPercentage / 100.0f);
            if (Text* t = endPopupHardcoreProgressBar->gameObject()->GetComponentInChildren<Text>(true))
                t->text = "%" + fmt::F2(destructedPercentage);
        }
        StartCoroutine(CountUpToTarget(endPopupHardcoreCoinText, collectedCoin, 1.5f));
        SetActive(endPopupHardcore, true);
        if (isFromDestructed) {
            SetText(endPopupHardcoreTitleText, "YOU ARE THE BEST!");
            Global::set_bestScoreHardcore(destructedPercentage);
        } else if (Global::bestScoreHardcore() < destructedPercentage) {
            SetText(endPopupHardcoreTitleText, "NEW BEST SCORE!");
            Global::set_bestScoreHardcore(destructedPercentage);
        } else {
            SetText(endPopupHardcoreTitleText, "YOU CAN DO BETTER");
        }
    } else {
        if (killUI)
            if (auto* canvas = killUI->gameObject()->GetComponent<Canvas>()) canvas->sortingOrder = 1;
        for (auto& panel : respawnPanels) SetActive(panel, !isFromDestructed);
        if (deadPopup && deadPopup->activeInHierarchy() && playerLocal) {
            deadPopup->SetActive(false);
            playerLocal->respawnActive = false;
            playerLocal->SetRespawnTimeToDefault();
            playerLocal->wasDeadOnGameEnd = true;
        }
        std::stable_sort(playerList.begin(), playerList.end(), [](const Ref<PlayerBase>& a, const Ref<PlayerBase>& b) {
            return (a ? a->score : 0) > (b ? b->score : 0);
        });
        SetText(endText, isFromDestructed ? "MAP DESTROYED!" : "TIME OUT!");

        int rows = levelList ? levelList->childCount() : 0;
        int localRow = -1;
        for (int i = 0; i < static_cast<int>(playerList.size()); ++i) {
            PlayerBase* tank = playerList[static_cast<size_t>(i)].get();
            if (!tank) continue;
            if (tank->gameObject()->name == localPlayerObjectName && localRow < 0) localRow = i;
            if (i >= rows) continue;
            Transform* row = levelList->GetChild(i);
            if (auto* img = row->gameObject()->GetComponent<Image>()) img->SetEnabled(false);
            if (Text* t = ChildComponent<Text>(row, {0, 2})) t->text = tank->username;
            if (Text* t = ChildComponent<Text>(row, {0, 3})) t->text = fmt::Int(tank->score);
            if (Image* img = ChildComponent<Image>(row, {0, 0})) img->color = tank->playerColor;
            if (row->childCount() > 1) row->GetChild(1)->gameObject()->SetActive(false);
        }
        if (localRow >= 0 && localRow < rows) {
            Transform* row = levelList->GetChild(localRow);
            if (auto* img = row->gameObject()->GetComponent<Image>()) img->SetEnabled(true);
            if (row->childCount() > 1) {
                row->GetChild(1)->gameObject()->SetActive(true);
                StartCoroutine(CountUpToTarget(ChildComponent<Text>(row, {1, 0}), collectedCoin, 1.5f));
            }
        }
        SetActive(endPopup, true);
        if (playerLocal && Global::bestScore() < playerLocal->score) Global::set_bestScore(playerLocal->score);
    }

    Global::set_coin(Global::coin() + collectedCoin);
}

void LevelManager::NextGame() {
    Time::SetTimeScale(1);
    Engine::Current().LoadScene(0);
}

// --- Spawning, scoreboard, destruction ------------------------------------------------------

void LevelManager::SpawnPlayers() {}

void LevelManager::StartPowerUps() {}

void LevelManager::UpdateScoreboard() {}

float LevelManager::GetDestructedPercentage() const {
    return totalDestructed / Global::totalDestructableCount * 100.0f;
}

Routine LevelManager::CountUpToTarget(Ref<Text> label, int targetVal, float duration) {
    int start = totalCollectedCoin;
    if (start != 0) {
        if (label) label->text = fmt::Int(start);
        co_await wait;
    }
    int final = start + targetVal;
    int current = start;
    while (current < final) {
        int step = static_cast<int>(static_cast<float>(final) * Time::unscaledDeltaTime() / duration);
        current = std::clamp(current + std::max(step, 1), 0, final);
        if (label) label->text = fmt::Int(current);
        if (current < final) co_await NextFrame{};
    }
}

}  // namespace vorx
