#pragma once
// What the three local analytics services record, and the rules their input must follow.
//
// One event is a name, a table of text parameters and a few fields of the service that took it;
// it ends up as one JSON line in that service's file (see analytics_system.h). Names and texts
// come from game code and scene data, so every service checks them at its door: a name that
// breaks the rules below is dropped with one warning line, a text that is too long is cut.
// Names are only ever written inside the files, never used to build a path.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vorx::analytics {

/// The three services. Their names ("engine", "social", "app") appear in file names, settings
/// and the `vorx analytics tail` command.
enum class Service { Engine, Social, App };
inline constexpr int kServiceCount = 3;

/// The service's name: "engine", "social" or "app".
std::string_view ServiceName(Service service);
/// The service called `name` (exact, lower case), or nullopt.
std::optional<Service> ParseService(std::string_view name);

/// Parameters of one event: parameter name -> text, written in name order.
using EventParams = std::map<std::string, std::string, std::less<>>;

/// Longest event or parameter name accepted, in bytes.
inline constexpr size_t kMaxNameBytes = 64;
/// Longest parameter text kept, in bytes; longer texts are cut at a character boundary.
inline constexpr size_t kMaxValueBytes = 256;
/// Most parameters one event may carry.
inline constexpr size_t kMaxParams = 16;

/// Why `name` cannot name an event or a parameter: empty, only spaces, longer than
/// kMaxNameBytes, or holding a control character. nullptr when it can.
const char* CheckName(std::string_view name);
/// True when `name` is 1 to kMaxNameBytes characters of a-z, 0-9 and '_'.
bool IsPlainName(std::string_view name);
/// `text` cut to at most kMaxValueBytes bytes, never inside a UTF-8 sequence.
std::string_view CapValue(std::string_view text);
/// `text` as a log line may show it: at most 80 bytes ("..." after a cut) with every control
/// character shown as '?'.
std::string Printable(std::string_view text);

/// The folder of the event files: Application::persistentDataPath() + "/analytics".
std::string EventFolder();
/// The file of `service`'s newer events, "<folder>/<service>.jsonl"; the older ones are in the
/// same path + ".1".
std::string EventFilePath(Service service);

}  // namespace vorx::analytics
