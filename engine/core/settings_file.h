#pragma once
// The text of settings.json, apart from reading the file (tests and the fuzz target feed it
// directly).

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vorx {

/// Parses settings.json text: a JSON object whose string members become `values` (other members
/// are skipped). False, with `values` empty, when the text is not a JSON object. Never throws.
bool ParseSettingsJson(std::string_view text,
                       std::map<std::string, std::string, std::less<>>& values);

}  // namespace vorx
