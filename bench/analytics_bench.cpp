// Cost of analytics on the main thread: an idle frame of the AnalyticsSystem (what every frame
// pays), one ManagerAnalytics.LogEvent with a parameter (normalising, checking and queueing it
// for the three services), and one batch of 64 events written by the worker, waited for.
// Runs in a temporary data folder with the log silenced; report the median of the repetitions.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "game/services/manager_analytics.h"
#include "sdk/analytics/analytics_system.h"
#include "sdk/analytics/social_app_events.h"

namespace vorx {
namespace {

// A fresh data folder, a manual-clock engine, the analytics system and ManagerAnalytics after
// its start-up.
class AnalyticsRig {
public:
    explicit AnalyticsRig(analytics::AnalyticsOptions options = {}) {
        m_previousSink = Debug::SetSink({});
        m_previousPath = Application::persistentDataPath();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorx-analytics-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_root = pattern;
        Application::SetPersistentDataPath(m_root);
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        system = std::make_unique<analytics::AnalyticsSystem>(*engine, options);
        manager = engine->scene().CreateGameObject("Services")->AddComponent<ManagerAnalytics>();
        for (int i = 0; i < 2; ++i) {
            engine->Step(0.02);
            system->Flush();
        }
    }
    ~AnalyticsRig() {
        system.reset();
        engine.reset();
        Application::SetPersistentDataPath(m_previousPath);
        Debug::SetSink(m_previousSink);
        std::error_code ec;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
    }

    std::unique_ptr<Engine> engine;
    std::unique_ptr<analytics::AnalyticsSystem> system;
    ManagerAnalytics* manager = nullptr;

private:
    std::string m_root, m_previousPath;
    Debug::Sink m_previousSink;
};

void BM_AnalyticsIdleFrame(benchmark::State& state) {
    AnalyticsRig rig;
    for (auto _ : state)
        rig.system->FrameStep(0.02f, 0.02f);
}
BENCHMARK(BM_AnalyticsIdleFrame)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ManagerAnalyticsLogEventWithParameter(benchmark::State& state) {
    analytics::AnalyticsOptions options;
    options.maxQueuedEvents = 1 << 20;  // the worker never has to drop what the loop makes
    AnalyticsRig rig(options);
    int n = 0;
    for (auto _ : state) {
        rig.manager->LogEvent("Game Over: Level-3", "mode", "classic");
        if (++n % 4096 == 0) {
            state.PauseTiming();
            rig.system->Flush();
            state.ResumeTiming();
        }
    }
    rig.system->Flush();
}
BENCHMARK(BM_ManagerAnalyticsLogEventWithParameter)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AnalyticsWriteBatchOf64(benchmark::State& state) {
    AnalyticsRig rig;
    const analytics::EventParams params{{"mode", "classic"}, {"level", "3"}};
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            analytics::SocialAppEvents::LogAppEvent("gameover_level_3", std::nullopt, &params);
        rig.system->Flush();
    }
}
BENCHMARK(BM_AnalyticsWriteBatchOf64)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vorx
