/*
 * Runs real HTTP transfers against a local test server and checks what each callback receives, on
 * which thread and in which frame. Requests start through the static WebRequest calls and are
 * served by the system the fixture installs on its engine. Their responses come out only while the
 * engine steps, so the tests start requests, pump frames until a condition holds, and then look at
 * what the callbacks recorded. Waiting is measured in wall time, since the manual clock says
 * nothing about the network. The last test needs no server: it works on global reachability and
 * settings state and puts both back.
 */
#include "engine/io/web_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/io/network.h"
#include "fixtures/http_server.h"

namespace vorx {
namespace {

using test::RefusedPort;
using test::TestServer;

using namespace std::chrono_literals;

class WebRequestTest : public ::testing::Test {
protected:
    // Runs frames until `done` holds or 10 s of wall time have passed.
    bool RunUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        // The condition is checked before the first step, so one that already holds runs no frame
        // at all.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine.Step(0.01);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // Used where something must not happen: the frames give an unwanted callback the chance to
    // show up.
    void RunFor(std::chrono::milliseconds wall) {
        auto end = std::chrono::steady_clock::now() + wall;
        while (std::chrono::steady_clock::now() < end) {
            engine.Step(0.01);
            std::this_thread::sleep_for(1ms);
        }
    }

    Engine engine{std::make_unique<ManualClock>()};
    // Built from the engine, so it has to be declared after it and is destroyed before it. The
    // optional lets a test remove the system early with reset().
    std::optional<WebRequestSystem> web{std::in_place, engine};
    TestServer server;
};

TEST_F(WebRequestTest, OutcomesCarryStatusBodyAndError) {
    struct Case {
        std::string name;
        std::string url;
        WebRequestOptions options;
        int status;
        std::string body;
        std::string errorPart;  // empty: success
    };
    WebRequestOptions small;
    small.maxBytes = 1000;
    WebRequestOptions impatient;
    impatient.totalTimeoutSeconds = 0.3;
    const std::vector<Case> cases = {
        {"200 with body", server.Url("/ok"), {}, 200, "hello", ""},
        {"404 keeps its body", server.Url("/missing"), {}, 404, "nope", "404"},
        {"declared length over the limit", server.Url("/big"), small, 200, "", "larger than 1000"},
        {"streamed body over the limit", server.Url("/stream"), small, 200, "", "larger than 1000"},
        {"slow response hits the time-out", server.Url("/slow"), impatient, 0, "", "timed out"},
        {"connection refused",
         "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/",
         {},
         0,
         "",
         ""},
        {"local files are never read", "file:///etc/hostname", {}, 0, "", ""},
    };
    // All at once: they run side by side, and each gets its own answer.
    std::vector<std::optional<WebResponse>> got(cases.size());
    // Each callback captures its own index by value, so the answers land in the right slot
    // although they finish in a different order from the one they started in.
    for (size_t i = 0; i < cases.size(); ++i)
        WebRequest::Get(cases[i].url, cases[i].options,
                        [&got, i](const WebResponse& r) { got[i] = r; });
    ASSERT_TRUE(RunUntil([&] {
        for (auto& g : got)
            if (!g) return false;
        return true;
    }));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const WebResponse& r = *got[i];
        SCOPED_TRACE(c.name + ": " + r.error);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(std::string(r.body.begin(), r.body.end()), c.body);
        // Status 0 means no usable HTTP answer came, which is an error even where the case names
        // no text to look for. A 404 is an error too, yet it keeps its status and body.
        bool wantsError = !c.errorPart.empty() || c.status == 0;
        EXPECT_EQ(r.ok(), !wantsError);
        if (!c.errorPart.empty()) {
            EXPECT_NE(r.error.find(c.errorPart), std::string::npos);
        }
    }
    EXPECT_EQ(web->pendingCount(), 0);
}

TEST_F(WebRequestTest, CompletesOnceOnTheMainThreadInsideTheFrameLoop) {
    int calls = 0;
    std::thread::id caller;
    WebRequest::Get(server.Url("/ok"), {}, [&](const WebResponse&) {
        ++calls;
        caller = std::this_thread::get_id();
    });
    // The transfer finishes on its own, but only a frame delivers it.
    std::this_thread::sleep_for(300ms);
    // No frame has run during the sleep, so a call here would mean delivery from outside the frame
    // loop.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
    EXPECT_EQ(caller, std::this_thread::get_id());
    // More frames after the first delivery would bring out a second call.
    RunFor(50ms);
    EXPECT_EQ(calls, 1);
}

TEST_F(WebRequestTest, RequestsRunSideBySide) {
    std::vector<std::string> order;
    WebRequest::Get(server.Url("/slow"), {}, [&](const WebResponse&) { order.push_back("slow"); });
    WebRequest::Get(server.Url("/ok"), {}, [&](const WebResponse&) { order.push_back("ok"); });
    ASSERT_TRUE(RunUntil([&] { return !order.empty(); }));
    // The slow callback still refers to the local vector when the test returns. That works because
    // tearing down the system drops pending requests without calling them, as a later test checks.
    EXPECT_EQ(order, std::vector<std::string>{"ok"});  // the slow one is still waiting
    EXPECT_EQ(web->pendingCount(), 1);
}

TEST_F(WebRequestTest, CancelledOrOrphanedRequestsNeverCallBack) {
    bool cancelledCalled = false;
    bool orphanCalled = false;
    bool control = false;
    uint64_t id =
        WebRequest::Get(server.Url("/ok"), {}, [&](const WebResponse&) { cancelledCalled = true; });
    WebRequest::Cancel(id);

    GameObject* owner = engine.scene().CreateGameObject("Owner");
    WebRequest::Get(server.Url("/ok"), {}, owner, [&](const WebResponse&) { orphanCalled = true; });
    Destroy(owner);
    engine.Step(0.01);  // the owner is freed at the end of this frame

    // Started after the other two, so its arrival shows that the system still delivers; the
    // silence of the others is then not just a system that has stopped working.
    WebRequest::Get(server.Url("/ok"), {}, [&](const WebResponse&) { control = true; });
    ASSERT_TRUE(RunUntil([&] { return control; }));
    RunFor(100ms);
    EXPECT_FALSE(cancelledCalled);
    EXPECT_FALSE(orphanCalled);
    EXPECT_EQ(web->pendingCount(), 0);
    WebRequest::Cancel(id);  // a finished id is ignored
}

TEST_F(WebRequestTest, TearingDownWithTransfersInFlightDropsThem) {
    bool called = false;
    WebRequest::Get(server.Url("/slow"), {}, [&](const WebResponse&) { called = true; });
    // Gives the transfer time to get under way, so that reset() meets a request in flight.
    RunFor(50ms);
    auto start = std::chrono::steady_clock::now();
    web.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);  // aborted, not waited for
    EXPECT_FALSE(called);

    // With no system installed a request fails at once.
    std::optional<WebResponse> got;
    // Id 0 stands for a request that was not started. The callback has run before Get returns,
    // which is why the result is checked without stepping a frame.
    EXPECT_EQ(WebRequest::Get(server.Url("/ok"), {}, [&](const WebResponse& r) { got = r; }), 0u);
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->ok());
    EXPECT_EQ(got->status, 0);
}

TEST(Network, ReachabilityCanBeForcedAndSwitchedOff) {
    Network::SetReachableForTesting(true);
    EXPECT_TRUE(Network::IsReachable());
    Network::SetReachableForTesting(false);
    EXPECT_FALSE(Network::IsReachable());
    // Clearing the forced answer comes before the setting is tried; a forced false would hide
    // whether net.offline has an effect.
    Network::SetReachableForTesting(std::nullopt);
    Settings::Set("net.offline", "true");
    EXPECT_FALSE(Network::IsReachable());
    Settings::Reset();
    Network::IsReachable();  // the device's own answer: whatever it is, it does not crash
}

}  // namespace
}  // namespace vorx
