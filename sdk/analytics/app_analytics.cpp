/*
 * Serves the app analytics calls on the main thread by working on the state of the current
 * AnalyticsSystem. A prerequisites check is either answered at once from the settings or handed to
 * the writer's thread, and waits in a list until a frame delivers its outcome. Logged events share
 * one recording function, while the collection switch decides what becomes of those held before it
 * was first set.
 */
#include "sdk/analytics/app_analytics.h"

#include <array>
#include <string>
#include <utility>

#include "engine/core/debug.h"
#include "engine/core/format.h"
#include "engine/core/settings.h"
#include "sdk/analytics/analytics_system.h"
#include "sdk/analytics/system_impl.h"

namespace vorx::analytics {
namespace {

// Indexed by the enum's value, so the order must match DependencyStatus: entry 3 is
// UnavailableMissing.
constexpr std::array<std::string_view, 8> kStatusNames = {
    "Available",
    "UnavailableDisabled",
    "UnavailableInvalid",
    "UnavailableMissing",
    "UnavailablePermission",
    "UnavailableUpdating",
    "UnavailableUpdaterequired",
    "UnavailableOther",
};

}  // namespace

// A value outside the enum reads as the last name, UnavailableOther; a negative one turns into a
// huge index and ends there too.
std::string_view DependencyStatusName(DependencyStatus status) {
    const auto i = static_cast<size_t>(status);
    return i < kStatusNames.size() ? kStatusNames[i] : kStatusNames.back();
}

std::optional<DependencyStatus> ParseDependencyStatus(std::string_view name) {
    const std::string lower = fmt::ToLowerInvariant(name);
    for (size_t i = 0; i < kStatusNames.size(); ++i)
        if (lower == fmt::ToLowerInvariant(kStatusNames[i]))
            return static_cast<DependencyStatus>(i);
    return std::nullopt;
}

void AppAnalytics::CheckAndFixDependenciesAsync(Continuation continuation) {
    AnalyticsSystem* system = AnalyticsSystem::Current();
    if (!system) return;
    AnalyticsSystem::Impl& impl = *system->m_impl;
    AnalyticsSystem::Impl::PendingCheck check;
    check.id = ++impl.lastCheckId;
    check.done = std::move(continuation);

    // Tested before the setting, so a forced status can't hide that the service is switched off.
    if (!impl.serviceOn[static_cast<size_t>(Service::App)]) {
        check.status = DependencyStatus::UnavailableDisabled;
    } else if (std::string forced = Settings::Get("analytics.app.dependency_status", "");
               !forced.empty()) {
        if (auto status = ParseDependencyStatus(forced); !status) {
            std::string known;
            for (std::string_view n : kStatusNames)
                known += (known.empty() ? "" : ", ") + std::string(n);
            Debug::LogWarning("Analytics (app): analytics.app.dependency_status \"" +
                              Printable(forced) + "\" is no status (use one of " + known +
                              "); the prerequisites are checked as usual");
        } else if (*status != DependencyStatus::Available) {
            // A forced Available sets no status, so the folder is still checked and may yet turn
            // out unavailable.
            check.status = status;
        }
    }
    if (check.status)
        ++impl.readyChecks;
    else
        impl.writer->CheckFolder(check.id);
    // The worker may answer before this line runs, but its note is picked up on the main thread in
    // a later frame, when the entry is already listed.
    impl.checks.push_back(std::move(check));
    // Room for all of them to finish in one frame: the answer comes from the writer's thread at
    // any time, often in the middle of a match, and taking it must not allocate then.
    impl.checksRunning.reserve(impl.checks.size());
}

void AppAnalytics::SetAnalyticsCollectionEnabled(bool enabled) {
    AnalyticsSystem* system = AnalyticsSystem::Current();
    if (!system) return;
    AnalyticsSystem::Impl& impl = *system->m_impl;
    using Collection = AnalyticsSystem::Impl::Collection;
    impl.collection = enabled ? Collection::On : Collection::Off;
    // Events held so far are written now, in the order they were logged, or forgotten.
    if (enabled)
        for (detail::Event& e : impl.held)
            impl.Queue(std::move(e));
    // Queueing the events doesn't shorten the list; without the clear, switching on again would
    // queue its entries a second time.
    impl.held.clear();
    impl.held.shrink_to_fit();
}

// Also false before the first switch, while events are still being held.
bool AppAnalytics::isCollectionEnabled() {
    AnalyticsSystem* system = AnalyticsSystem::Current();
    return system && system->m_impl->collection == AnalyticsSystem::Impl::Collection::On;
}

void AppAnalytics::LogEvent(std::string_view name) {
    if (AnalyticsSystem* system = AnalyticsSystem::Current())
        system->m_impl->Record(Service::App, name, nullptr);
}

void AppAnalytics::LogEvent(std::string_view name, std::string_view parameterName,
                            std::string_view parameterValue) {
    AnalyticsSystem* system = AnalyticsSystem::Current();
    if (!system) return;
    EventParams p;
    p.emplace(std::string(parameterName), std::string(parameterValue));
    system->m_impl->Record(Service::App, name, &p);
}

}  // namespace vorx::analytics
