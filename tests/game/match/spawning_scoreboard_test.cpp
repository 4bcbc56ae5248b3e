// Spawning, effect pools, the scoreboard with its crown and announcements, the kill log and the
// destruction progress, on the real game scene.

#include <gtest/gtest.h>

#include <set>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "fixtures/game_fixture.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/tanks/player_base.h"

namespace vorx::test {
namespace {

// Plays matches in the real game scene and checks what LevelManager makes of them: where tanks
// spawn, which pooled object comes next, who leads, and which texts and bars show it. SetUp stores
// the user and seeds Random before the base fixture runs, so the tests begin with the same name
// and the same seed. A test that needs a match calls Start, then changes scores, levels or the
// destruction count directly and asks LevelManager to update. The helpers find texts and crowns by
// child index, so they depend on the order of children in the scene.
class MatchParts : public GameFixture {
protected:
    void SetUp() override {
        Global::set_username("tester");
        Global::set_socialUserID("local:test");
        Random::InitState(7);
        GameFixture::SetUp();
        Run(0.1);
    }
    // The mode has to be in Global before GameStart, because the number of tanks spawned depends
    // on it.
    void Start(GameMode mode) {
        Global::set_gameMode(static_cast<int>(mode));
        lm().GameStart();
    }
    // Copies the pointers in the current list order and skips empty entries. UpdateScoreboard
    // reorders playerList, so an index into this copy keeps meaning the same tank only if the copy
    // is taken once, before the scores change.
    std::vector<PlayerBase*> Bots() {
        std::vector<PlayerBase*> bots;
        for (auto& t : lm().playerList)
            if (t && t != lm().playerLocal) bots.push_back(t.get());
        return bots;
    }
    // Under the row's first child the texts are 0 for the score or level, 1 for the name and 2 for
    // the rank.
    static Text* RowText(GameObject* row, int child) {
        return row->transform()->GetChild(0)->GetChild(child)->gameObject()->GetComponent<Text>();
    }
    static GameObject* Crown(PlayerBase* t) {
        return t->transform()->GetChild(1)->GetChild(2)->gameObject();
    }
};

TEST_F(MatchParts, SpawningPlacesEveryTankOnItsOwnPointWithItsColour) {
    struct Case {
        GameMode mode;
        size_t tanks;
    };
    for (const Case& c :
         {Case{GameMode::Survival, 12}, Case{GameMode::Classic, 8}, Case{GameMode::Hardcore, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Loading the scene again for each mode keeps the previous mode's tanks out of the counts
        // below.
        engine().LoadScene(0);
        Run(0.02);
        Start(c.mode);
        // Must stop the test on failure, since the loop below indexes playerList up to c.tanks.
        ASSERT_EQ(lm().playerList.size(), c.tanks);
        std::set<std::pair<int, int>> points;
        for (size_t i = 0; i < c.tanks; ++i) {
            PlayerBase* t = lm().playerList[i].get();
            Vec3 p = t->transform()->position();
            // Positions become whole hundredths (12.345 gives 1234) so the set can compare them
            // exactly. Two tanks on one point collapse into one entry, and the size check then
            // fails.
            points.insert({static_cast<int>(p.x * 100), static_cast<int>(p.z * 100)});
            EXPECT_EQ(t->playerColor, lm().playerColors[i]) << i;  // colours by spawn order
        }
        EXPECT_EQ(points.size(), c.tanks);
        // Rival lists: everyone else, in list order.
        for (auto& x : lm().playerList) {
            EXPECT_EQ(x->otherPlayers.size(), c.tanks - 1);
            std::vector<PlayerBase*> expected;
            for (auto& y : lm().playerList)
                if (y != x) expected.push_back(y.get());
            std::vector<PlayerBase*> got;
            for (auto& y : x->otherPlayers)
                got.push_back(y.get());
            EXPECT_EQ(got, expected);
        }
    }
}

TEST_F(MatchParts, SpawningWithTooFewPointsStopsInsteadOfDrawingForever) {
    // Leave 5 spawn points for a 12-tank match.
    Transform* points = lm().spawnPosition.get();
    while (points->childCount() > 5)
        points->GetChild(points->childCount() - 1)->SetParent(nullptr);
    LogCapture log;
    // Five points hold the local tank and four bots, which is where "4 of 11" in the message comes
    // from.
    Start(GameMode::Survival);
    EXPECT_EQ(lm().playerList.size(), 5u);
    EXPECT_TRUE(log.Contains(
        "#LevelManager: Only 4 of 11 bots could be placed: not enough free spawn points"));
}

TEST_F(MatchParts, PoolsHandOutTheirObjectsInACycle) {
    for (int kind = 0; kind < 4; ++kind) {
        Transform* pool = lm().pools[static_cast<size_t>(kind)].get();
        int n = pool->childCount();
        // With one child a cycle could not be told from a fixed object, and with none the modulo
        // below would divide by zero.
        ASSERT_GT(n, 1);
        // Two full rounds and one more call: a pool of 5 is asked 11 times and must end on its
        // first child again.
        for (int i = 0; i < 2 * n + 1; ++i)
            EXPECT_EQ(lm().GetPooledObject(kind), pool->GetChild(i % n)->gameObject())
                << kind << " " << i;
    }
    EXPECT_EQ(lm().GetPooledObject(4), nullptr);
}

TEST_F(MatchParts, ScoreboardRanksWithStableTiesAndCrownsTheLeader) {
    Start(GameMode::Classic);
    Run(3.0);  // the first update at the start crowned someone without an announcement
    auto bots = Bots();
    PlayerBase* local = lm().playerLocal.get();
    EXPECT_TRUE(lm().latestKing);
    EXPECT_TRUE(lm().announceText->text.empty());

    // A bot takes the lead: the crown moves and it is announced in its colour.
    bots[2]->score = 5;
    // The colour is written as hex in the announcement: 0.5 of 255 rounds to 128, or 80, which
    // gives #FF8000.
    bots[2]->playerColor = {1, 0.5f, 0, 1};
    lm().UpdateScoreboard();
    EXPECT_EQ(lm().playerList.front().get(), bots[2]);
    EXPECT_TRUE(Crown(bots[2])->activeSelf());
    EXPECT_FALSE(Crown(local)->activeSelf());
    EXPECT_EQ(lm().announceText->text,
              "<color=#FF8000>" + bots[2]->username + "</color> is the New Leader!");
    EXPECT_EQ(lm().announceText->gameObject()->GetComponent<CanvasGroup>()->alpha, 1.0f);

    // A tie with the leader keeps the crown where it was and announces nothing.
    lm().announceText->text.clear();
    // Both bots now have 5 points. The text was emptied first, so a repeated announcement would be
    // noticed.
    bots[4]->score = 5;
    lm().UpdateScoreboard();
    EXPECT_EQ(lm().playerList.front().get(), bots[2]);
    EXPECT_TRUE(lm().announceText->text.empty());

    // Local player fifth: rows #1, #2 and the local player as #5.
    bots[0]->score = 3;
    bots[1]->score = 2;
    // Four bots are ahead with 5, 5, 3 and 2, and the local tank comes before the three remaining
    // bots, hence #5.
    lm().UpdateScoreboard();
    auto& rows = lm().scoreboardList;
    EXPECT_EQ(RowText(rows[0].get(), 2)->text, "#1");
    EXPECT_EQ(RowText(rows[1].get(), 2)->text, "#2");
    EXPECT_EQ(RowText(rows[1].get(), 1)->text, bots[4]->username);
    EXPECT_TRUE(rows[2]->activeSelf());
    EXPECT_EQ(RowText(rows[2].get(), 2)->text, "#5");
    EXPECT_EQ(RowText(rows[2].get(), 1)->text, "tester");
    EXPECT_EQ(RowText(rows[0].get(), 0)->text, "5");

    // The local player leads: two rows and its own announcement.
    local->score = 9;
    lm().UpdateScoreboard();
    // The third row is there for a local player outside the top two, so it disappears once that
    // player is listed above.
    EXPECT_FALSE(rows[2]->activeSelf());
    EXPECT_EQ(lm().announceText->text, "You Have Crown");
    Run(1.0);
    EXPECT_GT(lm().announceText->gameObject()->GetComponent<CanvasGroup>()->alpha, 0.9f);
    // By now 3.1 seconds have passed since the announcement, and it must be fully faded out.
    Run(2.1);
    EXPECT_EQ(lm().announceText->gameObject()->GetComponent<CanvasGroup>()->alpha, 0.0f);
}

TEST_F(MatchParts, SurvivalRanksByLevel) {
    Start(GameMode::Survival);
    Run(3.0);
    auto bots = Bots();
    // No score is touched here, so the level alone has to bring this bot to the top row.
    bots[5]->level = 4;
    lm().UpdateScoreboard();
    EXPECT_EQ(RowText(lm().scoreboardList[0].get(), 0)->text, "LVL 4");
}

TEST_F(MatchParts, KillLogTexts) {
    Start(GameMode::Classic);
    Run(3.0);
    lm().UpdateKillLog("Marine");
    EXPECT_EQ(lm().killLogText->text, "Marine Has Slain");
    EXPECT_EQ(lm().killLogText->color.a, 1.0f);
    EXPECT_EQ(lm().killLogText->color.r, 1.0f);
    Run(1.0);
    EXPECT_GT(lm().killLogText->color.a, 0.9f);
    Run(2.02);
    EXPECT_EQ(lm().killLogText->color.a, 0.0f);
    // The name equals the local username set in SetUp, which selects the other text instead of
    // "Has Slain".
    lm().UpdateKillLog("tester");
    EXPECT_EQ(lm().killLogText->text, " You Die Like a Hero");
}

TEST_F(MatchParts, DestructionProgress) {
    Start(GameMode::Hardcore);
    Run(3.0);
    Transform* bar = lm().hardcoreProgressBar.get();
    Text* current = bar->GetChild(0)->gameObject()->GetComponent<Text>();
    ASSERT_NE(current, nullptr);
    lm().IncreaseTotalDestructed();
    // One of 1206 buildings is 100 / 1206 = 0.083 percent, shown with two decimals.
    EXPECT_EQ(current->text, "%0.08");
    // Adds 602 to the one already counted, so 603 of 1206 buildings make exactly half.
    for (int i = 1; i < 603; ++i)
        lm().IncreaseTotalDestructed();
    EXPECT_EQ(current->text, "%50.00");
    EXPECT_FLOAT_EQ(lm().hardcoreProgressBarImage->fillAmount(), 0.5f);
    for (int i = 603; i < 1206; ++i)
        lm().IncreaseTotalDestructed();
    EXPECT_TRUE(lm().gameEnd);
    EXPECT_EQ(lm().endPopupHardcoreTitleText->text, "YOU ARE THE BEST!");
    EXPECT_EQ(current->text, "%100.00");
    EXPECT_FLOAT_EQ(Global::bestScoreHardcore(), 100.0f);
}

TEST_F(MatchParts, LastBuildingEndsAClassicMatchEarly) {
    Start(GameMode::Classic);
    Run(3.0);
    // One short of the full 1206, so the single call below is the one that ends the match.
    lm().totalDestructed = 1205;
    lm().IncreaseTotalDestructed();
    EXPECT_TRUE(lm().gameEnd);
    EXPECT_EQ(lm().endText->text, "MAP DESTROYED!");
}

}  // namespace
}  // namespace vorx::test
