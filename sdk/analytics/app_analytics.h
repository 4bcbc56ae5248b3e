#pragma once
// The app-analytics service, served on this machine: a prerequisites check, a collection switch
// and the game's events, written to the "app" file of the AnalyticsSystem.
//
// The service's prerequisite is its folder in the data folder: the check creates it when it is
// missing (on the analytics worker, never in the frame) and reports Available when it is there,
// UnavailablePermission when it cannot be made. The setting "analytics.app.dependency_status"
// (a status name, e.g. "UnavailableMissing"; read when the check starts) makes the check report
// that status instead, and a service switched off reports UnavailableDisabled. The continuation
// runs on the main thread, from the frame loop, never inside the call.
//
// Events logged before collection was first switched on or off are held (up to
// kMaxHeldEvents) and written when it is switched on, dropped when it is switched off; with
// collection off nothing is recorded.
//
// Main thread only. Without an AnalyticsSystem every call does nothing and no continuation
// runs.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace vorx::analytics {

/// Outcome of the prerequisites check; Available is the only good one.
enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdating,
    UnavailableUpdaterequired,
    UnavailableOther,
};

/// The status's name as written in logs and settings ("UnavailableMissing").
std::string_view DependencyStatusName(DependencyStatus status);
/// The status named `name` (upper or lower case alike), or nullopt.
std::optional<DependencyStatus> ParseDependencyStatus(std::string_view name);

class AppAnalytics {
public:
    /// The service's own name for a login event.
    static constexpr std::string_view kEventLogin = "login";
    /// Events held while collection was never switched; later ones are dropped (one line).
    static constexpr size_t kMaxHeldEvents = 256;

    using Continuation = std::function<void(DependencyStatus)>;
    /// Checks the prerequisites and makes up for what is missing; `continuation` runs once on
    /// the main thread with the outcome.
    static void CheckAndFixDependenciesAsync(Continuation continuation);
    /// Switches collection on (held events are written) or off (they are dropped).
    static void SetAnalyticsCollectionEnabled(bool enabled);
    /// True once collection was switched on (and not off since).
    static bool isCollectionEnabled();
    /// Records one event without parameters.
    static void LogEvent(std::string_view name);
    /// Records one event with the single text parameter `parameterName` = `parameterValue`.
    static void LogEvent(std::string_view name, std::string_view parameterName,
                         std::string_view parameterValue);
};

}  // namespace vorx::analytics
