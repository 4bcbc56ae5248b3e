/*
 * Builds two hidden UI trees from the shared widget helpers and returns their roots, so that
 * callers can switch them on. The popup hangs under a canvas it is given, while the pause overlay
 * is a canvas of its own whose buttons call a separate PauseMenu object or the Maintainer
 * singleton. The handlers look their target up at press time and do nothing when it is gone.
 */
#include "scene/overlays.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "game/frontend/maintainer.h"
#include "game/frontend/pause_menu.h"
#include "scene/screen_kit.h"

namespace vorx {

using namespace ui;

GameObject* BuildLoadingPopup(Scene& s, Transform* canvas) {
    GameObject* loading = Node(s, "LoadingPopup", canvas, false);
    Stretch(loading);
    Backdrop(s, loading->transform(), kPanel);
    FillLabel(s, "LoadingText", loading->transform(), "LOADING...", {52});
    return loading;
}

GameObject* BuildPauseOverlay(Scene& s, GameObject* hud, GameObject* modeChooser) {
    GameObject* root = Node(s, "PauseOverlay", nullptr, false);
    Stretch(root);
    // Above the game's canvases, below the leaderboard and the video.
    root->AddComponent<Canvas>()->sortingOrder = 100;
    Backdrop(s, root->transform(), Color::FromHex(0x05070F, 0.7f));
    Transform* r = root->transform();
    Label(s, "Title", r, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 300}, {600, 140}}, "PAUSED",
          {100, TextAnchor::MiddleCenter, kGold});

    // The driver has no parent, so hiding the overlay does not deactivate it as well.
    GameObject* driver = s.CreateGameObject("PauseMenu");
    auto* pause = driver->AddComponent<PauseMenu>();
    pause->overlay = root;
    pause->hud = hud;
    pause->modeChooser = modeChooser;
    Ref<PauseMenu> menu = pause;
    // Offsets are from the screen centre: this button spans y 40 to 160, the next -105 to 5 and
    // the last -245 to -135, which leaves gaps of 35 and 30 pixels.
    MakeButton(s, "ResumeButton", r, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 100}, {440, 120}},
               {"pill", kGreen, "RESUME", 54},
               [menu] {
                   if (PauseMenu* p = menu.get()) p->Resume();
               })
        ->focusFirst = true;
    MakeButton(s, "MenuButton", r, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -50}, {440, 110}},
               {"pill", kIndigo, "MAIN MENU", 46}, [menu] {
                   if (PauseMenu* p = menu.get()) p->BackToMenu();
               });
    MakeButton(s, "QuitButton", r, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -190}, {440, 110}},
               {"pill", kRed, "QUIT GAME", 46}, [] {
                   if (Maintainer* m = Maintainer::Instance.get()) m->QuitGame();
               });
    return root;
}

}  // namespace vorx
