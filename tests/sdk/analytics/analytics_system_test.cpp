/*
 * Checks the analytics path from the three static services (engine, social, app) through the
 * current AnalyticsSystem to a JSON-lines file per service and, if configured, to an HTTP
 * collector. A test changes settings first and then calls Start, which builds the system. After
 * logging, Flush makes the queued lines readable on disk, and a frame step delivers what the
 * worker reported, such as completions. Sequence numbers are shared by the services, so the order
 * of calls can be followed across files. The last test makes the same calls with no system at all.
 */
#include "sdk/analytics/analytics_system.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/format.h"
#include "engine/core/settings.h"
#include "fixtures/analytics_files.h"
#include "fixtures/game_fixture.h"
#include "fixtures/http_server.h"
#include "sdk/analytics/app_analytics.h"
#include "sdk/analytics/engine_analytics.h"
#include "sdk/analytics/social_app_events.h"

namespace vorx::analytics {
namespace {

using test::EventNames;
using test::ReadEvents;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// "2025-03-01T10:00:00.123Z": 'd' stands for a digit.
bool IsUtcTime(const std::string& text) {
    const std::string shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    // Equal length is settled first, so the loop can index both strings with one counter.
    if (text.size() != shape.size()) return false;
    // isdigit is undefined for negative values, hence the cast to unsigned char for bytes above
    // 127.
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                            : text[i] != shape[i])
            return false;
    return true;
}

// A fresh data folder, a manual-clock engine and the analytics system, started by each test
// (so settings can be set first).
class AnalyticsSystemTest : public ::testing::Test {
protected:
    void SetUp() override { Settings::Reset(); }
    // The system goes first, while the engine, the data folder and the test's settings are still
    // there for its shutdown.
    void TearDown() override {
        system.reset();
        Settings::Reset();
    }

    // Calling it again acts as a restart: the old system is shut down completely before the new
    // one is built with the current settings.
    void Start(AnalyticsOptions options = {}) {
        system.reset();
        system.emplace(engine, options);
    }
    void Step() { engine.Step(0.02); }
    // Writes what is queued and delivers what the worker said.
    void Settle() {
        // The order matters: Flush waits for the queued work, and only then does the frame have
        // the results to hand over.
        system->Flush();
        Step();
    }
    // Runs frames until `done` holds or 5 s of wall time have passed.
    bool RunUntil(const std::function<bool()>& done) {
        // The limit uses the real clock because the worker runs in real time, while the engine's
        // manual clock only moves when a frame is stepped.
        auto deadline = std::chrono::steady_clock::now() + 5s;
        // The condition is tested before the first frame, so no frame runs if it already holds.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Step();
            // Gives the worker a chance to run between frames, which would otherwise spin through
            // the manual clock.
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // Counts lines and not matches: a warning that contains the part twice adds one, and lines of
    // other levels add nothing.
    static int Warnings(const LogCapture& log, const std::string& part) {
        int n = 0;
        for (const auto& l : log.lines())
            n += l.level == LogLevel::Warning && l.text.find(part) != std::string::npos;
        return n;
    }

    // Members are destroyed in reverse order, so the system goes before the engine it refers to,
    // and the data folder goes last.
    test::TempDataDir data;
    Engine engine{std::make_unique<ManualClock>()};
    std::optional<AnalyticsSystem> system;
};

TEST_F(AnalyticsSystemTest, EachServiceWritesItsOwnJsonLines) {
    Start();
    EngineAnalytics::SetEnabled(true);
    Step();  // the session starts
    EngineAnalytics::CustomEvent("Level Up");
    // The prefix is put in front of the name, so the event is stored as match_won; the 1 before it
    // is the version.
    EngineAnalytics::SendEvent("won", {{"mode", "classic"}}, 1, "match_");
    const EventParams item{{"item", "tank"}};
    SocialAppEvents::LogAppEvent("purchase", 0.1f, &item);
    AppAnalytics::LogEvent("early");  // held until collection is switched on
    AppAnalytics::SetAnalyticsCollectionEnabled(true);
    AppAnalytics::LogEvent("later", "k", "v");
    system->Flush();

    auto engineEvents = ReadEvents(Service::Engine);
    auto social = ReadEvents(Service::Social);
    auto app = ReadEvents(Service::App);
    // These are assertions that stop the test, since the indexing below relies on the counts.
    ASSERT_EQ(EventNames(Service::Engine),
              (std::vector<std::string>{"session_start", "Level Up", "match_won"}));
    ASSERT_EQ(EventNames(Service::Social), std::vector<std::string>{"purchase"});
    ASSERT_EQ(EventNames(Service::App), (std::vector<std::string>{"early", "later"}));

    // An event without parameters still has an empty params object, whereas a version that was not
    // given leaves no key behind.
    EXPECT_EQ(engineEvents[1]["params"], Json::object());
    EXPECT_FALSE(engineEvents[1].contains("version"));
    EXPECT_EQ(engineEvents[2]["params"], (Json{{"mode", "classic"}}));
    EXPECT_EQ(engineEvents[2]["version"], 1);
    EXPECT_EQ(social[0]["value"], 0.1);  // the float's digits, not 0.100000001490116
    EXPECT_EQ(social[0]["params"], (Json{{"item", "tank"}}));
    EXPECT_EQ(app[1]["params"], (Json{{"k", "v"}}));

    // One session, a time stamp each, and the call order across the three files.
    const std::vector<Json> inCallOrder = {engineEvents[1], engineEvents[2], social[0], app[0],
                                           app[1]};
    // Numbers have to rise but need not be adjacent. The held app event also has to fall between
    // the social one and the later app one.
    uint64_t lastSeq = engineEvents[0]["seq"].get<uint64_t>();
    for (const Json& e : inCallOrder) {
        EXPECT_EQ(e["session"], system->sessionId());
        EXPECT_TRUE(IsUtcTime(e["time"].get<std::string>())) << e;
        EXPECT_GT(e["seq"].get<uint64_t>(), lastSeq) << e;
        lastSeq = e["seq"].get<uint64_t>();
    }
    EXPECT_EQ(app[0]["service"], "app");
    EXPECT_EQ(social[0]["service"], "social");

    // Collection switched off: nothing more is recorded.
    AppAnalytics::SetAnalyticsCollectionEnabled(false);
    AppAnalytics::LogEvent("ignored");
    system->Flush();
    EXPECT_EQ(EventNames(Service::App).size(), 2u);
}

TEST_F(AnalyticsSystemTest, NamesAndTextsAreCheckedAtTheDoor) {
    struct Case {
        std::string name;
        EventParams params;
        std::string dropReason;  // empty: kept
    };
    // Seventeen parameters are one more than the limit of 16.
    EventParams tooMany;
    for (int i = 0; i < 17; ++i)
        tooMany["p" + fmt::Int(i)] = "v";
    std::string accents = "a";
    // The text is 1 + 150 * 2 = 301 bytes. Each é starts at an odd offset, so byte 255, the last
    // one within 256, is the first half of a character; backing off leaves 255 bytes, the a and
    // 127 whole é.
    for (int i = 0; i < 150; ++i)
        accents += "\xC3\xA9";  // é: the 256-byte cut falls inside one
    const std::vector<Case> cases = {
        {std::string(64, 'x'), {}, ""},
        {std::string(65, 'x'), {}, "longer than 64 bytes"},
        {"bad\nname", {}, "control character"},
        {"   ", {}, "spaces only"},
        {"", {}, "empty"},
        {"many", tooMany, "more than 16 parameters"},
        {"badkey", {{"", "v"}}, "parameter name"},
        {"long", {{"text", accents}}, ""},
        {"broken", {{"text", "\xFF"}}, ""},
    };
    Start();
    std::vector<std::string> kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps the count below to the lines of one call.
        LogCapture log;
        SocialAppEvents::LogAppEvent(c.name, std::nullopt, &c.params);
        // A dropped event logs exactly one line. Shortening a long text or replacing a broken byte
        // logs nothing, as those events are kept.
        EXPECT_EQ(log.lines().size(), c.dropReason.empty() ? 0u : 1u);
        if (c.dropReason.empty())
            kept.push_back(c.name);
        else
            EXPECT_EQ(Warnings(log, c.dropReason), 1);
    }
    system->Flush();
    // Only three cases are kept, so index 1 is the long text and index 2 the broken one.
    auto events = ReadEvents(Service::Social);
    ASSERT_EQ(EventNames(Service::Social), kept);
    const std::string longText = events[1]["params"]["text"];
    EXPECT_EQ(longText, accents.substr(0, 255));             // cut between two characters
    EXPECT_EQ(events[2]["params"]["text"], "\xEF\xBF\xBD");  // U+FFFD: the line stays JSON
}

TEST_F(AnalyticsSystemTest, CompletionsRunOnTheMainLoop) {
    struct Case {
        std::string status;  // analytics.app.dependency_status
        DependencyStatus expected;
        bool warns;
    };
    // An empty setting means available, letter case is ignored, and an unknown word falls back to
    // available with a warning.
    const std::vector<Case> cases = {
        {"", DependencyStatus::Available, false},
        {"UnavailableMissing", DependencyStatus::UnavailableMissing, false},
        {"unavailableupdating", DependencyStatus::UnavailableUpdating, false},
        {"Available", DependencyStatus::Available, false},
        {"broken", DependencyStatus::Available, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Settings::Set("analytics.app.dependency_status", c.status);
        Start();
        // Removed after Start, so a folder found later can only have been made by the dependency
        // check. The capture also begins here, which ties the warning to the check and not to
        // start-up.
        std::filesystem::remove_all(system->folder());
        LogCapture log;
        std::optional<DependencyStatus> status;
        AppAnalytics::CheckAndFixDependenciesAsync([&](DependencyStatus s) { status = s; });
        EXPECT_FALSE(status);  // never inside the call
        ASSERT_TRUE(RunUntil([&] { return status.has_value(); }));
        EXPECT_EQ(*status, c.expected);
        EXPECT_EQ(Warnings(log, "dependency_status"), c.warns ? 1 : 0);
        if (c.status.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(system->folder()));  // the check made it
        }
    }

    // The social initialisation ends at the next frame step, as a success unless told to fail.
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        Settings::Set("analytics.social.fail_init", fail ? "true" : "false");
        Start();
        int calls = 0;
        // The completion runs on failure too and takes no argument, so the caller has to ask
        // IsInitialized for the result.
        SocialAppEvents::Init([&] { ++calls; });
        EXPECT_EQ(calls, 0);
        Step();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(SocialAppEvents::IsInitialized(), !fail);
        // A second frame shows that the completion is not run again.
        Step();
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(AnalyticsSystemTest, SwitchedOffServiceRecordsNothing) {
    for (Service off : {Service::Engine, Service::Social, Service::App}) {
        const std::string name(ServiceName(off));
        SCOPED_TRACE(name);
        // Files and settings from the previous round have to go, or an old file would pass for a
        // new one and two services would be switched off at once.
        std::filesystem::remove_all(EventFolder());
        Settings::Reset();
        Settings::Set("analytics." + name + ".enabled", "false");
        Start();
        std::optional<DependencyStatus> status;
        bool initialised = false;
        // Reads the state from inside the completion, where it must already be settled.
        SocialAppEvents::Init([&] { initialised = SocialAppEvents::IsInitialized(); });
        AppAnalytics::CheckAndFixDependenciesAsync([&](DependencyStatus s) { status = s; });
        // The status arrives no earlier than the first frame, so waiting for it also steps the
        // frame that ends the social initialisation.
        ASSERT_TRUE(RunUntil([&] { return status.has_value(); }));
        EngineAnalytics::SetEnabled(true);
        Step();
        EngineAnalytics::CustomEvent("e");
        SocialAppEvents::LogAppEvent("s");
        AppAnalytics::SetAnalyticsCollectionEnabled(true);
        AppAnalytics::LogEvent("a");
        system->Flush();

        EXPECT_EQ(initialised, off != Service::Social);
        // Switching off the app service changes the dependency status; switching off either of the
        // others leaves it available.
        EXPECT_EQ(*status, off == Service::App ? DependencyStatus::UnavailableDisabled
                                               : DependencyStatus::Available);
        for (Service s : {Service::Engine, Service::Social, Service::App})
            EXPECT_EQ(std::filesystem::exists(EventFilePath(s)), s != off) << ServiceName(s);
    }
}

TEST_F(AnalyticsSystemTest, EngineSessionsCarryDeviceDataAndLength) {
    Start();
    EngineAnalytics::SetEnabled(true);
    EngineAnalytics::SetDeviceStatsEnabled(true);  // same start-up code: still in the session
    Step();
    EngineAnalytics::CustomEvent("a");
    // Switching off ends the session at once, and switching on again starts a new one at the next
    // frame, which gives two start and end pairs.
    EngineAnalytics::SetEnabled(false);
    EngineAnalytics::CustomEvent("not recorded");
    EngineAnalytics::SetEnabled(true);
    Step();
    // No Flush is called before reading: destroying the system also writes out what is still
    // queued.
    system.reset();  // shutting down ends the second session

    auto events = ReadEvents(Service::Engine);
    ASSERT_EQ(EventNames(Service::Engine),
              (std::vector<std::string>{"session_start", "a", "session_end", "session_start",
                                        "session_end"}));
    const Json& start = events[0]["params"];
    EXPECT_EQ(start["platform"], Application::platformName());
    EXPECT_EQ(start["app_version"], VORX_VERSION);
    EXPECT_EQ(start["screen_width"], fmt::Int(Screen::width()));
    EXPECT_EQ(start["screen_height"], fmt::Int(Screen::height()));
    // Parameter values are stored as text, so the numbers are formatted before they are compared.
    EXPECT_EQ(start["memory_mb"], fmt::Int(SystemInfo::systemMemorySize()));
    // Text that is no number becomes 0 and fails the check.
    EXPECT_GE(fmt::ParseInt(start["cores"].get<std::string>()).value_or(0), 1);
    // Positions 2 and 4 are the two session_end events in the list above.
    for (size_t end : {2u, 4u}) {
        auto seconds = fmt::ParseFloat(events[end]["params"]["seconds"].get<std::string>());
        ASSERT_TRUE(seconds);
        EXPECT_GE(*seconds, 0);
    }
}

TEST_F(AnalyticsSystemTest, FilesRotateWithinTheirBound) {
    // Two files of 2048 bytes leave about 10 bytes for each of the 400 events, less than the 24
    // characters of a time stamp, so the oldest events have to be given up.
    AnalyticsOptions options;
    options.maxFileBytes = 2048;
    options.batchEvents = 16;
    Start(options);
    AppAnalytics::SetAnalyticsCollectionEnabled(true);
    for (int i = 0; i < 400; ++i)
        AppAnalytics::LogEvent("event_" + fmt::Int(i), "n", fmt::Int(i));
    system->Flush();

    const std::string path = EventFilePath(Service::App);
    EXPECT_LE(std::filesystem::file_size(path), 2048u);
    EXPECT_LE(std::filesystem::file_size(path + ".1"), 2048u);
    // Exactly the current file and its .1 predecessor remain. The other services logged nothing
    // and so have no file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(EventFolder()), {}), 2);
    // The two halves hold the newest events without a gap, the last one last.
    auto events = ReadEvents(Service::App);
    ASSERT_GT(events.size(), 10u);
    EXPECT_EQ(events.back()["event"], "event_399");
    // Steps of exactly one hold because the app service alone logs here; another service would
    // take numbers in between.
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_EQ(events[i]["seq"].get<uint64_t>(), events[i - 1]["seq"].get<uint64_t>() + 1);
}

TEST_F(AnalyticsSystemTest, LineCutOffByACrashIsClosedFirst) {
    // The system has not started yet, so the test makes the folder itself and plants the
    // unfinished line before Start.
    std::filesystem::create_directories(EventFolder());
    const std::string cut = R"({"time":"2025-01-01T00:00:00.000Z","seq":1,"ser)";
    std::ofstream(EventFilePath(Service::Social), std::ios::binary) << cut;
    Start();
    SocialAppEvents::LogAppEvent("after");
    system->Flush();
    // Raw lines are read because the first is not valid JSON. It stays as it was, and the new
    // event gets a line of its own.
    auto lines = test::FileLines(EventFilePath(Service::Social));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], cut);
    EXPECT_EQ(Json::parse(lines[1])["event"], "after");
}

TEST_F(AnalyticsSystemTest, BatchesArePostedToTheirCollector) {
    test::TestServer server;
    // The general address serves each service without one of its own; the social setting overrides
    // it.
    Settings::Set("analytics.collector_url", server.Url("/collect"));
    Settings::Set("analytics.social.collector_url", server.Url("/collect/social"));
    LogCapture log;
    Start();
    SocialAppEvents::LogAppEvent("one");
    SocialAppEvents::LogAppEvent("two");
    AppAnalytics::SetAnalyticsCollectionEnabled(true);
    AppAnalytics::LogEvent("three");
    Settle();

    auto posts = server.posts();
    ASSERT_EQ(posts.size(), 2u);  // one batch per service that had events
    // Rebuilds the file's text, putting back the line end after each line, to show that the posted
    // body matches what is on disk.
    auto file = [](Service s) {
        std::string text;
        for (const std::string& line : test::FileLines(EventFilePath(s)))
            text += line + "\n";
        return text;
    };
    EXPECT_EQ(posts[0].path, "/collect/social");
    EXPECT_EQ(posts[0].body, file(Service::Social));
    EXPECT_EQ(posts[1].path, "/collect");
    EXPECT_EQ(posts[1].body, file(Service::App));
    EXPECT_EQ(posts[1].contentType, "application/x-ndjson");

    AppAnalytics::LogEvent("four");
    Settle();
    posts = server.posts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(Json::parse(posts[2].body)["event"], "four");  // only the new batch
    // The capture has been open since before Start, so it covers both rounds of posting.
    EXPECT_EQ(Warnings(log, "Analytics"), 0);
}

TEST_F(AnalyticsSystemTest, FailedPostIsLoggedOnceAndTheBatchStaysOnDisk) {
    test::TestServer server;
    struct Case {
        std::string url;
        std::string reason;
        size_t posts;  // reaching the server
    };
    // The server answers the first address with an error, and nothing listens on the second. The
    // search is case-sensitive, so the reason leaves out its first letter to match either spelling
    // of connect.
    const std::vector<Case> cases = {
        {server.Url("/reject"), "HTTP status 500", 1},
        {"http://127.0.0.1:" + fmt::Int(test::RefusedPort()) + "/collect", "onnect", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::filesystem::remove_all(EventFolder());
        Settings::Set("analytics.collector_url", c.url);
        LogCapture log;
        Start();
        // Both cases share one server, so its posts are counted from here and not from zero.
        const size_t postsBefore = server.posts().size();
        SocialAppEvents::LogAppEvent("first");
        Settle();
        SocialAppEvents::LogAppEvent("second");  // sent nothing: the service pauses
        Settle();
        EXPECT_EQ(Warnings(log, "failed"), 1);
        // Together with the count above, this shows that the single failure warning also names its
        // cause.
        EXPECT_EQ(Warnings(log, c.reason), 1);
        EXPECT_EQ(EventNames(Service::Social), (std::vector<std::string>{"first", "second"}));
        EXPECT_EQ(server.posts().size() - postsBefore, c.posts);
    }
}

TEST_F(AnalyticsSystemTest, CollectorAddressesOtherThanHttpsAreRefused) {
    test::TestServer server;
    // The first two addresses use the real server's port, so a request sent in spite of the
    // refusal would show up in its posts.
    const std::string port = fmt::Int(server.port());
    // Plain HTTP is refused for the name localhost and for a host that merely begins with the
    // loopback number, although the number itself is accepted in the tests above.
    const std::vector<std::string> refused = {
        "http://localhost:" + port + "/collect", "ftp://127.0.0.1:" + port + "/collect",
        "file:///tmp/collect", "http://127.0.0.1.example/collect", "no address at all"};
    for (const std::string& url : refused) {
        SCOPED_TRACE(url);
        std::filesystem::remove_all(EventFolder());
        Settings::Set("analytics.collector_url", url);
        LogCapture log;
        Start();
        EXPECT_EQ(Warnings(log, "is refused"), 1);  // once, though three services use it
        // A refused address only stops the sending; events are still written to disk.
        SocialAppEvents::LogAppEvent("kept");
        Settle();
        EXPECT_EQ(EventNames(Service::Social), std::vector<std::string>{"kept"});
    }
    EXPECT_TRUE(server.posts().empty());

    Settings::Set("analytics.collector_url", "https://collector.example/ingest");
    LogCapture log;
    Start();  // accepted; nothing is logged, so nothing is sent
    EXPECT_EQ(Warnings(log, "is refused"), 0);
}

// Without a system, calls are dropped and not queued, and completions never run, so a caller
// cannot count on hearing back.
TEST(Analytics, CallsWithoutASystemDoNothing) {
    test::TempDataDir data;
    // The premise of the test: a system left over from another test would make the checks below
    // meaningless.
    ASSERT_EQ(AnalyticsSystem::Current(), nullptr);
    bool called = false;
    EngineAnalytics::SetEnabled(true);
    EngineAnalytics::CustomEvent("e");
    SocialAppEvents::Init([&] { called = true; });
    SocialAppEvents::ActivateApp();
    AppAnalytics::CheckAndFixDependenciesAsync([&](DependencyStatus) { called = true; });
    AppAnalytics::SetAnalyticsCollectionEnabled(true);
    AppAnalytics::LogEvent("a", "k", "v");
    EXPECT_FALSE(called);
    EXPECT_FALSE(EngineAnalytics::isEnabled());
    EXPECT_FALSE(SocialAppEvents::IsInitialized());
    EXPECT_FALSE(AppAnalytics::isCollectionEnabled());
    // Not even the folder is created, so the calls leave no trace on disk.
    EXPECT_FALSE(std::filesystem::exists(EventFolder()));
}

}  // namespace
}  // namespace vorx::analytics
