// The house clips (data/clips, made by tools/clipgen) open and play in the video player, by the
// clock and decoded. The clip tool's own test runs these on its fresh output (VORX_CLIPS_DIR).

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/ui/image.h"
#include "tests/engine/media/media_fixture.h"

namespace vorx::mediatest {
namespace {

class HouseClips : public MediaTest {};

TEST_F(HouseClips, PlayToTheirEndAt320x180For3Seconds) {
    Image* image = engine.scene().CreateGameObject("Panel")->AddComponent<Image>();
    for (const char* id : kHouseClips) {
        SCOPED_TRACE(id);
        const std::string path = HouseClip(id);
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_LT(std::filesystem::file_size(path), 150u * 1024);
        for (const bool decode : {false, true}) {
            VideoFrames::SetDecodeWithoutRenderer(decode);
            VideoPlayer* player = MakePlayer(path);
            player->targetImage = image;
            ends = errors = 0;
            player->Play();
            std::set<uint64_t> pictures;
            for (int frame = 0; frame < 90; ++frame) {
                DecodedFrames(*player, 1, 1.0 / 30);
                VideoFrameView view;
                if (VideoFrames::Find(*image, view) && view.rgba) {
                    EXPECT_EQ(view.width, 320);
                    EXPECT_EQ(view.height, 180);
                    pictures.insert(view.serial);
                }
            }
            EXPECT_EQ(ends, 1);
            EXPECT_EQ(errors, 0);
            EXPECT_DOUBLE_EQ(player->length(), 3.0);
            EXPECT_EQ(player->width(), 320);
            EXPECT_EQ(player->height(), 180);
            // At 30 display frames a second every picture but the very first one shows.
            EXPECT_EQ(pictures.size(), decode ? 89u : 0u);
            Destroy(player->gameObject());
            Frames(1, 0);
        }
    }
}

}  // namespace
}  // namespace vorx::mediatest
