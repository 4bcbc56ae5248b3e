/*
 * Decides whether the device has a usable network by looking for a running, non-loopback interface
 * with a routable address. A test override is consulted first, then the two settings, and only
 * then the system's interface list.
 */
#include "engine/io/network.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdint>

#include "engine/core/settings.h"

namespace vorx {
namespace {

// Empty means no override, which keeps a forced false distinct from none. It has no lock, so set
// it before other threads ask.
std::optional<bool> g_override;

bool IsRoutable(const sockaddr* addr) {
    if (addr->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
        uint32_t a = ntohl(in->sin_addr.s_addr);
        if (a == 0) return false;
        if ((a >> 24) == 127) return false;     // loopback
        if ((a >> 16) == 0xA9FE) return false;  // 169.254/16: no address was handed out
        return true;
    }
    if (addr->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
        const uint8_t* b = in6->sin6_addr.s6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) || IN6_IS_ADDR_UNSPECIFIED(&in6->sin6_addr))
            return false;
        // A /10 prefix covers the first byte and the top two bits of the second, so fe80 to febf
        // match and fec0 does not.
        if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;  // fe80::/10, link-local
        return true;
    }
    return false;
}

}  // namespace

bool Network::IsReachable() {
    if (g_override) return *g_override;
    if (Settings::GetBool("net.offline", false)) return false;
    // Tests that answer the connectivity check on loopback need no routable interface.
    if (Settings::GetBool("net.online", false)) return true;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool reachable = false;
    for (const ifaddrs* i = list; i && !reachable; i = i->ifa_next) {
        // An interface may be listed without an address, and IsRoutable dereferences its argument.
        if (!i->ifa_addr) continue;
        const unsigned flags = i->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) continue;
        reachable = IsRoutable(i->ifa_addr);
    }
    freeifaddrs(list);
    return reachable;
}

void Network::SetReachableForTesting(std::optional<bool> reachable) {
    g_override = reachable;
}

}  // namespace vorx
