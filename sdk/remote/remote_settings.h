#pragma once
// The local remote-settings service: fetches one JSON document of key → value pairs and assigns
// the values to the properties bound to those keys, on the main thread.
//
// Whoever builds the engine owns one RemoteSettingsSystem next to it (after the
// WebRequestSystem, which does its transfers). Scene code binds properties by remote key:
//
//   remote::RemoteSettings::BindInt(component, "rcAutoForward", [c](int v) { c->Set(v); });
//
// Where it fetches from (settings, read when the system starts):
//   remote.url               "" (nothing is fetched, nothing ever arrives), "https://…",
//                            "http://" on the loopback host only (tests), or "file:///path"
//   remote.interval_seconds  seconds of real time between fetches after the first (default
//                            3600; 0: fetch once at start)
//
// The document is a JSON object; its members are the remote keys. A fetch that fails, or a
// document that is not an object, changes nothing (one warning). The first document assigns every
// bound key it holds; a later one assigns only the keys whose value changed. A property bound
// after values arrived (the scene was built again) gets the current value in the next frame.
// Values that do not fit the property's type are skipped with a warning.

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/object.h"

namespace vorx::remote {

class RemoteSettings {
public:
    /// Binds remote `key` to an int property of `owner` (a JSON whole number, or a text holding
    /// one). The binding goes when its owner is destroyed.
    static void BindInt(Ref<Object> owner, std::string key, std::function<void(int)> set);
    /// Binds remote `key` to a text property: a JSON string as it is; any other value as its
    /// compact JSON text.
    static void BindString(Ref<Object> owner, std::string key,
                           std::function<void(const std::string&)> set);
    /// True once a document has arrived in this process.
    static bool hasValues();
    /// Bindings alive (tests).
    static int bindingCount();
};

class RemoteSettingsSystem final : public EngineSystem {
public:
    /// Adds itself to `engine`, becomes the system RemoteSettings uses and starts the first
    /// fetch when an address is configured. One at a time; needs the WebRequestSystem for
    /// http(s) addresses.
    explicit RemoteSettingsSystem(Engine& engine);
    ~RemoteSettingsSystem() override;
    RemoteSettingsSystem(const RemoteSettingsSystem&) = delete;
    RemoteSettingsSystem& operator=(const RemoteSettingsSystem&) = delete;

    static RemoteSettingsSystem* Current();

    /// Fetches now (the interval starts again).
    void Fetch();
    /// Assigns `text` as if it had just been fetched (tests, tools).
    void Receive(std::string_view text);

    /// Counts the interval down, runs queued assignments.
    void FrameStep(float dt, float unscaledDt) override;

    struct Impl;

private:
    friend class RemoteSettings;
    Engine* m_engine;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vorx::remote
