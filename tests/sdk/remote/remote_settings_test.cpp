/*
 * Checks how remote settings reach bound properties, with a JSON document as input and recorded
 * callback values as output. Most tests build an engine on a manual clock, attach a settings
 * system and bind an int "n" and a string "s" that append to the fixture's vectors. Documents then
 * arrive directly through Receive, from a local file or over HTTP from a test server. Settings are
 * global, so they are reset around each test, and the address is set before the system is
 * constructed.
 */
#include "sdk/remote/remote_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/io/web_request.h"
#include "fixtures/game_fixture.h"
#include "fixtures/http_server.h"

namespace vorx::test {
namespace {

using remote::RemoteSettings;
using remote::RemoteSettingsSystem;

class RemoteSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { Settings::Reset(); }
    void TearDown() override { Settings::Reset(); }

    // Binds both kinds of property to an object of `engine`'s scene, recording what arrives.
    Object* BindRecorders(Engine& engine) {
        // The callbacks capture the fixture, which outlives the engine local to each test body.
        GameObject* owner = engine.scene().CreateGameObject("Owner");
        RemoteSettings::BindInt(owner, "n", [this](int v) { ints.push_back(v); });
        RemoteSettings::BindString(owner, "s",
                                   [this](const std::string& v) { texts.push_back(v); });
        return owner;
    }
    // Frames until `done` or 5 s of real time.
    template <class Done>
    static void StepUntil(Engine& engine, Done done) {
        // The limit uses real time because the HTTP reply arrives in real time, while each pass
        // advances the engine by a fixed 0.02 s. Running out of time is not reported here; the
        // caller's next expectation fails instead.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < until) {
            engine.Step(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    TempDataDir data;
    std::vector<int> ints;
    std::vector<std::string> texts;
};

TEST_F(RemoteSettingsTest, AssignsByKeyAndLaterOnlyWhatChanged) {
    Engine engine{std::make_unique<ManualClock>()};
    RemoteSettingsSystem system{engine};
    BindRecorders(engine);
    LogCapture log;
    system.Receive(R"({"n": 3, "s": {"a": [1]}, "other": true})");
    EXPECT_EQ(ints, std::vector<int>{3});
    EXPECT_EQ(texts, std::vector<std::string>{R"({"a":[1]})"});  // non-text values as JSON text
    system.Receive(R"({"n": 3, "s": "new"})");
    EXPECT_EQ(ints.size(), 1u);  // unchanged: not assigned again
    EXPECT_EQ(texts.back(), "new");
    // Text holding a whole number is accepted for an int property, so "12" arrives as 12.
    system.Receive(R"({"n": "12"})");
    EXPECT_EQ(ints.back(), 12);
    // Values that do not fit, and documents that are not objects, change nothing.
    for (const char* doc : {R"({"n": 2.5})", R"({"n": "x"})", "[1]", "{", R"({"n": 1e40})"})
        system.Receive(doc);
    // 2.5 must not be truncated to 2, and 1e40 is beyond the range of int, so the list still ends
    // at 12.
    EXPECT_EQ(ints, (std::vector<int>{3, 12}));
    // Five rejected documents need at least one warning each.
    EXPECT_GE(log.lines().size(), 5u);
    for (const auto& line : log.lines())
        EXPECT_EQ(line.level, LogLevel::Warning) << line.text;
}

TEST_F(RemoteSettingsTest, APropertyBoundAfterValuesArrivedGetsThemNextFrame) {
    Engine engine{std::make_unique<ManualClock>()};
    RemoteSettingsSystem system{engine};
    system.Receive(R"({"n": 5})");
    Object* owner = BindRecorders(engine);
    // Binding alone does not call back; the stored value waits for the next Step.
    EXPECT_TRUE(ints.empty());
    engine.Step(0.02);
    EXPECT_EQ(ints, std::vector<int>{5});
    EXPECT_TRUE(texts.empty());  // not in the document
    // The count is static, so exactly 2 also requires that no bindings remain from earlier tests.
    EXPECT_EQ(RemoteSettings::bindingCount(), 2);
    engine.scene().Destroy(owner);
    engine.Step(0.02);
    EXPECT_EQ(RemoteSettings::bindingCount(), 0);
}

TEST_F(RemoteSettingsTest, FetchesFromTheConfiguredAddressAndAgainAfterTheInterval) {
    TestServer server;
    server.SetRoute("/rc", {200, R"({"n": 1})", -1});
    Settings::Set("remote.url", server.Url("/rc"));
    Settings::Set("remote.interval_seconds", "10");
    Engine engine{std::make_unique<ManualClock>()};
    WebRequestSystem web{engine};
    RemoteSettingsSystem system{engine};
    BindRecorders(engine);
    StepUntil(engine, [&] { return !ints.empty(); });
    EXPECT_EQ(ints, std::vector<int>{1});
    EXPECT_EQ(server.Hits("/rc"), 1);

    server.SetRoute("/rc", {200, R"({"n": 2})", -1});
    // 400 frames of 0.02 s make 8 s, short of the 10 s interval.
    for (int i = 0; i < 400; ++i)  // 8 s: not yet
        engine.Step(0.02);
    EXPECT_EQ(server.Hits("/rc"), 1);
    StepUntil(engine, [&] { return ints.size() == 2; });
    EXPECT_EQ(ints.back(), 2);
}

TEST_F(RemoteSettingsTest, ReadsLocalFilesAndRefusesPlainHttpElsewhere) {
    const std::string path = data.path() + "/rc.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read.
    std::ofstream(path) << R"({"s": "from file"})";
    {
        Settings::Set("remote.url", "file://" + path);
        Engine engine{std::make_unique<ManualClock>()};
        RemoteSettingsSystem system{engine};
        BindRecorders(engine);
        engine.Step(0.02);
        EXPECT_EQ(texts, std::vector<std::string>{"from file"});
    }
    {
        // Capture starts before the system exists because no frame is stepped: the warning has to
        // come from construction.
        LogCapture log;
        Settings::Set("remote.url", "http://example.com/rc.json");
        Engine engine{std::make_unique<ManualClock>()};
        RemoteSettingsSystem system{engine};
        EXPECT_FALSE(RemoteSettings::hasValues());
        // An assertion that stops the test, since the next line indexes the first entry.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
    }
}

}  // namespace
}  // namespace vorx::test
