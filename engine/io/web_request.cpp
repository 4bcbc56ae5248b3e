#include "engine/io/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "engine/core/assert.h"
#include "engine/core/debug.h"

namespace vorx {
namespace {

WebRequestSystem* g_current = nullptr;
// Process-wide, so an id kept from an earlier system never matches a request of a later one.
uint64_t g_lastId = 0;

// The longest time-out set, taken for anything longer (infinity included): an hour is no limit
// for anything the game fetches, and keeps every value well inside a long.
constexpr double kMaxTimeoutSeconds = 3600;

// `seconds` as a time-out in milliseconds within [1 ms, kMaxTimeoutSeconds]; 0 (no time-out) for
// zero, negative or NaN.
long TimeoutMilliseconds(double seconds) {
    if (!(seconds > 0)) return 0;
    return std::max(
        1L, static_cast<long>(std::llround(std::min(seconds, kMaxTimeoutSeconds) * 1000.0)));
}

// Loopback addresses never go through a proxy: a proxy configured in the environment cannot
// reach this machine's own servers.
bool IsLoopbackHost(std::string_view host) {
    return host == "localhost" || host == "::1" || host == "[::1]" || host.starts_with("127.");
}

bool UrlIsLoopback(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool loopback = false;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* host = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
            loopback = IsLoopbackHost(host);
            curl_free(host);
        }
    }
    curl_url_cleanup(u);
    return loopback;
}

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Requests go nowhere and responses come from Deliver (a replay); for every system.
namespace {
bool g_playback = false;
}  // namespace

// --- Shared state ------------------------------------------------------------------------------

struct WebRequestSystem::Impl {
    // One transfer, owned by the worker while it runs.
    struct Job {
        uint64_t id = 0;
        std::string url;
        WebRequestOptions options;
        CURL* easy = nullptr;
        std::vector<uint8_t> body;
        bool overLimit = false;
        char errorText[CURL_ERROR_SIZE] = {};
    };
    struct Finished {
        uint64_t id = 0;
        WebResponse response;
    };
    // Main-thread side of a request: what to call when it finishes.
    struct Callback {
        uint64_t id = 0;
        std::string url;
        bool hasOwner = false;
        Ref<Object> owner;
        WebRequest::Done done;
    };

    // Guarded by `mutex`: the hand-over between the main thread and the worker.
    std::mutex mutex;
    std::vector<std::unique_ptr<Job>> incoming;
    std::vector<uint64_t> cancelled;
    std::vector<Finished> finished;
    bool stopping = false;
    // Set by the worker when `finished` has entries; the idle frame reads only this.
    std::atomic<bool> hasFinished{false};

    CURLM* multi = nullptr;
    std::thread worker;

    // Main thread only.
    std::vector<Callback> callbacks;
    std::vector<Finished> scratch;
    WebArrivalTap* tap = nullptr;
    // Playback: responses handed in by Deliver, by address, in the order they are to arrive.
    std::vector<std::pair<std::string, WebResponse>> due;

    /// Takes the callback of `match` out (it may start or cancel requests) and runs it unless
    /// its owner is gone; false when there is none (cancelled).
    template <class Match>
    bool Run(Match match, const WebResponse& response) {
        auto it = std::find_if(callbacks.begin(), callbacks.end(), match);
        if (it == callbacks.end()) return false;
        Callback cb = std::move(*it);
        callbacks.erase(it);
        if (tap) tap->Arrived(cb.url, response);
        if (cb.hasOwner && !cb.owner) return true;
        if (cb.done) cb.done(response);
        return true;
    }

    void Run();
    void Begin(std::unique_ptr<Job> job, std::vector<std::unique_ptr<Job>>& active,
               std::vector<Finished>& done);
    static Finished Complete(Job& job, CURLcode result);
    static size_t Write(char* data, size_t size, size_t count, void* user);
};

size_t WebRequestSystem::Impl::Write(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    size_t bytes = size * count;
    if (bytes > job->options.maxBytes - job->body.size()) {  // body.size() never exceeds the limit
        job->overLimit = true;
        return 0;  // anything but `bytes` aborts the transfer
    }
    job->body.insert(job->body.end(), data, data + bytes);
    return bytes;
}

void WebRequestSystem::Impl::Begin(std::unique_ptr<Job> job,
                                   std::vector<std::unique_ptr<Job>>& active,
                                   std::vector<Finished>& done) {
    CURL* easy = curl_easy_init();
    if (!easy) {
        Finished f;
        f.id = job->id;
        f.response.error = "could not start the web request";
        done.push_back(std::move(f));
        return;
    }
    job->easy = easy;
    const WebRequestOptions& o = job->options;
    curl_easy_setopt(easy, CURLOPT_URL, job->url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // An aborted transfer does not wait for its name lookup to give up: shutting the system down
    // (a scene runtime ending, the game quitting) never hangs on a slow resolver.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Vorx/" VORX_VERSION);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, job.get());
    if (const long ms = TimeoutMilliseconds(o.connectTimeoutSeconds))
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, ms);
    if (const long ms = TimeoutMilliseconds(o.totalTimeoutSeconds))
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms);
    if (const long ms = TimeoutMilliseconds(o.lowSpeedSeconds);
        ms > 0 && o.lowSpeedBytesPerSecond > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, o.lowSpeedBytesPerSecond);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, (ms + 999) / 1000);
    }
    // A declared length over the limit is refused before any body arrives.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<uint64_t>(o.maxBytes, INT64_MAX)));
    if (UrlIsLoopback(job->url)) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");

    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        done.push_back(Complete(*job, CURLE_FAILED_INIT));
        curl_easy_cleanup(easy);
        return;
    }
    active.push_back(std::move(job));
}

WebRequestSystem::Impl::Finished WebRequestSystem::Impl::Complete(Job& job, CURLcode result) {
    Finished f;
    f.id = job.id;
    long status = 0;
    if (job.easy) curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
    f.response.status = static_cast<int>(status);
    if (job.overLimit || result == CURLE_FILESIZE_EXCEEDED) {
        f.response.error =
            "response larger than " + std::to_string(job.options.maxBytes) + " bytes";
        return f;  // a cut-off body is of no use to anyone
    }
    if (result != CURLE_OK) {
        f.response.error = job.errorText[0] ? job.errorText : curl_easy_strerror(result);
        return f;
    }
    f.response.body = std::move(job.body);
    if (status >= 400) f.response.error = "HTTP status " + std::to_string(status);
    return f;
}

void WebRequestSystem::Impl::Run() {
    std::vector<std::unique_ptr<Job>> active;
    std::vector<std::unique_ptr<Job>> starting;
    std::vector<uint64_t> dropping;
    std::vector<Finished> done;

    auto release = [&](size_t i) {
        curl_multi_remove_handle(multi, active[i]->easy);
        curl_easy_cleanup(active[i]->easy);
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
    };

    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (stopping) break;
            starting.swap(incoming);
            dropping.swap(cancelled);
        }
        for (auto& job : starting)
            Begin(std::move(job), active, done);
        starting.clear();
        for (uint64_t id : dropping)
            for (size_t i = 0; i < active.size(); ++i)
                if (active[i]->id == id) {
                    release(i);
                    break;
                }
        dropping.clear();

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            for (size_t i = 0; i < active.size(); ++i)
                if (active[i]->easy == msg->easy_handle) {
                    done.push_back(Complete(*active[i], msg->data.result));
                    release(i);
                    break;
                }
        }

        if (!done.empty()) {
            std::lock_guard lock(mutex);
            for (Finished& f : done)
                finished.push_back(std::move(f));
            hasFinished.store(true, std::memory_order_release);
            done.clear();
        }
        // Sleeps until a socket is ready, a time-out is due or the main thread wakes it.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }

    while (!active.empty())
        release(active.size() - 1);
}

// --- WebRequest ------------------------------------------------------------------------------

uint64_t WebRequest::Get(std::string url, WebRequestOptions options, Done done) {
    WebRequestSystem* system = WebRequestSystem::Current();
    if (!system) {
        WebResponse r;
        r.error = "no web request system is running";
        if (done) done(r);
        return 0;
    }
    return system->Start(std::move(url), options, false, nullptr, std::move(done));
}

uint64_t WebRequest::Get(std::string url, WebRequestOptions options, Ref<Object> owner, Done done) {
    WebRequestSystem* system = WebRequestSystem::Current();
    if (!system) {
        WebResponse r;
        r.error = "no web request system is running";
        if (done && owner) done(r);
        return 0;
    }
    return system->Start(std::move(url), options, true, owner, std::move(done));
}

void WebRequest::Cancel(uint64_t id) {
    if (WebRequestSystem* system = WebRequestSystem::Current()) system->Drop(id);
}

// --- The system ------------------------------------------------------------------------------

WebRequestSystem::WebRequestSystem(Engine& engine)
    : m_engine(&engine), m_impl(std::make_unique<Impl>()) {
    VORX_ASSERT(!g_current && "only one WebRequestSystem may be installed at a time");
    InitCurlOnce();
    m_impl->multi = curl_multi_init();
    m_impl->callbacks.reserve(16);
    m_impl->scratch.reserve(16);
    m_impl->finished.reserve(16);
    if (m_impl->multi)
        m_impl->worker = std::thread([impl = m_impl.get()] { impl->Run(); });
    else
        Debug::LogError("Web requests are unavailable: the HTTP library could not start");
    g_current = this;
    engine.AddSystem(this);
}

WebRequestSystem::~WebRequestSystem() {
    if (m_impl->worker.joinable()) {
        {
            std::lock_guard lock(m_impl->mutex);
            m_impl->stopping = true;
        }
        curl_multi_wakeup(m_impl->multi);
        m_impl->worker.join();
    }
    if (m_impl->multi) curl_multi_cleanup(m_impl->multi);
    // The engine may already be gone when the system outlives it.
    if (Engine::HasCurrent() && &Engine::Current() == m_engine) m_engine->RemoveSystem(this);
    if (g_current == this) g_current = nullptr;
}

WebRequestSystem* WebRequestSystem::Current() {
    return g_current;
}

int WebRequestSystem::pendingCount() const {
    return static_cast<int>(m_impl->callbacks.size());
}

uint64_t WebRequestSystem::Start(std::string url, const WebRequestOptions& options, bool hasOwner,
                                 Ref<Object> owner, WebRequest::Done done) {
    Impl& impl = *m_impl;
    uint64_t id = ++g_lastId;
    auto job = std::make_unique<Impl::Job>();
    job->id = id;
    job->url = std::move(url);
    job->options = options;
    impl.callbacks.push_back({id, job->url, hasOwner, owner, std::move(done)});
    // A replay's requests go nowhere: their recorded responses come through Deliver.
    if (g_playback) return id;
    if (!impl.worker.joinable()) {
        // Completes through the frame loop like any failed transfer.
        std::lock_guard lock(impl.mutex);
        Impl::Finished f;
        f.id = id;
        f.response.error = "web requests are unavailable";
        impl.finished.push_back(std::move(f));
        impl.hasFinished.store(true, std::memory_order_release);
        return id;
    }
    {
        std::lock_guard lock(impl.mutex);
        impl.incoming.push_back(std::move(job));
    }
    curl_multi_wakeup(impl.multi);
    return id;
}

void WebRequestSystem::Drop(uint64_t id) {
    Impl& impl = *m_impl;
    auto it = std::find_if(impl.callbacks.begin(), impl.callbacks.end(),
                           [id](const Impl::Callback& c) { return c.id == id; });
    if (it == impl.callbacks.end()) return;
    impl.callbacks.erase(it);
    if (!impl.worker.joinable() || g_playback) return;
    {
        std::lock_guard lock(impl.mutex);
        impl.cancelled.push_back(id);
    }
    curl_multi_wakeup(impl.multi);
}

void WebRequestSystem::FrameStep(float /*dt*/, float /*unscaledDt*/) {
    Impl& impl = *m_impl;
    if (g_playback) {
        // Each handed-in response goes to the earliest request for its address still waiting;
        // one whose request has not been started yet waits for it.
        size_t kept = 0;
        for (size_t i = 0; i < impl.due.size(); ++i) {
            const std::string& url = impl.due[i].first;
            auto waiting = [&url](const Impl::Callback& c) { return c.url == url; };
            if (std::none_of(impl.callbacks.begin(), impl.callbacks.end(), waiting)) {
                if (kept != i) impl.due[kept] = std::move(impl.due[i]);
                ++kept;
                continue;
            }
            const WebResponse delivered = std::move(impl.due[i].second);
            impl.Run(waiting, delivered);
        }
        impl.due.resize(kept);
        return;
    }
    if (!impl.hasFinished.load(std::memory_order_acquire)) return;
    {
        std::lock_guard lock(impl.mutex);
        impl.scratch.swap(impl.finished);
        impl.hasFinished.store(false, std::memory_order_relaxed);
    }
    for (Impl::Finished& f : impl.scratch) {
        // Cancelled meanwhile when the callback is gone.
        const uint64_t id = f.id;
        impl.Run([id](const Impl::Callback& c) { return c.id == id; }, f.response);
    }
    impl.scratch.clear();
}

void WebRequestSystem::SetTap(WebArrivalTap* tap) {
    m_impl->tap = tap;
}

void WebRequestSystem::SetPlayback(bool on) {
    g_playback = on;
}

void WebRequestSystem::Deliver(std::string url, WebResponse response) {
    m_impl->due.emplace_back(std::move(url), std::move(response));
}

}  // namespace vorx
