/*
 * Runs ManagerAnalytics on top of the analytics system and reads back the events recorded for the
 * engine, social and app services. Start-up switches on the engine service, initialises or
 * activates the social one and turns on app collection after the prerequisites check. LogEvent
 * then passes one event to the three services, normalising the name when a parameter goes with it.
 * A worker does part of the work, so a test must step the engine or flush the system before it
 * reads the events.
 */
#include "game/services/manager_analytics.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "fixtures/analytics_files.h"
#include "fixtures/game_fixture.h"
#include "sdk/analytics/analytics_system.h"
#include "sdk/analytics/app_analytics.h"
#include "sdk/analytics/engine_analytics.h"
#include "sdk/analytics/social_app_events.h"

namespace vorx::test {
namespace {

using analytics::AppAnalytics;
using analytics::DependencyStatus;
using analytics::Service;
using analytics::SocialAppEvents;
using Json = nlohmann::json;
using Names = std::vector<std::string>;

// ManagerAnalytics on an object "Services" over a fresh analytics system in a fresh data folder;
// Begin() adds it (after a test's settings) and runs its start-up to the end.
class ManagerAnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override { Settings::Reset(); }
    void TearDown() override {
        // The system refers to the engine, so it goes first, and it is gone before the settings
        // are cleared.
        system.reset();
        Settings::Reset();
    }

    void Begin() {
        system.emplace(engine);
        manager = engine.scene().CreateGameObject("Services")->AddComponent<ManagerAnalytics>();
        EXPECT_EQ(manager->dependencyStatus, DependencyStatus::UnavailableOther);
        Settle();
    }
    // Two frames with the worker caught up after each: Start, the social initialisation, the
    // prerequisites check and their continuations have all run.
    void Settle() {
        for (int i = 0; i < 2; ++i) {
            engine.Step(0.02);
            system->Flush();
        }
    }
    static int Lines(const LogCapture& log, LogLevel level, const std::string& text) {
        int n = 0;
        for (const auto& l : log.lines())
            n += l.level == level && l.text == text;
        return n;
    }

    TempDataDir data;
    Engine engine{std::make_unique<ManualClock>()};
    // Optional so that a test can create it after its settings and replace it between cases.
    std::optional<analytics::AnalyticsSystem> system;
    ManagerAnalytics* manager = nullptr;
};

TEST_F(ManagerAnalyticsTest, StartSwitchesOnTheThreeServices) {
    LogCapture log;
    Begin();
    EXPECT_TRUE(analytics::EngineAnalytics::isEnabled());
    EXPECT_TRUE(analytics::EngineAnalytics::deviceStatsEnabled());
    EXPECT_EQ(manager->dependencyStatus, DependencyStatus::Available);
    EXPECT_TRUE(AppAnalytics::isCollectionEnabled());

    auto engineEvents = ReadEvents(Service::Engine);
    // The names are asserted before an entry is indexed, so a missing event ends the test and does
    // not read past the end.
    ASSERT_EQ(EventNames(Service::Engine), Names{"session_start"});
    EXPECT_TRUE(engineEvents[0]["params"].contains("memory_mb"));  // with device statistics
    auto social = ReadEvents(Service::Social);
    ASSERT_EQ(EventNames(Service::Social), (Names{"activate_app", "fb_mobile_activate_app"}));
    EXPECT_EQ(social[1]["params"], Json::object());
    EXPECT_FALSE(social[1].contains("value"));
    auto app = ReadEvents(Service::App);
    ASSERT_EQ(EventNames(Service::App), Names{std::string(AppAnalytics::kEventLogin)});
    EXPECT_EQ(app[0]["params"], Json::object());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ManagerAnalyticsTest, AlreadyInitialisedSocialServiceIsOnlyActivated) {
    // Begin() is not used here, as it would replace the system whose social service has just been
    // initialised.
    system.emplace(engine);
    SocialAppEvents::Init(nullptr);
    engine.Step(0.02);
    ASSERT_TRUE(SocialAppEvents::IsInitialized());
    LogCapture log;
    manager = engine.scene().CreateGameObject("Services")->AddComponent<ManagerAnalytics>();
    Settle();
    // fb_mobile_activate_app belongs to the initialisation path and must be absent when that is
    // skipped.
    EXPECT_EQ(EventNames(Service::Social), Names{"activate_app"});
    EXPECT_FALSE(log.Contains("#ManagerAnalytics: OnInitComplete Failed"));
}

TEST_F(ManagerAnalyticsTest, FailedSocialInitialisationIsLoggedAndEventsStillFlow) {
    Settings::Set("analytics.social.fail_init", "true");
    LogCapture log;
    Begin();
    EXPECT_EQ(Lines(log, LogLevel::Info, "#ManagerAnalytics: OnInitComplete Failed"), 1);
    EXPECT_TRUE(EventNames(Service::Social).empty());

    // The events are not held back by the failed initialisation: the social list, empty until now,
    // gets this one.
    manager->LogEvent("Level Up");
    system->Flush();
    EXPECT_EQ(EventNames(Service::Social), Names{"Level Up"});
    EXPECT_EQ(EventNames(Service::App).back(), "Level Up");
}

TEST_F(ManagerAnalyticsTest, MissingPrerequisitesAreLoggedAndNothingIsCollected) {
    struct Case {
        std::string setting, value;
        DependencyStatus status;
    };
    const std::vector<Case> cases = {
        {"analytics.app.dependency_status", "UnavailableMissing",
         DependencyStatus::UnavailableMissing},
        {"analytics.app.dependency_status", "UnavailableUpdating",
         DependencyStatus::UnavailableUpdating},
        {"analytics.app.enabled", "false", DependencyStatus::UnavailableDisabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The order matters: the old system and manager go first, the step completes the
        // destruction, and the new setting is written before Begin() creates the next system.
        system.reset();
        if (manager) Destroy(manager->gameObject());
        engine.Step(0.02);
        Settings::Reset();
        Settings::Set(c.setting, c.value);
        LogCapture log;
        Begin();
        const std::string line =
            "#ManagerAnalytics: Could not resolve all prerequisites of the app-analytics "
            "service: " +
            std::string(analytics::DependencyStatusName(c.status));
        EXPECT_EQ(Lines(log, LogLevel::Error, line), 1);
        EXPECT_EQ(manager->dependencyStatus, c.status);
        EXPECT_FALSE(AppAnalytics::isCollectionEnabled());
        manager->LogEvent("Level Up");
        system->Flush();
        EXPECT_TRUE(EventNames(Service::App).empty());  // no login, and nothing collected
    }
}

TEST_F(ManagerAnalyticsTest, EventsGoToAllThreeServicesInOrder) {
    // An empty key selects the one-argument LogEvent, which sends the name as it is; with a key
    // the name is normalised first.
    struct Case {
        std::string name, key, value;
        std::string sent;
        Json params;
    };
    // In the second case lower-casing and dropping the spaces give gameover:level-3, and turning
    // the colon and hyphen into underscores gives gameover_level_3.
    const std::vector<Case> cases = {
        {"Level Up", "", "", "Level Up", Json::object()},
        {"Game Over: Level-3", "mode", "classic", "gameover_level_3", {{"mode", "classic"}}},
    };
    Begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.key.empty())
            manager->LogEvent(c.name);
        else
            manager->LogEvent(c.name, c.key, c.value);
        system->Flush();
        // Sequence numbers run across the services, so rising values show the order engine,
        // social, app. Starting from 0 also requires the first number to be above 0.
        uint64_t lastSeq = 0;
        for (Service s : {Service::Engine, Service::Social, Service::App}) {
            const Json e = ReadEvents(s).back();
            EXPECT_EQ(e["event"], c.sent) << analytics::ServiceName(s);
            EXPECT_EQ(e["params"], c.params) << analytics::ServiceName(s);
            EXPECT_GT(e["seq"].get<uint64_t>(), lastSeq) << analytics::ServiceName(s);
            lastSeq = e["seq"].get<uint64_t>();
        }
        const Json engineEvent = ReadEvents(Service::Engine).back();
        // The engine's send event carries version 1; its custom event none.
        EXPECT_EQ(engineEvent.value("version", 0), c.key.empty() ? 0 : 1);
    }
}

TEST_F(ManagerAnalyticsTest, NamesAreNormalisedWithoutTheUsersCulture) {
    // Three rules show here: ASCII letters become lower-case, spaces vanish, and colons and
    // hyphens become underscores. Bytes outside ASCII pass unchanged, and a name of spaces ends up
    // empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Game Over: Level-3", "gameover_level_3"},
        {"Level Up", "levelup"},
        {"a:b-c d", "a_b_cd"},
        {"TITLE INDIGO", "titleindigo"},  // ASCII I stays i on every machine
        {"   ", ""},
        {"Été", "\xC3\x89t\xC3\xA9"},  // only ASCII letters change
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ManagerAnalytics::NormalizeEventName(in), out) << in;
}

TEST_F(ManagerAnalyticsTest, UnusableNamesAreDroppedWithOneLine) {
    Begin();
    struct Case {
        std::string name;
        // No value means the one-argument form, while an empty string is an empty key in the other
        // form, which is an error of its own.
        std::optional<std::string> key;  // three-argument form
        int lines;
    };
    // An empty name is ignored without a line, with or without a key. Three spaces are not empty,
    // yet are refused with one line in both forms.
    const std::vector<Case> cases = {
        {"", std::nullopt, 0},
        {"", "k", 0},
        {"   ", "mode", 1},
        {"   ", std::nullopt, 1},
        {"Level Up!", "mode", 1},
        {std::string(65, 'a'), "mode", 1},
        {std::string(65, 'a'), std::nullopt, 1},
        {"Level Up", "", 1},
        {"../../etc/passwd", "mode", 1},
    };
    // Start-up has already recorded events, so the test compares sizes and does not expect empty
    // lists.
    const size_t before[] = {ReadEvents(Service::Engine).size(), ReadEvents(Service::Social).size(),
                             ReadEvents(Service::App).size()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.key ? " / " + *c.key : ""));
        LogCapture log;
        if (c.key)
            manager->LogEvent(c.name, *c.key, "v");
        else
            manager->LogEvent(c.name);
        ASSERT_EQ(static_cast<int>(log.lines().size()), c.lines);
        if (c.lines) {
            EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
            EXPECT_TRUE(log.lines()[0].text.starts_with("#ManagerAnalytics: LogEvent: the event"))
                << log.lines()[0].text;
        }
    }
    // Without the flush an event wrongly accepted could still be waiting for the worker and the
    // counts would match.
    system->Flush();
    EXPECT_EQ(ReadEvents(Service::Engine).size(), before[0]);
    EXPECT_EQ(ReadEvents(Service::Social).size(), before[1]);
    EXPECT_EQ(ReadEvents(Service::App).size(), before[2]);
}

}  // namespace
}  // namespace vorx::test
