#include "scene/cross_promote_panel.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/io/files.h"
#include "engine/media/video_player.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "game/services/manager_cross_promote.h"
#include "game/storage/util_script.h"
#include "scene/data_folder.h"
#include "scene/screen_kit.h"

namespace vorx {
namespace fs = std::filesystem;
using namespace ui;

namespace {

// The house clips, in playing order. Their ids complete the promoted games' package names.
constexpr const char* kHouseClips[] = {"CityCrush", "TankRush", "ArenaKing"};
constexpr const char* kClipServer = "https://media.vorx-games.example/promo/";

// Records which clips were seeded into a cache folder, one name a line.
constexpr const char* kSeedRecord = ".house-clips";

// The clips are 16:9.
constexpr float kPanelWidth = 160;
constexpr float kPanelHeight = 90;

}  // namespace

CrossPromotePanel BuildCrossPromotePanel(Scene& s, Transform* parent) {
    CrossPromotePanel panel;
    GameObject* root = Node(s, "CrossPromotePanel", parent, false);
    Place(root, {{0, 0}, {0, 0}, {16, 16}, {kPanelWidth + 8, kPanelHeight + 40}});
    panel.root = root;
    Picture(s, "Frame", root->transform(),
            {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {kPanelWidth + 8, kPanelHeight + 40}}, "panel",
            kPanel);
    Label(s, "Caption", root->transform(), {{0.5f, 1}, {0.5f, 1}, {0, -2}, {kPanelWidth, 32}},
          "MORE GAMES", {22, TextAnchor::MiddleCenter, kGold, true});

    // The video is the button: the picture shows the frames and catches the tap.
    Button* video = MakeButton(s, "Video", root->transform(),
                               {{0.5f, 0}, {0.5f, 0}, {0, 4}, {kPanelWidth, kPanelHeight}},
                               {"", Color::white(), "", 20}, nullptr);
    panel.button = video;
    auto* player = video->gameObject()->AddComponent<VideoPlayer>();
    player->targetImage = video->gameObject()->GetComponent<Image>();
    panel.player = player;
    // On the video's own object, after the player: when the panel is shown again the player is
    // already active as the companion restarts it.
    video->gameObject()->AddComponent<CrossPromotePlayer>()->videoPlayer = player;
    return panel;
}

const std::string& HouseCrossPromoteText() {
    static const std::string text = [] {
        std::string ids, urls;
        for (const char* id : kHouseClips) {
            if (!ids.empty()) {
                ids += ",";
                urls += ",";
            }
            ids += std::string("\"") + id + "\"";
            urls += std::string("\"") + kClipServer + id + ".mp4\"";
        }
        return "{\"vids\":{\"ids\":{\"and\":[" + ids + "]},\"urls\":[" + urls + "]}}";
    }();
    return text;
}

std::string HouseClipsFolder() {
    return (fs::path(GameDataFolder()) / "clips").string();
}

void SeedHouseClips() {
    const fs::path cache = UtilScript::CacheFolder();
    const fs::path record = cache / kSeedRecord;
    std::vector<std::string> seeded;
    {
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);)
            seeded.push_back(line);
    }
    bool changed = false;
    for (const char* id : kHouseClips) {
        const std::string name = std::string(id) + ".mp4";
        if (std::find(seeded.begin(), seeded.end(), name) != seeded.end()) continue;
        if (!UtilScript::IsCached(name)) {
            std::optional<std::vector<uint8_t>> bytes =
                Files::ReadAll((fs::path(HouseClipsFolder()) / name).string(), 16u << 20);
            if (!bytes || !UtilScript::CacheCreate(name, *bytes)) continue;  // tried next start
        }
        seeded.push_back(name);
        changed = true;
    }
    if (!changed) return;
    std::string lines;
    for (const std::string& name : seeded)
        lines += name + "\n";
    Files::WriteAtomic(record.string(), lines.data(), lines.size());
}

}  // namespace vorx
