#pragma once
// The app-events service of a social network, served on this machine: initialisation, app
// activations and the game's events, written to the "social" file of the AnalyticsSystem.
//
// Initialisation ends at the system's next frame step (in the frame loop, after the Update that
// called Init; never inside the call): it succeeds unless the setting
// "analytics.social.fail_init" is true (read when Init is called) or the service is switched
// off; the completion handler then runs on the main thread, from the frame loop. ActivateApp
// records an "activate_app" event. Events are recorded whether or not the service is
// initialised.
//
// Main thread only. Without an AnalyticsSystem every call does nothing: nothing initialises and
// no handler is called.

#include <functional>
#include <optional>
#include <string_view>

#include "sdk/analytics/analytics_event.h"

namespace vorx::analytics {

class SocialAppEvents {
public:
    /// The name ActivateApp records.
    static constexpr std::string_view kActivateAppEvent = "activate_app";

    /// True once an initialisation has succeeded.
    static bool IsInitialized();
    /// Starts the initialisation; `onInitComplete` runs once on the main thread when it ends,
    /// successful or not (test IsInitialized). Calls while one is under way each get their own
    /// completion.
    static void Init(std::function<void()> onInitComplete);
    /// Records an app activation.
    static void ActivateApp();
    /// Records one event, with an optional value to sum (left out unless it is a finite
    /// number) and optional parameters.
    static void LogAppEvent(std::string_view name, std::optional<float> valueToSum = std::nullopt,
                            const EventParams* parameters = nullptr);
};

}  // namespace vorx::analytics
