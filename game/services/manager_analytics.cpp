/*
 * Starts three analytics services and fans each named event out to them. Start launches two
 * asynchronous steps whose completions, OnInitComplete and OnDependenciesChecked, finish the
 * set-up of the social and app-analytics services independently of each other. Both LogEvent forms
 * check names before the first send, so an event goes to all three services or to none; refusals
 * go through Drop.
 */
#include "game/services/manager_analytics.h"

#include "engine/core/format.h"
#include "engine/core/object.h"
#include "game/storage/util_script.h"
#include "sdk/analytics/analytics_event.h"
#include "sdk/analytics/engine_analytics.h"
#include "sdk/analytics/social_app_events.h"

namespace vorx {

using analytics::AppAnalytics;
using analytics::DependencyStatus;
using analytics::EngineAnalytics;
using analytics::SocialAppEvents;

// --- Start-up ------------------------------------------------------------------------------------

void ManagerAnalytics::Start() {
    EngineAnalytics::SetEnabled(true);
    EngineAnalytics::SetDeviceStatsEnabled(true);

    // The completions come later, from the frame loop: they reach this component only while it
    // is still alive (a scene reload destroys it and makes a new one).
    Ref<ManagerAnalytics> self = this;
    // The service can already be initialised, for instance by the component of an earlier scene.
    // Then Init is skipped and so is OnInitComplete, with the event it logs.
    if (SocialAppEvents::IsInitialized()) {
        SocialAppEvents::ActivateApp();
    } else {
        SocialAppEvents::Init([self] {
            if (ManagerAnalytics* m = self.get()) m->OnInitComplete();
        });
    }

    AppAnalytics::CheckAndFixDependenciesAsync([self](DependencyStatus status) {
        if (ManagerAnalytics* m = self.get()) m->OnDependenciesChecked(status);
    });
}

void ManagerAnalytics::OnDependenciesChecked(DependencyStatus status) {
    // Stored before the test, so a failed check can be read from the field too.
    dependencyStatus = status;
    if (status == DependencyStatus::Available) {
        // Collection is switched on before the login event, the first one logged here.
        AppAnalytics::SetAnalyticsCollectionEnabled(true);
        AppAnalytics::LogEvent(AppAnalytics::kEventLogin);
        return;
    }
    UtilScript::LogError(logTag,
                         "Could not resolve all prerequisites of the app-analytics service: " +
                             std::string(analytics::DependencyStatusName(status)));
}

void ManagerAnalytics::OnInitComplete() {
    // Completion alone does not mean success, so the service's state is asked again.
    if (!SocialAppEvents::IsInitialized()) {
        UtilScript::Log(logTag, "OnInitComplete Failed");
        return;
    }
    SocialAppEvents::ActivateApp();
    SocialAppEvents::LogAppEvent("fb_mobile_activate_app", std::nullopt, nullptr);
}

// --- Events --------------------------------------------------------------------------------------

void ManagerAnalytics::Drop(std::string_view eventName, const std::string& why) {
    UtilScript::LogError(logTag, "LogEvent: the event \"" + analytics::Printable(eventName) +
                                     "\" was dropped: " + why);
}

// Works character by character and does not merge separators: "Boss-Fight : Win" gives
// "boss_fight_win", but "A--B" gives "a__b". Different names can meet, as "a:b" and "a-b" do.
// Other characters pass through for the caller to check.
std::string ManagerAnalytics::NormalizeEventName(std::string_view eventName) {
    std::string name;
    name.reserve(eventName.size());
    for (char c : eventName) {
        if (c == ' ') continue;
        name += c == ':' || c == '-' ? '_' : c;
    }
    return fmt::ToLowerInvariant(name);
}

void ManagerAnalytics::LogEvent(std::string_view eventName) {
    if (eventName.empty()) return;
    // Checked once here, so a refused name costs one line rather than one per service.
    if (const char* why = analytics::CheckName(eventName)) {
        Drop(eventName, std::string("its name is ") + why);
        return;
    }
    EngineAnalytics::CustomEvent(eventName);
    SocialAppEvents::LogAppEvent(eventName, std::nullopt, nullptr);
    AppAnalytics::LogEvent(eventName);
}

void ManagerAnalytics::LogEvent(std::string_view eventName, std::string_view key,
                                std::string_view value) {
    if (eventName.empty()) return;
    // The checks below apply to the normalised name because that is what is sent. A name of spaces
    // only is therefore reported, while an empty one is ignored silently.
    const std::string name = NormalizeEventName(eventName);
    if (name.empty()) {
        Drop(eventName, "its name is empty once the spaces are removed");
        return;
    }
    if (!analytics::IsPlainName(name)) {
        Drop(eventName, "its name \"" + analytics::Printable(name) +
                            "\" is not 1 to 64 characters of a-z, 0-9 and '_'");
        return;
    }
    // The key is checked as given, not normalised, and the value is forwarded unchecked.
    if (const char* why = analytics::CheckName(key)) {
        Drop(eventName, "the parameter name \"" + analytics::Printable(key) + "\" is " + why);
        return;
    }

    // Two services take the parameter as this map; the app-analytics call takes the key and value
    // directly.
    analytics::EventParams parameters;
    parameters.emplace(std::string(key), std::string(value));
    EngineAnalytics::SendEvent(name, parameters, 1, "");
    SocialAppEvents::LogAppEvent(name, std::nullopt, &parameters);
    AppAnalytics::LogEvent(name, key, value);
}

}  // namespace vorx
