#pragma once
// ManagerAnalytics: starts the three analytics services once before the first frame (the
// engine's analytics with device statistics, the social network's app events, the app-analytics
// service after its prerequisites check) and forwards named events to all three at once. Its two
// LogEvent operations are entry points for scene controls; no game code calls them.

#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "sdk/analytics/app_analytics.h"

namespace vorx {

class ManagerAnalytics : public Component {
public:
    static constexpr const char* logTag = "ManagerAnalytics";
    /// Outcome of the app-analytics prerequisites check once it has completed; until then the
    /// status meaning "unavailable for another reason".
    analytics::DependencyStatus dependencyStatus = analytics::DependencyStatus::UnavailableOther;

    /// Switches the engine's analytics on, activates (or first initialises) the social service
    /// and starts the app-analytics prerequisites check.
    void Start() override;
    /// Completion of the social service's initialisation: activates the app and logs
    /// "fb_mobile_activate_app", or logs "OnInitComplete Failed" when it did not initialise.
    void OnInitComplete();

    /// Sends `eventName` unchanged, without parameters, to the engine's analytics, the social
    /// service and the app-analytics service, in that order. An empty name is ignored; a name
    /// the services would refuse is dropped with one error line.
    void LogEvent(std::string_view eventName);
    /// Sends the normalised `eventName` with the one text parameter `key` = `value` to the three
    /// services, in the same order. A name that is empty before normalising is ignored; one that
    /// is empty after it, or not made of a-z, 0-9 and '_' (at most 64), is dropped with one
    /// error line.
    void LogEvent(std::string_view eventName, std::string_view key, std::string_view value);

    /// The three-argument form's event name: spaces removed, ':' and '-' turned into '_', ASCII
    /// letters in lower case ("Game Over: Level-3" -> "gameover_level_3").
    static std::string NormalizeEventName(std::string_view eventName);

private:
    void OnDependenciesChecked(analytics::DependencyStatus status);
    /// One error line for an event that is not forwarded.
    void Drop(std::string_view eventName, const std::string& why);
};

}  // namespace vorx
