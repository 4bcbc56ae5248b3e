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

namespace vorx {
namespace {

using namespace std::chrono_literals;

// A tiny HTTP/1.1 server on 127.0.0.1 with a few fixed routes, one thread per connection.
//   /ok      200 "hello"
//   /missing 404 "nope"
//   /slow    waits 3 s, then 200
//   /big     200 with Content-Length 4096
//   /stream  200, 4096 bytes with no declared length (ends when the connection closes)
class TestServer {
public:
    TestServer() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_listen, 16);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_acceptor = std::thread([this] { Accept(); });
    }

    ~TestServer() {
        m_stop = true;
        m_acceptor.join();
        for (auto& t : m_workers)
            t.join();
        close(m_listen);
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    void Accept() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            m_workers.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd) {
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos && !m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        size_t end = request.find(' ', 4);  // "GET <path> HTTP/1.1"
        if (!request.starts_with("GET ") || end == std::string::npos) {
            close(fd);  // a client that gave up before asking
            return;
        }
        std::string path = request.substr(4, end - 4);
        if (path == "/ok") {
            Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
        } else if (path == "/slow") {
            for (int i = 0; i < 150 && !m_stop; ++i)
                std::this_thread::sleep_for(20ms);
            Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nlate");
        } else if (path == "/big") {
            Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4096\r\nConnection: close\r\n\r\n" +
                         std::string(4096, 'x'));
        } else if (path == "/stream") {
            Send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(4096, 'y'));
        } else {
            Send(fd,
                 "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnope");
        }
        close(fd);
    }

    static void Send(int fd, const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;  // touched by the acceptor only, joined after it
};

// A port nothing listens on: bound once to learn a free number, then closed.
int RefusedPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    close(s);
    return ntohs(addr.sin_port);
}

class WebRequestTest : public ::testing::Test {
protected:
    // Runs frames until `done` holds or 10 s of wall time have passed.
    bool RunUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine.Step(0.01);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    void RunFor(std::chrono::milliseconds wall) {
        auto end = std::chrono::steady_clock::now() + wall;
        while (std::chrono::steady_clock::now() < end) {
            engine.Step(0.01);
            std::this_thread::sleep_for(1ms);
        }
    }

    Engine engine{std::make_unique<ManualClock>()};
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
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
    EXPECT_EQ(caller, std::this_thread::get_id());
    RunFor(50ms);
    EXPECT_EQ(calls, 1);
}

TEST_F(WebRequestTest, RequestsRunSideBySide) {
    std::vector<std::string> order;
    WebRequest::Get(server.Url("/slow"), {}, [&](const WebResponse&) { order.push_back("slow"); });
    WebRequest::Get(server.Url("/ok"), {}, [&](const WebResponse&) { order.push_back("ok"); });
    ASSERT_TRUE(RunUntil([&] { return !order.empty(); }));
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
    RunFor(50ms);
    auto start = std::chrono::steady_clock::now();
    web.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);  // aborted, not waited for
    EXPECT_FALSE(called);

    // With no system installed a request fails at once.
    std::optional<WebResponse> got;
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
    Network::SetReachableForTesting(std::nullopt);
    Settings::Set("net.offline", "true");
    EXPECT_FALSE(Network::IsReachable());
    Settings::Reset();
    Network::IsReachable();  // the device's own answer: whatever it is, it does not crash
}

}  // namespace
}  // namespace vorx
