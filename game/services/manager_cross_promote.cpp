#include "game/services/manager_cross_promote.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/settings.h"
#include "engine/io/device.h"
#include "engine/io/files.h"
#include "engine/io/web_request.h"
#include "engine/media/video_player.h"
#include "game/storage/util_script.h"

namespace vorx {
namespace fs = std::filesystem;
namespace {

std::string CacheName(const std::string& id) {
    return id + ".mp4";
}

// Downloads are bounded: a promotion clip is a few hundred kilobytes, a handful at a time.
WebRequestOptions DownloadOptions() {
    WebRequestOptions o;
    o.connectTimeoutSeconds = 10;
    o.totalTimeoutSeconds = 120;
    o.maxBytes = static_cast<size_t>(
        std::clamp(Settings::GetInt("crosspromote.max_bytes", 8 << 20), 1, 64 << 20));
    return o;
}

int ParallelDownloads() {
    return std::clamp(Settings::GetInt("crosspromote.parallel", 3), 1, 8);
}

}  // namespace

void ManagerCrossPromote::Setup() {
    if (hasSetup) return;
    hasSetup = true;

    for (size_t n = 0; n < vidUrls.size() && n < vidIds.size(); ++n) {
        std::string& id = vidIds[n];
        if (id.find('!') != std::string::npos) {
            std::erase(id, '!');
            UtilScript::CacheDelete(CacheName(id));
        }
    }
    PruneCache();

    for (size_t n = 0; n < vidUrls.size() && n < vidIds.size(); ++n) {
        const std::string& id = vidIds[n];
        if (UtilScript::IsCached(CacheName(id))) {
            checkCount += 1;
            Check();
        } else {
            m_queue.push_back({id, vidUrls[n]});
        }
    }
    StartDownloads();
}

// Cache files of games no longer promoted go, as do the leftovers of interrupted writes.
void ManagerCrossPromote::PruneCache() const {
    const std::string& folder = UtilScript::CacheFolder();
    Files::RemoveStaleTemporaries(folder);
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& file = it->path();
        if (file.extension() != ".mp4") continue;
        const std::string stem = file.stem().string();
        if (std::find(vidIds.begin(), vidIds.end(), stem) == vidIds.end()) stale.push_back(file);
    }
    for (const fs::path& file : stale)
        UtilScript::CacheDelete(file.filename().string());
}

void ManagerCrossPromote::StartDownloads() {
    const int parallel = ParallelDownloads();
    while (m_inFlight < parallel && m_queueHead < m_queue.size()) {
        const Download d = m_queue[m_queueHead++];
        Debug::Log("Cross-promotion: fetching " + d.id);
        ++m_inFlight;
        const uint64_t request = WebRequest::Get(d.url, DownloadOptions(), this,
                                                 [this, id = d.id](const WebResponse& r) {
                                                     --m_inFlight;
                                                     Downloaded(id, r);
                                                     StartDownloads();
                                                 });
        if (request != 0) m_requests.push_back(request);
    }
}

void ManagerCrossPromote::Downloaded(const std::string& id, const WebResponse& response) {
    // Only a whole body that came with 200 counts; anything else leaves the video missing, and
    // the panel closed, for this run.
    if (!response.ok() || response.status != 200) return;
    UtilScript::Log(logTag, "Video Downloaded: " + id);
    UtilScript::CacheCreate(CacheName(id), response.body);
    checkCount += 1;
    Check();
}

void ManagerCrossPromote::Check() {
    if (checkCount == static_cast<int>(vidUrls.size())) Ready();
}

void ManagerCrossPromote::Ready() {
    if (!videoPlayer) return;
    for (const Ref<GameObject>& panel : closingPanels)
        if (panel) panel->SetActive(false);
    for (const Ref<GameObject>& panel : openingPanels)
        if (panel) panel->SetActive(true);
    videoPlayer->loopPointReached.AddListener(this, [this](VideoPlayer& p) {
        m_failedInARow = 0;
        VideoFinished(p);
    });
    videoPlayer->errorReceived.AddListener(this, [this](VideoPlayer& p) { VideoFailed(p); });
    PlayVideo();
}

void ManagerCrossPromote::PlayVideo() {
    VideoPlayer* player = videoPlayer.get();
    if (!player) return;
    // The lists may have been replaced by a shorter configuration since the last video.
    if (gameIndex >= static_cast<int>(vidIds.size())) gameIndex = 0;
    if (vidIds.empty()) {
        player->Stop();
        return;
    }
    // A plain path into the cache; ids were checked to be file-name safe.
    player->url = (fs::path(UtilScript::CacheFolder()) / CacheName(vidIds[gameIndex])).string();
    player->Play();
}

void ManagerCrossPromote::VideoFinished(VideoPlayer& /*source*/) {
    gameIndex += 1;
    if (gameIndex >= static_cast<int>(vidUrls.size())) gameIndex = 0;
    PlayVideo();
}

// A cached clip that cannot be played is damaged: it goes, so the next start downloads it again,
// and the loop moves on to the next one. When every clip has failed in a row the loop stops
// instead of trying again each frame.
void ManagerCrossPromote::VideoFailed(VideoPlayer& source) {
    if (gameIndex >= 0 && gameIndex < static_cast<int>(vidIds.size()))
        UtilScript::CacheDelete(CacheName(vidIds[gameIndex]));
    if (++m_failedInARow >= static_cast<int>(vidIds.size())) return;
    VideoFinished(source);
}

void ManagerCrossPromote::OpenCrossPromote() {
    if (gameIndex < 0 || gameIndex >= static_cast<int>(vidIds.size())) return;
    const std::string& id = vidIds[gameIndex];
    const std::string package = PackageName(id);
    if (Device::IsAppInstalled(package))
        Device::LaunchApp(package);
    else
        Device::OpenURL(StorePage(id));
}

void ManagerCrossPromote::OnDestroy() {
    for (uint64_t request : m_requests)
        WebRequest::Cancel(request);
    m_requests.clear();
}

void CrossPromotePlayer::OnEnable() {
    if (VideoPlayer* player = videoPlayer.get(); player && !player->url.empty()) player->Play();
}

}  // namespace vorx
