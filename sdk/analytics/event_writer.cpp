#include "sdk/analytics/event_writer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/core/format.h"

namespace vorx::analytics::detail {
namespace fs = std::filesystem;

namespace {

// Seconds a POST may take while the system shuts down: quitting must not wait on a network.
constexpr double kClosingPostSeconds = 1;

long Milliseconds(double seconds) {
    return std::max(1L, static_cast<long>(std::llround(seconds * 1000.0)));
}

// One part of `url` as the HTTP library reads it; empty when the address does not parse or has
// no such part.
std::string UrlPart(const std::string& url, CURLUPart part) {
    std::string value;
    CURLU* u = curl_url();
    if (!u) return value;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(u, part, &text, 0) == CURLUE_OK && text) {
            value = text;
            curl_free(text);
        }
    }
    curl_url_cleanup(u);
    return value;
}

// "2025-03-01T10:00:00.123Z"
std::string TimeText(int64_t unixMs) {
    std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
    int ms = static_cast<int>(unixMs % 1000);
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    std::tm t{};
    gmtime_r(&seconds, &t);
    char text[64];  // room for any year the calendar can hold
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms);
    return text;
}

// The collector's answer is of no interest: read and forget it.
size_t Discard(char* /*data*/, size_t size, size_t count, void* /*user*/) {
    return size * count;
}

// True when the last byte of the file at `path` (size > 0) is a line end.
bool EndsWithLineEnd(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return true;  // nothing we could repair
    int last = '\n';
    if (std::fseek(f, -1, SEEK_END) == 0) last = std::fgetc(f);
    std::fclose(f);
    return last == '\n' || last == EOF;
}

}  // namespace

// --- Checks and the line format ------------------------------------------------------------------

const char* CheckCollectorUrl(const std::string& url) {
    std::string scheme = UrlPart(url, CURLUPART_SCHEME);
    if (scheme.empty()) return "it is not a valid address";
    if (scheme == "https") return nullptr;
    if (scheme == "http" && UrlPart(url, CURLUPART_HOST) == "127.0.0.1") return nullptr;
    return "only https addresses (or http://127.0.0.1 for tests) are accepted";
}

std::string JsonLine(const Event& event, const std::string& session) {
    nlohmann::ordered_json j;
    j["time"] = TimeText(event.unixMs);
    j["seq"] = event.seq;
    j["service"] = std::string(ServiceName(event.service));
    j["session"] = session;
    j["event"] = event.name;
    nlohmann::ordered_json& params = j["params"] = nlohmann::ordered_json::object();
    for (const auto& [key, value] : event.params)
        params[key] = value;
    if (event.value) j["value"] = *event.value;
    if (event.version) j["version"] = *event.version;
    // Bytes that are not UTF-8 become U+FFFD: a line is always valid JSON.
    std::string line = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    line += '\n';
    return line;
}

// --- One service's output ------------------------------------------------------------------------

struct EventWriter::Output {
    Service service = Service::Engine;
    std::string path;
    std::string batch;          // this round's lines
    bool tailChecked = false;   // a line cut off in an earlier run has been closed
    bool writeFailing = false;  // reported; quiet until a write succeeds again

    std::string url;  // empty: no collector
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    bool postFailing = false;  // reported; quiet until a POST succeeds again
    double backoffSeconds = 0;
    SteadyClock::time_point pausedUntil{};

    ~Output() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }

    std::string_view name() const { return ServiceName(service); }
    /// Appends `batch` to the file, moving the file to ".1" whenever the next line would take
    /// it over `maxBytes`. Returns the reason of a failure, empty on success.
    std::string Append(size_t maxBytes);
    /// Sends `batch` to the collector; returns the reason of a failure, empty on success.
    /// `closing`: the system is shutting down and waits for this, so the time-outs are short.
    std::string Post(const AnalyticsOptions& options, bool closing);
};

std::string EventWriter::Output::Append(size_t maxBytes) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    size_t size = 0;
    if (auto bytes = fs::file_size(path, ec); !ec) size = static_cast<size_t>(bytes);
    bool closeLine = false;
    if (!tailChecked) {
        tailChecked = true;
        closeLine = size > 0 && !EndsWithLineEnd(path);
    }
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return std::strerror(errno);
    if (closeLine && std::fputc('\n', f) != EOF) ++size;

    const std::string older = path + ".1";
    size_t pos = 0;
    while (pos < batch.size()) {
        // The run of whole lines that still fits (at least one line, into an empty file).
        size_t end = pos;
        while (end < batch.size()) {
            size_t next = batch.find('\n', end);
            next = next == std::string::npos ? batch.size() : next + 1;
            if (size + (next - pos) > maxBytes && (size > 0 || end > pos)) break;
            end = next;
        }
        if (end == pos) {  // the file is full: it becomes the older half
            std::fclose(f);
            if (std::rename(path.c_str(), older.c_str()) != 0) return std::strerror(errno);
            size = 0;
            f = std::fopen(path.c_str(), "ab");
            if (!f) return std::strerror(errno);
            continue;
        }
        if (std::fwrite(batch.data() + pos, 1, end - pos, f) != end - pos) {
            std::string why = std::strerror(errno);
            std::fclose(f);
            return why;
        }
        size += end - pos;
        pos = end;
    }
    if (std::fclose(f) != 0) return std::strerror(errno);
    return {};
}

std::string EventWriter::Output::Post(const AnalyticsOptions& options, bool closing) {
    if (!easy) {
        easy = curl_easy_init();
        if (!easy) return "the HTTP library could not start";
        const std::string scheme = UrlPart(url, CURLUPART_SCHEME);
        headers = curl_slist_append(headers, "Content-Type: application/x-ndjson");
        // Bodies over 1 KiB would otherwise wait for a "100 Continue" first.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Exactly the accepted scheme, and no redirects: the batch goes where it was configured.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, scheme.c_str());
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Vorx/" VORX_VERSION);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
        // Plain http is accepted for 127.0.0.1 only, which no proxy can reach.
        if (scheme == "http") curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    }
    errorText[0] = '\0';
    const double limit = closing ? kClosingPostSeconds : 1e9;
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     Milliseconds(std::min(options.postConnectSeconds, limit)));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     Milliseconds(std::min(options.postTotalSeconds, limit)));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, batch.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(batch.size()));
    CURLcode result = curl_easy_perform(easy);
    if (result != CURLE_OK) return errorText[0] ? errorText : curl_easy_strerror(result);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) return "HTTP status " + fmt::Int(status);
    return {};
}

// --- The worker ----------------------------------------------------------------------------------

EventWriter::EventWriter(WriterConfig config) : m_config(std::move(config)) {
    static std::once_flag curlOnce;
    std::call_once(curlOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    AnalyticsOptions& o = m_config.options;
    o.batchEvents = std::max<size_t>(o.batchEvents, 1);
    o.maxQueuedEvents = std::max(o.maxQueuedEvents, o.batchEvents);
    for (int i = 0; i < kServiceCount; ++i) {
        auto out = std::make_unique<Output>();
        out->service = static_cast<Service>(i);
        out->path =
            (fs::path(m_config.folder) / (std::string(ServiceName(out->service)) + ".jsonl"))
                .string();
        out->url = m_config.collectors[static_cast<size_t>(i)];
        m_outputs[static_cast<size_t>(i)] = std::move(out);
    }
    m_incoming.reserve(o.batchEvents);
    m_worker = std::thread([this] { Run(); });
}

EventWriter::~EventWriter() {
    Stop();
}

void EventWriter::Stop() {
    if (!m_worker.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

bool EventWriter::Push(Event&& event) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_incoming.size() >= m_config.options.maxQueuedEvents) return false;
        // The first event starts the batch's clock; a full batch is written at once.
        if (m_incoming.empty()) {
            m_firstQueued = SteadyClock::now();
            wake = true;
        }
        m_incoming.push_back(std::move(event));
        wake = wake || m_incoming.size() == m_config.options.batchEvents;
    }
    if (wake) m_wake.notify_one();
    return true;
}

void EventWriter::CheckFolder(uint64_t checkId) {
    {
        std::lock_guard lock(m_mutex);
        m_checks.push_back(checkId);
    }
    m_wake.notify_one();
}

void EventWriter::Flush() {
    if (!m_worker.joinable()) return;
    std::unique_lock lock(m_mutex);
    const uint64_t target = ++m_flushWanted;
    m_wake.notify_one();
    m_flushed.wait(lock, [&] { return m_flushDone >= target; });
}

void EventWriter::TakeNotes(std::vector<Note>& out) {
    std::lock_guard lock(m_mutex);
    for (Note& n : m_notes)
        out.push_back(std::move(n));
    m_notes.clear();
    m_hasNotes.store(false, std::memory_order_relaxed);
}

void EventWriter::AddNote(Note::Kind kind, std::string text, uint64_t checkId) {
    std::lock_guard lock(m_mutex);
    m_notes.push_back({kind, std::move(text), checkId});
    m_hasNotes.store(true, std::memory_order_release);
}

void EventWriter::Run() {
    const auto batchWait = std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(std::max(0.0, m_config.options.batchSeconds)));
    std::vector<Event> events;
    events.reserve(m_config.options.batchEvents);
    std::vector<uint64_t> checks;

    std::unique_lock lock(m_mutex);
    for (;;) {
        // Sleep until there is a reason to work: a full or due batch, a check, a flush, the end.
        for (;;) {
            if (m_stopping || m_flushWanted != m_flushDone || !m_checks.empty() ||
                m_incoming.size() >= m_config.options.batchEvents)
                break;
            if (m_incoming.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const auto due = m_firstQueued + batchWait;
            if (SteadyClock::now() >= due) break;
            m_wake.wait_until(lock, due);
        }
        events.swap(m_incoming);
        checks.swap(m_checks);
        const uint64_t flushTarget = m_flushWanted;
        const bool stopping = m_stopping;
        lock.unlock();

        for (uint64_t id : checks) {
            std::error_code ec;
            fs::create_directories(m_config.folder, ec);
            const bool ready = fs::is_directory(m_config.folder, ec);
            AddNote(ready ? Note::Kind::FolderReady : Note::Kind::FolderFailed, {}, id);
        }
        checks.clear();
        if (!events.empty()) WriteAll(events, stopping);
        events.clear();

        lock.lock();
        m_flushDone = flushTarget;
        m_flushed.notify_all();
        // The system is being destroyed: nothing is queued after this point.
        if (stopping && m_incoming.empty()) return;
    }
}

void EventWriter::WriteAll(std::vector<Event>& events, bool closing) {
    for (auto& out : m_outputs)
        out->batch.clear();
    for (const Event& e : events)
        m_outputs[static_cast<size_t>(e.service)]->batch += JsonLine(e, m_config.sessionId);

    for (auto& outPtr : m_outputs) {
        Output& out = *outPtr;
        if (out.batch.empty()) continue;
        std::string why = out.Append(m_config.options.maxFileBytes);
        if (!why.empty()) {
            if (!out.writeFailing)
                AddNote(Note::Kind::Error, "Analytics (" + std::string(out.name()) +
                                               "): cannot write " + out.path + " (" + why +
                                               "); events are lost until it can be written");
            out.writeFailing = true;
        } else {
            out.writeFailing = false;
        }

        if (out.url.empty()) continue;
        const auto now = SteadyClock::now();
        if (now < out.pausedUntil) continue;  // this batch stays on disk only
        why = out.Post(m_config.options, closing);
        if (why.empty()) {
            if (out.postFailing)
                AddNote(Note::Kind::Info, "Analytics (" + std::string(out.name()) +
                                              "): the collector accepts events again");
            out.postFailing = false;
            out.backoffSeconds = 0;
            continue;
        }
        const AnalyticsOptions& o = m_config.options;
        out.backoffSeconds = out.backoffSeconds > 0
                                 ? std::min(out.backoffSeconds * 2, o.postMaxBackoffSeconds)
                                 : o.postBackoffSeconds;
        out.pausedUntil = now + std::chrono::duration_cast<SteadyClock::duration>(
                                    std::chrono::duration<double>(out.backoffSeconds));
        if (!out.postFailing)
            AddNote(Note::Kind::Warning, "Analytics (" + std::string(out.name()) +
                                             "): sending a batch to the collector failed (" + why +
                                             "); it stays on disk only, and nothing is sent for " +
                                             fmt::Double(out.backoffSeconds) + " s");
        out.postFailing = true;
    }
}

}  // namespace vorx::analytics::detail
