// The scene's controls: every control a player sees is a real, hit-testable widget wired to the
// operation it stands for. Each case presses the control where it is drawn, through the event
// system (the mouse as finger 0), and checks that its operation took effect.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/audio/audio_system.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/io/network.h"
#include "engine/io/settings_store.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/input.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "fixtures/game_fixture.h"
#include "fixtures/http_server.h"
#include "game/control/player_user.h"
#include "game/control/variable_joystick.h"
#include "game/frontend/device_preferences.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "sdk/games/games_service.h"

namespace vorx::test {
namespace {

using namespace std::chrono_literals;

class SceneWiring : public GameFixture {
protected:
    void SetUp() override {
        Settings::Reset();
        Settings::Set("net.check_url.0", server.Url("/ok"));
        Settings::Set("ads.video_seconds", "1");
        Settings::Set("ads.load_seconds", "0.1");
        Network::SetReachableForTesting(true);
        GamesService::ResetForTesting();
        GameFixture::SetUp();
        Run(0.3);  // sign-in completes and fills the menu
    }
    void TearDown() override {
        GameFixture::TearDown();
        Network::SetReachableForTesting(std::nullopt);
        Application::ClearQuitRequest();
        Settings::Reset();
    }

    // The object at `path` ("Canvas/Menu/PlayButton"): names from a root of the scene.
    GameObject* At(std::string_view path) {
        const size_t slash = path.find('/');
        GameObject* root = engine().scene().Find(std::string(path.substr(0, slash)));
        if (!root || slash == std::string_view::npos) return root;
        Transform* t = root->transform()->Find(path.substr(slash + 1));
        return t ? t->gameObject() : nullptr;
    }

    // The centre of `path` on the screen; fails the test when it is not shown or a press there
    // would land on something else.
    Vec2 Aim(std::string_view path) {
        GameObject* go = At(path);
        EXPECT_NE(go, nullptr) << path << " does not exist";
        if (!go) return {};
        EXPECT_TRUE(go->activeInHierarchy()) << path << " is not shown";
        UiFrame frame;
        EXPECT_TRUE(RectTransformUtility::FrameOf(go->GetComponent<RectTransform>(), frame))
            << path;
        const Vec2 centre = frame.ScreenRect().center();
        RaycastResult hit;
        EventSystem::current()->Raycast(centre, hit);
        GameObject* target = hit.gameObject.get();
        GameObject* receiver = EventSystem::GetEventHandler<IPointerClickHandler>(target);
        if (receiver != go) receiver = EventSystem::GetEventHandler<IPointerDownHandler>(target);
        if (receiver != go) receiver = EventSystem::GetEventHandler<IDragHandler>(target);
        EXPECT_EQ(receiver, go) << "a press on " << path << " reaches "
                                << Describe(receiver ? receiver : hit.gameObject.get());
        return centre;
    }

    static std::string Describe(GameObject* go) {
        if (!go) return "nothing";
        std::string out = go->name;
        for (Transform* t = go->transform()->parent(); t; t = t->parent())
            out = t->gameObject()->name + "/" + out;
        return out;
    }

    // Presses and releases the mouse on `path`, a frame apart, then lets a frame pass.
    void Click(std::string_view path) {
        const Vec2 p = Aim(path);
        Input::InjectMouseMove(p);
        Input::InjectMouseButton(0, true);
        Run(0.02);
        Input::InjectMouseButton(0, false);
        Run(0.04);
    }

    template <class F>
    bool RunUntil(F done, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / 0.02) && !done(); ++i) {
            Run(0.02);
            if (!done()) std::this_thread::sleep_for(1ms);  // real-time work: requests, the video
        }
        return done();
    }

    // Presses and releases a key, as the window reports the keyboard or a pad.
    void Key(KeyCode key) {
        Input::InjectKey(key, true);
        Run(0.02);
        Input::InjectKey(key, false);
        Run(0.02);
    }
    std::string Focused() {
        const GameObject* go = EventSystem::current()->currentSelectedGameObject();
        return go ? Describe(const_cast<GameObject*>(go)) : "";
    }

    bool Shown(std::string_view path) {
        GameObject* go = At(path);
        return go && go->activeInHierarchy();
    }
    Maintainer& shell() { return *Maintainer::Instance; }

    TestServer server;
};

// Menu controls, each with the effect of the operation it is bound to.
TEST_F(SceneWiring, MenuControlsReachTheirOperations) {
    struct Case {
        const char* control;
        std::function<void()> before;
        std::function<bool()> reached;
    };
    const std::vector<Case> cases = {
        {"Canvas/Menu/ModeNext", [] { Global::set_gameMode(1); },
         [] { return Global::gameMode() == 2; }},
        {"Canvas/Menu/ModePrev", [] { Global::set_gameMode(0); },
         [] { return Global::gameMode() == 2; }},
        {"Canvas/Menu/ModeCard", [] {}, [this] { return Shown("Canvas/Menu/ModeChooser"); }},
        {"Canvas/Menu/ModeChooser/Panel/ModeSurvival", [] {},
         [] { return Global::gameMode() == 0; }},
        {"Canvas/Menu/SettingsButton", [] {}, [this] { return shell().isSettingsPanelOpenNow(); }},
        {"Canvas/Menu/SettingsPanel/VibrationSwitch", [] { Global::set_vibration(1); },
         [] { return Global::vibration() == 0; }},
        {"Canvas/Menu/SettingsPanel/SignOutButton", [] {},
         [] { return !GamesService::IsAuthenticated(); }},
        {"Canvas/Menu/SettingsPanel/SignInButton", [] {},
         [] { return GamesService::IsAuthenticated(); }},
        {"Canvas/Menu/SettingsPanel/CloseSettings", [] {},
         [this] { return !shell().isSettingsPanelOpenNow(); }},
        {"Canvas/Menu/NameField", [] {}, [this] { return shell().inputUsername->isFocused(); }},
        {"Canvas/Menu/LeaderboardButton", [] {},
         [] { return GamesService::IsLeaderboardShowing(); }},
        {"LeaderboardOverlay/Panel/CloseButton", [] {},
         [] { return !GamesService::IsLeaderboardShowing(); }},
        {"Canvas/Menu/SettingsButton", [] {}, [this] { return shell().isSettingsPanelOpenNow(); }},
        {"Canvas/Menu/SettingsPanel/QuitButton", [] {},
         [] { return Application::quitRequested(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        c.before();
        Run(0.4);  // panels finish sliding, popups finish opening
        Click(c.control);
        EXPECT_TRUE(RunUntil(c.reached, 1.0));
    }
}

// The settings panel's device controls reach the sound, the quality switch and the window, and
// are kept in the device settings store; the stored values come back at the next start.
TEST_F(SceneWiring, DeviceControlsTakeEffectAndAreStored) {
    SettingsStore store(SettingsStore::DefaultPath(), 3600, 3600);
    AudioSystem& audio = *AudioSystem::Current();
    const int quality = QualitySettings::GetQualityLevel();
    Click("Canvas/Menu/SettingsButton");
    Run(0.4);
    const std::string panel = "Canvas/Menu/SettingsPanel/";

    // The music slider, dragged from its middle a fifth of its 320 px to the right.
    const Vec2 middle = Aim(panel + "MusicSlider");
    Input::InjectMouseMove(middle);
    Input::InjectMouseButton(0, true);
    Run(0.02);
    Input::InjectMouseMove(middle + Vec2{64, 0});
    Run(0.02);
    Input::InjectMouseButton(0, false);
    Run(0.04);
    EXPECT_NEAR(audio.musicVolume(), 0.7f, 0.01f);
    ASSERT_TRUE(store.values().musicVolume);
    EXPECT_NEAR(*store.values().musicVolume, 0.7f, 0.01f);
    EXPECT_EQ(At(panel + "MusicValue")->GetComponent<Text>()->text, "70%");
    Click(panel + "EffectsSlider");  // a tap on the middle of the track
    EXPECT_NEAR(audio.effectsVolume(), 0.5f, 0.01f);
    EXPECT_EQ(At(panel + "EffectsValue")->GetComponent<Text>()->text, "50%");

    Click(panel + "QualityLow");
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    EXPECT_EQ(store.values().qualityLevel, 0);
    EXPECT_NE(At(panel + "QualityLow")->GetComponent<Image>()->color,
              At(panel + "QualityHigh")->GetComponent<Image>()->color)
        << "the level in effect is lit";

    Click(panel + "FullScreenSwitch");
    EXPECT_TRUE(Screen::fullScreen());
    EXPECT_TRUE(store.values().fullScreen);
    EXPECT_EQ(At(panel + "FullScreenSwitch/State")->GetComponent<Text>()->text, "FULL SCREEN ON");
    Click(panel + "FullScreenSwitch");
    EXPECT_FALSE(Screen::fullScreen());
    EXPECT_FALSE(store.values().fullScreen);

    // What was stored comes back over what the game picked by itself.
    audio.SetMusicVolume(0.1f);
    QualitySettings::SetQualityLevel(2);
    DevicePreferences::ApplyStored();
    EXPECT_NEAR(audio.musicVolume(), 0.7f, 0.01f);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    QualitySettings::SetQualityLevel(quality);
}

// With the keys alone (the window maps a pad's d-pad and A to the arrows and Enter, its Start to
// Esc): start a match, pause and resume it, and go on from its end screen.
TEST_F(SceneWiring, KeysAloneStartPauseResumeAndFinishAMatch) {
    Global::set_gameMode(1);
    Key(KeyCode::DownArrow);
    EXPECT_EQ(Focused(), "Canvas/Menu/PlayButton") << "the first push lands on PLAY";
    Key(KeyCode::UpArrow);
    EXPECT_EQ(Focused(), "Canvas/Menu/NameField");
    Key(KeyCode::DownArrow);
    Key(KeyCode::Return);
    EXPECT_TRUE(Shown("Canvas/HUD"));
    Run(3.2);
    Key(KeyCode::DownArrow);  // steering
    EXPECT_EQ(Focused(), "") << "the arrows that steer never focus the pause button";

    Key(KeyCode::Escape);
    ASSERT_TRUE(Shown("PauseOverlay"));
    Key(KeyCode::DownArrow);
    EXPECT_EQ(Focused(), "PauseOverlay/ResumeButton");
    Key(KeyCode::Return);
    EXPECT_FALSE(Shown("PauseOverlay"));
    EXPECT_EQ(Time::timeScale(), 1);

    lm().GameEnd(false);
    Run(2.0);
    Key(KeyCode::UpArrow);
    EXPECT_EQ(Focused(), "Canvas/EndPopup/NextButton");
    const Ref<LevelManager> before = LevelManager::Instance;
    Key(KeyCode::Return);
    Run(0.3);
    EXPECT_FALSE(before) << "the scene was reloaded";
    EXPECT_TRUE(Shown("Canvas/Menu"));
}

TEST_F(SceneWiring, PlayPauseResumeAndBackToTheMenu) {
    Global::set_gameMode(1);
    Click("Canvas/Menu/PlayButton");
    EXPECT_TRUE(Shown("Canvas/HUD"));
    EXPECT_FALSE(Shown("Canvas/Menu"));
    Run(3.2);
    EXPECT_FALSE(lm().isGameStarting);

    // A drag on the stick steers.
    const Vec2 start = Aim("Canvas/HUD/Stick");
    Input::InjectMouseMove(start);
    Input::InjectMouseButton(0, true);
    Run(0.04);
    Input::InjectMouseMove(start + Vec2{80, 0});
    Run(0.04);
    auto* tank = dynamic_cast<PlayerUser*>(lm().playerLocal.get());
    ASSERT_NE(tank, nullptr);
    EXPECT_GT(tank->variableJoystick->Horizontal(), 0.5f);
    Input::InjectMouseButton(0, false);
    Run(0.04);

    Click("Canvas/HUD/PauseButton");
    EXPECT_TRUE(Shown("PauseOverlay"));
    EXPECT_EQ(Time::timeScale(), 0);
    Click("PauseOverlay/ResumeButton");
    EXPECT_FALSE(Shown("PauseOverlay"));
    EXPECT_EQ(Time::timeScale(), 1);

    // Esc pauses too; the menu control abandons the match for a fresh menu.
    Input::InjectKey(KeyCode::Escape, true);
    Run(0.04);
    Input::InjectKey(KeyCode::Escape, false);
    Run(0.04);
    EXPECT_TRUE(Shown("PauseOverlay"));
    const Ref<LevelManager> before = LevelManager::Instance;
    Click("PauseOverlay/MenuButton");
    Run(0.1);
    EXPECT_FALSE(before) << "the scene was reloaded";
    EXPECT_TRUE(Shown("Canvas/Menu"));
    EXPECT_EQ(Time::timeScale(), 1);
}

// The end screens: each mode's offer reaches the rewarded video and its reward; NEXT reloads.
TEST_F(SceneWiring, EndScreenOfferAndNext) {
    struct Case {
        GameMode mode;
        const char* offer;
    };
    for (const Case& c :
         {Case{GameMode::Survival, "Canvas/EndPopupSurvival/DoubleOffer/OfferButton"},
          Case{GameMode::Hardcore, "Canvas/EndPopupHardcore/DoubleOffer/OfferButton"},
          Case{GameMode::Classic, "Canvas/EndPopup/RespawnOffer/OfferButton"}}) {
        SCOPED_TRACE(c.offer);
        Global::set_gameMode(static_cast<int>(c.mode));
        Click("Canvas/Menu/PlayButton");
        Run(3.2);
        lm().GameEnd(false);
        Run(2.0);  // the coins count up
        const int64_t coins = Global::coin();
        const int paid = lm().collectedCoin;
        Click(c.offer);
        EXPECT_TRUE(Shown("Canvas/LoadingPopup"));
        // The connectivity check, then the video plays to its reward and closes.
        auto video = [this] { return engine().scene().Find("RewardedVideoOverlay") != nullptr; };
        EXPECT_TRUE(RunUntil(video, 5.0)) << "the video shows";
        EXPECT_TRUE(RunUntil([&] { return !video() && !Shown("Canvas/LoadingPopup"); }, 5.0));
        if (c.mode == GameMode::Classic) {
            EXPECT_FALSE(lm().gameEnd) << "the match continues";
            lm().GameEnd(false);
            Run(2.0);
        } else {
            EXPECT_EQ(Global::coin(), coins + paid) << "the coins are paid twice";
        }
        const std::string next =
            std::string(c.offer).substr(0, std::string(c.offer).find('/', 7)) + "/NextButton";
        const Ref<LevelManager> before = LevelManager::Instance;
        Click(next);
        Run(0.3);
        EXPECT_FALSE(before) << "the scene was reloaded";
        EXPECT_TRUE(Shown("Canvas/Menu"));
    }
}

}  // namespace
}  // namespace vorx::test
