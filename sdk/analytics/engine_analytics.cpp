/*
 * Turns the engine analytics calls into session state and recorded events on the current
 * AnalyticsSystem. Switching on only marks a session start as due, for a later frame to carry out;
 * switching off cancels that mark and ends a session already open.
 */
#include "sdk/analytics/engine_analytics.h"

#include <string>

#include "sdk/analytics/analytics_system.h"
#include "sdk/analytics/system_impl.h"

namespace vorx::analytics {

void EngineAnalytics::SetEnabled(bool enabled) {
    AnalyticsSystem* system = AnalyticsSystem::Current();
    if (!system) return;
    AnalyticsSystem::Impl& impl = *system->m_impl;
    // Repeating the current state changes nothing, so a second SetEnabled(true) can't start
    // another session.
    if (enabled == impl.engineEnabled) return;
    impl.engineEnabled = enabled;
    if (enabled) {
        // With the service off in the settings no start becomes due, though isEnabled() still
        // reports true.
        impl.sessionStartDue = impl.serviceOn[static_cast<size_t>(Service::Engine)];
        return;
    }
    // When switched off before the first frame, the start is withdrawn and, with no session open,
    // no end is reported either.
    impl.sessionStartDue = false;
    if (impl.sessionOpen) impl.EndSession();
}

bool EngineAnalytics::isEnabled() {
    AnalyticsSystem* system = AnalyticsSystem::Current();
    return system && system->m_impl->engineEnabled;
}

void EngineAnalytics::SetDeviceStatsEnabled(bool enabled) {
    if (AnalyticsSystem* system = AnalyticsSystem::Current()) system->m_impl->deviceStats = enabled;
}

bool EngineAnalytics::deviceStatsEnabled() {
    AnalyticsSystem* system = AnalyticsSystem::Current();
    return system && system->m_impl->deviceStats;
}

void EngineAnalytics::CustomEvent(std::string_view name) {
    AnalyticsSystem* system = AnalyticsSystem::Current();
    if (!system || !system->m_impl->engineEnabled) return;
    system->m_impl->Record(Service::Engine, name, nullptr);
}

void EngineAnalytics::SendEvent(std::string_view name, const EventParams& parameters, int version,
                                std::string_view prefix) {
    AnalyticsSystem* system = AnalyticsSystem::Current();
    if (!system || !system->m_impl->engineEnabled) return;
    if (prefix.empty()) {
        system->m_impl->Record(Service::Engine, name, &parameters, std::nullopt, version);
        return;
    }
    // Prefix "shop_" and name "open" are recorded as "shop_open".
    std::string full(prefix);
    full += name;
    system->m_impl->Record(Service::Engine, full, &parameters, std::nullopt, version);
}

}  // namespace vorx::analytics
