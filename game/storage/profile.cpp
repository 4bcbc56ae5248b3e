// The persisted profile properties of Global. Every read goes to the store and every write goes
// to the store at once; setters then ask the menu to refresh what it shows.

#include <map>

#include "engine/core/format.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"

namespace vorx {
namespace {

// Until the encrypted store is wired in, entries live in memory (keyed by their store key).
std::map<std::string, std::string, std::less<>>& Entries() {
    static std::map<std::string, std::string, std::less<>> e;
    return e;
}

std::string GetString(std::string_view key) {
    auto it = Entries().find(key);
    return it == Entries().end() ? std::string() : it->second;
}
void SetString(std::string_view key, const std::string& v) { Entries()[std::string(key)] = v; }
long long GetLong(std::string_view key, long long def) {
    auto it = Entries().find(key);
    if (it == Entries().end()) return def;
    return fmt::ParseInt64(it->second).value_or(def);
}
int GetInt(std::string_view key, int def) {
    auto it = Entries().find(key);
    if (it == Entries().end()) return def;
    return fmt::ParseInt(it->second).value_or(def);
}
float GetFloat(std::string_view key, float def) {
    auto it = Entries().find(key);
    if (it == Entries().end()) return def;
    return fmt::ParseFloat(it->second).value_or(def);
}

template <class F>
void Refresh(F f) {
    if (Maintainer* m = Maintainer::Instance.get()) (m->*f)();
}

}  // namespace

std::string Global::socialUserID() { return GetString("socialUserID"); }
void Global::set_socialUserID(const std::string& v) { SetString("socialUserID", v); }

int Global::autoForward() { return GetInt("af", 0); }
void Global::set_autoForward(int v) {
    SetString("af", fmt::Int(v));
    rcAutoForward = v;
}

int Global::gameMode() { return GetInt("mode", 1); }
void Global::set_gameMode(int v) {
    SetString("mode", fmt::Int(v));
    Refresh(&Maintainer::UpdateGameMode);
}

int Global::isTempAcc() { return GetInt("isTempAcc", 0); }
void Global::set_isTempAcc(int v) { SetString("isTempAcc", fmt::Int(v)); }

int Global::vibration() { return GetInt("vibration", 1); }
void Global::set_vibration(int v) {
    SetString("vibration", fmt::Int(v));
    Refresh(&Maintainer::UpdateSwitchVibration);
}

std::string Global::username() { return GetString("username"); }
void Global::set_username(const std::string& v) {
    SetString("username", v);
    Refresh(&Maintainer::UpdateTextUsername);
}

int64_t Global::bestScore() { return GetLong("bs", 0); }
void Global::set_bestScore(int64_t v) {
    SetString("bs", fmt::Int(v));
    Refresh(&Maintainer::UpdateTextScore);
}

float Global::bestScoreHardcore() { return GetFloat("bshc", 0); }
void Global::set_bestScoreHardcore(float v) {
    SetString("bshc", fmt::Float(v));
    Refresh(&Maintainer::UpdateTextScore);
}

int64_t Global::bestScoreSurvival() { return GetLong("bssv", 0); }
void Global::set_bestScoreSurvival(int64_t v) {
    SetString("bssv", fmt::Int(v));
    Refresh(&Maintainer::UpdateTextScore);
}

int64_t Global::coin() { return GetLong("coin", 500); }
void Global::set_coin(int64_t v) {
    SetString("coin", fmt::Int(v));
    Refresh(&Maintainer::UpdateTextCoin);
}

}  // namespace vorx
