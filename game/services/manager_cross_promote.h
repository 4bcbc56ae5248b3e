#pragma once
// ManagerCrossPromote: downloads the promotion videos of our other games into the media cache
// once, and when all of them are on the device opens the promotion panel and plays them one
// after another, in a loop. The panel's button opens the game being shown, or its store page.
//
// CrossPromotePlayer sits on the panel and restarts playback whenever the panel is shown again.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace vorx {

class GameObject;
class VideoPlayer;
struct WebResponse;

class ManagerCrossPromote : public Component {
public:
    static inline const std::string logTag = "ManagerCrossPromote";

    /// Shown when all videos are ready.
    std::vector<Ref<GameObject>> openingPanels;
    /// Hidden when all videos are ready.
    std::vector<Ref<GameObject>> closingPanels;
    Ref<VideoPlayer> videoPlayer;
    /// Index of the promoted game whose video is playing.
    int gameIndex = 0;
    /// Video download addresses and the promoted games' ids, in the same order.
    std::vector<std::string> vidUrls;
    std::vector<std::string> vidIds;
    /// Videos known to be in the cache.
    int checkCount = 0;
    bool hasSetup = false;

    /// Starts preparing the videos (the lists are filled); acts on its first call only.
    void Setup();
    /// Reads the download settings and makes room for what Setup and playback store, so that
    /// Setup on cached videos takes no allocation. Runs at Start; Setup runs it when Start has
    /// not yet.
    void Prepare();
    /// All videos counted → Ready.
    void Check();
    /// Switches the panels and starts playing.
    void Ready();
    /// Plays the video of `gameIndex` from the cache.
    void PlayVideo();
    /// End-of-video handler: the next video, and the first after the last.
    void VideoFinished(VideoPlayer& source);
    /// Error handler: a clip that cannot be played is dropped from the cache and skipped.
    void VideoFailed(VideoPlayer& source);
    /// Opens the promoted game being shown: starts it when installed, else its store page.
    void OpenCrossPromote();

    /// The promoted game's package name and store page.
    static std::string PackageName(const std::string& id) { return "com.Quenby." + id; }
    static std::string StorePage(const std::string& id) {
        return "market://details?id=com.Quenby." + id;
    }

    /// Downloads started and not finished (tests).
    int downloadsInFlight() const { return m_inFlight; }
    /// Downloads waiting for a free slot (tests).
    int downloadsQueued() const { return static_cast<int>(m_queue.size() - m_queueHead); }

    void Start() override;
    void OnDestroy() override;

private:
    struct Download {
        std::string id;
        std::string url;
    };
    void PruneCache() const;
    void StartDownloads();
    void Downloaded(const std::string& id, const WebResponse& response);

    std::vector<Download> m_queue;
    size_t m_queueHead = 0;
    int m_inFlight = 0;
    int m_failedInARow = 0;
    std::vector<uint64_t> m_requests;
    bool m_prepared = false;
    int m_parallel = 3;
    size_t m_maxBytes = 8u << 20;
};

class CrossPromotePlayer : public Component {
public:
    Ref<VideoPlayer> videoPlayer;

    void OnEnable() override;
};

}  // namespace vorx
