// The persisted profile properties of Global. Every read goes to the store and every write goes
// to the store at once; setters then ask the menu to refresh what it shows.

#include "game/storage/profile.h"

#include "engine/core/format.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/storage/secured_prefs.h"

namespace vorx {
namespace {

std::string GetString(std::string_view key) {
    return SecuredPrefs::GetString(key);
}
void SetString(std::string_view key, const std::string& v) {
    SecuredPrefs::SetString(key, v);
}

template <class F>
void Refresh(F f) {
    if (Maintainer* m = Maintainer::Instance.get()) (m->*f)();
}

}  // namespace

std::string Global::socialUserID() {
    return GetString("socialUserID");
}
void Global::set_socialUserID(const std::string& v) {
    SetString("socialUserID", v);
}

int Global::autoForward() {
    return SecuredPrefs::GetInt("af");
}
void Global::set_autoForward(int v) {
    SecuredPrefs::SetInt("af", v);
    rcAutoForward = v;
}

int Global::gameMode() {
    return SecuredPrefs::GetInt("mode", 1);
}
void Global::set_gameMode(int v) {
    SecuredPrefs::SetInt("mode", v);
    Refresh(&Maintainer::UpdateGameMode);
}

int Global::isTempAcc() {
    return SecuredPrefs::GetInt("isTempAcc", 0);
}
void Global::set_isTempAcc(int v) {
    SecuredPrefs::SetInt("isTempAcc", v);
}

int Global::vibration() {
    return SecuredPrefs::GetInt("vibration", 1);
}
void Global::set_vibration(int v) {
    SecuredPrefs::SetInt("vibration", v);
    Refresh(&Maintainer::UpdateSwitchVibration);
}

std::string Global::username() {
    return GetString("username");
}
void Global::set_username(const std::string& v) {
    SetString("username", v);
    Refresh(&Maintainer::UpdateTextUsername);
}

int64_t Global::bestScore() {
    return SecuredPrefs::GetLong("bs", 0);
}
void Global::set_bestScore(int64_t v) {
    SecuredPrefs::SetLong("bs", v);
    Refresh(&Maintainer::UpdateTextScore);
}

float Global::bestScoreHardcore() {
    return SecuredPrefs::GetFloat("bshc");
}
void Global::set_bestScoreHardcore(float v) {
    SecuredPrefs::SetFloat("bshc", v);
    Refresh(&Maintainer::UpdateTextScore);
}

int64_t Global::bestScoreSurvival() {
    return SecuredPrefs::GetLong("bssv", 0);
}
void Global::set_bestScoreSurvival(int64_t v) {
    SecuredPrefs::SetLong("bssv", v);
    Refresh(&Maintainer::UpdateTextScore);
}

int64_t Global::coin() {
    return SecuredPrefs::GetLong("coin", 500);
}
void Global::set_coin(int64_t v) {
    SecuredPrefs::SetLong("coin", v);
    Refresh(&Maintainer::UpdateTextCoin);
}

}  // namespace vorx

// --- The profile as a table -------------------------------------------------------------------

namespace vorx {
namespace {

template <class T>
std::optional<T> Parse(std::string_view text);
template <>
std::optional<int> Parse<int>(std::string_view text) {
    return fmt::ParseInt(text);
}
template <>
std::optional<int64_t> Parse<int64_t>(std::string_view text) {
    auto v = fmt::ParseInt64(text);
    return v ? std::optional<int64_t>(*v) : std::nullopt;
}
template <>
std::optional<float> Parse<float>(std::string_view text) {
    return fmt::ParseFloat(text);
}

std::string Text(int v) {
    return fmt::Int(v);
}
std::string Text(int64_t v) {
    return fmt::Int(v);
}
std::string Text(float v) {
    return fmt::Float(v);
}

#define VORX_PROFILE_NUMBER(key, prop, type, T)                                            \
    ProfileProperty {                                                                      \
        key, #prop, type, [] { return Text(Global::prop()); }, [](std::string_view text) { \
            auto v = Parse<T>(text);                                                       \
            if (!v) return false;                                                          \
            Global::set_##prop(*v);                                                        \
            return true;                                                                   \
        }                                                                                  \
    }
#define VORX_PROFILE_STRING(key, prop)                                  \
    ProfileProperty {                                                   \
        key, #prop, ProfileType::String, [] { return Global::prop(); }, \
            [](std::string_view text) {                                 \
                Global::set_##prop(std::string(text));                  \
                return true;                                            \
            }                                                           \
    }

const ProfileProperty kProperties[] = {
    VORX_PROFILE_STRING("socialUserID", socialUserID),
    VORX_PROFILE_NUMBER("af", autoForward, ProfileType::Int, int),
    VORX_PROFILE_NUMBER("mode", gameMode, ProfileType::Int, int),
    VORX_PROFILE_NUMBER("isTempAcc", isTempAcc, ProfileType::Int, int),
    VORX_PROFILE_NUMBER("vibration", vibration, ProfileType::Int, int),
    VORX_PROFILE_STRING("username", username),
    VORX_PROFILE_NUMBER("bs", bestScore, ProfileType::Long, int64_t),
    VORX_PROFILE_NUMBER("bshc", bestScoreHardcore, ProfileType::Float, float),
    VORX_PROFILE_NUMBER("bssv", bestScoreSurvival, ProfileType::Long, int64_t),
    VORX_PROFILE_NUMBER("coin", coin, ProfileType::Long, int64_t),
};

#undef VORX_PROFILE_NUMBER
#undef VORX_PROFILE_STRING

}  // namespace

std::span<const ProfileProperty> ProfileProperties() {
    return kProperties;
}

const ProfileProperty* FindProfileProperty(std::string_view key) {
    for (const ProfileProperty& p : kProperties)
        if (p.key == key) return &p;
    return nullptr;
}

const char* ProfileTypeName(ProfileType type) {
    switch (type) {
        case ProfileType::String:
            return "string";
        case ProfileType::Int:
            return "int";
        case ProfileType::Long:
            return "long";
        case ProfileType::Float:
            return "float";
    }
    return "string";
}

}  // namespace vorx
