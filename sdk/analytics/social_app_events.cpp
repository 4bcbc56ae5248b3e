/*
 * Forwards static calls to the Impl of the current AnalyticsSystem, looked up afresh each time, so
 * the class holds no state of its own. Events go straight to Impl::Record. An initialisation is
 * only queued in Impl::inits, and IsInitialized reads a flag that nothing here sets.
 */
#include "sdk/analytics/social_app_events.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/core/format.h"
#include "engine/core/settings.h"
#include "sdk/analytics/analytics_system.h"
#include "sdk/analytics/system_impl.h"

namespace vorx::analytics {

bool SocialAppEvents::IsInitialized() {
    AnalyticsSystem* system = AnalyticsSystem::Current();
    return system && system->m_impl->socialInitialized;
}

void SocialAppEvents::Init(std::function<void()> onInitComplete) {
    AnalyticsSystem* system = AnalyticsSystem::Current();
    if (!system) return;
    AnalyticsSystem::Impl& impl = *system->m_impl;
    const bool succeeds = impl.serviceOn[static_cast<size_t>(Service::Social)] &&
                          !Settings::GetBool("analytics.social.fail_init", false);
    // An empty handler is queued like a real one, so whoever runs the entry has to test it first.
    impl.inits.push_back({succeeds, std::move(onInitComplete)});
}

void SocialAppEvents::ActivateApp() {
    if (AnalyticsSystem* system = AnalyticsSystem::Current())
        system->m_impl->Record(Service::Social, kActivateAppEvent, nullptr);
}

void SocialAppEvents::LogAppEvent(std::string_view name, std::optional<float> valueToSum,
                                  const EventParams* parameters) {
    AnalyticsSystem* system = AnalyticsSystem::Current();
    if (!system) return;
    // Written with the float's own 7 digits (0.1f as 0.1, not 0.100000001490116).
    std::optional<double> value;
    // NaN or infinity leaves the value unset, but the event is still recorded.
    if (valueToSum && std::isfinite(*valueToSum)) {
        // With exceptions turned off, unparsable text yields a non-number, and the plainly widened
        // float is used instead.
        auto number = nlohmann::json::parse(fmt::Float(*valueToSum), nullptr, false);
        value = number.is_number() ? number.get<double>() : static_cast<double>(*valueToSum);
    }
    system->m_impl->Record(Service::Social, name, parameters, value);
}

}  // namespace vorx::analytics
