#pragma once
// Private to sdk/analytics: the main-thread state of the AnalyticsSystem that the three service
// facades work on, and the door every event goes through.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/analytics/analytics_event.h"
#include "sdk/analytics/analytics_system.h"
#include "sdk/analytics/app_analytics.h"
#include "sdk/analytics/event_writer.h"

namespace vorx::analytics {

struct AnalyticsSystem::Impl {
    AnalyticsOptions options;
    std::string folder;
    std::string sessionId;
    std::array<bool, kServiceCount> serviceOn{};
    std::unique_ptr<detail::EventWriter> writer;
    uint64_t lastSeq = 0;
    bool queueFullReported = false;  // until an event gets through again

    // Engine analytics.
    bool engineEnabled = false;
    bool deviceStats = false;
    bool sessionStartDue = false;  // switched on; the session starts at the next frame step
    bool sessionOpen = false;
    std::chrono::steady_clock::time_point sessionStart{};

    // Social app events: initialisations end at the next frame step.
    struct PendingInit {
        bool succeeds = false;
        std::function<void()> done;
    };
    bool socialInitialized = false;
    std::vector<PendingInit> inits;
    std::vector<PendingInit> initsRunning;

    // App analytics.
    enum class Collection { Undecided, On, Off };
    Collection collection = Collection::Undecided;
    std::vector<detail::Event> held;  // logged while collection was undecided
    bool heldFullReported = false;
    struct PendingCheck {
        uint64_t id = 0;
        std::optional<DependencyStatus> status;  // known: due at the next frame step
        AppAnalytics::Continuation done;
    };
    std::vector<PendingCheck> checks;
    std::vector<PendingCheck> checksRunning;
    size_t readyChecks = 0;
    uint64_t lastCheckId = 0;

    std::vector<detail::Note> notes;  // scratch of FrameStep

    /// Checks one event of `service` at the door and queues it (or holds it, for the app
    /// service before collection is decided). False when it was dropped; a broken name or
    /// parameter says why in one warning line.
    bool Record(Service service, std::string_view name, const EventParams* params,
                std::optional<double> value = std::nullopt,
                std::optional<int> version = std::nullopt);
    /// Hands a checked event to the worker.
    void Queue(detail::Event&& event);
    void StartSession();
    void EndSession();
    void DeliverNotes();
    void RunInits();
    void RunChecks();
};

}  // namespace vorx::analytics
