#pragma once
// VideoPlayer: plays a local MP4 file into a UI image.
//
// Frames are decoded on a worker thread ahead of the clock (FFmpeg inside); the renderer shows
// the current one in `targetImage`. Playback follows unscaled time, so a paused match does not
// freeze a menu clip. In a run that draws no frames (sim, tests) the player plays by the clock
// alone: it opens and checks the file, knows its length, and raises the end-of-video event on
// time without decoding pictures.
//
// Files are untrusted (they come from downloads): only an MP4 container with an H.264 video
// stream within the size and length caps (1920 x 1920 pixels, 120 s, 64 MiB) is played. A file
// that fails those checks, is cut short, or fails to decode mid-way stops playback with one log
// line and raises `errorReceived`; it never crashes the game. A run that draws no frames cannot
// see damage inside the pictures, only damage to the file's structure.
//
// While a player targets an image, the image shows the player's current picture tinted by its
// colour, stretched to its rectangle, and nothing before the first picture or after Stop.
//
//   player->url = "/path/to/clip.mp4";     // or "file:///path/to/clip.mp4"
//   player->loopPointReached.AddListener(this, [this](VideoPlayer& p) { Next(); });
//   player->Play();

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace vorx {

class Image;
class VideoPlayer;

/// Listeners of the end-of-video event, each tied to an owner: a listener whose owner has been
/// destroyed is skipped and dropped.
class VideoEvent {
public:
    using Listener = std::function<void(VideoPlayer&)>;
    void AddListener(Ref<Object> owner, Listener listener);
    void RemoveAllListeners();
    /// Makes room for `count` listeners, so adding them later takes no allocation.
    void Reserve(size_t count) { m_listeners.reserve(count); }
    int listenerCount() const { return static_cast<int>(m_listeners.size()); }
    /// Runs the listeners in order (the player; tests).
    void Invoke(VideoPlayer& player);

private:
    struct Entry {
        Ref<Object> owner;
        Listener listener;
    };
    std::vector<Entry> m_listeners;
};

class VideoPlayer final : public Component {
public:
    VideoPlayer();
    ~VideoPlayer() override;

    /// The file to play: a local path, or "file://" followed by one. Other schemes are refused
    /// by Play with a log line. Changing it while playing takes effect at the next Play.
    std::string url;
    /// The image whose picture is the current frame (drawn frames only; may be null).
    Ref<Image> targetImage;
    /// Raised on the main thread once each time the video reaches its end; playback stops there,
    /// on the last picture (the listener typically sets the next url and calls Play).
    VideoEvent loopPointReached;
    /// Raised on the main thread (in Update) once when the file was refused or failed mid-way;
    /// playback has stopped and the picture is cleared.
    VideoEvent errorReceived;

    /// Starts playback from the beginning (a new, changed, finished or failed source) or resumes
    /// a paused one. The previous picture stays until the new file's first one is ready. Ignored
    /// while the component is not active and enabled.
    void Play();
    /// Pauses at the current position.
    void Pause();
    /// Stops and rewinds; the picture is cleared.
    void Stop();

    bool isPlaying() const;
    /// Seconds into the video: advanced by unscaled frame time while playing, from the frame
    /// after Play (when decoding, from the first decoded picture on).
    double time() const;
    /// Length in seconds once the file is open (0 before, or when it was refused). Known at Play
    /// in a run that draws nothing; when decoding, from the Update after the worker opened it.
    double length() const;
    /// Picture size once the file is open (0 before), as length().
    int width() const;
    int height() const;

    void Update() override;
    void OnDisable() override;  // a hidden player stops, as the panel it sits on is hidden

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vorx
