#pragma once
// The leaderboard screen the games service shows over the game. Private to the games service.
//
// Hierarchy (root "LeaderboardOverlay", a screen-space Canvas above every game canvas):
//   child 0 "Backdrop"   full-screen dimming Image that swallows presses meant for the game
//   child 1 "Panel"      Image; its children: 0 "Title" Text, 1 "Rows" (one Text per row,
//                        "#1  NAME  SCORE", or a single "NO SCORES YET" line), 2 "CloseButton"
//                        (Image + Button, child 0 its "CLOSE" label)

#include <functional>
#include <string>
#include <vector>

#include "sdk/games/games_service.h"

namespace vorx {
class GameObject;
class Scene;
}  // namespace vorx

namespace vorx::games {

/// Sizes and colours of the overlay, in canvas pixels of a 720 x 1280 reference screen.
struct OverlayDef {
    int sortingOrder = 1000;  // above the game's canvases (they use 0 and 1)
    float referenceHeight = 1280;
    float panelWidth = 640, panelHeight = 1040;
    float titleHeight = 120, rowHeight = 72, rowInset = 40;
    float buttonWidth = 260, buttonHeight = 96, buttonMargin = 40;
    int titleFontSize = 52, rowFontSize = 36, buttonFontSize = 40;
    int maxRows = 10;
};

/// "#<rank>  NAME  SCORE": rank from 1, the name upper-cased as the game shows names.
std::string LeaderboardRowText(int rank, const LeaderboardEntry& entry);

/// Builds the overlay listing `entries` (best first; the first `def.maxRows` are shown) as a new
/// root of `scene`, headed "<title> RANKING" (or "LEADERBOARD" without a title); `onClose` runs
/// when its close button is clicked, on Esc and on the gamepad's back button. Returns the root.
GameObject* BuildLeaderboardOverlay(Scene& scene, const std::vector<LeaderboardEntry>& entries,
                                    std::function<void()> onClose, const std::string& title = {},
                                    const OverlayDef& def = {});

}  // namespace vorx::games
