#include "engine/core/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/format.h"
#include "engine/core/settings_file.h"

namespace vorx {
namespace {

struct Store {
    std::map<std::string, std::string, std::less<>> code;
    std::map<std::string, std::string, std::less<>> file;
    bool fileLoaded = false;
};

Store& store() {
    static Store s;
    return s;
}

// settings.json is a small hand-edited file: anything bigger is not one.
constexpr size_t kMaxFileBytes = 1u << 20;

// The whole of the plain file `path` into `text`, or false with the reason in `error`. Opened
// without blocking, so a named pipe in its place cannot stall the game; bounded by the size
// seen when it was opened, so a file that grows meanwhile cannot make it read on.
bool ReadSmallFile(const std::string& path, std::string& text, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = true;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + " is not a plain file";
        ok = false;
    } else if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
        error = path + " is larger than " + std::to_string(kMaxFileBytes) + " bytes";
        ok = false;
    }
    if (ok) {
        text.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = "cannot read " + path + ": " + std::strerror(errno);
                ok = false;
                break;
            }
            if (n == 0) break;  // it shrank meanwhile
            got += static_cast<size_t>(n);
        }
        text.resize(got);
    }
    ::close(fd);
    return ok;
}

// Reads settings.json of the data folder once. A missing file is normal; anything else that
// keeps it from being used (not a plain file, unreadable, too big, not a JSON object) is one
// warning, and the defaults apply.
void LoadFile(Store& s) {
    s.fileLoaded = true;
    const std::string path = Application::persistentDataPath() + "/settings.json";
    std::error_code ec;
    if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found) return;
    std::string text, error;
    if (!ReadSmallFile(path, text, error)) {
        Debug::LogWarning("Settings: " + error + "; it is ignored and the defaults apply");
        return;
    }
    if (!ParseSettingsJson(text, s.file))
        Debug::LogWarning("Settings: " + path +
                          " is not a JSON object; it is ignored and the defaults apply");
}

// The environment's value for `key` (VORX_SETTING_<KEY>), or null. The variable's name is built
// on the stack: lookups happen in steady frames, where nothing may allocate.
const char* EnvValue(std::string_view key) {
    constexpr std::string_view kPrefix = "VORX_SETTING_";
    char small[128];
    std::string large;
    char* name = small;
    const size_t length = kPrefix.size() + key.size();
    if (length >= sizeof(small)) {
        large.resize(length);
        name = large.data();
    }
    std::memcpy(name, kPrefix.data(), kPrefix.size());
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        name[kPrefix.size() + i] =
            c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    name[length] = '\0';
    return std::getenv(name);
}

// The value of `key` as the sources give it, or `fallback`. The view stays valid until the next
// Set or Reset (or a change of the environment).
std::string_view Find(std::string_view key, std::string_view fallback) {
    Store& s = store();
    if (auto it = s.code.find(key); it != s.code.end()) return it->second;
    if (const char* env = EnvValue(key)) return env;
    if (!s.fileLoaded) LoadFile(s);
    if (auto it = s.file.find(key); it != s.file.end()) return it->second;
    return fallback;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

bool ParseSettingsJson(std::string_view text,
                       std::map<std::string, std::string, std::less<>>& values) {
    values.clear();
    const nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr,
                                                   /*allow_exceptions=*/false);
    if (!j.is_object()) return false;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it->is_string()) values[it.key()] = it->get<std::string>();
    return true;
}

std::string Settings::Get(std::string_view key, std::string_view fallback) {
    return std::string(Find(key, fallback));
}

void Settings::GetInto(std::string_view key, std::string_view fallback, std::string& out) {
    out.assign(Find(key, fallback));
}

int Settings::GetInt(std::string_view key, int fallback) {
    if (auto n = fmt::ParseInt(Find(key, ""))) return *n;
    return fallback;
}

bool Settings::GetBool(std::string_view key, bool fallback) {
    const std::string_view v = Find(key, "");
    for (std::string_view yes : {"1", "true", "yes"})
        if (EqualsIgnoringCase(v, yes)) return true;
    for (std::string_view no : {"0", "false", "no"})
        if (EqualsIgnoringCase(v, no)) return false;
    return fallback;
}

void Settings::Set(std::string_view key, std::string_view value) {
    store().code[std::string(key)] = std::string(value);
}

void Settings::Reset() {
    Store& s = store();
    s.code.clear();
    s.file.clear();
    s.fileLoaded = false;
}

}  // namespace vorx
