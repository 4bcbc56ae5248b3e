#include "game/services/manager_cross_promote.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/settings.h"
#include "engine/io/device.h"
#include "engine/io/files.h"
#include "engine/io/web_request.h"
#include "engine/media/video_player.h"
#include "game/storage/util_script.h"

namespace vorx {
namespace {

constexpr std::string_view kVideoExtension = ".mp4";
// Room for the longest valid id with its extension.
constexpr size_t kNameRoom = 64 + kVideoExtension.size();

// The cache file name of `id`, put together without allocation for ids of a valid length.
class CacheFileName {
public:
    explicit CacheFileName(std::string_view id) {
        if (id.size() <= 64) {
            char* end = std::copy(id.begin(), id.end(), m_small.data());
            end = std::copy(kVideoExtension.begin(), kVideoExtension.end(), end);
            m_name = std::string_view(m_small.data(), static_cast<size_t>(end - m_small.data()));
        } else {
            m_large = std::string(id) + std::string(kVideoExtension);
            m_name = m_large;
        }
    }
    std::string_view view() const { return m_name; }

private:
    std::array<char, kNameRoom> m_small;
    std::string m_large;
    std::string_view m_name;
};

// Downloads are bounded: a promotion clip is a few hundred kilobytes, a handful at a time.
WebRequestOptions DownloadOptions(size_t maxBytes) {
    WebRequestOptions o;
    o.connectTimeoutSeconds = 10;
    o.totalTimeoutSeconds = 120;
    o.maxBytes = maxBytes;
    return o;
}

}  // namespace

void ManagerCrossPromote::Start() {
    Prepare();
}

void ManagerCrossPromote::Prepare() {
    if (m_prepared) return;
    m_prepared = true;
    m_maxBytes = static_cast<size_t>(
        std::clamp(Settings::GetInt("crosspromote.max_bytes", 8 << 20), 1, 64 << 20));
    m_parallel = std::clamp(Settings::GetInt("crosspromote.parallel", 3), 1, 8);
    // The cache folder is fixed on first use; the player's address is written in place.
    const std::string& folder = UtilScript::CacheFolder();
    if (VideoPlayer* player = videoPlayer.get()) {
        player->url.reserve(folder.size() + 1 + kNameRoom);
        player->loopPointReached.Reserve(player->loopPointReached.listenerCount() + 1);
        player->errorReceived.Reserve(player->errorReceived.listenerCount() + 1);
    }
}

void ManagerCrossPromote::Setup() {
    if (hasSetup) return;
    hasSetup = true;
    Prepare();

    for (size_t n = 0; n < vidUrls.size() && n < vidIds.size(); ++n) {
        std::string& id = vidIds[n];
        if (id.find('!') != std::string::npos) {
            std::erase(id, '!');
            UtilScript::CacheDelete(CacheFileName(id).view());
        }
    }
    PruneCache();

    for (size_t n = 0; n < vidUrls.size() && n < vidIds.size(); ++n) {
        const std::string& id = vidIds[n];
        if (UtilScript::IsCached(CacheFileName(id).view())) {
            checkCount += 1;
            Check();
        } else {
            m_queue.push_back({id, vidUrls[n]});
        }
    }
    StartDownloads();
}

// Cache files of games no longer promoted go, as do the leftovers of interrupted writes.
// The folder is read and tidied in place, without allocation.
void ManagerCrossPromote::PruneCache() const {
    const std::string& folder = UtilScript::CacheFolder();
    Files::RemoveStaleTemporaries(folder);
    DirectoryNames names(folder);
    for (std::string_view name; names.Next(name);) {
        // A video is "<id>.mp4"; a name that is only a dot and the extension is a hidden file.
        if (!name.ends_with(kVideoExtension) || name.size() == kVideoExtension.size()) continue;
        const std::string_view stem = name.substr(0, name.size() - kVideoExtension.size());
        if (std::find(vidIds.begin(), vidIds.end(), stem) == vidIds.end())
            UtilScript::CacheDelete(name);
    }
}

void ManagerCrossPromote::StartDownloads() {
    while (m_inFlight < m_parallel && m_queueHead < m_queue.size()) {
        const Download d = m_queue[m_queueHead++];
        Debug::Log("Cross-promotion: fetching " + d.id);
        ++m_inFlight;
        const uint64_t request = WebRequest::Get(d.url, DownloadOptions(m_maxBytes), this,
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
    UtilScript::CacheCreate(CacheFileName(id).view(), response.body);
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
    // A plain path into the cache; ids were checked to be file-name safe. Written in place: the
    // room was made in Prepare.
    const std::string& folder = UtilScript::CacheFolder();
    const std::string& id = vidIds[gameIndex];
    player->url.assign(folder);
    if (!folder.empty() && folder.back() != '/') player->url += '/';
    player->url += id;
    player->url += kVideoExtension;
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
        UtilScript::CacheDelete(CacheFileName(vidIds[gameIndex]).view());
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
