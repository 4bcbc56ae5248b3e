#pragma once
// The persisted profile as a table: one entry per stored property of Global, by its store key,
// with its type. Tools (the prefs command) read and write the profile through it, so every
// value takes the property's own type, default and setter side effects.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorx {

enum class ProfileType { String, Int, Long, Float };

struct ProfileProperty {
    std::string_view key;   // store key ("coin", "bshc", ...)
    std::string_view name;  // property name on Global ("coin", "bestScoreHardcore", ...)
    ProfileType type;
    /// The current value as text (numbers culture-neutral, floats with 7 significant digits).
    std::string (*get)();
    /// Parses `text` as the property's type and writes it; false (nothing written) if it does
    /// not parse.
    bool (*set)(std::string_view text);
};

/// Every profile property, in declaration order.
std::span<const ProfileProperty> ProfileProperties();
/// The property stored under `key`, or nullptr.
const ProfileProperty* FindProfileProperty(std::string_view key);
const char* ProfileTypeName(ProfileType type);

}  // namespace vorx
