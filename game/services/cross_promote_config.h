#pragma once
// Reading a cross-promotion configuration: which promoted games the menu shows and where their
// videos are downloaded from.
//
//   {"vids": {"ids": {"and": ["CityCrush", "TankRush!"]},
//             "urls": ["https://…/CityCrush.mp4", "https://…/TankRush.mp4"]}}
//
// The id lists are keyed by the first three characters of the platform name; the n-th id goes
// with the n-th address, and there are as many videos as addresses. A trailing "!" on an id asks
// for its video to be downloaded afresh.
//
// The text comes from a remote service, so all of it is checked before anything uses it: the
// ids become file names and package names, the addresses are fetched.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorx {

struct CrossPromoteLists {
    std::vector<std::string> urls;
    std::vector<std::string> ids;  // as written, "!" included
};

struct CrossPromoteLimits {
    size_t maxTextBytes = 64u << 10;
    size_t maxVideos = 16;
    size_t maxUrlBytes = 2048;
    /// Also accept plain http addresses on the loopback host (tests serve videos there).
    bool allowLoopbackHttp = false;
};

/// The limits in force: the defaults, with "crosspromote.allow_loopback_http" read.
CrossPromoteLimits CurrentCrossPromoteLimits();

/// The lists of `text` for `platformKey`; nullopt and a one-line reason in `error` when the text
/// is not a valid configuration (missing members, an id list shorter than the address list, a
/// non-text element, an id that is not 1–64 letters, digits or '_' with an optional final '!',
/// an address that is not https (or allowed loopback http), or beyond the limits).
std::optional<CrossPromoteLists> ParseCrossPromote(std::string_view text,
                                                   std::string_view platformKey,
                                                   const CrossPromoteLimits& limits,
                                                   std::string* error);

/// True for 1–64 characters of [A-Za-z0-9_] followed by at most one '!'.
bool IsValidPromoId(std::string_view id);

}  // namespace vorx
