#pragma once
// Private to sdk/analytics: the worker thread of the AnalyticsSystem. It takes events queued by
// the main thread, writes each service's batch to its file (with rotation), posts it to the
// service's collector, runs folder checks, and hands log lines and check results back through
// notes that the main thread collects in its frame.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sdk/analytics/analytics_event.h"
#include "sdk/analytics/analytics_system.h"

namespace vorx::analytics::detail {

/// One checked event on its way to a file.
struct Event {
    Service service = Service::Engine;
    uint64_t seq = 0;
    int64_t unixMs = 0;  // wall-clock time of the call
    std::string name;
    EventParams params;
    std::optional<double> value;  // social events: the value to sum
    std::optional<int> version;   // engine events: the event definition's version
};

/// What the worker hands back to the main thread: a log line or the outcome of a folder check.
struct Note {
    enum class Kind { Info, Warning, Error, FolderReady, FolderFailed };
    Kind kind = Kind::Info;
    std::string text;
    uint64_t checkId = 0;
};

struct WriterConfig {
    std::string folder;
    std::string sessionId;
    AnalyticsOptions options;
    /// Accepted collector address per service; empty: that service posts nothing.
    std::array<std::string, kServiceCount> collectors;
};

/// Why `url` may not be a collector address; nullptr when it may (https, or http to
/// 127.0.0.1).
const char* CheckCollectorUrl(const std::string& url);

/// The JSON line (with its '\n') of `event`, written by `session`.
std::string JsonLine(const Event& event, const std::string& session);

class EventWriter {
public:
    /// Starts the worker.
    explicit EventWriter(WriterConfig config);
    /// Stop().
    ~EventWriter();
    EventWriter(const EventWriter&) = delete;
    EventWriter& operator=(const EventWriter&) = delete;

    /// Queues `event`; false (the event is dropped) when maxQueuedEvents are waiting.
    bool Push(Event&& event);
    /// Asks for the folder to be created if missing; a FolderReady or FolderFailed note with
    /// `checkId` answers.
    void CheckFolder(uint64_t checkId);
    /// Blocks until everything queued before the call is written and posted.
    void Flush();
    /// Writes and posts what is queued and joins the worker; nothing may be queued after.
    /// Notes it left can still be taken.
    void Stop();
    /// True when notes wait to be taken (one atomic read).
    bool HasNotes() const { return m_hasNotes.load(std::memory_order_acquire); }
    /// Appends the waiting notes to `out`.
    void TakeNotes(std::vector<Note>& out);

private:
    struct Output;
    using SteadyClock = std::chrono::steady_clock;

    void Run();
    /// Writes and posts one round of events; `closing` during the last round.
    void WriteAll(std::vector<Event>& events, bool closing);
    void AddNote(Note::Kind kind, std::string text, uint64_t checkId = 0);

    WriterConfig m_config;
    std::array<std::unique_ptr<Output>, kServiceCount> m_outputs;  // worker only

    // Guarded by m_mutex: the hand-over between the main thread and the worker.
    std::mutex m_mutex;
    std::condition_variable m_wake;     // the worker waits on it
    std::condition_variable m_flushed;  // Flush waits on it
    std::vector<Event> m_incoming;
    std::vector<uint64_t> m_checks;
    std::vector<Note> m_notes;
    SteadyClock::time_point m_firstQueued{};
    uint64_t m_flushWanted = 0;
    uint64_t m_flushDone = 0;
    bool m_stopping = false;
    std::atomic<bool> m_hasNotes{false};

    std::thread m_worker;
};

}  // namespace vorx::analytics::detail
