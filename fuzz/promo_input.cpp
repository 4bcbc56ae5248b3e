#include <string>
#include <string_view>

#include "engine/core/json.h"
#include "fuzz/fuzz_inputs.h"
#include "game/services/cross_promote_config.h"

namespace vorx::fuzz {

void PromoInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The cross-promotion list, with and without loopback addresses allowed.
    for (bool loopback : {false, true}) {
        CrossPromoteLimits limits;
        limits.allowLoopbackHttp = loopback;
        std::string error;
        const auto lists = ParseCrossPromote(text, "and", limits, &error);
        if (!lists) {
            if (error.empty()) __builtin_trap();  // a refusal always says why
            continue;
        }
        // What the game then relies on: as many ids as addresses, each id a safe file name.
        if (lists->ids.size() != lists->urls.size() || lists->urls.size() > limits.maxVideos)
            __builtin_trap();
        for (const std::string& id : lists->ids)
            if (!IsValidPromoId(id) || id.find('/') != std::string::npos) __builtin_trap();
        for (const std::string& url : lists->urls)
            if (url.size() > limits.maxUrlBytes) __builtin_trap();
    }
    // A remote-settings document: every member read the ways the service reads it.
    if (auto doc = JsonDocument::Parse(text)) {
        const JsonValue root = doc->root();
        for (const char* key : {"rcAutoForward", "rcCrossPromote", "vids"}) {
            const JsonValue v = root[key];
            int n = 0;
            (void)v.asInt(n);
            (void)v.asString();
            (void)v.Dump();
            (void)v["ids"]["and"][size_t{0}].asString();
        }
    }
}

}  // namespace vorx::fuzz
