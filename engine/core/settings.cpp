#include "engine/core/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/format.h"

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

void LoadFile(Store& s) {
    s.fileLoaded = true;
    std::string path = Application::persistentDataPath() + "/settings.json";
    std::ifstream in(path);
    if (!in) return;
    nlohmann::json j = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) {
        Debug::LogWarning("settings.json in the data folder is not a JSON object; ignored");
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it->is_string()) s.file[it.key()] = it->get<std::string>();
}

std::string EnvName(std::string_view key) {
    std::string name = "VORX_SETTING_";
    for (char c : key)
        name += c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

std::string Settings::Get(std::string_view key, std::string_view fallback) {
    Store& s = store();
    if (auto it = s.code.find(key); it != s.code.end()) return it->second;
    if (const char* env = std::getenv(EnvName(key).c_str())) return env;
    if (!s.fileLoaded) LoadFile(s);
    if (auto it = s.file.find(key); it != s.file.end()) return it->second;
    return std::string(fallback);
}

int Settings::GetInt(std::string_view key, int fallback) {
    std::string v = Get(key, "");
    if (auto n = fmt::ParseInt(v)) return *n;
    return fallback;
}

bool Settings::GetBool(std::string_view key, bool fallback) {
    std::string v = fmt::ToLowerInvariant(Get(key, ""));
    if (v == "1" || v == "true" || v == "yes") return true;
    if (v == "0" || v == "false" || v == "no") return false;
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
