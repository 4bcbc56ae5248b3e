// The video player on a manual clock: its timeline in a run that draws nothing, the same
// timeline with pictures decoded, and the files it refuses.

#include "engine/media/video_player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/random.h"
#include "engine/render/renderer.h"
#include "engine/ui/image.h"
#include "fixtures/alloc_counter.h"
#include "fixtures/file_bytes.h"
#include "tests/engine/media/media_fixture.h"

namespace vorx::mediatest {
namespace {

// The house clips last 3 s, so 150 of these steps play one exactly to its end.
constexpr double kStep = 0.02;
// Half the time of one picture in a 30 fps clip, so each picture stays for two display frames.
constexpr double kDisplayFrame = 1.0 / 60;

TEST_F(MediaTest, PlaysByTheClockAndRaisesTheEndOncePerEnd) {
    // Kept to show that playback draws nothing from the shared random generator, whose state is
    // compared again at the end.
    const Random::State random = Random::state();
    VideoPlayer* player = MakePlayer(HouseClip("TankRush"));
    player->Play();
    EXPECT_TRUE(player->isPlaying());
    // Known at once when nothing is drawn: the file was read at Play.
    EXPECT_DOUBLE_EQ(player->length(), 3.0);
    EXPECT_EQ(player->width(), 320);
    EXPECT_EQ(player->height(), 180);
    // A paused match (time scale 0) does not hold up the menu's clip.
    Time::SetTimeScale(0);
    // 149 * 0.02 = 2.98 s, one step short of the end; the next step reaches 3.0 and raises the
    // event.
    Frames(149, kStep);
    EXPECT_DOUBLE_EQ(player->time(), 2.98);
    EXPECT_EQ(ends, 0);
    Frames(1, kStep);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->time(), 3.0);
    // After the end the player is stopped, so further frames must not raise the event again.
    Frames(100, kStep);
    EXPECT_EQ(ends, 1);

    // Play after the end starts over.
    player->Play();
    EXPECT_DOUBLE_EQ(player->time(), 0.0);
    Frames(150, kStep);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(Random::state().s0, random.s0);
    EXPECT_EQ(Random::state().s3, random.s3);
}

TEST_F(MediaTest, PauseHoldsTheTimeStopRewindsAndANewUrlTakesEffectAtPlay) {
    VideoPlayer* player = MakePlayer(HouseClip("TankRush"));
    player->Play();
    Frames(50, kStep);
    EXPECT_DOUBLE_EQ(player->time(), 1.0);

    player->Pause();
    EXPECT_FALSE(player->isPlaying());
    Frames(50, kStep);
    EXPECT_DOUBLE_EQ(player->time(), 1.0);
    player->Play();  // resumes
    Frames(25, kStep);
    EXPECT_DOUBLE_EQ(player->time(), 1.5);

    player->Stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->time(), 0.0);
    Frames(10, kStep);
    EXPECT_DOUBLE_EQ(player->time(), 0.0);
    player->Play();  // from the beginning
    Frames(25, kStep);
    EXPECT_DOUBLE_EQ(player->time(), 0.5);

    // A new url changes nothing until Play, which then starts the new file from its beginning.
    player->url = "file://" + HouseClip("ArenaKing");
    // The old clip goes on from 0.5 s to 1.0 s although the url has already changed.
    Frames(25, kStep);
    EXPECT_DOUBLE_EQ(player->time(), 1.0);
    // With an unchanged url this pair would resume at 1.0 s, as it did above. The changed url
    // makes Play open the new file at 0 instead.
    player->Pause();
    player->Play();
    EXPECT_DOUBLE_EQ(player->time(), 0.0);
    Frames(150, kStep);
    // The single end belongs to the second clip; the first was left at 1.0 s.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(errors, 0);
}

TEST_F(MediaTest, AHiddenPlayerStopsAndIgnoresPlay) {
    VideoPlayer* player = MakePlayer(HouseClip("CityCrush"));
    player->Play();
    Frames(10, kStep);
    player->gameObject()->SetActive(false);
    // Checked without a frame in between: deactivating the object stops and rewinds the player at
    // once.
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->time(), 0.0);
    player->Play();
    EXPECT_FALSE(player->isPlaying());
    player->gameObject()->SetActive(true);
    player->Play();
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(MediaTest, AnEndListenerPlaysTheNextClipAndListenersOfDestroyedOwnersAreDropped) {
    VideoPlayer* player = MakePlayer(HouseClip(kHouseClips[0]));
    std::vector<std::string> played;
    size_t next = 1;
    // Restarts the player from inside its own end event. The name is taken before the url changes,
    // so `played` lists clips that have ended. `next` runs 1, 2, 3, which picks TankRush,
    // ArenaKing and, by 3 % 3 = 0, CityCrush again.
    player->loopPointReached.AddListener(player, [&](VideoPlayer& p) {
        played.push_back(std::filesystem::path(p.url).stem().string());
        p.url = HouseClip(kHouseClips[next++ % 3]);
        p.Play();
    });
    GameObject* watcher = engine.scene().CreateGameObject("Watcher");
    int watched = 0;
    player->loopPointReached.AddListener(watcher, [&](VideoPlayer&) { ++watched; });
    // The fixture's end counter, the listener that chains the clips, and the watcher's.
    EXPECT_EQ(player->loopPointReached.listenerCount(), 3);

    player->Play();
    Frames(150, kStep);
    EXPECT_EQ(watched, 1);
    Destroy(watcher);
    // Two more clips of 150 steps each. The watcher is gone before either of them ends, so its
    // count stays at 1 and its listener is removed from the event.
    Frames(300, kStep);
    EXPECT_EQ(played, (std::vector<std::string>{"CityCrush", "TankRush", "ArenaKing"}));
    EXPECT_EQ(ends, 3);
    EXPECT_EQ(watched, 1);
    EXPECT_EQ(player->loopPointReached.listenerCount(), 2);
    // The third end has started the first clip again.
    EXPECT_TRUE(player->isPlaying());
}

// --- Decoding --------------------------------------------------------------------------------

class DecodingTest : public MediaTest {
protected:
    DecodingTest() {
        // Has to be on before a test calls Play. The flag is global, and the base fixture's
        // destructor turns it off again.
        VideoFrames::SetDecodeWithoutRenderer(true);
        image = engine.scene().CreateGameObject("Panel")->AddComponent<Image>();
    }
    // Expects the image to be known as a video target; its pixels may still be null, which callers
    // check themselves. EXPECT is used because ASSERT cannot return from a function with a result.
    VideoFrameView Picture() const {
        VideoFrameView frame;
        EXPECT_TRUE(VideoFrames::Find(*image, frame));
        return frame;
    }
    Image* image = nullptr;
};

TEST_F(DecodingTest, PicturesFollowTheClockAndAPlayingFrameAllocatesNothing) {
    VideoPlayer* player = MakePlayer(HouseClip("TankRush"));
    player->targetImage = image;
    player->Play();
    // Play registers the target image at once, but no picture is shown before a frame has run.
    EXPECT_EQ(Picture().rgba, nullptr);

    DecodedFrames(*player, 1, kDisplayFrame);
    const VideoFrameView first = Picture();
    ASSERT_NE(first.rgba, nullptr);
    EXPECT_EQ(first.width, 320);
    EXPECT_EQ(first.height, 180);
    EXPECT_GE(first.stride, 320 * 4);
    EXPECT_DOUBLE_EQ(player->length(), 3.0);
    // The view only points at the pixels, so they are copied for the comparison at the end. The
    // size goes by stride, since a row may be longer than 320 * 4 bytes.
    const std::vector<uint8_t> firstPixels(first.rgba, first.rgba + first.stride * first.height);

    // Display frames at 60 Hz: picture j (of a 30 fps clip) shows from j / 30 s on.
    int64_t allocations = 0;
    VideoFrameView frame;
    // k counts display frames from the start of the clip; the frame above was k = 1 and showed
    // picture 0. At k = 2 the time is 2 / 60 = 1 / 30 s and picture 1 is due; at k = 179 integer
    // division gives picture 89, the last of 90.
    for (int k = 2; k < 180; ++k) {
        ASSERT_TRUE(VideoFrames::WaitForDecoder(*player));
        {
            // Counts only the step and the lookup. Waiting for the decoder stays outside this
            // scope, so the check covers the work of a displayed frame and not the wait before it.
            test::AllocationCounter count;
            engine.Step(kDisplayFrame);
            VideoFrames::Find(*image, frame);
            allocations += count.allocations();
        }
        ASSERT_NE(frame.rgba, nullptr);
        EXPECT_EQ(frame.serial - first.serial, static_cast<uint64_t>(k / 2)) << "frame " << k;
    }
    EXPECT_EQ(allocations, 0);
    // Serials alone could advance over unchanged pixels, so the content is compared as well.
    EXPECT_NE(std::vector<uint8_t>(frame.rgba, frame.rgba + frame.stride * frame.height),
              firstPixels);
    EXPECT_EQ(ends, 0);
    // The end comes at the same frame as in a run that decodes nothing; the last picture stays.
    DecodedFrames(*player, 1, kDisplayFrame);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(Picture().serial - first.serial, 89u);
    EXPECT_EQ(errors, 0);
}

TEST_F(DecodingTest, ANewStartKeepsThePictureUntilItsFirstOneAndStopClearsIt) {
    VideoPlayer* player = MakePlayer(HouseClip("ArenaKing"));
    player->targetImage = image;
    player->Play();
    // 30 frames of 0.1 s make 3.0 s, so the clip has just ended and its last picture is still up.
    DecodedFrames(*player, 30, 0.1);
    EXPECT_EQ(ends, 1);
    const uint64_t last = Picture().serial;

    player->url = HouseClip("CityCrush");
    player->Play();
    EXPECT_EQ(Picture().serial, last);  // no empty frame between the clips
    DecodedFrames(*player, 1, kStep);
    // Serials keep rising from one clip to the next, so a larger one proves that the new clip's
    // picture has replaced the old.
    EXPECT_GT(Picture().serial, last);
    EXPECT_DOUBLE_EQ(player->time(), kStep);

    player->Stop();
    // Stop clears the pixels but leaves the image registered; Picture() would report a failure if
    // the lookup found nothing.
    EXPECT_EQ(Picture().rgba, nullptr);
    EXPECT_DOUBLE_EQ(player->time(), 0.0);
}

TEST_F(DecodingTest, DestroyingAPlayingPlayerStopsItsDecoder) {
    VideoPlayer* a = MakePlayer(HouseClip("TankRush"));
    VideoPlayer* b = MakePlayer(HouseClip("CityCrush"));
    a->targetImage = image;
    a->Play();
    b->Play();
    // Runs without waiting for the decoder, so the player may be destroyed while decoding is still
    // going on.
    Frames(3, kStep);
    Destroy(a->gameObject());
    // Destroy takes effect at the end of a frame, so one more step is needed before looking.
    Frames(1, kStep);
    VideoFrameView frame;
    // Unlike after Stop, the lookup itself fails: the destroyed player no longer claims the image.
    EXPECT_FALSE(VideoFrames::Find(*image, frame));
    // `b` is still decoding when the engine and its scene go away at the end of the test.
}

// --- Refused files -----------------------------------------------------------------------------

/// Writes a bad input into `dir` and returns the url to play.
using MakeInput = std::function<std::string(const TempFolder& dir)>;

using test::ReadBytes;
using test::WriteBytes;

/// A clip of `frames` grey pictures.
std::string SmallClip(const TempFolder& dir, const std::string& name, clipgen::ClipSettings s,
                      int frames) {
    const std::string path = dir.File(name);
    // Only red changes from picture to picture. The longest clip made here has 125 pictures, so
    // red ends at 40 + 124 = 164 and stays within a byte.
    WriteClip(path, s, frames, [](int i, std::vector<uint8_t>& rgba) {
        FillRgb(rgba, static_cast<uint8_t>(40 + i), 90, 140);
    });
    // A failed ASSERT inside WriteClip leaves only that helper, so the path is returned even then,
    // with the failure already recorded.
    return path;
}

// Holds a recipe and not a file: the input is made when the test reaches it, inside that test's
// temporary folder.
struct BadInput {
    const char* what;
    MakeInput make;
    /// The file's structure is fine, only pictures inside are damaged: a run that decodes
    /// nothing plays it by the clock.
    bool onlyDecodingSees = false;
};

const std::vector<BadInput>& BadInputs() {
    static const std::vector<BadInput> inputs = {
        {"a text file",
         [](const TempFolder& d) {
             // The .mp4 name is deliberate in these inputs: the refusal has to come from the
             // content, not from the extension.
             WriteBytes(d.File("notes.mp4"),
                        {'n', 'o', 't', ' ', 'a', ' ', 'v', 'i', 'd', 'e', 'o'});
             return d.File("notes.mp4");
         }},
        {"a PNG image",
         [](const TempFolder& d) {
             // 4 * 4 pixels of 4 bytes make the 64 bytes.
             WritePng(d.File("picture.mp4"), 4, 4, std::vector<uint8_t>(64, 200));
             return d.File("picture.mp4");
         }},
        {"an empty file",
         [](const TempFolder& d) {
             WriteBytes(d.File("empty.mp4"), {});
             return d.File("empty.mp4");
         }},
        {"a missing file", [](const TempFolder& d) { return d.File("missing.mp4"); }},
        {"a folder", [](const TempFolder& d) { return "file://" + d.File(""); }},
        {"an http address",
         [](const TempFolder&) { return std::string("http://127.0.0.1:9/a.mp4"); }},
        {"a clip cut at half",
         [](const TempFolder& d) {
             std::vector<uint8_t> bytes = ReadBytes(HouseClip("TankRush"));
             bytes.resize(bytes.size() / 2);
             WriteBytes(d.File("half.mp4"), bytes);
             return d.File("half.mp4");
         }},
        {"a clip with bytes flipped in the middle",
         [](const TempFolder& d) {
             std::vector<uint8_t> bytes = ReadBytes(HouseClip("TankRush"));
             // XOR with a value other than zero changes each of the 64 bytes, while the file's
             // length and everything around them stay the same. Without decoding the damage goes
             // unnoticed, hence the true below.
             for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
                 bytes[i] ^= 0xA5;
             WriteBytes(d.File("flipped.mp4"), bytes);
             return d.File("flipped.mp4");
         },
         true},
        {"MPEG-4 Part 2 video",
         [](const TempFolder& d) {
             clipgen::ClipSettings s;
             // The container is left at its default, so the encoder is what makes this clip
             // unacceptable; the next input does the reverse and changes only the container.
             s.width = 64, s.height = 36, s.encoder = "mpeg4";
             return SmallClip(d, "part2.mp4", s, 10);
         }},
        {"H.264 in Matroska",
         [](const TempFolder& d) {
             clipgen::ClipSettings s;
             s.width = 64, s.height = 36, s.container = "matroska";
             return SmallClip(d, "clip.mkv", s, 10);
         }},
        {"pictures wider than 1920",
         [](const TempFolder& d) {
             clipgen::ClipSettings s;
             // 16 pixels over the limit, with a small height so that the width alone is at fault.
             s.width = 1936, s.height = 16;
             return SmallClip(d, "wide.mp4", s, 2);
         }},
        {"a clip longer than 120 s",
         [](const TempFolder& d) {
             clipgen::ClipSettings s;
             // At one picture a second, 125 pictures last 125 s, just past the limit, and the tiny
             // size keeps encoding short.
             s.width = 16, s.height = 16, s.fps = 1, s.keyInterval = 250;
             return SmallClip(d, "long.mp4", s, 125);
         }},
    };
    return inputs;
}

/// Lines of the log that name `url`.
int LinesAbout(const LogCapture& log, const std::string& url) {
    // Info lines are left out, and the match includes the url, so a complaint about another input
    // is not counted.
    int n = 0;
    for (const LogCapture::Line& line : log.lines())
        if (line.level != LogLevel::Info &&
            line.text.starts_with("VideoPlayer: cannot play " + url))
            ++n;
    return n;
}

TEST_F(MediaTest, BadFilesStopPlaybackWithOneLogLineWhetherDecodedOrNot) {
    TempFolder dir;
    for (const bool decode : {true, false}) {
        // Both modes must refuse the same files, except those whose damage shows only in the
        // pictures.
        VideoFrames::SetDecodeWithoutRenderer(decode);
        for (const BadInput& input : BadInputs()) {
            SCOPED_TRACE(std::string(input.what) + (decode ? ", decoded" : ", by the clock"));
            const std::string url = input.make(dir);
            VideoPlayer* player = MakePlayer(url);
            Image* image = player->gameObject()->AddComponent<Image>();
            player->targetImage = image;
            // The counters belong to the fixture and would otherwise carry over from the previous
            // input. The log capture is new for each input for the same reason.
            ends = errors = 0;
            LogCapture log;
            player->Play();
            // Stops at the first event. 400 display frames are about 6.7 s, enough for the 3 s
            // flipped clip to reach its end at frame 180 when nothing is decoded.
            for (int i = 0; i < 400 && ends + errors == 0; ++i)
                DecodedFrames(*player, 1, kDisplayFrame);
            if (!decode && input.onlyDecodingSees) {
                EXPECT_EQ(ends, 1);
                EXPECT_EQ(errors, 0);
                EXPECT_TRUE(log.lines().empty());
                continue;
            }
            EXPECT_EQ(errors, 1);
            EXPECT_EQ(ends, 0);
            EXPECT_FALSE(player->isPlaying());
            EXPECT_EQ(LinesAbout(log, url), 1);
            // Together with the count above, this means the refusal is the only thing logged, with
            // no extra lines beside it.
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
            VideoFrameView frame;
            // A refused file still leaves the image registered as a target, only without a
            // picture.
            EXPECT_TRUE(VideoFrames::Find(*image, frame));
            EXPECT_EQ(frame.rgba, nullptr);
            Frames(5, kStep);
            EXPECT_EQ(errors, 1);  // once
            Destroy(player->gameObject());
        }
    }
}

}  // namespace
}  // namespace vorx::mediatest
