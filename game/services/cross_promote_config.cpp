/*
 * Turns the text of a promotion configuration into two parallel lists, or into a reason for
 * refusing it. ParseCrossPromote walks from the JSON root to the platform's ids and the shared
 * addresses, checks shapes and counts first, then passes each pair through IsAcceptableUrl and
 * IsValidPromoId. The first failure ends the parse, so a caller gets complete lists or none.
 */
#include "game/services/cross_promote_config.h"

#include "engine/core/json.h"
#include "engine/core/settings.h"

namespace vorx {
namespace {

// Explicit ASCII ranges keep the answer independent of the locale, which isalnum would not.
bool IsIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsLoopbackHttp(std::string_view url) {
    for (std::string_view host :
         {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/"})
        if (url.starts_with(host)) return true;
    return false;
}

// An address we are willing to fetch: the scheme, a host, and no bytes that could end the
// address early or smuggle a header (controls, spaces).
bool IsAcceptableUrl(std::string_view url, const CrossPromoteLimits& limits) {
    if (url.size() > limits.maxUrlBytes) return false;
    std::string_view rest;
    if (url.starts_with("https://"))
        rest = url.substr(8);
    else if (limits.allowLoopbackHttp && IsLoopbackHttp(url))
        rest = url.substr(7);
    else
        return false;
    if (rest.empty() || rest.front() == '/') return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
    // refused as controls.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

bool IsValidPromoId(std::string_view id) {
    // Only one '!' comes off, so "Game!!" fails on the second, "!" fails as empty, and 64
    // characters plus '!' still pass.
    if (id.ends_with('!')) id.remove_suffix(1);
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!IsIdChar(c)) return false;
    return true;
}

CrossPromoteLimits CurrentCrossPromoteLimits() {
    CrossPromoteLimits limits;
    limits.allowLoopbackHttp = Settings::GetBool("crosspromote.allow_loopback_http", false);
    return limits;
}

std::optional<CrossPromoteLists> ParseCrossPromote(std::string_view text,
                                                   std::string_view platformKey,
                                                   const CrossPromoteLimits& limits,
                                                   std::string* error) {
    // Callers that do not want the reason may pass a null error. On success the string is left
    // untouched.
    auto fail = [error](std::string reason) -> std::optional<CrossPromoteLists> {
        if (error) *error = std::move(reason);
        return std::nullopt;
    };
    // Tested before parsing, so oversized text costs no parse.
    if (text.size() > limits.maxTextBytes)
        return fail("the text is larger than " + std::to_string(limits.maxTextBytes) + " bytes");
    std::string parseError;
    std::optional<JsonDocument> doc = JsonDocument::Parse(text, &parseError);
    if (!doc) return fail("not JSON: " + parseError);
    const JsonValue vids = doc->root()["vids"];
    if (!vids.isObject()) return fail("no \"vids\" object");
    const JsonValue ids = vids["ids"];
    if (!ids.isObject()) return fail("no \"vids\" → \"ids\" object");
    const JsonValue platformIds = ids[platformKey];
    if (!platformIds.isArray())
        return fail("no id list for platform \"" + std::string(platformKey) + "\"");
    const JsonValue urls = vids["urls"];
    if (!urls.isArray()) return fail("no \"vids\" → \"urls\" list");
    if (urls.size() > limits.maxVideos)
        return fail(std::to_string(urls.size()) + " videos, more than " +
                    std::to_string(limits.maxVideos));
    // Spare ids are allowed: with 3 ids and 2 addresses the third id must still be a text, but it
    // is neither checked as an id nor returned.
    if (platformIds.size() < urls.size())
        return fail("fewer ids (" + std::to_string(platformIds.size()) + ") than addresses (" +
                    std::to_string(urls.size()) + ")");
    for (size_t i = 0; i < platformIds.size(); ++i)
        if (!platformIds[i].isString()) return fail("id " + std::to_string(i) + " is not a text");

    CrossPromoteLists lists;
    lists.urls.reserve(urls.size());
    lists.ids.reserve(urls.size());
    for (size_t i = 0; i < urls.size(); ++i) {
        const JsonValue url = urls[i];
        if (!url.isString()) return fail("address " + std::to_string(i) + " is not a text");
        if (!IsAcceptableUrl(url.asString(), limits))
            return fail("address " + std::to_string(i) + " is not an https address");
        const std::string_view id = platformIds[i].asString();
        if (!IsValidPromoId(id))
            return fail("id " + std::to_string(i) + " is not 1-64 letters, digits or '_'");
        // Both strings are copied, so the lists do not depend on the parsed document. The id keeps
        // its '!'.
        lists.urls.emplace_back(url.asString());
        lists.ids.emplace_back(id);
    }
    // An empty address list is valid and gives two empty lists.
    return lists;
}

}  // namespace vorx
