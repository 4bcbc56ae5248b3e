/*
 * Fetches one JSON object from the configured address and passes its members to setters registered
 * by key. Text reaches Impl::Receive from a local file, from a web request's callback or from the
 * public Receive; it replaces the stored document and runs the setters whose value differs from
 * the one before. A binding made while a document is already stored is only marked, and FrameStep
 * serves it. The static RemoteSettings functions reach the system through g_current, which is set
 * from the constructor to the destructor.
 */
#include "sdk/remote/remote_settings.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <vector>

#include "engine/core/assert.h"
#include "engine/core/debug.h"
#include "engine/core/json.h"
#include "engine/core/settings.h"
#include "engine/io/web_request.h"

namespace vorx::remote {
namespace {

// A settings document is a handful of values; anything near this is not one.
constexpr size_t kMaxDocumentBytes = 256u << 10;

RemoteSettingsSystem* g_current = nullptr;

// Each prefix ends in ":" or "/", so a longer host name that merely begins with "localhost" does
// not match. A bare host with neither port nor slash is refused too.
bool IsLoopbackHttp(std::string_view url) {
    constexpr std::string_view hosts[] = {"http://127.0.0.1:", "http://127.0.0.1/",
                                          "http://localhost:", "http://localhost/",
                                          "http://[::1]:",     "http://[::1]/"};
    for (std::string_view h : hosts)
        if (url.starts_with(h)) return true;
    return false;
}

std::optional<std::string> ReadLocalFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return std::nullopt;
    }
    std::string text;
    char buf[4096];
    // The last read usually comes up short and fails, yet still delivers bytes, hence the gcount
    // test. A 5000-byte file gives 4096, then 904 with a failed read, then 0, which ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxDocumentBytes) {
            *error = path + " is larger than " + std::to_string(kMaxDocumentBytes) + " bytes";
            return std::nullopt;
        }
    }
    // Reaching the end sets eofbit and failbit but not badbit, so this catches only real read
    // errors and keeps half a file from being parsed.
    if (in.bad()) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    return text;
}

}  // namespace

struct RemoteSettingsSystem::Impl {
    struct Binding {
        Ref<Object> owner;
        std::string key;
        std::function<void(int)> setInt;  // one of the two is set
        std::function<void(const std::string&)> setString;
        bool pending = false;  // bound after values arrived: gets them in the next frame
    };

    std::vector<Binding> bindings;
    std::optional<JsonDocument> current;
    std::string url;
    double interval = 3600;
    double untilNextFetch = 0;
    // Meaningful only while `fetching` is true.
    uint64_t request = 0;
    bool fetching = false;

    void Assign(Binding& b, const JsonValue& value) {
        // An owner may have gone since the last sweep in FrameStep, and its setter may still refer
        // to it.
        if (!b.owner) return;
        if (b.setInt) {
            int v = 0;
            bool ok = value.asInt(v);
            if (!ok && value.isString()) {
                std::string_view s = value.asString();
                auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
                // from_chars stops at the first character it cannot use, so the end must be
                // checked: "12x" would otherwise pass as 12. A number outside the range of int
                // fails through ec.
                ok = ec == std::errc() && end == s.data() + s.size() && !s.empty();
            }
            if (!ok) {
                Debug::LogWarning("Remote settings: \"" + b.key +
                                  "\" is not a whole number; skipped");
                return;
            }
            b.setInt(v);
        } else {
            b.setString(value.isString() ? std::string(value.asString()) : value.Dump());
        }
    }

    void Receive(std::string_view text) {
        std::string error;
        std::optional<JsonDocument> doc = JsonDocument::Parse(text, &error);
        // Checked before `current` is touched, so a rejected document leaves the previous values
        // in force.
        if (!doc || !doc->root().isObject()) {
            Debug::LogWarning("Remote settings: the document is not a JSON object (" +
                              (doc ? std::string("another value") : error) + "); ignored");
            return;
        }
        std::optional<JsonDocument> previous = std::move(current);
        current = std::move(doc);
        const JsonValue root = current->root();
        // Index loop: a setter may bind more properties.
        for (size_t i = 0; i < bindings.size(); ++i) {
            const std::string key = bindings[i].key;
            const JsonValue value = root[key];
            // A key missing from the new document leaves the property at its last value.
            if (!value) continue;
            // Compared as JSON text. A binding that is still pending stays so when the value is
            // unchanged, and RunPending assigns it.
            if (previous && previous->root()[key].Dump() == value.Dump()) continue;
            bindings[i].pending = false;
            Assign(bindings[i], value);
        }
    }

    void RunPending() {
        if (!current) return;
        for (size_t i = 0; i < bindings.size(); ++i) {
            if (!bindings[i].pending) continue;
            // Cleared even if the key is absent or the value does not fit, so a warning is given
            // once and not every frame.
            bindings[i].pending = false;
            if (const JsonValue value = current->root()[bindings[i].key])
                Assign(bindings[i], value);
        }
    }

    void Bind(Binding b) {
        // Without a document there is nothing to deliver yet, and the first Receive will assign
        // the key. With one, the setter waits for FrameStep and does not run inside the bind call.
        b.pending = current.has_value();
        bindings.push_back(std::move(b));
    }
};

RemoteSettingsSystem::RemoteSettingsSystem(Engine& engine)
    : m_engine(&engine), m_impl(std::make_unique<Impl>()) {
    VORX_ASSERT(g_current == nullptr);
    g_current = this;
    m_engine->AddSystem(this);
    m_impl->url = Settings::Get("remote.url", "");
    const std::string interval = Settings::Get("remote.interval_seconds", "3600");
    double seconds = 3600;
    auto [end, ec] = std::from_chars(interval.data(), interval.data() + interval.size(), seconds);
    // Written as !(seconds >= 0) so that "nan", which from_chars accepts, is refused as well; the
    // upper bound refuses "inf".
    if (ec != std::errc() || end != interval.data() + interval.size() || !(seconds >= 0) ||
        seconds > 1e9) {
        Debug::LogWarning("Remote settings: remote.interval_seconds \"" + interval +
                          "\" is not a number of seconds; using 3600");
        seconds = 3600;
    }
    m_impl->interval = seconds;
    // Comes last because it reads the url and the interval. A file address is read right here,
    // before anything can be bound.
    Fetch();
}

RemoteSettingsSystem::~RemoteSettingsSystem() {
    // The request's callback captures `this`, so it must not outlive the system.
    if (m_impl->fetching) WebRequest::Cancel(m_impl->request);
    m_engine->RemoveSystem(this);
    g_current = nullptr;
}

RemoteSettingsSystem* RemoteSettingsSystem::Current() {
    return g_current;
}

void RemoteSettingsSystem::Fetch() {
    Impl& m = *m_impl;
    // Restarted before the early returns; otherwise FrameStep would call Fetch again in every
    // frame while a request is in flight.
    m.untilNextFetch = m.interval;
    const std::string& url = m.url;
    if (url.empty() || m.fetching) return;
    if (url.starts_with("file://")) {
        std::string error;
        if (std::optional<std::string> text = ReadLocalFile(url.substr(7), &error))
            m.Receive(*text);
        else
            Debug::LogWarning("Remote settings: " + error);
        return;
    }
    if (!url.starts_with("https://") && !IsLoopbackHttp(url)) {
        Debug::LogWarning("Remote settings: refusing \"" + url +
                          "\" (only https, loopback http and file addresses are fetched)");
        // Makes the warning appear once: with an empty url, FrameStep no longer counts down. `url`
        // refers to this same string, so the message has to be built first.
        m.url.clear();
        return;
    }
    WebRequestOptions options;
    options.maxBytes = kMaxDocumentBytes;
    options.totalTimeoutSeconds = 30;
    // Set before Get, so that a callback run during the call would still leave it false.
    m.fetching = true;
    m.request = WebRequest::Get(url, options, [this](const WebResponse& r) {
        m_impl->fetching = false;
        if (!r.ok() || r.status != 200) {
            Debug::LogWarning("Remote settings: fetch failed (" +
                              (r.error.empty() ? "status " + std::to_string(r.status) : r.error) +
                              ")");
            return;
        }
        m_impl->Receive(
            std::string_view(reinterpret_cast<const char*>(r.body.data()), r.body.size()));
    });
}

void RemoteSettingsSystem::Receive(std::string_view text) {
    m_impl->Receive(text);
}

void RemoteSettingsSystem::FrameStep(float /*dt*/, float unscaledDt) {
    Impl& m = *m_impl;
    // Sweeps first, so that RunPending sees only bindings with a living owner.
    std::erase_if(m.bindings, [](const Impl::Binding& b) { return !b.owner; });
    m.RunPending();
    if (m.interval > 0 && !m.url.empty()) {
        m.untilNextFetch -= unscaledDt;
        if (m.untilNextFetch <= 0) Fetch();
    }
}

void RemoteSettings::BindInt(Ref<Object> owner, std::string key, std::function<void(int)> set) {
    if (!g_current) return;
    RemoteSettingsSystem::Impl::Binding b;
    b.owner = owner;
    b.key = std::move(key);
    b.setInt = std::move(set);
    g_current->m_impl->Bind(std::move(b));
}

void RemoteSettings::BindString(Ref<Object> owner, std::string key,
                                std::function<void(const std::string&)> set) {
    if (!g_current) return;
    RemoteSettingsSystem::Impl::Binding b;
    b.owner = owner;
    b.key = std::move(key);
    b.setString = std::move(set);
    g_current->m_impl->Bind(std::move(b));
}

bool RemoteSettings::hasValues() {
    return g_current && g_current->m_impl->current.has_value();
}

int RemoteSettings::bindingCount() {
    if (!g_current) return 0;
    int n = 0;
    // Bindings whose owner died since the last frame are still in the list, so they are left out
    // here.
    for (const auto& b : g_current->m_impl->bindings)
        n += b.owner ? 1 : 0;
    return n;
}

}  // namespace vorx::remote
