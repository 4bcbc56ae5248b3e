// Time-outs and the low-speed limit of web requests: values out of range are clamped instead
// of turning into a 1 ms time-out, and a server that trickles bytes cannot hold a request open.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/io/web_request.h"

namespace vorx {
namespace {

using namespace std::chrono_literals;

// Serves every connection on 127.0.0.1 the same way: "/late" answers after 300 ms, anything
// else announces 100000 bytes and then sends one byte every 100 ms.
class SlowServer {
public:
    // The zeroed address leaves the port at 0, so the system picks a free one and getsockname
    // reads it back for Url. The socket is already listening when the thread starts, so a client
    // that connects before the first accept waits in the backlog instead of being refused.
    SlowServer() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_listen, 16);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Accept(); });
    }
    // The accept thread is joined first because it is the one that appends to m_workers; only then
    // can the loop walk that vector without a race. The listening socket is closed last, when
    // nothing polls it any more.
    ~SlowServer() {
        m_stop = true;
        m_thread.join();
        for (std::thread& t : m_workers)
            t.join();
        close(m_listen);
    }
    std::string Url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    void Accept() {
        while (!m_stop) {
            // The 20 ms limit lets the loop look at m_stop again even when no client comes; a
            // plain blocking accept would keep the destructor waiting in join.
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd >= 0) m_workers.emplace_back([this, fd] { Serve(fd); });
        }
    }
    void Serve(int fd) {
        char buf[2048];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        const std::string request(buf, n > 0 ? static_cast<size_t>(n) : 0);
        // The space after the path makes this match "/late" alone and not a longer path that
        // starts the same way. A failed or empty read gives an empty request, which takes the
        // trickle branch.
        if (request.starts_with("GET /late ")) {
            std::this_thread::sleep_for(300ms);
            Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nlate");
        } else {
            Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n");
            // One byte every 100 ms is about 10 bytes a second, so the announced 100000 bytes
            // would take close to three hours. The loop ends when the server stops or when a send
            // fails because the client has hung up.
            while (!m_stop && Send(fd, "x"))
                std::this_thread::sleep_for(100ms);
        }
        close(fd);
    }
    static bool Send(int fd, const std::string& data) {
        // MSG_NOSIGNAL turns a write to a closed connection into a -1 result; without it SIGPIPE
        // would end the whole test process.
        return send(fd, data.data(), data.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(data.size());
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_workers;
};

class WebRequestLimitsTest : public ::testing::Test {
protected:
    bool RunUntil(const std::function<bool()>& done) {
        // The limit is in wall time because the transfers run on real sockets, while the manual
        // clock moves 0.01 s per step whatever the real delay.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine.Step(0.01);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    SlowServer server;
    Engine engine{std::make_unique<ManualClock>()};
    std::optional<WebRequestSystem> web{std::in_place, engine};
};

TEST_F(WebRequestLimitsTest, TimeOutsOutOfRangeAreClampedNotTurnedIntoOneMillisecond) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {kInf, 1e300, std::numeric_limits<double>::max(), kNaN, 0, -5, -kInf};
    // Two slots per value: 2 * i for the total time-out and 2 * i + 1 for the connect time-out.
    // The vector has its full size before any request starts, so the callbacks can write to their
    // slots in any order.
    std::vector<std::optional<WebResponse>> got(2 * std::size(values));
    for (size_t i = 0; i < std::size(values); ++i) {
        WebRequestOptions total;
        total.totalTimeoutSeconds = values[i];
        WebRequestOptions connect;
        connect.connectTimeoutSeconds = values[i];
        WebRequest::Get(server.Url("/late"), total,
                        [&got, i](const WebResponse& r) { got[2 * i] = r; });
        WebRequest::Get(server.Url("/late"), connect,
                        [&got, i](const WebResponse& r) { got[2 * i + 1] = r; });
    }
    ASSERT_TRUE(RunUntil([&] {
        for (auto& g : got)
            if (!g) return false;
        return true;
    }));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(std::string(i % 2 ? "connect " : "total ") + std::to_string(values[i / 2]));
        EXPECT_TRUE(got[i]->ok()) << got[i]->error;
        EXPECT_EQ(std::string(got[i]->body.begin(), got[i]->body.end()), "late");
    }
}

// Without a total time-out only the low-speed limit ends a response that never completes.
TEST_F(WebRequestLimitsTest, ATricklingResponseIsAbandonedByTheLowSpeedLimit) {
    WebRequestOptions options;
    options.totalTimeoutSeconds = 0;
    // The server's 10 bytes a second is a tenth of this limit, so the request should end after
    // roughly a second, well inside RunUntil's 10 s.
    options.lowSpeedSeconds = 1;
    options.lowSpeedBytesPerSecond = 100;
    std::optional<WebResponse> got;
    WebRequest::Get(server.Url("/trickle"), options, [&](const WebResponse& r) { got = r; });
    ASSERT_TRUE(RunUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(got->ok());
    // The bytes that did arrive before the abort are not handed to the callback.
    EXPECT_TRUE(got->body.empty());
    EXPECT_NE(got->error.find("too slow"), std::string::npos) << got->error;
}

}  // namespace
}  // namespace vorx
