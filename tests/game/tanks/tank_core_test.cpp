// Tank core: the award step, level-ups and their growth, death, the respawn countdown and the
// per-step checks every tank runs.

#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/particle_system.h"
#include "engine/ui/image.h"
#include "engine/ui/input.h"
#include "engine/ui/text.h"
#include "fixtures/tank_fixture.h"
#include "game/match/global.h"
#include "game/match/spawn_point_available.h"

namespace vorx::test {
namespace {

using TankCore = TankFixture;

// An award is divided by the current maximum: the quotient is the number of levels gained and the
// remainder stays as steps. An award of 35 with a maximum of 10 gives three levels, so level 4,
// and leaves 5. The maximum grows once per award however many levels it brought, by 7 for a bot
// and 10 for the local tank, and stops growing at 100.
TEST_F(TankCore, AwardStepAndLevelUpTable) {
    struct Case {
        bool bot;
        int stepMax;
        int award;
        int level;
        float steps;
        int nextStepMax;
    };
    const Case cases[] = {
        {true, 5, 5, 2, 0, 12},       // exactly the steps needed: one level, none left
        {true, 12, 25, 3, 1, 19},     // two levels' worth: +2 levels, one growth of the max
        {true, 96, 96, 2, 0, 103},    // below 100 a bot's max still grows by 7
        {true, 103, 103, 2, 0, 103},  // at 100 or more it no longer changes
        {false, 10, 9, 1, 9, 10},     // short of the max: no level-up
        {false, 10, 35, 4, 5, 20},    // the local tank grows its max by 10
        {false, 100, 100, 2, 0, 100},
    };
    GameObject* victim = engine.scene().CreateGameObject("Victim");
    PlayerUser* local = AddLocal({0, 0.6f, 0});
    float x = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.bot ? "bot" : "local") << " max " << c.stepMax << " award " << c.award);
        PlayerBase* tank = local;
        if (c.bot) tank = AddBot({x += 20, 0.6f, 0});
        // The one local tank serves several rows, so whatever an earlier award changed is set back
        // before each.
        tank->level = 1;
        tank->level_step = 0;
        tank->score = 0;
        tank->levelStepMax = c.stepMax;
        tank->OnCollision(victim, c.award, {}, true, false, false);
        EXPECT_EQ(tank->level, c.level);
        EXPECT_FLOAT_EQ(tank->level_step, c.steps);
        EXPECT_EQ(tank->levelStepMax, c.nextStepMax);
        // The score takes the whole award, whether or not part of it was turned into levels.
        EXPECT_EQ(tank->score, c.award);
    }
}

TEST_F(TankCore, AwardsWhileRespawningAreDropped) {
    PlayerUser* tank = AddLocal();
    tank->onDeath();
    // Guards the premise: without a running respawn the zeros below would not show that the award
    // was dropped.
    ASSERT_TRUE(tank->respawning());
    GameObject* victim = engine.scene().CreateGameObject("Victim");
    tank->OnCollision(victim, 4, {}, true, false, false);
    EXPECT_EQ(tank->score, 0);
    EXPECT_FLOAT_EQ(tank->level_step, 0);
    EXPECT_EQ(tank->kill, 0);
}

// A level counts at once, but the growth that goes with it waits for a delay, and another level-up
// within that delay starts the wait again. Two levels 0.1 s apart therefore give level 3 with a
// single step of speed, size and camera offset, and a single effect.
TEST_F(TankCore, LevelUpsWithinTheDelayShareOneGrowthStep) {
    PlayerUser* tank = AddLocal();
    const float speed = tank->moveSpeed;
    const Vec3 offset = cameraFollow->offset;
    tank->LevelUp(1);
    Run(0.1);
    tank->LevelUp(1);
    // 0.55 s after the first level-up but only 0.45 s after the second, so an unchanged scale
    // proves the wait was restarted.
    Run(0.45);  // the first step would have been due now
    EXPECT_FLOAT_EQ(tank->transform()->localScale().x, 5.0f);
    Run(1.0);
    EXPECT_EQ(tank->level, 3);
    EXPECT_NEAR(tank->moveSpeed, speed + 0.1f, 1e-5f);
    EXPECT_NEAR(tank->transform()->localScale().x, 5.0f + shell->scaleUpAmount.x, 1e-5f);
    EXPECT_EQ(cameraFollow->offset, offset + cameraFollow->scaleUpIncremental);
    auto* effect = tank->levelUp_effect->gameObject()->GetComponent<ParticleSystem>();
    EXPECT_EQ(effect->playCount(), 1u);
}

TEST_F(TankCore, LevelUpReroutesOnlyOutclassedChasers) {
    PlayerUser* tank = AddLocal();
    RecordingBot* weak = AddBot({20, 0.6f, 0});
    RecordingBot* strong = AddBot({40, 0.6f, 0});
    weak->level = 3;
    strong->level = 5;
    // Filled by hand, so both bots count as chasers without any target search having run.
    tank->playersThatTargetMe = {weak, strong};
    tank->LevelUp(2);  // level 3: the level-3 chaser can no longer win
    // One retarget call was recorded, with argument 0. The bot at level 5 is still above the tank,
    // so it gets none and stays in the list.
    EXPECT_EQ(weak->retargets, std::vector<int>{0});
    EXPECT_TRUE(strong->retargets.empty());
    ASSERT_EQ(tank->playersThatTargetMe.size(), 1u);
    EXPECT_EQ(tank->playersThatTargetMe[0].get(), strong);
}

TEST_F(TankCore, LocalLevelUpWidensEveryBotsReachAndDeathResetsIt) {
    struct Case {
        GameMode mode;
        float reset;
    };
    for (const Case& c : {Case{GameMode::Survival, Global::SurvivalBotAttackRadiusDefault},
                          Case{GameMode::Classic, Global::OtherBotAttackRadiusDefault},
                          Case{GameMode::Hardcore, Global::OtherBotAttackRadiusDefault}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        lm->gameMode = c.mode;
        lm->gameEnd = true;  // a Survival death would end the match; nothing to show here
        PlayerUser* tank = AddLocal();
        RecordingBot* bot = AddBot({30, 0.6f, 0});
        // A plain starting value, so that both the growth by level-ups and the jump to the mode's
        // default can be told apart from it.
        bot->botAttackRadius = 1;
        // The local tank reaches the bots through this list, so the bot has to be in it for its
        // radius to change.
        tank->otherPlayers = {bot};
        // Three separate calls, each widening the radius by one amount at once, without waiting
        // for the delayed growth step.
        for (int i = 0; i < 3; ++i)
            tank->LevelUp(1);
        EXPECT_NEAR(bot->botAttackRadius, 1 + 3 * Global::botAttackRadiusUpAmount, 1e-5f);
        tank->onDeath();
        EXPECT_FLOAT_EQ(bot->botAttackRadius, c.reset);
    }
}

// Unlike a level-up, a death sends away all chasers whatever their level, since the tank is no
// longer a target for anyone.
TEST_F(TankCore, DeathClearsScoreAndReroutesEveryChaser) {
    PlayerUser* tank = AddLocal();
    RecordingBot* a = AddBot({20, 0.6f, 0});
    RecordingBot* b = AddBot({40, 0.6f, 0});
    tank->score = 12;
    tank->playersThatTargetMe = {a, b};
    tank->onDeath();
    EXPECT_TRUE(tank->isDeath);
    EXPECT_EQ(tank->score, 0);
    EXPECT_EQ(a->retargets, std::vector<int>{0});
    EXPECT_EQ(b->retargets, std::vector<int>{0});
    EXPECT_TRUE(tank->playersThatTargetMe.empty());
    // The death explosion comes from pool 1 at the tank.
    EXPECT_EQ(LastPooled(1), 0);
    GameObject* explosion = lm->pools[1]->GetChild(0)->gameObject();
    EXPECT_TRUE(explosion->activeSelf());
    EXPECT_EQ(explosion->transform()->position(), tank->transform()->position());
}

// The counter starts at 5 s and the tank comes back when it reaches 1, which gives the 4 s. The
// panel shows while it runs, and the return undoes the level, kills, size and step maximum
// collected in the last life.
TEST_F(TankCore, RespawnCountdownRunsFourSeconds) {
    PlayerUser* tank = AddLocal();
    // The countdown panel of the HUD.
    GameObject* panel = engine.scene().CreateGameObject("Countdown");
    tank->countdownPanel = panel;
    tank->countDownText = panel->AddComponent<Text>();
    tank->countDownImage = panel->AddComponent<Image>();
    // These values all differ from those of a new tank, so each reset checked after the respawn is
    // visible.
    tank->level = 6;
    tank->kill = 3;
    tank->levelStepMax = 30;
    tank->transform()->SetLocalScale({7, 7, 7});
    tank->onDeath();
    EXPECT_TRUE(tank->respawnActive);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(tank->transform()->GetChild(2)->gameObject()->activeSelf());

    struct Shown {
        double at;
        const char* text;
    };
    double now = 0;
    // Each time falls where the text should just have changed or is about to: at 1.0 s a little
    // over 4 s are left when the text is drawn, which shows as 4. The image follows the same
    // counter as (left - 1) / 4, full at 5 s and empty at 1 s.
    for (const Shown& s :
         {Shown{0.02, "5"}, Shown{1.0, "4"}, Shown{2.0, "3"}, Shown{3.0, "2"}, Shown{3.9, "1"}}) {
        Run(s.at - now);
        now = s.at;
        EXPECT_EQ(tank->countDownText->text, s.text) << "at " << s.at;
    }
    // The display is drawn before the step takes its time off the countdown.
    EXPECT_NEAR(tank->countDownImage->fillAmount(),
                (tank->respawnTimeLeft() + static_cast<float>(kStep) - 1) * 0.25f, 1e-5f);
    // Stops just short of the 4 s, and the next Run crosses them, so the return is pinned to
    // within 0.06 s.
    Run(3.96 - now);
    EXPECT_TRUE(tank->isDeath);
    Run(0.06);  // back after Global::respawnDuration - 1 = 4 s
    EXPECT_FALSE(tank->isDeath);
    EXPECT_FALSE(tank->respawning());
    EXPECT_FALSE(tank->respawnActive);
    EXPECT_FALSE(panel->activeSelf());
    // The counter is back at its full value, ready for the next death.
    EXPECT_FLOAT_EQ(tank->respawnTimeLeft(), 5.0f);
    EXPECT_EQ(tank->level, 1);
    EXPECT_EQ(tank->levelStepMax, 10);
    EXPECT_EQ(tank->kill, 0);
    EXPECT_EQ(tank->transform()->localScale(), (Vec3{5, 5, 5}));
    EXPECT_TRUE(tank->transform()->GetChild(2)->gameObject()->activeSelf());
    EXPECT_FALSE(tank->rb->isKinematic());
    const Vec3 p = tank->transform()->position();
    EXPECT_EQ(p.z, 40.0f);  // on one of the spawn points
}

TEST_F(TankCore, RespawnTakesAFreeSpawnPointAndNeverHangs) {
    PlayerUser* tank = AddLocal();
    auto marker = [&](int i) {
        return spawnPoints->GetChild(i)->gameObject()->GetComponent<SpawnPointAvailable>();
    };
    marker(0)->isAvailable = false;
    marker(2)->isAvailable = false;
    // Repeated, because a choice that ignored the markers could land on the one free point by luck
    // in a single round.
    for (int round = 0; round < 5; ++round) {
        tank->Respawn();
        EXPECT_EQ(tank->transform()->position().x, spawnPoints->GetChild(1)->position().x);
    }
    marker(1)->isAvailable = false;
    tank->Respawn();  // every point taken: it still comes back
    EXPECT_FALSE(tank->isDeath);
    // All spawn points lie at z = 40, so this shows the tank stands on one of them although none
    // was free.
    EXPECT_EQ(tank->transform()->position().z, 40.0f);
}

// In Survival the local tank has no second life: no countdown starts, the match is marked as ended
// and game time stops.
TEST_F(TankCore, SurvivalDeathOfTheLocalTankEndsTheMatch) {
    lm->gameMode = GameMode::Survival;
    PlayerUser* tank = AddLocal();
    tank->onDeath();
    EXPECT_FALSE(tank->respawnActive);
    EXPECT_TRUE(lm->gameEnd);
    EXPECT_EQ(Time::timeScale(), 0.0f);
}

TEST_F(TankCore, TankBelowTheGroundComesBackAtItsHeight) {
    PlayerUser* tank = AddLocal();
    RecordingBot* bot = AddBot({20, -3, 5});
    tank->transform()->SetPosition({1, 0, 2});
    // One step is enough to lift both, from 0 and from -3, to the same height of 0.6, while x and
    // z stay as they were.
    Run(kStep);
    EXPECT_EQ(tank->transform()->position(), (Vec3{1, 0.6f, 2}));
    EXPECT_EQ(bot->transform()->position(), (Vec3{20, 0.6f, 5}));
}

TEST_F(TankCore, HardcoreAwardsRefreshTheBarButNeverTheScoreboard) {
    for (GameMode mode : {GameMode::Classic, GameMode::Hardcore}) {
        SCOPED_TRACE(static_cast<int>(mode));
        lm->gameMode = mode;
        PlayerUser* tank = AddLocal();
        GameObject* bar = engine.scene().CreateGameObject("StepBar");
        tank->stepSlider = bar->AddComponent<Image>();
        // The crown is given out among the tanks in this list; as the only one in it, this tank
        // leads as soon as the scoreboard is refreshed.
        lm->playerList = {tank};
        GameObject* crown = tank->transform()->GetChild(1)->GetChild(2)->gameObject();
        GameObject* victim = engine.scene().CreateGameObject("Victim");
        tank->OnCollision(victim, 2, {}, true, false, false);
        // 2 steps of the starting maximum of 5; the bar is refreshed in both modes.
        EXPECT_FLOAT_EQ(tank->stepSlider->fillAmount(), 2.0f / 5.0f);
        EXPECT_EQ(crown->activeSelf(), mode != GameMode::Hardcore);
    }
}

TEST_F(TankCore, TwoTouchesFireEveryArmedTank) {
    PlayerUser* local = AddLocal({0, 0.6f, 0});
    RecordingBot* bot = AddBot({30, 0.6f, 0});
    // The ids are not consecutive, so the shot has to depend on the number of touches and not on
    // their ids.
    Input::InjectTouch(0, TouchPhase::Began, {10, 10});
    Input::InjectTouch(2, TouchPhase::Began, {50, 50});
    // Injected touches count only from the next input frame, so it has to begin before the tanks
    // look at them.
    Input::BeginFrame();
    ASSERT_EQ(Input::touchCount(), 2);
    Run(kStep);
    EXPECT_FALSE(local->fireActive);
    EXPECT_FALSE(bot->fireActive);
    Run(0.22);
    EXPECT_NE(local->lastMissile(), nullptr);
    EXPECT_NE(bot->lastMissile(), nullptr);
    // Input is shared by the whole process, so touches left down here would fire tanks in the
    // tests that follow.
    Input::Reset();
}

}  // namespace
}  // namespace vorx::test
