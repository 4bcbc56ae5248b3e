#pragma once
// Shared helpers for the video player tests: an engine on a manual clock, a player whose end and
// error events are counted, clips made on the spot with the clip tool's encoder, and the house
// clips.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/media/video_frames.h"
#include "engine/media/video_player.h"
#include "tools/clipgen/clip_writer.h"

namespace vorx::mediatest {

/// The committed house clip `id`; VORX_CLIPS_DIR points the tests at another folder (the clip
/// tool's test plays its fresh output).
inline std::string HouseClip(const std::string& id) {
    const char* dir = std::getenv("VORX_CLIPS_DIR");
    return std::string(dir && *dir ? dir : VORX_DATA_SOURCE_DIR "/clips") + "/" + id + ".mp4";
}
inline const char* const kHouseClips[] = {"CityCrush", "TankRush", "ArenaKing"};

/// A fresh folder for the test's files, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorx-media-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

/// Paints picture `index` of a clip into `rgba` (width * height * 4 bytes).
using Painter = std::function<void(int index, std::vector<uint8_t>& rgba)>;

/// Encodes `frames` pictures painted by `paint` into `path`.
inline void WriteClip(const std::string& path, const clipgen::ClipSettings& settings, int frames,
                      const Painter& paint) {
    clipgen::ClipWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path, settings, &error)) << error;
    std::vector<uint8_t> rgba(static_cast<size_t>(settings.width) * settings.height * 4);
    for (int i = 0; i < frames; ++i) {
        paint(i, rgba);
        ASSERT_TRUE(writer.AddFrame(rgba.data(), &error)) << error;
    }
    ASSERT_TRUE(writer.Finish(&error)) << error;
}

/// Fills the whole picture with one colour.
inline void FillRgb(std::vector<uint8_t>& rgba, uint8_t r, uint8_t g, uint8_t b) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
}

class MediaTest : public ::testing::Test {
protected:
    MediaTest() : engine(std::make_unique<ManualClock>()) {}
    ~MediaTest() override {
        VideoFrames::SetDecodeWithoutRenderer(false);
        Time::SetTimeScale(1);
    }

    /// A player on its own object, set to `url`; its end and error events are counted.
    VideoPlayer* MakePlayer(const std::string& url) {
        GameObject* go = engine.scene().CreateGameObject("Video");
        auto* player = go->AddComponent<VideoPlayer>();
        player->url = url;
        player->loopPointReached.AddListener(player, [this](VideoPlayer&) { ++ends; });
        player->errorReceived.AddListener(player, [this](VideoPlayer&) { ++errors; });
        return player;
    }
    /// Runs `count` frames of `seconds` each.
    void Frames(int count, double seconds) {
        for (int i = 0; i < count; ++i)
            engine.Step(seconds);
    }
    /// As Frames, but lets `player`'s decoder fill its queue before each frame, so the pictures
    /// shown are the same every run.
    void DecodedFrames(const VideoPlayer& player, int count, double seconds) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(VideoFrames::WaitForDecoder(player));
            engine.Step(seconds);
        }
    }

    int ends = 0, errors = 0;
    Engine engine;
};

}  // namespace vorx::mediatest
