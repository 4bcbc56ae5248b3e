/*
 * Takes events from the game, checks them and passes them to an EventWriter, whose worker reports
 * back through notes. Record is the single entrance: it validates and copies an event, then either
 * holds it while app collection is undecided or gives it to Queue. FrameStep logs the worker's
 * notes, opens a due session and calls the completion handlers of initialisations and dependency
 * checks. The destructor closes the session while the writer still accepts events, and only then
 * stops it.
 */
#include "sdk/analytics/analytics_system.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <utility>

#include "engine/core/application.h"
#include "engine/core/assert.h"
#include "engine/core/debug.h"
#include "engine/core/format.h"
#include "engine/core/settings.h"
#include "sdk/analytics/system_impl.h"

namespace vorx::analytics {
namespace {

AnalyticsSystem* g_current = nullptr;

std::string NewSessionId() {
    std::random_device device;
    std::mt19937_64 generator((static_cast<uint64_t>(device()) << 32) ^ device());
    const uint64_t v = generator();
    static constexpr char kHex[] = "0123456789abcdef";
    // Filled from the highest four bits down, so the id has 16 digits with leading zeros kept: the
    // value 0x2f becomes fourteen zeros followed by 2f.
    std::string id(16, '0');
    for (int i = 0; i < 16; ++i)
        id[static_cast<size_t>(i)] = kHex[(v >> (60 - 4 * i)) & 0xF];
    return id;
}

// For the app service and "enabled" this gives "analytics.app.enabled".
std::string SettingKey(Service service, std::string_view name) {
    return "analytics." + std::string(ServiceName(service)) + "." + std::string(name);
}

int64_t UnixMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// --- The door ------------------------------------------------------------------------------------

bool AnalyticsSystem::Impl::Record(Service service, std::string_view name,
                                   const EventParams* params, std::optional<double> value,
                                   std::optional<int> version) {
    const size_t index = static_cast<size_t>(service);
    // A service that is switched off refuses events without a warning, since that is a chosen
    // setting and not bad input.
    if (!serviceOn[index]) return false;
    if (service == Service::App && collection == Collection::Off) return false;

    // Returns false so that each failed check can warn and leave in one statement. The name goes
    // through Printable because it may be overlong or hold control characters.
    auto drop = [&](const std::string& why) {
        Debug::LogWarning("Analytics (" + std::string(ServiceName(service)) + "): event \"" +
                          Printable(name) + "\" dropped: " + why);
        return false;
    };
    if (const char* why = CheckName(name)) return drop(std::string("the name is ") + why);
    if (params && params->size() > kMaxParams)
        return drop("more than " + fmt::Int(kMaxParams) + " parameters");
    if (params)
        for (const auto& [key, text] : *params)
            if (const char* why = CheckName(key))
                return drop("the parameter name \"" + Printable(key) + "\" is " + why);

    detail::Event e;
    e.service = service;
    // Numbered after the checks, so badly formed events use no number. An event turned away later,
    // by a full hold or a full queue, has already used one.
    e.seq = ++lastSeq;
    e.unixMs = UnixMs();
    e.name.assign(name);
    // The caller's table is only borrowed, while the event outlives this call, so names and
    // shortened texts are copied.
    if (params)
        for (const auto& [key, text] : *params)
            e.params.emplace(key, std::string(CapValue(text)));
    e.value = value;
    e.version = version;

    // App events wait in memory until collection is decided. When the hold is full the oldest
    // events are kept and new ones refused, with the warning given only the first time.
    if (service == Service::App && collection == Collection::Undecided) {
        if (held.size() >= AppAnalytics::kMaxHeldEvents) {
            if (!heldFullReported)
                Debug::LogWarning(
                    "Analytics (app): collection was never switched on; events beyond the first " +
                    fmt::Int(AppAnalytics::kMaxHeldEvents) + " held are dropped");
            heldFullReported = true;
            return false;
        }
        held.push_back(std::move(e));
        return true;
    }
    Queue(std::move(e));
    return true;
}

// Warns once per stretch of refused events: the first refusal sets the flag, and the next event
// that gets in clears it, so a later jam is reported again.
void AnalyticsSystem::Impl::Queue(detail::Event&& event) {
    if (writer->Push(std::move(event))) {
        queueFullReported = false;
        return;
    }
    if (!queueFullReported)
        Debug::LogWarning(
            "Analytics: " + fmt::Int(static_cast<long long>(options.maxQueuedEvents)) +
            " events are waiting to be written; new events are dropped until the "
            "writer catches up");
    queueFullReported = true;
}

// --- Engine sessions -----------------------------------------------------------------------------

void AnalyticsSystem::Impl::StartSession() {
    sessionStartDue = false;
    sessionOpen = true;
    // The steady clock keeps the session's length right when the system's date or time is changed
    // during play.
    sessionStart = std::chrono::steady_clock::now();
    EventParams p;
    p["platform"] = Application::platformName();
    p["app_version"] = VORX_VERSION;
    if (deviceStats) {
        p["screen_width"] = fmt::Int(Screen::width());
        p["screen_height"] = fmt::Int(Screen::height());
        p["cores"] = fmt::Int(std::thread::hardware_concurrency());
        p["memory_mb"] = fmt::Int(SystemInfo::systemMemorySize());
    }
    // Goes through Record like a game event, so with the engine service switched off nothing is
    // written, although the session still counts as open.
    Record(Service::Engine, "session_start", &p);
}

void AnalyticsSystem::Impl::EndSession() {
    sessionOpen = false;
    const std::chrono::duration<double> length = std::chrono::steady_clock::now() - sessionStart;
    EventParams p;
    p["seconds"] = fmt::Fixed(static_cast<float>(length.count()), 3);
    Record(Service::Engine, "session_end", &p);
}

// --- Completions ---------------------------------------------------------------------------------

void AnalyticsSystem::Impl::DeliverNotes() {
    writer->TakeNotes(notes);
    for (detail::Note& n : notes) {
        switch (n.kind) {
            case detail::Note::Kind::Info:
                Debug::Log(n.text);
                break;
            case detail::Note::Kind::Warning:
                Debug::LogWarning(n.text);
                break;
            case detail::Note::Kind::Error:
                Debug::LogError(n.text);
                break;
            case detail::Note::Kind::FolderReady:
            case detail::Note::Kind::FolderFailed:
                // Only stores the result and counts it; the handler is called later by RunChecks,
                // so no game code runs while this list is being walked. A check that already has a
                // status keeps it.
                for (PendingCheck& c : checks)
                    if (c.id == n.checkId && !c.status) {
                        c.status = n.kind == detail::Note::Kind::FolderReady
                                       ? DependencyStatus::Available
                                       : DependencyStatus::UnavailablePermission;
                        ++readyChecks;
                    }
                break;
        }
    }
    notes.clear();
}

// The social flag is set before the handler runs, so the handler already sees the service as
// initialised. A failed initialisation calls its handler too, but leaves the flag as it was.
void AnalyticsSystem::Impl::RunInits() {
    // Taken out first: a handler may start another initialisation, which ends a frame later.
    initsRunning.swap(inits);
    for (PendingInit& init : initsRunning) {
        if (init.succeeds) socialInitialized = true;
        if (init.done) init.done();
    }
    initsRunning.clear();
}

void AnalyticsSystem::Impl::RunChecks() {
    // The due checks leave the list before any continuation runs; the rest keep their order.
    size_t kept = 0;
    // Waiting checks close the gaps left by finished ones. With A finished, B waiting, C finished
    // and D waiting, A and C move to checksRunning, B goes to slot 0 and D to slot 1, and the list
    // is cut to two.
    for (PendingCheck& c : checks) {
        if (c.status)
            checksRunning.push_back(std::move(c));
        else
            checks[kept++] = std::move(c);
    }
    checks.resize(kept);
    // Reset before the handlers run, because all counted checks have just left the list.
    readyChecks = 0;
    for (PendingCheck& c : checksRunning)
        if (c.done) c.done(*c.status);
    checksRunning.clear();
}

// --- The system ----------------------------------------------------------------------------------

AnalyticsSystem::AnalyticsSystem(Engine& engine, AnalyticsOptions options)
    : m_engine(&engine), m_impl(std::make_unique<Impl>()) {
    VORX_ASSERT(!g_current && "only one AnalyticsSystem may be installed at a time");
    Impl& impl = *m_impl;
    impl.options = options;
    impl.folder = EventFolder();
    impl.sessionId = NewSessionId();

    detail::WriterConfig config;
    config.folder = impl.folder;
    config.sessionId = impl.sessionId;
    config.options = options;
    // The common collector address, used by each service that has no address of its own.
    const std::string shared = Settings::Get("analytics.collector_url", "");
    std::vector<std::string> refused;  // each refused address is reported once
    for (int i = 0; i < kServiceCount; ++i) {
        const auto service = static_cast<Service>(i);
        const auto index = static_cast<size_t>(i);
        impl.serviceOn[index] = Settings::GetBool(SettingKey(service, "enabled"), true);
        std::string url = Settings::Get(SettingKey(service, "collector_url"), shared);
        // A switched-off service is passed over before its address is checked, so a bad address
        // there causes no warning.
        if (url.empty() || !impl.serviceOn[index]) continue;
        if (const char* why = detail::CheckCollectorUrl(url)) {
            if (std::find(refused.begin(), refused.end(), url) == refused.end())
                Debug::LogWarning("Analytics: the collector address \"" + Printable(url) +
                                  "\" is refused: " + why + "; events stay on this machine");
            // Remembered by address, not by service: if all three services share one refused
            // address, the first warns and the other two find it here.
            refused.push_back(url);
            continue;
        }
        config.collectors[index] = std::move(url);
    }
    impl.writer = std::make_unique<detail::EventWriter>(std::move(config));
    impl.notes.reserve(8);
    // Published only once the writer exists, because Flush and FrameStep use it without a null
    // check.
    g_current = this;
    engine.AddSystem(this);
}

AnalyticsSystem::~AnalyticsSystem() {
    Impl& impl = *m_impl;
    // Comes before Stop, since session_end has to enter the queue while the writer can still write
    // it. The writer object itself must last until its final notes have been fetched below.
    if (impl.sessionOpen) impl.EndSession();
    impl.writer->Stop();  // writes and sends what is queued, then joins
    // What the worker said last is still logged; completions are dropped uncalled.
    if (impl.writer->HasNotes()) impl.DeliverNotes();
    impl.writer.reset();
    // The engine may already be gone when the system outlives it.
    if (Engine::HasCurrent() && &Engine::Current() == m_engine) m_engine->RemoveSystem(this);
    if (g_current == this) g_current = nullptr;
}

AnalyticsSystem* AnalyticsSystem::Current() {
    return g_current;
}

void AnalyticsSystem::Flush() {
    m_impl->writer->Flush();
}

const std::string& AnalyticsSystem::sessionId() const {
    return m_impl->sessionId;
}

const std::string& AnalyticsSystem::folder() const {
    return m_impl->folder;
}

// The order matters: notes come first, so a check they complete gets its handler called in this
// same frame. A due session starts before the handlers run, which puts session_start ahead of the
// events they record. The conditions let a frame with nothing pending skip the work.
void AnalyticsSystem::FrameStep(float /*dt*/, float /*unscaledDt*/) {
    Impl& impl = *m_impl;
    if (impl.writer->HasNotes()) impl.DeliverNotes();
    if (impl.sessionStartDue) impl.StartSession();
    if (!impl.inits.empty()) impl.RunInits();
    if (impl.readyChecks > 0) impl.RunChecks();
}

}  // namespace vorx::analytics
