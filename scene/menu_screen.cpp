#include "scene/menu_screen.h"

#include <array>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/animation.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "game/frontend/device_preferences.h"
#include "game/frontend/device_settings_view.h"
#include "game/frontend/maintainer.h"
#include "game/frontend/menu_views.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/presentation/active_setter.h"
#include "game/presentation/button_pop_anim.h"
#include "game/presentation/game_mode_canvas_animation.h"
#include "game/presentation/over_y_phone.h"
#include "game/presentation/over_y_phone_rect.h"
#include "game/presentation/sound_cues.h"
#include "scene/screen_kit.h"
#include "sdk/games/games_service.h"

namespace vorx {
namespace {

using namespace ui;

/// The three modes in GameMode order: picture, name, text colour.
struct ModeLook {
    const char* sprite;
    const char* name;
    Color color;
};
constexpr std::array<ModeLook, 3> kModes = {{
    {"mode_survival", "SURVIVAL", Color::FromHex(0xFF5A5A)},
    {"mode_classic", "CLASSIC", Color::FromHex(0x4FC3F7)},
    {"mode_hardcore", "HARDCORE", Color::FromHex(0xFFB300)},
}};

/// Width of the settings panel: it rests just beyond the right edge (anchored x 0) and slides
/// in by its whole width when open (anchored x -381).
constexpr float kSettingsWidth = 381;

void ChooseMode(int mode) {
    if (Maintainer* shell = Maintainer::Instance.get()) shell->SetGameMode(mode);
}

void StepMode(int by) {
    ChooseMode(((Global::gameMode() % 3) + 3 + by) % 3);
}

void ToggleSettings() {
    if (Maintainer* shell = Maintainer::Instance.get()) shell->SettingsPanel();
}

// Scale clip of a popup: grows in when opened, shrinks away before it closes.
AnimationClip PopClip(std::string name, Ref<Transform> panel, float from, float to, float length) {
    return {std::move(name), length, WrapMode::Once, [panel, from, to](float t) {
                if (Transform* p = panel.get())
                    p->SetLocalScale(Vec3::one() * (from + (to - from) * t));
            }};
}

// The mode chooser: a dimmed popup with one card per mode. Picking one sets the mode, plays the
// closing clip and asks GameModeCanvasAnimation to close the popup once it has played.
GameObject* BuildModeChooser(Scene& s, Transform* menu) {
    GameObject* root = Node(s, "ModeChooser", menu, false);
    Stretch(root);
    root->AddComponent<Canvas>()->sortingOrder = 5;
    Backdrop(s, root->transform());
    GameObject* panel = Node(s, "Panel", root->transform());
    Place(panel, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40}, {600, 700}});
    Image* back = panel->AddComponent<Image>();
    back->sprite = "panel";
    back->color = kPanel;
    Label(s, "Title", panel->transform(), {{0.5f, 1}, {0.5f, 1}, {0, -30}, {560, 80}},
          "CHOOSE A MODE", {44, TextAnchor::MiddleCenter, kGold});

    auto* animation = root->AddComponent<Animation>();
    animation->useUnscaledTime = true;
    animation->AddClip(PopClip("open", panel->transform(), 0.85f, 1.0f, 0.12f));
    animation->AddClip(
        PopClip("close", panel->transform(), 1.0f, 0.85f, GameModeCanvasAnimation::kCloseDelay));
    animation->clip = "open";
    animation->playAutomatically = true;
    auto* closer = root->AddComponent<GameModeCanvasAnimation>();

    Ref<Animation> anim = animation;
    Ref<GameModeCanvasAnimation> close = closer;
    for (int mode = 0; mode < 3; ++mode) {
        const ModeLook& look = kModes[static_cast<size_t>(mode)];
        const float y = -150 - 170 * static_cast<float>(mode);
        Button* card =
            MakeButton(s,
                       std::string("Mode") + (mode == 0   ? "Survival"
                                              : mode == 1 ? "Classic"
                                                          : "Hardcore"),
                       panel->transform(), {{0.5f, 1}, {0.5f, 0.5f}, {0, y}, {520, 150}},
                       {"pill", Color::FromHex(0xFFFFFF, 0.12f), "", 40}, [mode, anim, close] {
                           ChooseMode(mode);
                           if (Animation* a = anim.get()) a->Play("close");
                           if (GameModeCanvasAnimation* c = close.get()) c->Closer();
                       });
        Picture(s, "Picture", card->transform(), {{0, 0.5f}, {0.5f, 0.5f}, {80, 0}, {100, 100}},
                look.sprite, look.color);
        Label(s, "Name", card->transform(), {{0, 0.5f}, {0, 0.5f}, {150, 0}, {340, 90}}, look.name,
              {48, TextAnchor::MiddleLeft, look.color});
    }
    return root;
}

// The settings panel's rows, top to bottom: offsets of each row's top edge from the panel's top
// and row heights, in canvas pixels. Tall enough for every control on a 720 x 1280 canvas
// (canvases are never shorter than 1280 units, so it fits on any screen).
struct SettingsLayout {
    float column = 320;  // width of every row
    float x = -10;       // the column's centre from the panel's centre
    float top = -130;    // the panel's top edge from the screen's
    float height = 862;
    float labelHeight = 34;
    float sliderHeight = 52;
    float rowHeight = 78;
    float music = -78, musicSlider = -112;
    float effects = -174, effectsSlider = -208;
    float quality = -270, qualityButtons = -306;
    float fullScreen = -390, vibration = -480, sign = -570, quit = -660, close = -766;
};
constexpr SettingsLayout kSettings;

/// A row's placement: its top edge `y` below the panel's top, `height` tall, across the column.
Placement Row(float y, float height, float width = kSettings.column, float dx = 0) {
    return {{0.5f, 1}, {0.5f, 1}, {kSettings.x + dx, y}, {width, height}};
}

// A label on the left of a row with the value it names on the right ("MUSIC     60%").
Text* LabelledValue(Scene& s, const std::string& name, Transform* p, float y, const char* caption) {
    Label(s, name + "Label", p, Row(y, kSettings.labelHeight), caption,
          {26, TextAnchor::MiddleLeft, kPale});
    return Label(s, name + "Value", p, Row(y, kSettings.labelHeight), "",
                 {26, TextAnchor::MiddleRight, kGold});
}

// The settings panel, anchored to the right edge with its left side on it: closed it rests just
// off screen, open it shows its whole width. The device's own preferences first (volumes,
// quality, full screen), then vibration, the account, quitting and closing.
GameObject* BuildSettingsPanel(Scene& s, Transform* menu, Maintainer& shell) {
    const SettingsLayout& L = kSettings;
    GameObject* panel = Node(s, "SettingsPanel", menu);
    Place(panel, {{1, 1}, {0, 1}, {0, L.top}, {kSettingsWidth, L.height}});
    Image* back = panel->AddComponent<Image>();
    back->sprite = "panel";
    back->color = kPanel;
    back->raycastTarget = true;  // presses on the panel never reach the menu below
    Transform* p = panel->transform();
    Label(s, "Title", p, Row(-16, 56), "SETTINGS", {38, TextAnchor::MiddleCenter, kGold});
    auto* device = panel->AddComponent<DeviceSettingsView>();

    // Volumes: dragged, tapped, or stepped with Left / Right while focused.
    device->musicValue = LabelledValue(s, "Music", p, L.music, "MUSIC");
    device->musicSlider = MakeSlider(s, "MusicSlider", p, Row(L.musicSlider, L.sliderHeight),
                                     [](float v) { DevicePreferences::SetMusicVolume(v); });
    device->effectsValue = LabelledValue(s, "Effects", p, L.effects, "EFFECTS");
    device->effectsSlider = MakeSlider(s, "EffectsSlider", p, Row(L.effectsSlider, L.sliderHeight),
                                       [](float v) { DevicePreferences::SetEffectsVolume(v); });

    // Quality: three choices in a row; the one in effect is lit.
    Label(s, "QualityLabel", p, Row(L.quality, L.labelHeight), "QUALITY",
          {26, TextAnchor::MiddleLeft, kPale});
    constexpr std::array<const char*, 3> kQualityNames = {"LOW", "MEDIUM", "HIGH"};
    constexpr std::array<const char*, 3> kQualityObjects = {"QualityLow", "QualityMedium",
                                                            "QualityHigh"};
    const float third = (L.column - 2 * 10) / 3;
    for (int level = 0; level < 3; ++level) {
        const float dx = (third + 10) * static_cast<float>(level - 1);
        Button* b = MakeButton(s, kQualityObjects[static_cast<size_t>(level)], p,
                               Row(L.qualityButtons, 62, third, dx),
                               {"pill", Color::FromHex(0xFFFFFF, 0.14f),
                                kQualityNames[static_cast<size_t>(level)], 24},
                               [level] { DevicePreferences::SetQualityLevel(level); });
        device->qualityButtons[static_cast<size_t>(level)] = b->gameObject()->GetComponent<Image>();
    }

    // Full screen, as F11: the switch names the window's state.
    Button* fullScreen = MakeButton(s, "FullScreenSwitch", p, Row(L.fullScreen, L.rowHeight),
                                    {"pill", Color::FromHex(0xFFFFFF, 0.14f), "", 28}, [] {
                                        DevicePreferences::SetFullScreen(!Screen::fullScreen());
                                    });
    device->fullScreenState = FillLabel(s, "State", fullScreen->transform(), "FULL SCREEN OFF",
                                        {28, TextAnchor::MiddleCenter, Color::white(), true});

    // Vibration: the icon (white when on, dimmed when off) with its state written beside it.
    Button* vibration = MakeButton(s, "VibrationSwitch", p, Row(L.vibration, L.rowHeight),
                                   {"pill", Color::FromHex(0xFFFFFF, 0.14f), "", 30}, [] {
                                       if (Maintainer* m = Maintainer::Instance.get())
                                           m->SwitchVibrate();
                                   });
    // The switch's own picture is a neutral track; the icon child is what the shell tints.
    Image* icon =
        Picture(s, "Icon", vibration->transform(), {{0, 0.5f}, {0.5f, 0.5f}, {50, 0}, {56, 56}},
                "vibration_dot", Color::white());
    Text* vibrationState =
        Label(s, "State", vibration->transform(), {{0, 0.5f}, {0, 0.5f}, {96, 0}, {210, 70}},
              "VIBRATION ON", {28, TextAnchor::MiddleLeft, Color::white(), true});
    shell.vibrationImage = icon;

    Button* signIn = MakeButton(s, "SignInButton", p, Row(L.sign, L.rowHeight),
                                {"pill", Color::FromHex(0x26A69A), "SIGN IN", 34}, [] {
                                    if (Maintainer* m = Maintainer::Instance.get()) m->SignIn();
                                });
    Button* signOut = MakeButton(s, "SignOutButton", p, Row(L.sign, L.rowHeight),
                                 {"pill", kGrey, "SIGN OUT", 34}, [] {
                                     if (Maintainer* m = Maintainer::Instance.get()) m->SignOut();
                                 });
    MakeButton(s, "QuitButton", p, Row(L.quit, L.rowHeight), {"pill", kRed, "QUIT GAME", 34}, [] {
        if (Maintainer* m = Maintainer::Instance.get()) m->QuitGame();
    });
    MakeButton(s, "CloseSettings", p, Row(L.close, 72),
               {"pill", Color::FromHex(0xFFFFFF, 0.14f), "CLOSE", 30}, &ToggleSettings);

    auto* views = panel->AddComponent<SettingsPanelView>();
    views->signInButton = signIn->gameObject();
    views->signOutButton = signOut->gameObject();
    views->vibrationState = vibrationState;
    shell.settingsRect = panel->GetComponent<RectTransform>();
    return panel;
}

}  // namespace

MenuScreen BuildMenuScreen(Scene& s, Transform* canvas, Maintainer& shell) {
    GameObject* menu = Node(s, "Menu", canvas);
    Stretch(menu);
    Transform* m = menu->transform();

    Text* title = Label(s, "Title", m, {{0.5f, 1}, {0.5f, 1}, {0, -200}, {680, 150}}, "VORX.IO",
                        {104, TextAnchor::MiddleCenter, Color::white()});

    // Top bar: the settings control on the left, the coin balance on the right.
    Button* settings =
        MakeButton(s, "SettingsButton", m, {{0, 1}, {0.5f, 0.5f}, {68, -72}, {88, 88}},
                   {"circle", kChip, "", 30}, &ToggleSettings);
    for (int i = 0; i < 3; ++i)  // three bars: the menu icon
        Picture(s, "Bar" + std::to_string(i), settings->transform(),
                {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 14.0f - 14.0f * static_cast<float>(i)}, {40, 6}},
                "pill", Color::white());
    Image* coinPill =
        Picture(s, "CoinPill", m, {{1, 1}, {1, 0.5f}, {-24, -72}, {230, 72}}, "pill", kChip);
    Picture(s, "CoinIcon", coinPill->transform(), {{0, 0.5f}, {0.5f, 0.5f}, {38, 0}, {44, 44}},
            "circle", kGold);
    Text* coins =
        Label(s, "Coins", coinPill->transform(), {{0, 0.5f}, {0, 0.5f}, {70, 0}, {150, 64}}, "500",
              {38, TextAnchor::MiddleCenter, kGold, true});

    // The mode card: tapping it opens the chooser (bound below, once the chooser is built on top
    // of the menu); the arrows step through the modes.
    Button* card = MakeButton(s, "ModeCard", m, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 150}, {400, 330}},
                              {"panel", Color::FromHex(0x0D1B3A, 0.35f), "", 30}, nullptr);
    Image* modePicture =
        Picture(s, "ModePicture", card->transform(), {{0.5f, 1}, {0.5f, 1}, {0, -20}, {190, 170}},
                "mode_classic", kGold);
    Text* modeName =
        Label(s, "ModeName", card->transform(), {{0.5f, 0}, {0.5f, 0}, {0, 78}, {380, 72}},
              "CLASSIC", {58, TextAnchor::MiddleCenter, Color::white(), true});
    Text* best = Label(s, "Best", card->transform(), {{0.5f, 0}, {0.5f, 0}, {0, 6}, {380, 76}},
                       "BEST\n0", {30, TextAnchor::MiddleCenter, kPale});
    MakeButton(s, "ModePrev", m, {{0.5f, 0.5f}, {0.5f, 0.5f}, {-270, 150}, {100, 100}},
               {"circle", kChip, "<", 56}, [] { StepMode(-1); });
    MakeButton(s, "ModeNext", m, {{0.5f, 0.5f}, {0.5f, 0.5f}, {270, 150}, {100, 100}},
               {"circle", kChip, ">", 56}, [] { StepMode(1); });

    // The name field: a pill that shows the stored name and takes typing once clicked.
    Image* namePill = Picture(s, "NameField", m, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -90}, {460, 76}},
                              "pill", Color::FromHex(0xFFFFFF, 0.92f), true);
    InputField* field = namePill->gameObject()->AddComponent<InputField>();
    field->characterLimit = 22;
    field->textComponent =
        FillLabel(s, "Text", namePill->transform(), "",
                  {34, TextAnchor::MiddleCenter, Color::FromHex(0x0D1B3A), true});
    field->placeholder = FillLabel(s, "Placeholder", namePill->transform(), "TYPE YOUR NAME",
                                   {30, TextAnchor::MiddleCenter, Color::FromHex(0x0D1B3A, 0.45f)});
    Ref<Maintainer> shellRef = &shell;
    field->onEndEdit.push_back([shellRef](const std::string&) {
        if (Maintainer* sh = shellRef.get()) sh->OnUsernameInputEnd();
    });

    // PLAY: dimmed until sign-in (or the temporary account) has filled the menu.
    GameObject* play = Node(s, "PlayButton", m);
    Place(play, {{0.5f, 0}, {0.5f, 0}, {0, 300}, {460, 140}});
    Image* playImage = play->AddComponent<Image>();
    playImage->sprite = "pill";
    Text* playText = play->AddComponent<Text>();
    playText->text = "PLAY";
    playText->fontSize = 80;
    playText->alignment = TextAnchor::MiddleCenter;
    Button* playButton = play->AddComponent<Button>();
    playButton->focusFirst = true;  // a pad's first push lands on PLAY
    playButton->onClick.AddListener(sound::UiPress);
    playButton->onClick.AddListener([] {
        if (LevelManager* lm = LevelManager::Instance.get()) lm->GameStart();
    });
    play->AddComponent<ButtonPopAnim>();
    auto* playState = play->AddComponent<ActiveSetter>();
    playState->defaultColor = kGreen;
    // The dimmed state by hand: the shell that SetState reads is not awake yet.
    playButton->interactable = false;
    playImage->color = shell.halfOpacityColor;
    playImage->raycastTarget = false;
    playText->color = shell.halfOpacityColor;
    Ref<ActiveSetter> playSetter = playState;
    shell.invokerLoggedInButton.push_back([playSetter] {
        if (ActiveSetter* a = playSetter.get()) a->SetState(true);
    });
    // Tall screens have room to set PLAY a little lower, nearer the thumb.
    GameObject* tallPlace = Node(s, "PlayButtonTallPlace", m, false);
    Place(tallPlace, {{0.5f, 0}, {0.5f, 0}, {0, 250}, {460, 140}});
    play->AddComponent<OverYPhoneRect>()->overYRectTransform =
        tallPlace->GetComponent<RectTransform>();

    MakeButton(s, "LeaderboardButton", m, {{0.5f, 0}, {0.5f, 0}, {0, 150}, {340, 96}},
               {"pill", kIndigo, "RANKING", 42}, [] {
                   if (Maintainer* sh = Maintainer::Instance.get()) sh->OpenLeaderboard();
               });

    // Under the settings panel and the chooser, which cover it when open.
    const CrossPromotePanel crossPromote = BuildCrossPromotePanel(s, m);
    BuildSettingsPanel(s, m, shell);
    GameObject* chooser = BuildModeChooser(s, m);
    Ref<GameObject> chooserRef = chooser;
    card->onClick.AddListener([chooserRef] {
        if (GameObject* c = chooserRef.get()) c->SetActive(true);
    });

    // The title drops in when the menu opens; tall screens rest it lower.
    auto* intro = menu->AddComponent<Animation>();
    intro->useUnscaledTime = true;
    Ref<RectTransform> titleRect = title->gameObject()->GetComponent<RectTransform>();
    auto drop = [titleRect](float restY) {
        return [titleRect, restY](float t) {
            if (RectTransform* r = titleRect.get()) {
                const float k = 1 - (1 - t) * (1 - t);
                r->anchoredPosition.y = restY + 160 * (1 - k);
            }
        };
    };
    intro->AddClip({"intro", 0.45f, WrapMode::Once, drop(-200)});
    intro->AddClip({"intro_over", 0.45f, WrapMode::Once, drop(-260)});
    intro->clip = "intro";
    menu->AddComponent<OverYPhone>()->menuAnim = intro;

    // The games service names each board on its overlay after its mode.
    for (int mode = 0; mode < 3; ++mode)
        GamesService::SetLeaderboardTitle(Global::leaderboardIDFor(mode),
                                          kModes[static_cast<size_t>(mode)].name);

    shell.coin = coins;
    shell.gameModeImage = modePicture;
    shell.gameModeText = modeName;
    shell.bestScore = best;
    shell.inputUsername = field;
    for (const ModeLook& look : kModes) {
        shell.gameModeSprites.push_back(look.sprite);
        shell.gameModeTexts.push_back(look.name);
        shell.gameModeColors.push_back(look.color);
    }
    return {menu, chooser, crossPromote};
}

}  // namespace vorx
