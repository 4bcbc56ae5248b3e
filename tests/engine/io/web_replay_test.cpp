// Web responses written down and given back: the tap sees each response with its address as it
// is delivered, and in playback requests go nowhere and take the handed-in responses, matched
// by address in the order their requests were started.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/io/web_request.h"
#include "fixtures/http_server.h"

namespace vorx {
namespace {

using namespace std::chrono_literals;

std::string Body(const WebResponse& r) {
    return {r.body.begin(), r.body.end()};
}

WebResponse Response(int status, std::string body) {
    WebResponse r;
    r.status = status;
    r.body.assign(body.begin(), body.end());
    return r;
}

struct Seen final : WebArrivalTap {
    std::vector<std::pair<std::string, std::string>> arrivals;  // url, body
    void Arrived(const std::string& url, const WebResponse& r) override {
        arrivals.emplace_back(url, Body(r));
    }
};

TEST(WebReplay, TheTapSeesEveryDeliveredResponseWithItsAddress) {
    test::TestServer server;
    Engine engine{std::make_unique<ManualClock>()};
    WebRequestSystem web(engine);
    Seen seen;
    web.SetTap(&seen);
    std::optional<WebResponse> got;
    WebRequest::Get(server.Url("/ok"), {}, [&](const WebResponse& r) { got = r; });
    const uint64_t cancelled = WebRequest::Get(server.Url("/ok"), {}, [](const WebResponse&) {});
    WebRequest::Cancel(cancelled);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!got && std::chrono::steady_clock::now() < deadline) {
        engine.Step(0.01);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(got);
    ASSERT_EQ(seen.arrivals.size(), 1u) << "a cancelled request delivers nothing";
    EXPECT_EQ(seen.arrivals[0].first, server.Url("/ok"));
    EXPECT_EQ(seen.arrivals[0].second, "hello");
    web.SetTap(nullptr);
}

TEST(WebReplay, PlaybackDeliversHandedInResponsesByAddressInStartOrder) {
    Engine engine{std::make_unique<ManualClock>()};
    WebRequestSystem web(engine);
    WebRequestSystem::SetPlayback(true);
    std::vector<std::string> got;
    auto get = [&](const std::string& url, const std::string& name) {
        return WebRequest::Get(
            url, {}, [&got, name](const WebResponse& r) { got.push_back(name + "=" + Body(r)); });
    };
    // Nothing is fetched (nothing listens there), yet each request answers as recorded.
    get("http://127.0.0.1:1/a", "a1");
    get("http://127.0.0.1:1/b", "b");
    get("http://127.0.0.1:1/a", "a2");
    const uint64_t dropped = get("http://127.0.0.1:1/d", "d");
    WebRequest::Cancel(dropped);
    web.Deliver("http://127.0.0.1:1/a", Response(200, "first"));
    web.Deliver("http://127.0.0.1:1/b", Response(404, "nope"));
    web.Deliver("http://127.0.0.1:1/a", Response(200, "second"));
    web.Deliver("http://127.0.0.1:1/d", Response(200, "late"));
    web.Deliver("http://127.0.0.1:1/c", Response(200, "early"));  // before its request starts
    engine.Step(0.01);
    EXPECT_EQ(got, (std::vector<std::string>{"a1=first", "b=nope", "a2=second"}));

    got.clear();
    get("http://127.0.0.1:1/c", "c");
    EXPECT_TRUE(got.empty()) << "responses arrive in the frame loop";
    engine.Step(0.01);
    EXPECT_EQ(got, (std::vector<std::string>{"c=early"}));
    // The response for the cancelled request waits for a request that never comes.
    get("http://127.0.0.1:1/d", "d again");
    engine.Step(0.01);
    EXPECT_EQ(got.back(), "d again=late");
    EXPECT_EQ(web.pendingCount(), 0);
    WebRequestSystem::SetPlayback(false);
}

}  // namespace
}  // namespace vorx
