// Off-screen tank indicators: pairing with the bots, placement on the screen edge, the arrow's
// turn, hiding dead tanks, and the label.

#include "game/presentation/bot_indicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "fixtures/presenting_screen.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/tanks/player_base.h"

namespace vorx {
namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 1280;
constexpr float kEdge = 30;

// A camera at the origin looking along +z (so world points are camera-space points), a match
// controller with the local tank and the bots, and a canvas at scale factor 2 whose full-screen
// panel holds three indicators, all inactive until the component pairs them.
class Indicators : public ::testing::Test {
protected:
    Indicators() : engine(std::make_unique<ManualClock>()) {
        Screen::SetSize(kWidth, kHeight);
        Global::screenWidth = kWidth;
        Global::screenHeight = kHeight;

        GameObject* cam = scene().CreateGameObject("Main Camera");
        cam->tag = Camera::kMainCameraTag;
        camera = cam->AddComponent<Camera>();

        lm = scene().CreateGameObject("LevelManager")->AddComponent<LevelManager>();
        lm->playerList.push_back(AddTank("local", {0, 0, 10}));

        GameObject* canvas = scene().CreateGameObject("Canvas");
        canvas->AddComponent<Canvas>()->scaleFactor = 2;
        canvas->AddComponent<RectTransform>();
        GameObject* panel = scene().CreateGameObject("Indicators", canvas->transform());
        auto* panelRect = panel->AddComponent<RectTransform>();
        panelRect->anchorMin = {0, 0};
        panelRect->anchorMax = {1, 1};
        panelRect->sizeDelta = {0, 0};
        panel->SetActive(false);
        for (int i = 0; i < 3; ++i) {
            GameObject* n = scene().CreateGameObject("indicator", panel->transform());
            auto* rect = n->AddComponent<RectTransform>();
            rect->anchorMin = rect->anchorMax = {0, 0};
            rect->sizeDelta = {40, 40};
            n->AddComponent<Image>();
            scene().CreateGameObject("label", n->transform())->AddComponent<Text>();
            n->SetActive(false);
            indicatorRects.push_back(rect);
        }

        holder = scene().CreateGameObject("BotIndicator");
        holder->SetActive(false);
        indicator = holder->AddComponent<BotIndicator>();
        indicator->levelManager = lm;
        indicator->indicatorsPanel = panel->transform();
        indicator->m_edgeBuffer = kEdge;
        for (RectTransform* r : indicatorRects)
            indicator->indicators.push_back(r);
    }
    ~Indicators() override {
        Global::screenWidth = m_savedWidth;
        Global::screenHeight = m_savedHeight;
    }

    Scene& scene() { return engine.scene(); }

    // A tank at `position`; its own behaviour is switched off, the indicators only read it.
    PlayerBase* AddTank(const std::string& name, Vec3 position) {
        GameObject* go = scene().CreateGameObject(name);
        go->transform()->SetPosition(position);
        auto* tank = go->AddComponent<PlayerBase>();
        tank->SetEnabled(false);
        tank->username = name;
        return tank;
    }
    PlayerBase* AddBot(const std::string& name, Vec3 position) {
        PlayerBase* bot = AddTank(name, position);
        lm->playerList.push_back(bot);
        return bot;
    }
    void Enable() { holder->SetActive(true); }
    void Step() { engine.Step(0.02); }  // one physics step

    // Camera-space x (at depth `z`, y 0) whose viewport x is exactly 1.
    float BorderX(float z) const {
        float x = camera->ViewportToWorldPoint({1, 0.5f, z}).x;
        for (int i = 0; i < 64; ++i) {
            const float vx = camera->WorldToViewportPoint({x, 0, z}).x;
            if (vx == 1) return x;
            x = std::nextafter(x, vx < 1 ? std::numeric_limits<float>::infinity()
                                         : -std::numeric_limits<float>::infinity());
        }
        return std::numeric_limits<float>::quiet_NaN();
    }
    static Text* Label(RectTransform* n) {
        return n->transform()->GetChild(0)->gameObject()->GetComponent<Text>();
    }

    const int m_savedWidth = Global::screenWidth;  // the device class outlives the test
    const int m_savedHeight = Global::screenHeight;
    Engine engine;
    PresentingScreen screen{engine};
    Camera* camera = nullptr;
    LevelManager* lm = nullptr;
    GameObject* holder = nullptr;
    BotIndicator* indicator = nullptr;
    std::vector<RectTransform*> indicatorRects;
};

TEST_F(Indicators, EnablePairsEveryBotAfterTheLocalTank) {
    PlayerBase* red = AddBot("red", {100, 0, 10});
    red->playerColor = Color::FromHex(0xFF2020);
    red->level = 3;
    PlayerBase* blue = AddBot("blue", {-100, 0, 10});
    blue->playerColor = Color::FromHex(0x2040FF);
    Enable();

    EXPECT_TRUE(indicator->indicatorsPanel->gameObject()->activeSelf());
    ASSERT_EQ(indicator->targets.size(), 2u);
    EXPECT_EQ(indicator->targets[0].get(), red);
    EXPECT_EQ(indicator->targets[1].get(), blue);
    const PlayerBase* bots[] = {red, blue};
    for (int i = 0; i < 2; ++i) {
        RectTransform* n = indicatorRects[static_cast<size_t>(i)];
        EXPECT_TRUE(n->gameObject()->activeSelf()) << i;
        EXPECT_EQ(n->gameObject()->GetComponent<Image>()->color, bots[i]->playerColor) << i;
        EXPECT_EQ(Label(n)->color, bots[i]->playerColor) << i;
        EXPECT_EQ(Label(n)->text, bots[i]->username) << i;
    }
    EXPECT_FALSE(indicatorRects[2]->gameObject()->activeSelf()) << "spare indicator untouched";

    Step();
    EXPECT_EQ(Label(indicatorRects[0])->text, "red\nLVL 3");
    EXPECT_EQ(Label(indicatorRects[1])->text, "blue\nLVL 1");
    red->level = 12;
    Step();
    EXPECT_EQ(Label(indicatorRects[0])->text, "red\nLVL 12");

    // Enabling again appends the bots once more: the spare indicator follows the repeated
    // entry, and the entry beyond the last indicator is skipped.
    indicator->SetEnabled(false);
    indicator->SetEnabled(true);
    ASSERT_EQ(indicator->targets.size(), 4u);
    EXPECT_EQ(indicator->targets[2].get(), red);
    EXPECT_EQ(indicator->targets[3].get(), blue);
    Step();
    EXPECT_TRUE(indicatorRects[2]->gameObject()->activeSelf());
    EXPECT_EQ(Label(indicatorRects[2])->text, "red\nLVL 12");
}

TEST_F(Indicators, PlacementOnTheScreenEdgeAndArrowTurn) {
    const float border = BorderX(10);
    ASSERT_FALSE(std::isnan(border)) << "no camera-space x lands exactly on the border";
    struct Case {
        const char* name;
        Vec3 position;  // camera space
        bool shown;
        Vec2 screen;   // expected pivot, screen pixels
        float eulerZ;  // degrees
    };
    const Case cases[] = {
        {"centre", {0, 0, 10}, false, {360, 640}, 0},
        {"exactly on the right border", {border, 0, 10}, false, {690, 640}, 270},
        {"just beyond the right border", {border * 1.001f, 0, 10}, true, {690, 640}, 270},
        {"far lower left", {-100, -100, 10}, true, {30, 30}, 135},
        {"far above", {0, 100, 10}, true, {360, 1250}, 0},
        // Behind the camera the projection is mirrored; the indicator stays on the tank's side.
        {"behind, to the right", {5, 0, -10}, true, {690, 640}, 270},
        {"behind, below", {0, -10, -10}, true, {360, 30}, 180},
    };
    PlayerBase* bot = AddBot("bot", {});
    Enable();
    RectTransform* n = indicatorRects[0];
    for (const Case& c : cases) {
        bot->transform()->SetPosition(c.position);
        Step();
        EXPECT_EQ(n->gameObject()->activeSelf(), c.shown) << c.name;
        const Vec2 at = RectTransformUtility::PivotScreenPoint(n);
        EXPECT_NEAR(at.x, c.screen.x, 0.01f) << c.name;
        EXPECT_NEAR(at.y, c.screen.y, 0.01f) << c.name;
        EXPECT_NEAR(Mathf::DeltaAngle(n->transform()->eulerAngles().z, c.eulerZ), 0, 0.01f)
            << c.name;
    }
}

TEST_F(Indicators, TankToTheRightTurnsTheArrowClockwise) {
    AddBot("bot", {40, 0, 10});
    Enable();
    Step();
    // The arrow's tip (its local up) points to the right of the screen.
    const Vec3 tip = indicatorRects[0]->transform()->rotation() * Vec3::up();
    EXPECT_NEAR(tip.x, 1, 1e-5f);
    EXPECT_NEAR(tip.y, 0, 1e-5f);
}

TEST_F(Indicators, DeadTankIsHiddenUntilItRespawnsOffScreen) {
    PlayerBase* bot = AddBot("bot", {0, 100, 10});
    Enable();
    GameObject* n = indicatorRects[0]->gameObject();
    Step();
    EXPECT_TRUE(n->activeSelf());
    bot->isDeath = true;
    Step();
    EXPECT_FALSE(n->activeSelf());
    bot->isDeath = false;  // respawned, still off screen
    Step();
    EXPECT_TRUE(n->activeSelf());
    bot->transform()->SetPosition({0, 0, 10});  // drives into view
    Step();
    EXPECT_FALSE(n->activeSelf());
}

}  // namespace
}  // namespace vorx
