#pragma once
// Web requests: HTTP(S) GETs that run on a worker thread and complete on the main thread.
//
// Whoever builds the engine owns one WebRequestSystem, next to it (declared after it, so it goes
// first):
//
//   Engine engine(std::make_unique<ManualClock>());
//   WebRequestSystem web(engine);   // added to the frame, and the one WebRequest:: uses
//
// WebRequest::Get hands the transfer to the system's worker thread, which runs every transfer in
// flight at once. Once per frame (the engine's frame-step stage) the system collects finished
// transfers and runs their `done` callbacks on the main thread, in the order they finished. A
// frame with nothing finished costs one atomic read and allocates nothing.
//
// Lifetime: a callback runs at most once and never after Cancel. A callback that touches a
// scene object must either capture a Ref<> to it, pass it as the `owner` (the callback is then
// skipped once the owner is destroyed) or Cancel the request when the object goes away.
// Requests survive scene reloads; destroying the system drops every request without calling
// back. Only http and https addresses are fetched (redirects included), so an address taken
// from outside never reads a local file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"

namespace vorx {

struct WebResponse {
    int status = 0;  // HTTP status, 0 when no response arrived
    std::vector<uint8_t> body;
    std::string error;  // empty on success; set for transport errors, time-outs,
                        // the size limit, and HTTP status >= 400
    bool ok() const { return error.empty(); }
};

struct WebRequestOptions {
    /// Seconds allowed to connect (name lookup and TLS included); <= 0 (or NaN): the library's
    /// default. Time-outs are at least 1 ms and at most an hour (infinity included).
    double connectTimeoutSeconds = 5;
    /// Seconds allowed for the whole transfer; <= 0 (or NaN): no limit.
    double totalTimeoutSeconds = 15;
    /// A transfer that moves fewer than `lowSpeedBytesPerSecond` for `lowSpeedSeconds` in a row
    /// is abandoned with an error, time-out or not, so a server trickling bytes cannot hold a
    /// request open. Whole seconds (rounded up, at most an hour); either <= 0: no such limit.
    double lowSpeedSeconds = 30;
    long lowSpeedBytesPerSecond = 16;
    /// Largest body accepted, in bytes; a bigger one aborts the transfer with an error.
    size_t maxBytes = 16u << 20;
};

class WebRequest {
public:
    using Done = std::function<void(const WebResponse&)>;

    /// Starts a GET; `done` runs once on the main thread (in the frame loop) when it finishes.
    /// Needs a WebRequestSystem installed; without one it completes at once with an error.
    /// Returns the request's id (0 when it completed at once).
    static uint64_t Get(std::string url, WebRequestOptions options, Done done);
    /// As Get, but `done` is skipped when `owner` has been destroyed by the time the request
    /// finishes (a component passes `this`).
    static uint64_t Get(std::string url, WebRequestOptions options, Ref<Object> owner, Done done);
    /// Drops a request: its callback never runs. Unknown or finished ids are ignored.
    static void Cancel(uint64_t id);
};

/// Sees every response as it is handed to its request's callback (a recorder writes them down).
class WebArrivalTap {
public:
    virtual ~WebArrivalTap() = default;
    /// The response of a request for `url` is being delivered now, on the main thread.
    virtual void Arrived(const std::string& url, const WebResponse& response) = 0;
};

class WebRequestSystem final : public EngineSystem {
public:
    /// Starts the worker thread, adds itself to `engine` and becomes the system WebRequest::
    /// uses. One at a time.
    explicit WebRequestSystem(Engine& engine);
    /// Aborts every transfer, drops their callbacks and joins the worker.
    ~WebRequestSystem() override;
    WebRequestSystem(const WebRequestSystem&) = delete;
    WebRequestSystem& operator=(const WebRequestSystem&) = delete;

    /// The installed system, or nullptr.
    static WebRequestSystem* Current();

    /// Requests started and neither completed nor cancelled yet.
    int pendingCount() const;

    /// Installs the tap that sees every delivered response (null: none); the caller keeps it.
    void SetTap(WebArrivalTap* tap);
    /// On: requests started from now on, by this system and any built later, go nowhere; their
    /// responses are the ones handed in by Deliver (a replay). Set before the first request.
    static void SetPlayback(bool on);
    /// Playback: hands in a response for `url`. The next frame step delivers it to the earliest
    /// waiting request for that address, or keeps it until such a request is started.
    void Deliver(std::string url, WebResponse response);

    /// Runs the callbacks of the transfers that finished since the last frame.
    void FrameStep(float dt, float unscaledDt) override;

private:
    friend class WebRequest;
    struct Impl;

    uint64_t Start(std::string url, const WebRequestOptions& options, bool hasOwner,
                   Ref<Object> owner, WebRequest::Done done);
    void Drop(uint64_t id);

    Engine* m_engine;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vorx
