#pragma once
// Where the renderer finds the pictures of video players: the image a player targets shows the
// player's current picture instead of its sprite. Main thread only.
//
//   VideoFrameView frame;
//   if (VideoFrames::Find(image, frame)) {      // a player targets this image
//       if (frame.rgba) ...upload when frame.serial changed, draw it tinted by image.color
//       // else: no picture yet (or after Stop): draw nothing
//   }

#include <cstdint>

namespace vorx {

class Image;
class VideoPlayer;

/// A decoded picture: RGBA rows, top row first, owned by the player. Valid until the player's
/// next Update, Play, Stop or destruction (the frame's drawing is done long before).
struct VideoFrameView {
    const uint8_t* rgba = nullptr;  // null: the player shows no picture
    int width = 0, height = 0;      // pixels
    int stride = 0;                 // bytes from one row to the next (a multiple of 4)
    uint64_t source = 0;            // the player, unique per process (one texture each)
    uint64_t serial = 0;            // changes whenever the picture does
};

class VideoFrames {
public:
    /// True when a video player targets `image`; `frame` is then its current picture.
    static bool Find(const Image& image, VideoFrameView& frame);

    /// Players started from now on decode pictures even when no renderer draws frames (tests,
    /// benchmarks). Off by default: a run that draws nothing plays by the clock alone.
    static void SetDecodeWithoutRenderer(bool on);
    static bool decodeWithoutRenderer();
    /// Blocks until `player`'s decoder has filled its queue of pictures, reached the end or
    /// failed; false after `timeoutSeconds`. With it, tests and benchmarks step a decoding player
    /// on a manual clock and see the same pictures every run.
    static bool WaitForDecoder(const VideoPlayer& player, double timeoutSeconds = 10);
};

}  // namespace vorx
