#pragma once
// The cross-promotion corner of the menu: a small panel that plays the promotion clips of our
// other games in a loop once they are all on the device, and opens the game shown when tapped.
// Also the house clips that ship in data/clips and seed the media cache on first start, so the
// panel plays offline.

#include <string>
#include <vector>

namespace vorx {

class Button;
class GameObject;
class Scene;
class Transform;
class VideoPlayer;

struct CrossPromotePanel {
    /// The panel (hidden until the videos are ready).
    GameObject* root = nullptr;
    VideoPlayer* player = nullptr;
    /// The video itself: a tap opens the game it shows.
    Button* button = nullptr;
};

/// Builds the panel under the menu `parent`, in the bottom-left corner.
CrossPromotePanel BuildCrossPromotePanel(Scene& s, Transform* parent);

/// The fallback cross-promotion configuration: the house clips, and where updated ones would be
/// served from.
const std::string& HouseCrossPromoteText();

/// The folder of the house clips (clips/ in the game's data folder).
std::string HouseClipsFolder();
/// Copies the house clips into the media cache, once per clip per data folder: a clip the
/// player's configuration has since pruned is not brought back.
void SeedHouseClips();

}  // namespace vorx
