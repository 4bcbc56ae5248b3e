#pragma once
// Settings: named text values the implementation supplies (service identifiers, addresses,
// test switches, store secrets). Each caller passes the default; a value may be overridden by
// `settings.json` in the data folder (a flat object of strings), by the environment variable
// VORX_SETTING_<KEY> (key upper-cased, '.' -> '_'), or in code (tests, --set on the command line).
// Later sources win: file < environment < code.

#include <string>
#include <string_view>

namespace vorx {

class Settings {
public:
    /// The value of `key`, or `fallback` when nothing overrides it.
    static std::string Get(std::string_view key, std::string_view fallback);
    /// `Get` into `out`, reusing its storage: no allocation once `out` is large enough.
    static void GetInto(std::string_view key, std::string_view fallback, std::string& out);
    /// `Get` read as a whole number; `fallback` when absent or not a number.
    static int GetInt(std::string_view key, int fallback);
    /// `Get` read as a flag ("1", "true", "yes" / "0", "false", "no"); `fallback` otherwise.
    static bool GetBool(std::string_view key, bool fallback);
    /// Overrides `key` for the rest of the process.
    static void Set(std::string_view key, std::string_view value);
    /// Drops every code override and forgets the loaded file (tests).
    static void Reset();
};

}  // namespace vorx
