#pragma once
// One untrusted video file, opened, checked and decoded (FFmpeg inside). Used by the video
// player's worker thread and, in runs that draw nothing, by the player itself; the media
// benchmark drives it directly. Not for game code: play videos with VideoPlayer.
//
// Only an MP4-family container whose video stream is H.264 within VideoLimits is accepted.
// Every refusal comes back as a short reason ("not an MP4 file", "ends early: 24 of 90
// pictures"), never as a crash; the caller writes the log line.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vorx::media {

/// What a file may be before it is played.
struct VideoLimits {
    int maxWidth = 1920;  // pixels
    int maxHeight = 1920;
    double maxSeconds = 120;
    int64_t maxBytes = int64_t{64} << 20;
};

/// The local path a player url names: the url itself, or what follows "file://". Any other
/// scheme (http://, ftp://, ...) is refused with `reason` set.
bool LocalPathOf(std::string_view url, std::string& path, std::string& reason);

class VideoSource {
public:
    VideoSource();
    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    /// Opens local file `path` and checks its size, container, codec, picture size and declared
    /// length. False (with `reason`) when refused. While `cancel` (may be null) reads true, file
    /// reads fail at once, so a closing player never waits on a slow disk.
    bool Open(const std::string& path, const VideoLimits& limits, std::string& reason,
              const std::atomic<bool>* cancel = nullptr);
    /// Reads every packet to the end without decoding, right after Open: learns the real length
    /// and refuses a file that runs past the length cap or ends before its own index says. Leaves
    /// the source at its end (Open again to decode).
    bool Scan(std::string& reason);

    enum class Next { Frame, End, Error };
    /// Decodes the next picture as RGBA into `rgba` (height() rows of `stride` >= width() * 4
    /// bytes, top row first) and sets `seconds`, its time from the start of the video. End after
    /// the last picture; Error (with `reason`) for damaged data, a picture of another size than
    /// the header's, or a video that ends early or runs past the length cap.
    Next Decode(uint8_t* rgba, int stride, double& seconds, std::string& reason);

    int width() const;
    int height() const;
    /// Seconds: as the header says after Open; the end of the last picture after Scan or once
    /// Decode returned End.
    double length() const;
    /// Pictures the file's index lists (0 when it does not say).
    int64_t frameCount() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace vorx::media
