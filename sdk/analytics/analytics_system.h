#pragma once
// The local analytics back end: the one system behind the three analytics services
// (engine_analytics.h, social_app_events.h, app_analytics.h).
//
// Whoever builds the engine owns one AnalyticsSystem, next to it (declared after it, so it goes
// first), like WebRequestSystem:
//
//   Engine engine(std::make_unique<ManualClock>());
//   analytics::AnalyticsSystem analytics(engine);
//
// Events: a service call checks its input (analytics_event.h) and queues the event; nothing
// else happens in the frame. The system's worker thread collects each service's events into a
// batch of its own and writes it when the batch is full (`batchEvents`) or `batchSeconds` after
// its first event, as JSON lines, one object per event:
//
//   {"time":"2025-03-01T10:00:00.123Z","seq":7,"service":"app","session":"3f09c1d27a4b8e65",
//    "event":"gameover_level_3","params":{"mode":"classic"}}
//
// ("value" is added for a social event with a value to sum, "version" for an engine event sent
// with one; "seq" counts the events of this run in call order across the three services), to
// the service's file EventFilePath(service) under the data folder. A file that reaches
// `maxFileBytes` becomes "<file>.1" (replacing the older one), so the three services never
// keep more than about 2 x 3 x `maxFileBytes` on disk. A line cut off by a crash is closed
// before the next one is appended.
//
// Collector: with an address configured, each written batch is also sent there as one POST of
// its JSON lines (Content-Type application/x-ndjson). Only https addresses are accepted, plus
// http://127.0.0.1 (tests); anything else is refused with one warning line when the system
// starts. A POST has bounded time-outs (at most 1 s each while the system shuts down) and is
// never repeated: when it fails the batch stays on disk only, one warning line says so, and the
// service sends nothing for `postBackoffSeconds` (doubling up to `postMaxBackoffSeconds` while
// failures go on).
//
// Completions (the social initialisation, the prerequisites check) and the worker's log lines
// reach the main thread in FrameStep. A frame with nothing to deliver reads one atomic flag and
// allocates nothing. Destroying the system ends the engine session, writes (and sends) what is
// queued, joins the worker and drops completions not yet delivered, without calling them.
//
// Settings, read when the system starts:
//   analytics.engine.enabled, analytics.social.enabled, analytics.app.enabled
//       false: that service records nothing (default true)
//   analytics.collector_url                     collector for every service (default empty:
//                                               nothing leaves the machine)
//   analytics.engine.collector_url, analytics.social.collector_url, analytics.app.collector_url
//                                               collector for one service, overriding the above
// Read when the call is made: analytics.social.fail_init (social_app_events.h) and
// analytics.app.dependency_status (app_analytics.h).

#include <cstddef>
#include <memory>
#include <string>

#include "engine/core/engine.h"

namespace vorx::analytics {

struct AnalyticsOptions {
    /// Seconds of wall time a batch collects events before it is written.
    double batchSeconds = 2;
    /// Events that fill a batch; a full batch is written at once.
    size_t batchEvents = 64;
    /// Bytes a service's file may grow to before it is moved to "<file>.1".
    size_t maxFileBytes = 1u << 20;
    /// Events waiting for the worker beyond which new ones are dropped (one warning line).
    size_t maxQueuedEvents = 4096;
    /// Seconds a POST may take to connect, and in all.
    double postConnectSeconds = 3;
    double postTotalSeconds = 5;
    /// Seconds a service sends nothing after a failed POST; doubles while failures go on.
    double postBackoffSeconds = 30;
    double postMaxBackoffSeconds = 600;
};

class AnalyticsSystem final : public EngineSystem {
public:
    /// Reads the settings, starts the worker, adds itself to `engine` and becomes the system the
    /// services use. The event folder is taken from the data folder now. One at a time.
    explicit AnalyticsSystem(Engine& engine, AnalyticsOptions options = {});
    /// Ends the engine session, writes what is queued and joins the worker.
    ~AnalyticsSystem() override;
    AnalyticsSystem(const AnalyticsSystem&) = delete;
    AnalyticsSystem& operator=(const AnalyticsSystem&) = delete;

    /// The installed system, or nullptr.
    static AnalyticsSystem* Current();

    /// Writes and sends every event queued so far and waits until that is done. For tests and
    /// tools: it blocks on disk and network, so never call it from a frame.
    void Flush();
    /// This run's session id (16 hex digits), written with every event.
    const std::string& sessionId() const;
    /// The folder the events are written to.
    const std::string& folder() const;

    /// Delivers what the worker finished and the completions that are due.
    void FrameStep(float dt, float unscaledDt) override;

private:
    friend class EngineAnalytics;
    friend class SocialAppEvents;
    friend class AppAnalytics;
    struct Impl;

    Engine* m_engine;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vorx::analytics
