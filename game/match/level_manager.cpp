/*
 * Runs a match from start to reward. GameStart fixes the mode, places the tanks and begins the
 * countdown, which enables the tanks and, outside Survival, starts the match clock. The clock, the
 * survivor count and the destruction counter all end in GameEnd, which stops game time, fills the
 * mode's end screen and banks the coins. Reward then either continues a Classic match or pays the
 * coins again. The methods share playerList, which the scoreboard and the Classic end screen
 * reorder in place, so a tank's index is its rank only right after a sort.
 */
#include "game/match/level_manager.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/stable_sort.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/io/network.h"
#include "engine/render/mesh_renderer.h"
#include "engine/tween/tweens.h"
#include "engine/ui/animation.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/control/player_npc.h"
#include "game/control/player_user.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/match/spawn_point_available.h"
#include "game/presentation/sound_cues.h"
#include "game/services/manager_ads.h"
#include "game/storage/util_script.h"
#include "game/tanks/player_base.h"
#include "game/tanks/power_up.h"

namespace vorx {
namespace {

// These two helpers skip a reference that is not set, so a scene may leave out a panel or label
// without each caller testing for it.
void SetActive(const Ref<GameObject>& go, bool value) {
    if (go) go->SetActive(value);
}

void SetText(const Ref<Text>& t, std::string value) {
    if (t) t->text = std::move(value);
}

// The component of type T on child path `path` of `root` (inactive objects included).
template <class T>
T* ChildComponent(Transform* root, std::initializer_list<int> path) {
    // Each number picks a child one level further down: {0, 2} is the third child of the first
    // child. A change to the order of children in the scene therefore needs the paths here changed
    // too.
    Transform* t = root ? root->GetChildAt(path) : nullptr;
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

}  // namespace

LevelManager::LevelManager() {
    // Invoke finds a method by its text name, so the names here must match those passed in
    // GameStart and HelperOn.
    RegisterInvoke<&LevelManager::StartTimerStartdown>("StartTimerStartdown");
    RegisterInvoke<&LevelManager::HelperOff>("HelperOff");
}

void LevelManager::Awake() {
    Instance = this;
    // The local tank is later found in the sorted list by this object name, so the name must stay
    // unchanged and differ from the bots' object names.
    if (playerLocal) localPlayerObjectName = playerLocal->gameObject()->name;
    if (hardcoreProgressBar)
        hardcoreProgressBarImage = hardcoreProgressBar->gameObject()->GetComponent<Image>();
    // The announcements are written in place during play: room for the longest names.
    constexpr size_t kAnnouncementRoom = 96;
    if (announceText) announceText->text.reserve(kAnnouncementRoom);
    if (killLogText) killLogText->text.reserve(kAnnouncementRoom);
    // So are the scoreboard's rows (score, name, rank).
    for (const Ref<GameObject>& row : scoreboardList)
        if (row)
            for (int i = 0; i < 3; ++i)
                if (Text* t = ChildComponent<Text>(row->transform(), {0, i}))
                    t->text.reserve(kAnnouncementRoom);
}

void LevelManager::OnDestroy() {
    // Clears the pointer only while it still refers to this object; if another manager's Awake has
    // already replaced it, that one stays registered.
    if (Instance.get() == this) Instance = nullptr;
}

// Numbers outside 0 to 2 leave the mode as it was. The choice lasts only until GameStart, where a
// valid stored mode replaces it.
void LevelManager::SetGameMode(int value) {
    if (value >= 0 && value <= 2) gameMode = static_cast<GameMode>(value);
}

void LevelManager::GameStart() {
    // The stored mode wins when it is one of the three.
    int stored = Global::gameMode();
    if (IsValidGameMode(stored)) gameMode = static_cast<GameMode>(stored);

    for (auto& go : openingObjects)
        SetActive(go, true);
    for (auto& go : closingObjects)
        SetActive(go, false);

    if (cameraScript) {
        cameraScript->transform()->SetRotation(Quat::Euler(Global::cameraDefRot));
        cameraScript->SetEnabled(true);
    }

    // Must come before the scoreboard and the "PLAYERS:" text below, since both read playerList,
    // and before the countdown, which enables the tanks in that list.
    SpawnPlayers();
    HelperOn();
    StartPowerUps();

    bool hardcore = gameMode == GameMode::Hardcore;
    if (hardcore) {
        if (hardcoreProgressBar) {
            if (Transform* parent = hardcoreProgressBar->parent())
                parent->gameObject()->SetActive(true);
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
    sound::MatchMusic();
    sound::StartCountdown(startdown);

    // The cue for the starting number has just been given, so the first decrement comes a second
    // later. From 3, the player gets 3 here, then 2, 1 and 0 from TimerStartdown.
    Invoke("StartTimerStartdown", 1);
}

// The fire control is hidden while the helper panel is up; HelperOff swaps them back after three
// seconds.
void LevelManager::HelperOn() {
    if (playerLocal && playerLocal->fireUIDefault)
        playerLocal->fireUIDefault->gameObject()->SetActive(false);
    SetActive(helperPanel, true);
    Invoke("HelperOff", 3);
}

void LevelManager::HelperOff() {
    if (playerLocal && playerLocal->fireUIDefault)
        playerLocal->fireUIDefault->gameObject()->SetActive(true);
    SetActive(helperPanel, false);
}

void LevelManager::StartTimerStartdown() {
    StartCoroutine(TimerStartdown());
}

Text* LevelManager::CountdownText() const {
    return timer_textanim ? ChildComponent<Text>(timer_textanim->transform(), {0, 0}) : nullptr;
}

Routine LevelManager::TimerStartdown() {
    while (isGameStarting) {
        --startdown;
        if (Text* t = CountdownText()) t->text = fmt::Int(startdown);
        sound::StartCountdown(startdown);
        if (startdown <= 0) {
            // Clearing the flag ends this loop after its last wait, and lets AnnounceNewKing show
            // leaders from now on. Survival gets no clock, because it ends by the number of tanks
            // alive.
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
        // Zero is tested before the decrement, so "00:00" stays up for one full wait before the
        // match ends: 1 becomes 0 in one pass, and the next pass calls GameEnd.
        if (countdown <= 0) {
            // Stops this routine too, at its next wait; the end screen's count-ups start after.
            StopAllCoroutines();
            GameEnd(false);
        } else {
            --countdown;
        }
        sound::FinalSeconds(countdown);
        if (countdown <= 5 && fiveSecondsText) {
            GameObject* go = fiveSecondsText->gameObject();
            // The label is switched on and animated only when it is not showing yet; later passes
            // just change its digit. The fixed "00:0" in front works because the value here is at
            // most 5.
            if (!go->activeInHierarchy()) {
                go->SetActive(true);
                if (auto* anim = go->GetComponent<Animation>()) anim->Play();
            }
            fiveSecondsText->text = "00:0" + fmt::Int(countdown);
        }
        // 119 gives "01:59" and 60 gives "01:00". The fixed leading zero suits times under ten
        // minutes.
        SetText(timerText, "0" + fmt::Int(countdown / 60) + ":" + AddZeroToSeconds(countdown % 60));
        co_await wait;
    }
}

std::string LevelManager::AddZeroToSeconds(int seconds) {
    return seconds > 9 ? fmt::Int(seconds) : "0" + fmt::Int(seconds);
}

// Starts the tanks moving, both after the start countdown and when Reward continues a Classic
// match. Bots also need their speed restored and a first target; the other tanks are only enabled.
void LevelManager::OpenUserScript() {
    SetActive(timer_textanim, false);
    for (auto& tank : playerList) {
        if (!tank) continue;
        tank->SetEnabled(true);
        if (auto* bot = dynamic_cast<PlayerNPC*>(tank.get())) {
            bot->SetAgentSpeed(bot->moveSpeed);
            bot->SetRandomTarget(0);
        }
    }
}

void LevelManager::CloseUserScript() {
    SetActive(timer_textanim, true);
    for (auto& tank : playerList) {
        if (!tank) continue;
        tank->SetEnabled(false);
        if (auto* bot = dynamic_cast<PlayerNPC*>(tank.get())) bot->SetAgentSpeed(0);
    }
}

void LevelManager::CheckGameEndForSurvival() {
    // Dead tanks stay in playerList, so its size is not the number of survivors and they are
    // counted anew each time.
    int alive = 0;
    for (auto& tank : playerList)
        if (tank && !tank->isDeath) ++alive;
    if (gameMode == GameMode::Survival) SetText(timerText, "PLAYERS:" + fmt::Int(alive));
    if (alive == 1) GameEnd(false);
}

void LevelManager::GameEnd(bool isFromDestructed) {
    // The first call wins. The clock and the last destroyed building can both ask for the end, and
    // a second pass would bank the coins twice.
    if (gameEnd) return;
    // With game time at zero, whatever moves on the end screens must run on real time, as the bar
    // fill and CountUpToTarget do.
    Time::SetTimeScale(0);
    gameEnd = true;

    if (gameMode == GameMode::Survival) {
        int botsAlive = 0;
        for (auto& tank : playerList)
            if (tank && tank != playerLocal && !tank->isDeath) ++botsAlive;
        // The cap keeps the index inside the twelve payouts. With 3 bots alive the payout is 900
        // and the place is 4; with none alive it is 1200 and first place.
        botsAlive = std::min<int>(botsAlive, static_cast<int>(Global::survivalCoins.size()) - 1);
        collectedCoin = Global::survivalCoins[static_cast<size_t>(botsAlive)];

        int place = botsAlive + 1;
        Global::RecordBestScoreSurvival(place);
        SetText(endPopupSurvivalPlaceText,
                "YOU ARE " + Maintainer::PlaceStringifier(fmt::Int(place)));
        SetText(endPopupSurvivalTitleText, place == 1 ? "YOU WIN!" : "BLEW UP!");
        sound::Headline(place == 1 ? "YOU WIN!" : "BLEW UP!");
        if (endPopupSurvivalScoreboard) {
            if (Text* t = ChildComponent<Text>(endPopupSurvivalScoreboard, {1}))
                t->text = "#" + fmt::Int(place);
            if (Text* t = ChildComponent<Text>(endPopupSurvivalScoreboard, {2}))
                t->text = Global::username();
        }
        StartCoroutine(CountUpToTarget(endPopupSurvivalCoinText, collectedCoin, 1.5f));
        SetActive(endPopupSurvival, true);
    } else if (gameMode == GameMode::Hardcore) {
        destructedPercentage = GetDestructedPercentage();
        if (endPopupHardcoreProgressBar) {
            // Game time is stopped: the bar fills on real time.
            Tweens::Fill(endPopupHardcoreProgressBar.get(), destructedPercentage / 100.0f, 1.5f)
                .SetUpdate(true);
            if (Text* t =
                    endPopupHardcoreProgressBar->gameObject()->GetComponentInChildren<Text>(true))
                t->text = "%" + fmt::F2(destructedPercentage);
        }
        StartCoroutine(CountUpToTarget(endPopupHardcoreCoinText, collectedCoin, 1.5f));
        SetActive(endPopupHardcore, true);
        // A fully destroyed map takes its own title whatever the stored best is. Otherwise the
        // result is compared with the best of earlier matches, so the new one must not be recorded
        // until the title is chosen.
        if (isFromDestructed) {
            SetText(endPopupHardcoreTitleText, "YOU ARE THE BEST!");
            sound::Headline("YOU ARE THE BEST!");
        } else if (Global::bestScoreHardcore() < destructedPercentage) {
            SetText(endPopupHardcoreTitleText, "NEW BEST SCORE!");
            sound::Headline("NEW BEST SCORE!");
        } else {
            SetText(endPopupHardcoreTitleText, "YOU CAN DO BETTER");
            sound::Headline("YOU CAN DO BETTER");
        }
        Global::RecordBestScoreHardcore(destructedPercentage, isFromDestructed);
    } else {
        // Raises the kill display's canvas for the end screen; Reward sets the order back to 0
        // when the match goes on.
        if (killUI)
            if (auto* canvas = killUI->gameObject()->GetComponent<Canvas>())
                canvas->sortingOrder = 1;
        for (auto& panel : respawnPanels)
            SetActive(panel, !isFromDestructed);
        // The match ended while the local player waited to respawn. The respawn countdown is
        // cancelled and the fact noted in wasDeadOnGameEnd, so that Reward can bring the tank back
        // if the match continues.
        if (deadPopup && deadPopup->activeInHierarchy() && playerLocal) {
            deadPopup->SetActive(false);
            playerLocal->respawnActive = false;
            playerLocal->SetRespawnTimeToDefault();
            playerLocal->wasDeadOnGameEnd = true;
        }
        // Highest score first, with a missing tank counting as 0. Tanks with equal scores keep the
        // order they had, and from here on the index is also the row on the end screen.
        InsertionSortStable(playerList.begin(), playerList.end(),
                            [](const Ref<PlayerBase>& a, const Ref<PlayerBase>& b) {
                                return (a ? a->score : 0) > (b ? b->score : 0);
                            });
        SetText(endText, isFromDestructed ? "MAP DESTROYED!" : "TIME OUT!");
        sound::Headline(isFromDestructed ? "MAP DESTROYED!" : "TIME OUT!");

        int rows = levelList ? levelList->childCount() : 0;
        int localRow = -1;
        for (int i = 0; i < static_cast<int>(playerList.size()); ++i) {
            PlayerBase* tank = playerList[static_cast<size_t>(i)].get();
            if (!tank) continue;
            if (tank->gameObject()->name == localPlayerObjectName && localRow < 0) localRow = i;
            // The loop goes on past the last row instead of stopping, so the local tank's index is
            // still found when the list is longer than the table.
            if (i >= rows) continue;
            Transform* row = levelList->GetChild(i);
            if (auto* img = row->gameObject()->GetComponent<Image>()) img->SetEnabled(false);
            if (Text* t = ChildComponent<Text>(row, {0, 2})) t->text = tank->username;
            if (Text* t = ChildComponent<Text>(row, {0, 3})) t->text = fmt::Int(tank->score);
            if (Image* img = ChildComponent<Image>(row, {0, 0})) img->color = tank->playerColor;
            if (row->childCount() > 1) row->GetChild(1)->gameObject()->SetActive(false);
        }
        // Done after the loop, which switched every filled row's highlight off. A local tank
        // ranked below the last row gets no highlight and no coin count-up.
        if (localRow >= 0 && localRow < rows) {
            Transform* row = levelList->GetChild(localRow);
            if (auto* img = row->gameObject()->GetComponent<Image>()) img->SetEnabled(true);
            if (row->childCount() > 1) {
                row->GetChild(1)->gameObject()->SetActive(true);
                StartCoroutine(
                    CountUpToTarget(ChildComponent<Text>(row, {1, 0}), collectedCoin, 1.5f));
            }
        }
        SetActive(endPopup, true);
        if (playerLocal) Global::RecordBestScore(playerLocal->score);
    }

    // Added to the stored balance; kept until the store can be written if it cannot be now.
    Global::BankCoins(collectedCoin);
}

void LevelManager::NextGame() {
    // GameEnd and a pause leave the time scale at 0, so it is set back to 1 before the scene is
    // loaded again.
    Time::SetTimeScale(1);
    Engine::Current().LoadScene(0);
}

// --- Spawning, scoreboard, destruction ------------------------------------------------------

int LevelManager::BotCount(GameMode mode) {
    // Eleven bots and the local player make twelve places, matching the twelve entries of
    // Global::survivalCoins. Change the two together.
    switch (mode) {
        case GameMode::Survival:
            return 11;
        case GameMode::Classic:
            return 7;
        case GameMode::Hardcore:
            return 0;
    }
    return 0;
}

namespace {
// A random spawn point not in `taken`. The draw repeats like a plain redraw while points are
// plentiful; after many misses it takes the first free point, and with none free (or none at
// all: an arena without spawn points) it gives up (-1).
int DrawSpawnPoint(int count, const std::vector<int>& taken) {
    // Bounds the random phase so that a nearly full arena cannot keep the loop going. With 11 of
    // 12 points taken, 64 draws all miss about 0.4 % of the time, and the ordered search then
    // finds the last one.
    constexpr int kMaxDraws = 64;
    if (count <= 0) return -1;
    auto isTaken = [&](int i) { return std::find(taken.begin(), taken.end(), i) != taken.end(); };
    for (int attempt = 0; attempt < kMaxDraws; ++attempt) {
        int i = Random::Range(0, count);
        if (!isTaken(i)) return i;
    }
    for (int i = 0; i < count; ++i)
        if (!isTaken(i)) return i;
    return -1;
}
}  // namespace

namespace {
// Paints a tank's hull, turret and barrel in its colour (the crown keeps its own).
void PaintTank(PlayerBase* tank) {
    // Reads playerColor, so the colour must be assigned before the call. Inactive parts are
    // painted too.
    std::vector<MeshRenderer*> meshes;
    tank->gameObject()->GetComponentsInChildren<MeshRenderer>(meshes, true);
    for (MeshRenderer* m : meshes)
        if (m->mesh == MeshKind::TankHull || m->mesh == MeshKind::TankTurret ||
            m->mesh == MeshKind::TankBarrel)
            for (Material& mat : m->materials)
                mat.color = tank->playerColor;
}
}  // namespace

void LevelManager::SpawnPlayers() {
    int points = spawnPosition ? spawnPosition->childCount() : 0;
    std::vector<int> taken;
    if (points > 0 && playerLocal) {
        // The local tank is placed first, when every point is free, and its point goes into
        // `taken` so that no bot is put on top of it.
        int first = Random::Range(0, points);
        const Vec3 at = spawnPosition->GetChild(first)->position();
        playerLocal->transform()->SetPositionAndRotation(at,
                                                         SpawnPointAvailable::FacingIntoArena(at));
        if (auto* user = dynamic_cast<PlayerUser*>(playerLocal.get())) user->SetUsername();
        if (!playerColors.empty()) playerLocal->playerColor = playerColors[0];
        PaintTank(playerLocal.get());
        taken.push_back(first);
    }
    // With no opponents to place, the bot loop and the linking of tanks to each other are both
    // skipped.
    if (gameMode == GameMode::Hardcore) return;

    int wanted = BotCount(gameMode);
    for (int i = 0; i < wanted;) {
        int index = DrawSpawnPoint(points, taken);
        // Stops instead of trying again: `taken` only grows, so once no point is free, none will
        // be for the remaining bots. The match starts with the bots placed so far.
        if (index < 0 || !_tank) {
            UtilScript::LogError("LevelManager",
                                 "Only " + fmt::Int(i) + " of " + fmt::Int(wanted) +
                                     " bots could be placed: not enough free spawn points");
            break;
        }
        taken.push_back(index);
        GameObject* go = Instantiate(_tank, spawnPosition->GetChild(index)->position(),
                                     Quat::identity(), players.get());
        // Counted before the colour is picked, so the first bot gets playerColors[1] and entry 0
        // stays with the local tank. Bots beyond the end of the list keep the colour they were
        // created with.
        ++i;
        auto* bot = go ? go->GetComponent<PlayerBase>() : nullptr;
        if (!bot) break;
        if (static_cast<size_t>(i) < playerColors.size())
            bot->playerColor = playerColors[static_cast<size_t>(i)];
        PaintTank(bot);
        bot->username = std::string(Global::spBotNames[static_cast<size_t>(
            Random::Range(0, static_cast<int>(kBotNameCount)))]);
        playerList.push_back(bot);
    }
    // Needs the complete list, so it runs after the last bot is added: with 8 tanks, each receives
    // the 7 others. Entries are appended without clearing, so a second call in the same scene
    // would double them.
    for (auto& x : playerList) {
        if (!x) continue;
        for (auto& other : playerList)
            if (other && other->gameObject() != x->gameObject()) x->otherPlayers.push_back(other);
    }
}

void LevelManager::StartPowerUps() {
    if (!powerUps) return;
    std::vector<PowerUp*> pickups;
    powerUps->gameObject()->GetComponentsInChildren<PowerUp>(pickups, true);
    // Each pickup draws its own delay, a whole number of seconds from 3 to 9, so they do not all
    // appear at once.
    for (PowerUp* p : pickups)
        p->Invoke("RestorePowerUp", static_cast<float>(Random::Range(3, 10)));
}

GameObject* LevelManager::GetPooledObject(int type) {
    // An unknown type or an unset pool gives null, as does an empty pool below, so callers must
    // check the result.
    if (type < 0 || type >= static_cast<int>(pools.size()) || !pools[static_cast<size_t>(type)])
        return nullptr;
    Transform* pool = pools[static_cast<size_t>(type)].get();
    int& index = poolIndexes[static_cast<size_t>(type)];
    // Hands out the children in turn: with four children and the index at 0, the next calls give
    // 1, 2, 3 and 0. An object is handed out again even if it is still in use, so a pool must be
    // large enough for its longest-lived objects.
    ++index;
    if (index >= pool->childCount()) index = 0;
    return pool->childCount() > 0 ? pool->GetChild(index)->gameObject() : nullptr;
}

// --- Scoreboard, crown and kill log ---------------------------------------------------------

void LevelManager::UpdateScoreboard() {
    // Survival ranks by level, the other modes by score; the same choice decides what the rows
    // show.
    bool survival = gameMode == GameMode::Survival;
    auto key = [survival](const Ref<PlayerBase>& t) {
        return t ? (survival ? t->level : t->score) : 0;
    };
    // The stable sort keeps tied tanks in their present order, so the crown does not jump between
    // equals on each update.
    InsertionSortStable(
        playerList.begin(), playerList.end(),
        [&](const Ref<PlayerBase>& a, const Ref<PlayerBase>& b) { return key(a) > key(b); });
    int k = -1;
    for (int i = 0; i < static_cast<int>(playerList.size()); ++i)
        if (playerList[static_cast<size_t>(i)] &&
            playerList[static_cast<size_t>(i)]->gameObject()->name == localPlayerObjectName) {
            k = i;
            break;
        }

    auto showRow = [&](size_t row, PlayerBase* tank, int rank) {
        if (row >= scoreboardList.size() || !scoreboardList[row] || !tank) return;
        Transform* r = scoreboardList[row]->transform();
        if (Text* t = ChildComponent<Text>(r, {0, 0}))
            t->text = survival ? "LVL " + fmt::Int(tank->level) : fmt::Int(tank->score);
        if (Text* t = ChildComponent<Text>(r, {0, 1})) t->text = tank->username;
        if (Text* t = ChildComponent<Text>(r, {0, 2})) t->text = "#" + fmt::Int(rank);
        if (auto* img = r->gameObject()->GetComponent<Image>()) img->color = tank->playerColor;
    };
    for (size_t i = 0; i < 2 && i < playerList.size(); ++i)
        showRow(i, playerList[i].get(), static_cast<int>(i) + 1);
    if (scoreboardList.size() > 2 && scoreboardList[2]) {
        // The third row is for a local player outside the top two: index 5 shows as "#6". It is
        // hidden for index 0 or 1, already shown above, and for -1, when the local tank was not
        // found.
        if (k > 1) {
            showRow(2, playerList[static_cast<size_t>(k)].get(), k + 1);
            scoreboardList[2]->SetActive(true);
        } else {
            scoreboardList[2]->SetActive(false);
        }
    }

    auto crown = [](PlayerBase* tank) -> GameObject* {
        Transform* t = tank ? tank->transform() : nullptr;
        // The crown is the third child of the tank's second child. A tank without that structure
        // simply shows none.
        if (!t || t->childCount() < 2 || t->GetChild(1)->childCount() < 3) return nullptr;
        return t->GetChild(1)->GetChild(2)->gameObject();
    };
    // All crowns go off first, since after the sort the former leader may be anywhere in the list.
    for (auto& tank : playerList)
        if (GameObject* c = crown(tank.get())) c->SetActive(false);
    if (playerList.empty()) return;
    PlayerBase* first = playerList.front().get();
    if (GameObject* c = crown(first)) c->SetActive(true);
    // Remembering the leader limits the announcement to real changes. The leader is also noted
    // during the start countdown, when AnnounceNewKing shows nothing, so that tank is not
    // announced later merely for staying first.
    if (first && first != latestKing.get()) {
        latestKing = first;
        AnnounceNewKing(first->username, first->playerColor);
    }
}

void LevelManager::AnnounceNewKing(const std::string& kingName, Color playerColor) {
    if (isGameStarting || !announceText) return;
    CanvasGroup* group = announceText->gameObject()->GetComponent<CanvasGroup>();
    if (group) group->alpha = 1;
    std::string& line = announceText->text;
    line.clear();
    if (playerLocal && kingName == playerLocal->username) {
        line = "You Have Crown";
    } else {
        line += "<color=#";
        line += fmt::ColorHex(playerColor.r, playerColor.g, playerColor.b);
        line += '>';
        line += kingName;
        line += "</color> is the New Leader!";
    }
    if (group) {
        // A fade left over from the previous announcement would go on dimming the new line, so it
        // is ended first. The new line stays full for one second and fades over the next two.
        Tweens::Kill(group);
        Tweens::Fade(group, 0, 2).SetDelay(1);
    }
}

void LevelManager::UpdateKillLog(const std::string& victimName) {
    if (!killLogText) return;
    // Brings the text back to full opacity, which the fade at the end of the previous message
    // takes down to 0.
    killLogText->color = {1, 0, 0, 1};
    std::string& line = killLogText->text;
    line.clear();
    if (playerLocal && victimName == playerLocal->username) {
        line = " You Die Like a Hero";
    } else {
        line = victimName;
        line += " Has Slain";
    }
    Tweens::Kill(killLogText.get());
    Tweens::Fade(killLogText.get(), 0, 2).SetDelay(1);
}

// --- Destruction progress --------------------------------------------------------------------

void LevelManager::IncreaseTotalDestructed() {
    totalDestructed += 1;
    // Further buildings may still fall after the limit is reached; GameEnd ignores those repeated
    // calls.
    if (totalDestructed >= Global::totalDestructableCount) GameEnd(true);
    if (gameMode == GameMode::Hardcore) UpdateHardcoreProgress();
}

float LevelManager::GetDestructedPercentage() const {
    // Gives 0 to 100, for example 603 of 1206 is 50. Image fills take 0 to 1, so callers divide by
    // 100 again.
    return totalDestructed / Global::totalDestructableCount * 100.0f;
}

void LevelManager::UpdateHardcoreProgress() {
    float p = GetDestructedPercentage();
    if (hardcoreProgressBarImage) hardcoreProgressBarImage->SetFillAmount(p / 100.0f);
    if (hardcoreProgressBar)
        if (Text* t = ChildComponent<Text>(hardcoreProgressBar, {0})) t->text = "%" + fmt::F2(p);
}

// --- End-of-match rewards ---------------------------------------------------------------------

void LevelManager::RequestReward() {
    // A quick test that answers at once when there is no network; the check below takes time and
    // reports through its callback.
    if (!Network::IsReachable()) {
        StartRewardedVideoFailSequence(true);
        return;
    }
    Maintainer* shell = maintainer.get();
    if (!shell) return;
    shell->Loading(true);
    // The answer can arrive after the scene has been reloaded, so the callback holds a reference
    // it can test instead of using `this` directly.
    Ref<LevelManager> self = this;
    StartCoroutine(shell->CheckInternetConnection([self](bool connected) {
        LevelManager* lm = self.get();
        if (!lm) return;
        Maintainer* m = lm->maintainer.get();
        if (connected) {
            if (m && m->managerAds) m->managerAds->RequestRewardBasedVideo(true);
        } else {
            // The loading display is taken down here only on failure; with a connection it stays
            // up while the video is requested.
            if (m) m->Loading(false);
            lm->StartRewardedVideoFailSequence(true);
        }
    }));
}

void LevelManager::StartRewardedVideoFailSequence(bool noInternetConnection) {
    // Each mode has its message on its own end screen, with Classic as the default.
    const Ref<Text>* text = &rewardedVideoFailText;
    if (gameMode == GameMode::Survival) text = &rewardedVideoFailSurvivalText;
    if (gameMode == GameMode::Hardcore) text = &rewardedVideoFailHardcoreText;
    Text* t = text->get();
    if (!t) return;
    t->text = noInternetConnection ? "No internet connection!\nConnect and try again."
                                   : "Failed to load the rewarded video. \nTry again later.";
    t->gameObject()->SetActive(true);
    StartCoroutine(CloseNoInternetText(t));
}

Routine LevelManager::CloseNoInternetText(Ref<Text> failText) {
    co_await m_failWait;
    // Tested again after the wait, because the label may have gone with its scene in the meantime.
    if (failText) failText->gameObject()->SetActive(false);
}

void LevelManager::Reward() {
    // Coins already shown move into the running total, from which CountUpToTarget starts. This
    // must happen before the count-up below is started.
    totalCollectedCoin += collectedCoin;
    if (gameMode == GameMode::Classic) {
        countdown = 60;
        // GameEnd has already banked this amount and will run again after the extra 60 seconds, so
        // it starts from zero. With 40 coins before and 25 in the extra time, the second end banks
        // 25 and counts from 40 to 65.
        collectedCoin = 0;
        SetActive(endPopup, false);
        Time::SetTimeScale(1);
        // Cleared before Timer starts, since its loop runs only while the match has not ended;
        // GameEnd would also ignore the next end otherwise.
        gameEnd = false;
        isGameStarting = false;
        sound::MatchMusic();
        OpenUserScript();
        StartCoroutine(Timer());
        SetActive(vehicles, true);
        if (fiveSecondsText) fiveSecondsText->gameObject()->SetActive(false);
        if (killUI)
            if (auto* canvas = killUI->gameObject()->GetComponent<Canvas>())
                canvas->sortingOrder = 0;
        if (playerLocal && playerLocal->wasDeadOnGameEnd) {
            playerLocal->wasDeadOnGameEnd = false;
            playerLocal->Respawn();
        }
        return;
    }
    bool survival = gameMode == GameMode::Survival;
    for (auto& panel : survival ? coinDoublePanelsSurvival : coinDoublePanelsHardcore)
        SetActive(panel, false);
    // Banks the same amount a second time, which doubles it: 900 coins from GameEnd and 900 here.
    // The label then counts from 900 to 1800.
    Global::BankCoins(collectedCoin);
    StartCoroutine(CountUpToTarget(survival ? endPopupSurvivalCoinText : endPopupHardcoreCoinText,
                                   totalCollectedCoin, 1.0f));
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
        // The step is a share of the final value on real time, as game time is stopped. For 1200
        // coins over 1.5 s, a frame of 0.02 s adds about 16. Small totals would round down to 0,
        // so at least 1 is added, and the clamp stops the last step at the exact total.
        int step =
            static_cast<int>(static_cast<float>(final) * Time::unscaledDeltaTime() / duration);
        current = std::clamp(current + std::max(step, 1), 0, final);
        if (label) label->text = fmt::Int(current);
        if (current < final) co_await NextFrame{};
    }
}

}  // namespace vorx
