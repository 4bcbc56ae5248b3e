/*
 * Plays matches on the real scene and checks the level manager from the start countdown to the end
 * popup and the reload for the next game. The fixture stores a known profile, and its helpers
 * start a mode and read the labels. Tests run the three-second countdown, set scores, deaths or
 * destruction directly on the objects, and then end the match by calling the manager or letting
 * the clock run out. Ending stops game time and pays coins into the stored balance, so tests with
 * several cases reload the scene and store their starting values again.
 */
#include "game/match/level_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "fixtures/game_fixture.h"
#include "game/match/global.h"
#include "game/tanks/player_base.h"

namespace vorx::test {
namespace {

// Base for the match tests: a signed-in player called "tester" with 500 coins and no best scores.
// Expected balances below build on that 500.
class MatchTest : public GameFixture {
protected:
    // The profile is stored before the base set-up so that the scene already finds it when it
    // starts.
    void SetUp() override {
        Global::set_coin(500);
        Global::set_bestScore(0);
        Global::set_bestScoreHardcore(0);
        Global::set_bestScoreSurvival(0);
        Global::set_username("tester");
        Global::set_socialUserID("local:test");  // signed in before: sign-in keeps the name
        GameFixture::SetUp();
    }

    // The bots spawning created, in creation order.
    std::vector<PlayerBase*> Bots() {
        // Plain pointers into the manager's list: they are good for the current scene and must be
        // collected again after a reload.
        std::vector<PlayerBase*> bots;
        for (auto& t : lm().playerList)
            if (t && t != lm().playerLocal) bots.push_back(t.get());
        return bots;
    }

    // The mode has to be stored first, because GameStart reads it from the globals.
    void Start(GameMode mode) {
        Global::set_gameMode(static_cast<int>(mode));
        lm().GameStart();
    }

    std::string CountText() {
        // The countdown digit sits two levels below the animated object, so a change to that
        // hierarchy in the scene breaks this lookup.
        return lm()
            .timer_textanim->transform()
            ->GetChild(0)
            ->GetChild(0)
            ->gameObject()
            ->GetComponent<Text>()
            ->text;
    }
    std::string Timer() { return lm().timerText->text; }
};

// Follows one Classic match in game time. After the 3 s countdown the clock runs for 120 s: 119 s
// until it shows 00:00 and one more before the match ends. The pairs of 0.98 and 0.02 pin a change
// to within one frame.
TEST_F(MatchTest, CountdownAndClockTimeline) {
    Start(GameMode::Classic);
    PlayerBase* tank = lm().playerLocal.get();
    EXPECT_FALSE(tank->enabled());
    EXPECT_EQ(Timer(), "01:59");

    Run(0.98);
    EXPECT_EQ(CountText(), "3");  // the scene's text before the first step
    Run(0.02);
    EXPECT_EQ(CountText(), "2");
    Run(1.0);
    EXPECT_EQ(CountText(), "1");
    EXPECT_TRUE(lm().isGameStarting);
    EXPECT_FALSE(tank->enabled());
    Run(1.0);  // play begins on the "0" step, 3 s after the start
    EXPECT_EQ(CountText(), "0");
    EXPECT_FALSE(lm().isGameStarting);
    EXPECT_FALSE(lm().timer_textanim->activeSelf());
    EXPECT_TRUE(tank->enabled());
    EXPECT_TRUE(lm().vehicles->activeSelf());
    EXPECT_EQ(Timer(), "01:59");

    Run(1.0);
    EXPECT_EQ(Timer(), "01:58");
    Run(58.0);
    EXPECT_EQ(Timer(), "01:00");
    Run(1.0);
    EXPECT_EQ(Timer(), "00:59");
    // 1 + 58 + 1 + 53 = 113 seconds of play have passed, and 119 - 113 leaves 6.
    Run(53.0);
    EXPECT_EQ(Timer(), "00:06");
    // The large label for the last seconds stays hidden at 6 and is in use from 5 on.
    EXPECT_FALSE(lm().fiveSecondsText->gameObject()->activeSelf());
    for (int s = 5; s >= 0; --s) {
        Run(1.0);
        EXPECT_EQ(lm().fiveSecondsText->text, "00:0" + std::to_string(s));
        EXPECT_EQ(Timer(), "00:0" + std::to_string(s));
    }
    EXPECT_TRUE(lm().fiveSecondsText->gameObject()->activeSelf());
    EXPECT_FALSE(lm().gameEnd);
    Run(0.98);
    EXPECT_FALSE(lm().gameEnd);
    Run(0.02);  // one second after 00:00
    EXPECT_TRUE(lm().gameEnd);
    EXPECT_EQ(lm().endText->text, "TIME OUT!");
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(lm().endPopup->activeSelf());
}

// The hint panel and the fire control swap places: the control stays hidden as long as the panel
// is up.
TEST_F(MatchTest, HintPanelShowsForThreeSecondsOfGameTime) {
    Start(GameMode::Classic);
    GameObject* fire = lm().playerLocal->fireUIDefault->gameObject();
    EXPECT_TRUE(lm().helperPanel->activeSelf());
    EXPECT_FALSE(fire->activeSelf());
    Run(2.98);
    EXPECT_TRUE(lm().helperPanel->activeSelf());
    Run(0.02);
    EXPECT_FALSE(lm().helperPanel->activeSelf());
    EXPECT_TRUE(fire->activeSelf());
}

TEST_F(MatchTest, StartShowsTheModesInterface) {
    struct Case {
        GameMode mode;
        std::string timer;
        bool scoreboard;
        bool hardcoreBar;
    };
    for (const Case& c : {Case{GameMode::Survival, "PLAYERS:12", true, false},
                          Case{GameMode::Classic, "01:59", true, false},
                          Case{GameMode::Hardcore, "01:59", false, true}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Stored before the scene is loaded and the match started, so that the Hardcore bar can
        // show it as "%37.50".
        Global::set_bestScoreHardcore(37.5f);
        // GameStart hides the menu and switches panels, so each mode needs an untouched scene.
        engine().LoadScene(0);
        Start(c.mode);
        EXPECT_EQ(lm().gameMode, c.mode);
        EXPECT_EQ(Timer(), c.timer);
        EXPECT_EQ(lm().scoreboardPanel->gameObject()->activeSelf(), c.scoreboard);
        EXPECT_EQ(lm().hardcoreProgressBar->parent()->gameObject()->activeSelf(), c.hardcoreBar);
        EXPECT_FALSE(scene().menu()->activeSelf());
        if (c.hardcoreBar) {
            EXPECT_EQ(
                lm().hardcoreProgressBar->GetChild(2)->gameObject()->GetComponent<Text>()->text,
                "%37.50");
            EXPECT_FALSE(lm().killUI->gameObject()->activeSelf());
        }
    }
}

// Valid stored modes are 0 to 2; 3 and -1 lie just outside. The scene is set to Hardcore
// beforehand so that a fall back to mode 0, Survival, would be noticed.
TEST_F(MatchTest, InvalidStoredModeKeepsTheScenesMode) {
    for (int stored : {3, -1}) {
        engine().LoadScene(0);
        lm().gameMode = GameMode::Hardcore;
        Global::set_gameMode(stored);
        lm().GameStart();
        EXPECT_EQ(lm().gameMode, GameMode::Hardcore) << stored;
    }
    lm().SetGameMode(7);
    EXPECT_EQ(lm().gameMode, GameMode::Hardcore);
    lm().SetGameMode(0);
    EXPECT_EQ(lm().gameMode, GameMode::Survival);
}

// The place is the number of living bots plus one, and the payout drops by 100 per place: 1st gets
// 1200, 4th 900 and 12th 100. For the stored best a lower place is better and 0 means none, so
// after a 4th place a stored 2 stays while 5 or 0 becomes 4.
TEST_F(MatchTest, SurvivalPlacesAndPayouts) {
    struct Case {
        int botsAlive;
        int64_t storedBest;
        std::string placeLine, headline;
        int coins;
        int64_t bestAfter;
    };
    for (const Case& c : {Case{3, 0, "YOU ARE 4th", "BLEW UP!", 900, 4},
                          Case{3, 2, "YOU ARE 4th", "BLEW UP!", 900, 2},
                          Case{3, 5, "YOU ARE 4th", "BLEW UP!", 900, 4},
                          Case{0, 3, "YOU ARE 1st", "YOU WIN!", 1200, 1},
                          Case{11, 0, "YOU ARE 12th", "BLEW UP!", 100, 12}}) {
        SCOPED_TRACE(c.botsAlive);
        engine().LoadScene(0);
        // One frame lets the new scene start before the balance and the best are overwritten.
        Run(0.02);
        Global::set_coin(500);
        Global::set_bestScoreSurvival(c.storedBest);
        Start(GameMode::Survival);
        auto bots = Bots();
        ASSERT_EQ(bots.size(), 11u);
        Run(3.0);
        lm().collectedCoin = 77;  // replaced by the place payout
        // Leaves the first botsAlive bots living: with 3, the bots at 3 to 10 are marked dead,
        // which makes the player 4th.
        for (int i = c.botsAlive; i < 11; ++i)
            bots[static_cast<size_t>(i)]->isDeath = true;
        // The player is marked dead in the winning case too, so the "YOU WIN!" headline follows
        // from the place and not from this flag.
        lm().playerLocal->isDeath = true;
        lm().GameEnd(false);
        EXPECT_EQ(lm().endPopupSurvivalPlaceText->text, c.placeLine);
        EXPECT_EQ(lm().endPopupSurvivalTitleText->text, c.headline);
        EXPECT_EQ(lm().collectedCoin, c.coins);
        EXPECT_EQ(Global::coin(), 500 + c.coins);
        EXPECT_EQ(Global::bestScoreSurvival(), c.bestAfter);
        Transform* row = lm().endPopupSurvivalScoreboard.get();
        EXPECT_EQ(row->GetChild(1)->gameObject()->GetComponent<Text>()->text,
                  "#" + std::to_string(c.botsAlive + 1));
        EXPECT_EQ(row->GetChild(2)->gameObject()->GetComponent<Text>()->text, "tester");
        EXPECT_TRUE(lm().endPopupSurvival->activeSelf());
        Run(2.0);  // the coin count-up runs on real time while game time is stopped
        EXPECT_EQ(lm().endPopupSurvivalCoinText->text, std::to_string(c.coins));
    }
}

TEST_F(MatchTest, SurvivalCounterAndLastTankStanding) {
    Start(GameMode::Survival);
    EXPECT_EQ(Timer(), "PLAYERS:12");
    Run(3.0);
    auto bots = Bots();
    ASSERT_EQ(bots.size(), 11u);
    bots[0]->isDeath = true;
    // Setting isDeath on its own updates nothing; this call recounts the living tanks, refreshes
    // the label and decides whether the match is over.
    lm().CheckGameEndForSurvival();
    EXPECT_EQ(Timer(), "PLAYERS:11");
    for (size_t i = 1; i < 10; ++i)
        bots[i]->isDeath = true;
    lm().CheckGameEndForSurvival();
    // Ten of the eleven bots are dead; the last one and the player make 2, so the match goes on.
    EXPECT_EQ(Timer(), "PLAYERS:2");
    EXPECT_FALSE(lm().gameEnd);
    // The local player's death leaves one bot: the match ends here with place 2 ...
    lm().playerLocal->isDeath = true;
    lm().CheckGameEndForSurvival();
    EXPECT_TRUE(lm().gameEnd);
    EXPECT_EQ(lm().endPopupSurvivalPlaceText->text, "YOU ARE 2nd");
    int64_t coins = Global::coin();
    // ... and the later end call from the player's own death changes nothing.
    lm().GameEnd(false);
    EXPECT_EQ(Global::coin(), coins);
    EXPECT_EQ(lm().endPopupSurvivalPlaceText->text, "YOU ARE 2nd");
}

// A best must be beaten and not just equalled: 37.5 against 37.5 is no new record, against 37.4 it
// is. A fully destroyed map has its own headline even when the stored best is already 100.
TEST_F(MatchTest, HardcoreHeadlinesAndBest) {
    struct Case {
        float destroyed;
        float storedBest;
        bool fromDestructed;
        std::string headline;
        float bestAfter;
    };
    // 452.25 of 1206 buildings is 37.5 %.
    for (const Case& c : {Case{452.25f, 37.5f, false, "YOU CAN DO BETTER", 37.5f},
                          Case{452.25f, 37.4f, false, "NEW BEST SCORE!", 37.5f},
                          Case{1206, 100.0f, true, "YOU ARE THE BEST!", 100.0f},
                          Case{1206, 0.0f, true, "YOU ARE THE BEST!", 100.0f}}) {
        SCOPED_TRACE(c.headline);
        engine().LoadScene(0);
        Run(0.02);
        Global::set_bestScoreHardcore(c.storedBest);
        Start(GameMode::Hardcore);
        Run(3.0);
        // Writes the destroyed total directly; GameEnd turns it into the percentage that is shown
        // and stored.
        lm().totalDestructed = c.destroyed;
        lm().GameEnd(c.fromDestructed);
        EXPECT_EQ(lm().endPopupHardcoreTitleText->text, c.headline);
        EXPECT_FLOAT_EQ(Global::bestScoreHardcore(), c.bestAfter);
        EXPECT_TRUE(lm().endPopupHardcore->activeSelf());
        Run(2.0);
        Image* bar = lm().endPopupHardcoreProgressBar.get();
        // The bar takes a fraction, 452.25 / 1206 = 0.375, while the label and the stored best use
        // percent.
        EXPECT_NEAR(bar->fillAmount(), c.destroyed / 1206.0f, 1e-5);
        EXPECT_EQ(bar->gameObject()->GetComponentInChildren<Text>(true)->text,
                  c.destroyed == 1206 ? "%100.00" : "%37.50");
    }
}

// The end sorts playerList by score, highest first, and must be stable. With scores of 9, three 4s
// and four 0s, the tanks within a tied group have to keep their earlier order.
TEST_F(MatchTest, ClassicRankingKeepsOrderOfEqualScores) {
    Start(GameMode::Classic);
    Run(3.0);
    auto bots = Bots();
    ASSERT_EQ(bots.size(), 7u);
    PlayerBase* local = lm().playerLocal.get();
    for (PlayerBase* b : bots)
        b->score = 0;
    bots[0]->score = 4;
    bots[1]->score = 9;
    bots[2]->score = 4;
    local->score = 4;
    // The order the list stands in before the end decides ties.
    std::vector<PlayerBase*> before;
    // Copied before GameEnd, because that call reorders the list in place.
    for (auto& t : lm().playerList)
        before.push_back(t.get());
    lm().collectedCoin = 40;
    lm().GameEnd(false);

    std::vector<PlayerBase*> expected = {bots[1]};
    for (PlayerBase* t : before)
        if (t->score == 4) expected.push_back(t);
    for (PlayerBase* t : before)
        if (t->score == 0) expected.push_back(t);
    std::vector<PlayerBase*> order;
    for (auto& t : lm().playerList)
        order.push_back(t.get());
    EXPECT_EQ(order, expected);

    Transform* rows = lm().levelList.get();
    // Within a row, child 0 holds the texts, with the name at 2 and the score at 3; child 1 is the
    // coin display.
    auto rowText = [&](int row, int child) {
        return rows->GetChild(row)
            ->GetChild(0)
            ->GetChild(child)
            ->gameObject()
            ->GetComponent<Text>()
            ->text;
    };
    EXPECT_EQ(rowText(0, 2), bots[1]->username);
    EXPECT_EQ(rowText(0, 3), "9");
    int localRow = static_cast<int>(std::find(order.begin(), order.end(), local) - order.begin());
    EXPECT_EQ(rowText(localRow, 2), "tester");
    // Only the local player's row is highlighted and shows its coins.
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(rows->GetChild(r)->gameObject()->GetComponent<Image>()->enabled(), r == localRow)
            << r;
        EXPECT_EQ(rows->GetChild(r)->GetChild(1)->gameObject()->activeSelf(), r == localRow) << r;
    }
    EXPECT_EQ(lm().killUI->gameObject()->GetComponent<Canvas>()->sortingOrder, 1);
    EXPECT_TRUE(lm().respawnPanels[0]->activeSelf());
    EXPECT_EQ(Global::bestScore(), 4);
    // The 500 from the fixture plus the 40 collected.
    EXPECT_EQ(Global::coin(), 540);
    // The balance is paid at once, but the coin label counts up to it and needs this time to reach
    // 40.
    Run(2.0);
    EXPECT_EQ(rows->GetChild(localRow)
                  ->GetChild(1)
                  ->GetChild(0)
                  ->gameObject()
                  ->GetComponent<Text>()
                  ->text,
              "40");
}

TEST_F(MatchTest, ClassicEndVariants) {
    // Map destroyed: its own headline and no continuation offer.
    Start(GameMode::Classic);
    Run(3.0);
    lm().GameEnd(true);
    EXPECT_EQ(lm().endText->text, "MAP DESTROYED!");
    EXPECT_FALSE(lm().respawnPanels[0]->activeSelf());

    // Dead at time-out: the death panel goes and the tank is flagged for a continuation.
    engine().LoadScene(0);
    Run(0.02);
    Start(GameMode::Classic);
    Run(3.0);
    lm().deadPopup->SetActive(true);
    // Together with the open popup this imitates a tank waiting to respawn; isDeath is left alone,
    // so the flag checked below does not depend on it.
    lm().playerLocal->respawnActive = true;
    lm().GameEnd(false);
    EXPECT_FALSE(lm().deadPopup->activeSelf());
    EXPECT_FALSE(lm().playerLocal->respawnActive);
    EXPECT_TRUE(lm().playerLocal->wasDeadOnGameEnd);
    // The respawn wait is back at its full 5 s, ready for a continuation.
    EXPECT_FLOAT_EQ(lm().playerLocal->respawnTimeLeft(), 5.0f);
}

TEST_F(MatchTest, GameEndActsOnce) {
    Start(GameMode::Classic);
    Run(3.0);
    lm().collectedCoin = 25;
    lm().GameEnd(false);
    EXPECT_EQ(Global::coin(), 525);
    // Uses the other kind of ending on purpose: if it took effect, the headline would become MAP
    // DESTROYED! and the continuation offer would vanish, besides a second payment.
    lm().GameEnd(true);
    EXPECT_EQ(Global::coin(), 525);
    EXPECT_EQ(lm().endText->text, "TIME OUT!");
    EXPECT_TRUE(lm().respawnPanels[0]->activeSelf());
}

TEST_F(MatchTest, NextGameReloadsTheSceneAndRestoresTime) {
    Start(GameMode::Classic);
    Run(3.0);
    lm().GameEnd(false);
    // A Ref tests false once its object is destroyed, which is how the test sees that the old
    // manager went away with its scene.
    Ref<LevelManager> old = &lm();
    old->NextGame();
    Run(0.02);
    EXPECT_FALSE(old);
    // The end of the match set the time scale to 0; without this reset the new scene's countdown
    // would never advance.
    EXPECT_EQ(Time::timeScale(), 1.0f);
    ASSERT_TRUE(LevelManager::Instance);
    EXPECT_FALSE(lm().gameEnd);
    EXPECT_TRUE(lm().isGameStarting);
    EXPECT_EQ(lm().countdown, 120);
    EXPECT_TRUE(scene().menu()->activeSelf());
}

// Pads to two digits: 9 becomes "09", while 10 and above stay as they are.
TEST(LevelManagerText, AddZeroToSeconds) {
    EXPECT_EQ(LevelManager::AddZeroToSeconds(0), "00");
    EXPECT_EQ(LevelManager::AddZeroToSeconds(9), "09");
    EXPECT_EQ(LevelManager::AddZeroToSeconds(10), "10");
    EXPECT_EQ(LevelManager::AddZeroToSeconds(59), "59");
}

}  // namespace
}  // namespace vorx::test
