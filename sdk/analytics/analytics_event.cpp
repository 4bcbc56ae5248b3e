/*
 * Holds the rules the analytics services share: their names, the checks on event input and the
 * paths of their files. Recording passes names through CheckName and parameter texts through
 * CapValue, and Printable prepares rejected text for a warning. File names and setting keys are
 * built from ServiceName, so changing a name there moves both.
 */
#include "sdk/analytics/analytics_event.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/application.h"

namespace vorx::analytics {

std::string_view ServiceName(Service service) {
    switch (service) {
        case Service::Engine:
            return "engine";
        case Service::Social:
            return "social";
        case Service::App:
            return "app";
    }
    return "engine";
}

std::optional<Service> ParseService(std::string_view name) {
    // Relies on the enumerators running from 0 to kServiceCount - 1 without gaps.
    for (int i = 0; i < kServiceCount; ++i)
        if (name == ServiceName(static_cast<Service>(i))) return static_cast<Service>(i);
    return std::nullopt;
}

static_assert(kMaxNameBytes == 64, "the reason text below names the limit");

const char* CheckName(std::string_view name) {
    if (name.empty()) return "empty";
    if (name.size() > kMaxNameBytes) return "longer than 64 bytes";
    bool blank = true;
    for (char c : name) {
        // Unsigned, so that the bytes of non-ASCII UTF-8 characters, 0x80 and above, do not turn
        // negative and pass for control characters.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) return "holding a control character";
        blank = blank && c == ' ';
    }
    return blank ? "made of spaces only" : nullptr;
}

bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::string_view CapValue(std::string_view text) {
    if (text.size() <= kMaxValueBytes) return text;
    // Step back over continuation bytes so the cut falls between two characters.
    size_t end = kMaxValueBytes;
    // If a three-byte character fills bytes 255 to 257, byte 256 is a continuation byte, so the
    // end moves to 255 and the whole character is left out. Reading text[end] stays in range
    // because the text is longer than the limit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string Printable(std::string_view text) {
    constexpr size_t kShown = 80;
    std::string out;
    const size_t n = std::min(text.size(), kShown);
    out.reserve(n + 3);
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        out += b < 0x20 || b == 0x7f ? '?' : text[i];
    }
    if (text.size() > kShown) out += "...";
    return out;
}

std::string EventFolder() {
    return (std::filesystem::path(Application::persistentDataPath()) / "analytics").string();
}

std::string EventFilePath(Service service) {
    return (std::filesystem::path(EventFolder()) / (std::string(ServiceName(service)) + ".jsonl"))
        .string();
}

}  // namespace vorx::analytics
