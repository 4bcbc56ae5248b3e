#pragma once
// The engine's own analytics service, served on this machine: sessions, device data and the
// game's events, written to the "engine" file of the AnalyticsSystem.
//
// While switched on it reports sessions by itself: a "session_start" event in the first frame
// after SetEnabled(true) (so a device-statistics switch set in the same start-up code is
// honoured), carrying platform, app_version and, with device statistics on, screen_width,
// screen_height, cores and memory_mb; and a "session_end" event with the session's length in
// real seconds ("seconds") when the analytics are switched off or the system shuts down.
// Events sent while the analytics are off are not recorded.
//
// Main thread only. Without an AnalyticsSystem every call does nothing.

#include <string_view>

#include "sdk/analytics/analytics_event.h"

namespace vorx::analytics {

class EngineAnalytics {
public:
    /// Switches the analytics on or off; switching on starts a session, off ends it.
    static void SetEnabled(bool enabled);
    static bool isEnabled();
    /// Adds the device data to the sessions started from now on.
    static void SetDeviceStatsEnabled(bool enabled);
    static bool deviceStatsEnabled();
    /// Records one event without parameters.
    static void CustomEvent(std::string_view name);
    /// Records one event named `prefix` + `name` with `parameters`, tagged with the event
    /// definition's `version`.
    static void SendEvent(std::string_view name, const EventParams& parameters, int version,
                          std::string_view prefix);
};

}  // namespace vorx::analytics
