#include "engine/media/video_player.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/time.h"
#include "engine/media/video_frames.h"
#include "engine/media/video_source.h"
#include "engine/ui/image.h"

namespace vorx {
namespace {

/// Pictures in flight per player: the one shown and up to three decoded ahead of the clock.
constexpr int kSlots = 4;
/// Picture times and the end are compared with this slack: rounding of the file's time base.
constexpr int64_t kSlackNs = 1000;

bool g_decodeWithoutRenderer = false;
uint64_t g_lastSource = 0;

enum class PlayState { Idle, Playing, Paused, Ended, Failed };

}  // namespace

// --- The ring of decoded pictures --------------------------------------------------------------

// Shared by the main thread and the player's worker. The worker owns the slots that are not
// busy: it decodes into one, then queues it. The main thread takes queued slots in order as the
// clock passes their time and frees the one it showed before; the renderer reads the shown slot
// on the main thread, which the worker never touches. Buffers are allocated by the worker, once
// per picture size, so a playing frame allocates nothing.
struct FrameRing {
    struct Slot {
        std::vector<uint8_t> rgba;
        int width = 0, height = 0, stride = 0;
        int64_t ns = 0;  // picture time from the start of the video
        uint64_t serial = 0;
        bool busy = false;  // queued or shown
    };

    std::mutex mutex;
    std::condition_variable changed;  // a slot was queued or freed, or the worker stopped

    // Guarded by `mutex`.
    std::array<Slot, kSlots> slots;
    std::array<int, kSlots> queue{};  // decoded slots in picture order
    int head = 0, count = 0;
    int shown = -1;  // written by the main thread only
    uint64_t lastSerial = 0;
    // The worker's report.
    bool opened = false, finished = false, failed = false;
    bool idle = false;  // the worker waits for a free slot: every slot is busy
    bool stop = false;
    std::string reason;
    int width = 0, height = 0;
    double length = 0;

    int FreeSlot() const {
        for (int i = 0; i < kSlots; ++i)
            if (!slots[i].busy) return i;
        return -1;
    }
    /// For a new worker: empties the queue, keeps the shown picture.
    void Reset() {
        for (int i = 0; i < kSlots; ++i)
            slots[i].busy = i == shown;
        head = count = 0;
        opened = finished = failed = idle = stop = false;
        reason.clear();
    }
};

// --- The player's state ------------------------------------------------------------------------

struct VideoPlayer::Impl {
    explicit Impl(VideoPlayer& owner) : player(owner), source(++g_lastSource) {}
    ~Impl() { StopWorker(); }

    VideoPlayer& player;
    const uint64_t source;
    PlayState state = PlayState::Idle;
    std::string playingUrl;  // the url the current playback started from
    bool decoding = false;   // this playback decodes pictures (else it follows the clock only)
    int64_t timeNs = 0;
    int64_t lastUnscaledNs = 0;
    bool clockRunning = false;
    bool errorPending = false;
    double length = 0;
    int width = 0, height = 0;
    bool infoKnown = false;

    // Decoding.
    FrameRing ring;
    std::thread worker;
    std::atomic<bool> cancel{false};

    void Start();
    void Fail(const std::string& reason);
    void StopWorker();
    void ClearPicture();
    int64_t lengthNs() const { return SecondsToNs(length); }
    /// Advances the clock by `dt`; true when the video reached its end in this step.
    bool Step(int64_t dt);
    bool StepDecoding(int64_t dt);
    void Run(std::string path);
};

namespace {
// Every live player, for the renderer to find the picture of an image. Never destroyed: a player
// may outlive static destruction in a program that keeps its scene to the end.
std::vector<VideoPlayer::Impl*>& Players() {
    static auto* players = new std::vector<VideoPlayer::Impl*>;
    return *players;
}
}  // namespace

void VideoPlayer::Impl::Start() {
    StopWorker();
    errorPending = false;
    if (player.url != playingUrl) {
        length = 0;
        width = height = 0;
        infoKnown = false;
    }
    playingUrl = player.url;
    timeNs = 0;
    lastUnscaledNs = Time::unscaledNs();
    clockRunning = false;
    state = PlayState::Playing;

    std::string path, reason;
    if (!media::LocalPathOf(playingUrl, path, reason)) return Fail(reason);
    decoding = Application::drawsFrames() || g_decodeWithoutRenderer;
    if (!decoding) {
        // No pictures: the file is checked and its packets counted here, at once, so the end
        // comes at the same frame in every run.
        media::VideoSource source;
        if (!source.Open(path, media::VideoLimits{}, reason) || !source.Scan(reason))
            return Fail(reason);
        width = source.width();
        height = source.height();
        length = source.length();
        infoKnown = true;
        clockRunning = true;
        return;
    }
    {
        std::lock_guard lock(ring.mutex);
        ring.Reset();
    }
    cancel.store(false);
    try {
        worker = std::thread(&Impl::Run, this, std::move(path));
    } catch (const std::system_error&) {
        Fail("no thread to decode on");
    }
}

void VideoPlayer::Impl::Fail(const std::string& reason) {
    Debug::LogWarning("VideoPlayer: cannot play " + playingUrl + ": " + reason);
    StopWorker();
    ClearPicture();
    state = PlayState::Failed;
    errorPending = true;
}

void VideoPlayer::Impl::StopWorker() {
    if (!worker.joinable()) return;
    {
        std::lock_guard lock(ring.mutex);
        ring.stop = true;
    }
    cancel.store(true);
    ring.changed.notify_all();
    worker.join();
}

void VideoPlayer::Impl::ClearPicture() {
    std::lock_guard lock(ring.mutex);
    if (ring.shown >= 0) ring.slots[ring.shown].busy = false;
    ring.shown = -1;
}

bool VideoPlayer::Impl::Step(int64_t dt) {
    if (decoding) return StepDecoding(dt);
    timeNs += dt;
    if (timeNs + kSlackNs < lengthNs()) return false;
    timeNs = lengthNs();
    return true;
}

bool VideoPlayer::Impl::StepDecoding(int64_t dt) {
    bool freed = false, ended = false, failed = false;
    std::string reason;
    {
        std::lock_guard lock(ring.mutex);
        if (!infoKnown && ring.opened) {
            width = ring.width;
            height = ring.height;
            length = ring.length;
            infoKnown = true;
        }
        // The clock waits for the first picture, then runs.
        if (ring.count > 0) clockRunning = true;
        if (clockRunning) timeNs += dt;
        if (infoKnown) timeNs = std::min(timeNs, lengthNs());  // a slow decoder catches up
        // The newest picture whose time has come; the ones it overtakes are dropped.
        while (ring.count > 0 && ring.slots[ring.queue[ring.head]].ns <= timeNs + kSlackNs) {
            if (ring.shown >= 0) {
                ring.slots[ring.shown].busy = false;
                freed = true;
            }
            ring.shown = ring.queue[ring.head];
            ring.head = (ring.head + 1) % kSlots;
            --ring.count;
        }
        if (freed) ring.idle = false;
        // What the worker reported counts once every picture before it was shown.
        if (ring.count == 0 && ring.failed) {
            failed = true;
            reason = ring.reason;
        } else if (ring.count == 0 && ring.finished) {
            length = ring.length;
            ended = timeNs + kSlackNs >= lengthNs();
        }
    }
    if (freed) ring.changed.notify_all();
    if (failed) {
        Fail(reason);
        return false;
    }
    if (!ended) return false;
    timeNs = lengthNs();
    StopWorker();  // it has finished: this only joins it
    return true;
}

void VideoPlayer::Impl::Run(std::string path) {
    // First the whole file is read without decoding (real length, cut-off files refused before
    // any picture shows), then it is opened again and decoded.
    media::VideoSource source;
    const media::VideoLimits limits;
    std::string reason;
    bool ok = source.Open(path, limits, reason, &cancel) && source.Scan(reason);
    const double scanned = source.length();
    ok = ok && source.Open(path, limits, reason, &cancel);
    {
        std::lock_guard lock(ring.mutex);
        if (!ok) {
            ring.failed = true;
            ring.reason = std::move(reason);
        } else {
            ring.opened = true;
            ring.width = source.width();
            ring.height = source.height();
            ring.length = scanned;
        }
    }
    ring.changed.notify_all();
    if (!ok) return;

    const int width = source.width(), height = source.height();
    const int stride = (width * 4 + 15) & ~15;  // rows 16-byte aligned for the converter
    for (;;) {
        int slot = -1;
        {
            std::unique_lock lock(ring.mutex);
            while (!ring.stop && (slot = ring.FreeSlot()) < 0) {
                ring.idle = true;
                ring.changed.notify_all();
                ring.changed.wait(lock);
            }
            if (ring.stop) return;
            ring.idle = false;
            ring.slots[slot].busy = true;
        }
        // The slot is this thread's until it is queued.
        FrameRing::Slot& s = ring.slots[slot];
        const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
        if (s.rgba.size() != bytes) s.rgba.resize(bytes);
        s.width = width;
        s.height = height;
        s.stride = stride;
        double seconds = 0;
        const media::VideoSource::Next next = source.Decode(s.rgba.data(), stride, seconds, reason);
        {
            std::lock_guard lock(ring.mutex);
            if (next == media::VideoSource::Next::Frame) {
                s.ns = SecondsToNs(seconds);
                s.serial = ++ring.lastSerial;
                ring.queue[(ring.head + ring.count) % kSlots] = slot;
                ++ring.count;
            } else {
                s.busy = false;
                if (next == media::VideoSource::Next::End) {
                    ring.finished = true;
                    ring.length = source.length();
                } else {
                    ring.failed = true;
                    ring.reason = std::move(reason);
                }
            }
        }
        ring.changed.notify_all();
        if (next != media::VideoSource::Next::Frame) return;
    }
}

// --- VideoEvent --------------------------------------------------------------------------------

void VideoEvent::AddListener(Ref<Object> owner, Listener listener) {
    m_listeners.push_back({owner, std::move(listener)});
}

void VideoEvent::RemoveAllListeners() {
    m_listeners.clear();
}

void VideoEvent::Invoke(VideoPlayer& player) {
    std::erase_if(m_listeners, [](const Entry& e) { return !e.owner; });
    // Run from a copy: a listener may add or remove listeners.
    const std::vector<Entry> listeners = m_listeners;
    for (const Entry& e : listeners)
        if (e.owner && e.listener) e.listener(player);
}

// --- VideoPlayer -------------------------------------------------------------------------------

VideoPlayer::VideoPlayer() : m_impl(std::make_unique<Impl>(*this)) {
    Players().push_back(m_impl.get());
}

VideoPlayer::~VideoPlayer() {
    std::erase(Players(), m_impl.get());
}

void VideoPlayer::Play() {
    if (!isActiveAndEnabled()) return;
    Impl& m = *m_impl;
    const bool sameSource = url == m.playingUrl;
    if (m.state == PlayState::Playing && sameSource) return;
    if (m.state == PlayState::Paused && sameSource) {
        m.state = PlayState::Playing;
        m.lastUnscaledNs = Time::unscaledNs();
        return;
    }
    m.Start();
}

void VideoPlayer::Pause() {
    if (m_impl->state == PlayState::Playing) m_impl->state = PlayState::Paused;
}

void VideoPlayer::Stop() {
    Impl& m = *m_impl;
    m.StopWorker();
    m.ClearPicture();
    m.state = PlayState::Idle;
    m.timeNs = 0;
    m.clockRunning = false;
    m.errorPending = false;
}

bool VideoPlayer::isPlaying() const {
    return m_impl->state == PlayState::Playing;
}
double VideoPlayer::time() const {
    return static_cast<double>(m_impl->timeNs) * 1e-9;
}
double VideoPlayer::length() const {
    return m_impl->length;
}
int VideoPlayer::width() const {
    return m_impl->width;
}
int VideoPlayer::height() const {
    return m_impl->height;
}

void VideoPlayer::Update() {
    Impl& m = *m_impl;
    bool ended = false;
    if (m.state == PlayState::Playing) {
        const int64_t now = Time::unscaledNs();
        const int64_t dt = now - m.lastUnscaledNs;
        m.lastUnscaledNs = now;
        ended = m.Step(dt);
        if (ended) m.state = PlayState::Ended;
    }
    // Listeners run last: they may Play the next clip, Stop, or destroy this player's object.
    if (m.errorPending) {
        m.errorPending = false;
        errorReceived.Invoke(*this);
    } else if (ended) {
        loopPointReached.Invoke(*this);
    }
}

void VideoPlayer::OnDisable() {
    Stop();
}

// --- VideoFrames -------------------------------------------------------------------------------

bool VideoFrames::Find(const Image& image, VideoFrameView& frame) {
    for (const VideoPlayer::Impl* p : Players()) {
        if (p->player.targetImage.get() != &image) continue;
        frame = VideoFrameView{};
        frame.source = p->source;
        // The shown slot changes on this thread only: no lock needed to read it.
        if (p->ring.shown >= 0) {
            const FrameRing::Slot& s = p->ring.slots[p->ring.shown];
            frame.rgba = s.rgba.data();
            frame.width = s.width;
            frame.height = s.height;
            frame.stride = s.stride;
            frame.serial = s.serial;
        }
        return true;
    }
    return false;
}

void VideoFrames::SetDecodeWithoutRenderer(bool on) {
    g_decodeWithoutRenderer = on;
}

bool VideoFrames::decodeWithoutRenderer() {
    return g_decodeWithoutRenderer;
}

bool VideoFrames::WaitForDecoder(const VideoPlayer& player, double timeoutSeconds) {
    for (VideoPlayer::Impl* p : Players()) {
        if (&p->player != &player) continue;
        if (!p->worker.joinable()) return true;
        std::unique_lock lock(p->ring.mutex);
        return p->ring.changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [p] {
            return p->ring.idle || p->ring.finished || p->ring.failed;
        });
    }
    return true;
}

}  // namespace vorx
