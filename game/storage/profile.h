#pragma once
// The persisted profile as a table: one entry per stored property of Global, by its store key,
// with its type. Tools (the prefs command) read and write the profile through it, so every
// value takes the property's own type, default and setter side effects.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/io/prefs_store.h"
#include "game/storage/secured_prefs.h"

namespace vorx {

enum class ProfileType { String, Int, Long, Float };

struct ProfileProperty {
    std::string_view key;   // store key ("coin", "bshc", ...)
    std::string_view name;  // property name on Global ("coin", "bestScoreHardcore", ...)
    ProfileType type;
    /// The current value as text (numbers culture-neutral, floats with 7 significant digits).
    std::string (*get)();
    /// The current value as text into `text` (the default unless Value), and what the store
    /// said about the entry.
    SecuredPrefs::Found (*read)(std::string& text);
    /// Parses `text` as the property's type (a float must be finite) and writes it: nullopt
    /// when it does not parse (nothing written), else what the store said.
    std::optional<PrefsStatus> (*set)(std::string_view text);
};

/// Every profile property, in declaration order.
std::span<const ProfileProperty> ProfileProperties();
/// The property stored under `key`, or nullptr.
const ProfileProperty* FindProfileProperty(std::string_view key);
const char* ProfileTypeName(ProfileType type);

/// Gives profile changes still waiting for the store a bounded wait when it goes out of scope
/// (put one at the top of main: the end of a command or of the game).
class SavePendingProfileOnExit {
public:
    static constexpr std::chrono::milliseconds kWait{10000};

    SavePendingProfileOnExit() = default;
    ~SavePendingProfileOnExit();
    SavePendingProfileOnExit(const SavePendingProfileOnExit&) = delete;
    SavePendingProfileOnExit& operator=(const SavePendingProfileOnExit&) = delete;
};

}  // namespace vorx
