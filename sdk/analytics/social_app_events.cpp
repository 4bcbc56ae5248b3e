#include "sdk/analytics/social_app_events.h"

#include <utility>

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
    std::optional<double> value;
    if (valueToSum) value = *valueToSum;
    system->m_impl->Record(Service::Social, name, parameters, value);
}

}  // namespace vorx::analytics
