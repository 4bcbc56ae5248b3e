// The persisted profile properties of Global. Every read goes to the store and every write goes
// to the store at once; setters then ask the menu to refresh what it shows.
//
// What the store cannot take at once (locked by another process, a read-only folder, a full
// disk) is kept here, per data folder, until a later profile access finds the store working:
// - plain writes keep their value, and the getters read it back meanwhile;
// - banked coins keep only the amount, added to the balance as it is read once the store works;
// - best scores keep the candidate, stored only if it still beats the stored best then.
// So a value that could not be read is never the base of a write.

#include "game/storage/profile.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/format.h"
#include "game/frontend/maintainer.h"
#include "game/match/global.h"
#include "game/storage/secured_prefs.h"

namespace vorx {
namespace {

using Found = SecuredPrefs::Found;

constexpr int64_t kStartCoins = 500;

template <class F>
void Refresh(F f) {
    if (Maintainer* m = Maintainer::Instance.get()) (m->*f)();
}

const std::string& Text(const std::string& v) {
    return v;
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

// --- The last value seen of each entry ---------------------------------------------------------

// What each entry last read as (or was last written as), per data folder: shown while the store
// cannot be read, so a locked store does not make the menu show a new player's profile. Never
// the base of a write.
std::map<std::string, std::string, std::less<>> g_lastSeen;

// The map key of `key` in the current data folder, built in storage kept from call to call:
// the getters remember on every read, in steady frames too.
const std::string& SeenKey(std::string_view key) {
    static std::string k;
    k.assign(Application::persistentDataPath());
    k += '\n';
    k += key;
    return k;
}

void Remember(std::string_view key, std::string_view text) {
    const std::string& seenKey = SeenKey(key);
    if (auto it = g_lastSeen.find(seenKey); it != g_lastSeen.end())
        it->second.assign(text);
    else
        g_lastSeen.emplace(seenKey, text);
}

const std::string* LastSeen(std::string_view key) {
    auto it = g_lastSeen.find(SeenKey(key));
    return it == g_lastSeen.end() ? nullptr : &it->second;
}

// --- Changes waiting for the store ------------------------------------------------------------

struct Pending {
    std::string folder;
    std::vector<std::pair<std::string, std::string>> values;  // plain writes, in order
    std::optional<int64_t> coins;                             // banked, not yet added
    std::optional<int64_t> bestScore;                         // Classic, higher is better
    std::optional<int64_t> bestSurvival;                      // place, lower is better
    std::optional<float> bestHardcore;                        // higher is better...
    bool bestHardcoreAlways = false;  // ...or stored in any case (the map was destroyed)

    bool empty() const {
        return values.empty() && !coins && !bestScore && !bestSurvival && !bestHardcore;
    }
};

// Main thread only, like the rest of the profile. Kept per data folder so a change is only ever
// written to the profile it was made in.
std::vector<Pending> g_pending;
bool g_flushing = false;

Pending* FindPending() {
    const std::string& folder = Application::persistentDataPath();
    for (Pending& p : g_pending)
        if (p.folder == folder) return &p;
    return nullptr;
}

Pending& MakePending() {
    if (Pending* p = FindPending()) return *p;
    g_pending.push_back({});
    g_pending.back().folder = Application::persistentDataPath();
    return g_pending.back();
}

void DropIfEmpty() {
    std::erase_if(g_pending, [](const Pending& p) { return p.empty(); });
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

// One pending best score: read the stored best and store the candidate if it still beats it.
// False when the store could not be read or written (the candidate stays).
template <class T, class Beats>
bool FlushBest(std::string_view key, std::optional<T>& candidate, bool always, Beats beats) {
    if (!candidate) return true;
    T stored = 0;
    const Found found = [&] {
        if constexpr (std::is_same_v<T, float>)
            return SecuredPrefs::ReadFloat(key, stored);
        else
            return SecuredPrefs::ReadLong(key, stored);
    }();
    if (found == Found::Unavailable) return false;
    if (always || beats(*candidate, stored)) {
        const PrefsStatus status = [&] {
            if constexpr (std::is_same_v<T, float>)
                return SecuredPrefs::SetFloat(key, *candidate);
            else
                return SecuredPrefs::SetLong(key, *candidate);
        }();
        if (status != PrefsStatus::Ok) return false;
        Remember(key, Text(*candidate));
    }
    candidate.reset();
    return true;
}

bool BeatsHigher(auto candidate, auto stored) {
    return stored < candidate;
}
bool BeatsPlace(int64_t candidate, int64_t stored) {
    return stored == 0 || stored > candidate;
}

// Writes what is pending for the current data folder, oldest first; stops at the first change
// the store does not take. True when nothing is left.
bool FlushPending() {
    Pending* p = FindPending();
    if (!p) return true;
    if (g_flushing) return false;
    g_flushing = true;
    bool ok = true;
    while (ok && !p->values.empty()) {
        auto& [key, text] = p->values.front();
        ok = SecuredPrefs::SetString(key, text) == PrefsStatus::Ok;
        if (ok) {
            Remember(key, text);
            p->values.erase(p->values.begin());
        }
    }
    if (ok && p->coins) {
        // The balance as stored now (a damaged entry reads as the starting balance, as for
        // any reader), never the default of a read that failed.
        int64_t total = kStartCoins;
        ok = SecuredPrefs::ReadLong("coin", total) != Found::Unavailable;
        total = SaturatingAdd(total, p->coins.value_or(0));
        ok = ok && SecuredPrefs::SetLong("coin", total) == PrefsStatus::Ok;
        if (ok) {
            Remember("coin", Text(total));
            p->coins.reset();
        }
    }
    ok = ok && FlushBest("bs", p->bestScore, false, BeatsHigher<int64_t, int64_t>);
    ok = ok && FlushBest("bssv", p->bestSurvival, false, BeatsPlace);
    ok = ok && FlushBest("bshc", p->bestHardcore, p->bestHardcoreAlways, BeatsHigher<float, float>);
    if (ok) p->bestHardcoreAlways = false;
    g_flushing = false;
    DropIfEmpty();
    return ok;
}

// A plain write: stored at once, or kept pending (replacing what was pending for the key).
PrefsStatus Put(std::string_view key, std::string text) {
    FlushPending();  // earlier changes go first
    const PrefsStatus status = SecuredPrefs::SetString(key, text);
    if (status == PrefsStatus::Ok) Remember(key, text);
    Pending* p = status == PrefsStatus::Ok ? FindPending() : &MakePending();
    if (p) {
        // A value set outright replaces any pending change of the same entry.
        std::erase_if(p->values, [&](const auto& v) { return v.first == key; });
        if (key == "coin") p->coins.reset();
        if (key == "bs") p->bestScore.reset();
        if (key == "bssv") p->bestSurvival.reset();
        if (key == "bshc") p->bestHardcore.reset();
        if (status != PrefsStatus::Ok) p->values.emplace_back(std::string(key), std::move(text));
        DropIfEmpty();
    }
    return status;
}

const std::string* PendingText(std::string_view key) {
    if (Pending* p = FindPending())
        for (const auto& v : p->values)
            if (v.first == key) return &v.second;
    return nullptr;
}

// --- Reads, with what is pending on top ---------------------------------------------------------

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
    auto v = fmt::ParseFloat(text);
    return v && std::isfinite(*v) ? v : std::nullopt;
}
template <>
std::optional<std::string> Parse<std::string>(std::string_view text) {
    return std::string(text);
}

// The entry under `key` into `value` (which holds the default), a pending plain write first.
template <class T>
Found ReadAs(std::string_view key, T& value) {
    FlushPending();
    if (const std::string* text = PendingText(key)) {
        if (auto v = Parse<T>(*text)) value = *v;
        return Found::Value;
    }
    const Found found = [&] {
        if constexpr (std::is_same_v<T, std::string>)
            return SecuredPrefs::ReadString(key, value);
        else if constexpr (std::is_same_v<T, int>)
            return SecuredPrefs::ReadInt(key, value);
        else if constexpr (std::is_same_v<T, int64_t>)
            return SecuredPrefs::ReadLong(key, value);
        else
            return SecuredPrefs::ReadFloat(key, value);
    }();
    if (found != Found::Unavailable) {
        Remember(key, Text(value));  // the value the game uses, the default included
    } else if (const std::string* seen = LastSeen(key)) {
        if (auto v = Parse<T>(*seen)) value = *v;
    }
    return found;
}

Found ReadCoin(int64_t& v) {
    v = kStartCoins;
    const Found found = ReadAs("coin", v);
    if (Pending* p = FindPending(); p && p->coins) v = SaturatingAdd(v, *p->coins);
    return found;
}

Found ReadBestScore(int64_t& v) {
    v = 0;
    const Found found = ReadAs("bs", v);
    if (Pending* p = FindPending(); p && p->bestScore && BeatsHigher(*p->bestScore, v))
        v = *p->bestScore;
    return found;
}

Found ReadBestScoreSurvival(int64_t& v) {
    v = 0;
    const Found found = ReadAs("bssv", v);
    if (Pending* p = FindPending(); p && p->bestSurvival && BeatsPlace(*p->bestSurvival, v))
        v = *p->bestSurvival;
    return found;
}

Found ReadBestScoreHardcore(float& v) {
    v = 0;
    const Found found = ReadAs("bshc", v);
    if (Pending* p = FindPending();
        p && p->bestHardcore && (p->bestHardcoreAlways || BeatsHigher(*p->bestHardcore, v)))
        v = *p->bestHardcore;
    return found;
}

template <class T>
T Value(Found (*read)(T&)) {
    T v{};
    read(v);
    return v;
}

// Plain properties: the key and the default are all there is to them.
#define VORX_PROFILE_READER(name, key, T, fallback) \
    Found name(T& v) {                              \
        v = fallback;                               \
        return ReadAs(key, v);                      \
    }
VORX_PROFILE_READER(ReadSocialUserID, "socialUserID", std::string, std::string())
VORX_PROFILE_READER(ReadAutoForward, "af", int, 0)
VORX_PROFILE_READER(ReadGameMode, "mode", int, 1)
VORX_PROFILE_READER(ReadIsTempAcc, "isTempAcc", int, 0)
VORX_PROFILE_READER(ReadVibration, "vibration", int, 1)
VORX_PROFILE_READER(ReadUsername, "username", std::string, std::string())
#undef VORX_PROFILE_READER

std::string Describe(const Pending& p) {
    std::vector<std::string> parts;
    if (p.coins) parts.push_back(fmt::Int(*p.coins) + " banked coins");
    if (p.bestScore || p.bestSurvival || p.bestHardcore) parts.push_back("a best score");
    for (const auto& v : p.values)
        parts.push_back("\"" + std::string(v.first) + "\"");
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

}  // namespace

// --- Properties ---------------------------------------------------------------------------------

std::string Global::socialUserID() {
    return Value(ReadSocialUserID);
}
PrefsStatus Global::set_socialUserID(const std::string& v) {
    return Put("socialUserID", v);
}

int Global::autoForward() {
    return Value(ReadAutoForward);
}
PrefsStatus Global::set_autoForward(int v) {
    const PrefsStatus status = Put("af", fmt::Int(v));
    rcAutoForward = v;
    return status;
}

int Global::gameMode() {
    return Value(ReadGameMode);
}
PrefsStatus Global::set_gameMode(int v) {
    const PrefsStatus status = Put("mode", fmt::Int(v));
    Refresh(&Maintainer::UpdateGameMode);
    return status;
}

int Global::isTempAcc() {
    return Value(ReadIsTempAcc);
}
PrefsStatus Global::set_isTempAcc(int v) {
    return Put("isTempAcc", fmt::Int(v));
}

int Global::vibration() {
    return Value(ReadVibration);
}
PrefsStatus Global::set_vibration(int v) {
    const PrefsStatus status = Put("vibration", fmt::Int(v));
    Refresh(&Maintainer::UpdateSwitchVibration);
    return status;
}

std::string Global::username() {
    return Value(ReadUsername);
}
PrefsStatus Global::set_username(const std::string& v) {
    const PrefsStatus status = Put("username", v);
    Refresh(&Maintainer::UpdateTextUsername);
    return status;
}

int64_t Global::bestScore() {
    return Value(ReadBestScore);
}
PrefsStatus Global::set_bestScore(int64_t v) {
    const PrefsStatus status = Put("bs", fmt::Int(v));
    Refresh(&Maintainer::UpdateTextScore);
    return status;
}

float Global::bestScoreHardcore() {
    return Value(ReadBestScoreHardcore);
}
PrefsStatus Global::set_bestScoreHardcore(float v) {
    if (!std::isfinite(v)) return PrefsStatus::Unavailable;  // would poison every comparison
    const PrefsStatus status = Put("bshc", fmt::Float(v));
    Refresh(&Maintainer::UpdateTextScore);
    return status;
}

int64_t Global::bestScoreSurvival() {
    return Value(ReadBestScoreSurvival);
}
PrefsStatus Global::set_bestScoreSurvival(int64_t v) {
    const PrefsStatus status = Put("bssv", fmt::Int(v));
    Refresh(&Maintainer::UpdateTextScore);
    return status;
}

int64_t Global::coin() {
    return Value(ReadCoin);
}
PrefsStatus Global::set_coin(int64_t v) {
    const PrefsStatus status = Put("coin", fmt::Int(v));
    Refresh(&Maintainer::UpdateTextCoin);
    return status;
}

// --- Banking and best scores --------------------------------------------------------------------

void Global::BankCoins(int64_t amount) {
    Pending& p = MakePending();
    p.coins = SaturatingAdd(p.coins.value_or(0), amount);
    FlushPending();
    Refresh(&Maintainer::UpdateTextCoin);
}

void Global::RecordBestScore(int64_t score) {
    if (!BeatsHigher(score, bestScore())) return;
    Pending& p = MakePending();
    p.bestScore = std::max(p.bestScore.value_or(score), score);
    FlushPending();
    Refresh(&Maintainer::UpdateTextScore);
}

void Global::RecordBestScoreSurvival(int64_t place) {
    if (!BeatsPlace(place, bestScoreSurvival())) return;
    Pending& p = MakePending();
    p.bestSurvival = std::min(p.bestSurvival.value_or(place), place);
    FlushPending();
    Refresh(&Maintainer::UpdateTextScore);
}

void Global::RecordBestScoreHardcore(float percentage, bool always) {
    if (!std::isfinite(percentage)) return;
    if (!always && !BeatsHigher(percentage, bestScoreHardcore())) return;
    Pending& p = MakePending();
    // A value stored in any case replaces earlier candidates; a later, higher one still beats it.
    if (always || !p.bestHardcore)
        p.bestHardcore = percentage;
    else
        p.bestHardcore = std::max(*p.bestHardcore, percentage);
    p.bestHardcoreAlways = p.bestHardcoreAlways || always;
    FlushPending();
    Refresh(&Maintainer::UpdateTextScore);
}

bool Global::HasPendingProfile() {
    return FindPending() != nullptr;
}

bool Global::SavePendingProfile(std::chrono::milliseconds maxWait) {
    const auto deadline = std::chrono::steady_clock::now() + maxWait;
    bool announced = false;
    for (;;) {
        PrefsStore::RetryNow();
        if (FlushPending()) {
            if (announced) Debug::Log("Preferences: the pending profile changes are saved.");
            return true;
        }
        const Pending* p = FindPending();
        // Only a lock may go away while the process waits; damage, a read-only folder or a
        // full disk does not.
        if (std::chrono::steady_clock::now() >= deadline || !PrefsStore::IsLocked()) {
            Debug::LogError("Preferences: " + Describe(*p) +
                            " could not be saved: the store stayed unavailable (see above).");
            return false;
        }
        if (!announced) {
            Debug::Log("Preferences: waiting up to " +
                       fmt::Int(static_cast<int64_t>(maxWait.count() / 1000)) +
                       " s for the store to save " + Describe(*p) + ".");
            announced = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

void Global::DiscardPendingProfile() {
    std::erase_if(g_pending,
                  [](const Pending& p) { return p.folder == Application::persistentDataPath(); });
}

SavePendingProfileOnExit::~SavePendingProfileOnExit() {
    if (Global::HasPendingProfile()) Global::SavePendingProfile(kWait);
}

}  // namespace vorx

// --- The profile as a table ---------------------------------------------------------------------

namespace vorx {
namespace {

#define VORX_PROFILE(key, prop, type, T, reader)                      \
    ProfileProperty {                                                 \
        key, #prop, type, [] { return Text(Global::prop()); },        \
            [](std::string& text) {                                   \
                T v{};                                                \
                const Found found = reader(v);                        \
                text = Text(v);                                       \
                return found;                                         \
            },                                                        \
            [](std::string_view text) -> std::optional<PrefsStatus> { \
                auto v = Parse<T>(text);                              \
                if (!v) return std::nullopt;                          \
                return Global::set_##prop(*v);                        \
            }                                                         \
    }

const ProfileProperty kProperties[] = {
    VORX_PROFILE("socialUserID", socialUserID, ProfileType::String, std::string, ReadSocialUserID),
    VORX_PROFILE("af", autoForward, ProfileType::Int, int, ReadAutoForward),
    VORX_PROFILE("mode", gameMode, ProfileType::Int, int, ReadGameMode),
    VORX_PROFILE("isTempAcc", isTempAcc, ProfileType::Int, int, ReadIsTempAcc),
    VORX_PROFILE("vibration", vibration, ProfileType::Int, int, ReadVibration),
    VORX_PROFILE("username", username, ProfileType::String, std::string, ReadUsername),
    VORX_PROFILE("bs", bestScore, ProfileType::Long, int64_t, ReadBestScore),
    VORX_PROFILE("bshc", bestScoreHardcore, ProfileType::Float, float, ReadBestScoreHardcore),
    VORX_PROFILE("bssv", bestScoreSurvival, ProfileType::Long, int64_t, ReadBestScoreSurvival),
    VORX_PROFILE("coin", coin, ProfileType::Long, int64_t, ReadCoin),
};

#undef VORX_PROFILE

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
