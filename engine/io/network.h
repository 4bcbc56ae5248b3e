#pragma once
// Network reachability: whether the device has any way out at all, before a web request is
// worth trying. It says nothing about the internet answering (a web request tells that).

#include <optional>

namespace vorx {

class Network {
public:
    /// True when a network interface other than loopback is up and running with a routable
    /// address (IPv4 other than link-local 169.254/16, or IPv6 outside fe80::/10). The setting
    /// "net.offline" (true) reports no network, as airplane mode would; "net.online" (true) reports
    /// one whatever the interfaces say (loopback tests). Cheap enough to call on
    /// a player action, not meant for every frame.
    static bool IsReachable();
    /// Replaces the answer of IsReachable (tests); nullopt goes back to the device's answer.
    static void SetReachableForTesting(std::optional<bool> reachable);
};

}  // namespace vorx
