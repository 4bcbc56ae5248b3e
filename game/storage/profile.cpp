// The persisted profile properties of Global. Every read goes to the store and every write goes
// to the store at once; setters then ask the menu to refresh what it shows.

#include "game/storage/secured_prefs.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"

namespace vorx {
namespace {

std::string GetString(std::string_view key) { return SecuredPrefs::GetString(key); }
void SetString(std::string_view key, const std::string& v) { SecuredPrefs::SetString(key, v); }

template <class F>
void Refresh(F f) {
    if (Maintainer* m = Maintainer::Instance.get()) (m->*f)();
}

}  // namespace

std::string Global::socialUserID() { return GetString("socialUserID"); }
void Global::set_socialUserID(const std::string& v) { SetString("socialUserID", v); }

int Global::autoForward() { return SecuredPrefs::GetInt("af"); }
void Global::set_autoForward(int v) {
    SecuredPrefs::SetInt("af", v);
    rcAutoForward = v;
}

int Global::gameMode() { return SecuredPrefs::GetInt("mode", 1); }
void Global::set_gameMode(int v) {
    SecuredPrefs::SetInt("mode", v);
    Refresh(&Maintainer::UpdateGameMode);
}

int Global::isTempAcc() { return SecuredPrefs::GetInt("isTempAcc", 0); }
void Global::set_isTempAcc(int v) { SecuredPrefs::SetInt("isTempAcc", v); }

int Global::vibration() { return SecuredPrefs::GetInt("vibration", 1); }
void Global::set_vibration(int v) {
    SecuredPrefs::SetInt("vibration", v);
    Refresh(&Maintainer::UpdateSwitchVibration);
}

std::string Global::username() { return GetString("username"); }
void Global::set_username(const std::string& v) {
    SetString("username", v);
    Refresh(&Maintainer::UpdateTextUsername);
}

int64_t Global::bestScore() { return SecuredPrefs::GetLong("bs", 0); }
void Global::set_bestScore(int64_t v) {
    SecuredPrefs::SetLong("bs", v);
    Refresh(&Maintainer::UpdateTextScore);
}

float Global::bestScoreHardcore() { return SecuredPrefs::GetFloat("bshc"); }
void Global::set_bestScoreHardcore(float v) {
    SecuredPrefs::SetFloat("bshc", v);
    Refresh(&Maintainer::UpdateTextScore);
}

int64_t Global::bestScoreSurvival() { return SecuredPrefs::GetLong("bssv", 0); }
void Global::set_bestScoreSurvival(int64_t v) {
    SecuredPrefs::SetLong("bssv", v);
    Refresh(&Maintainer::UpdateTextScore);
}

int64_t Global::coin() { return SecuredPrefs::GetLong("coin", 500); }
void Global::set_coin(int64_t v) {
    SecuredPrefs::SetLong("coin", v);
    Refresh(&Maintainer::UpdateTextCoin);
}

}  // namespace vorx
