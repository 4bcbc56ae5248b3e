#pragma once
// Global: the tuning table every subsystem reads by name, the bot-name pool, the identifiers of
// outside services, the device class decided once at start-up, and (below) the persisted
// profile properties.
//
// The table is filled once per process. The device class is decided by StartUp(), which runs
// once before the first scene is built (EnsureStarted); nothing here is reset by a scene reload.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/io/prefs_store.h"
#include "game/match/bot_names.h"
#include "game/tanks/power_up_types.h"

namespace vorx {

class Global {
public:
    // --- Tuning table (fixed) --------------------------------------------------------------
    /// Seconds a timed power-up lasts; a type without an entry is instant.
    static inline const std::map<PowerUpType, int> powerUpTimes = {{PowerUpType::AoE, 10},
                                                                   {PowerUpType::Speed, 5}};
    /// Levels granted (Level) and speed added (Speed) by a power-up.
    static inline const std::map<PowerUpType, int> powerUpValues = {{PowerUpType::Level, 1},
                                                                    {PowerUpType::Speed, 5}};
    /// Rest rotation of the player's camera (Euler degrees).
    static inline const Vec3 cameraDefRot = {48, 0, 0};
    /// Survival payout indexed by the number of bots alive at the end (place - 1).
    static constexpr std::array<int, 12> survivalCoins = {1200, 1100, 1000, 900, 800, 700,
                                                          600,  500,  400,  300, 200, 100};
    static constexpr int botTargetingLevelThreshold = 5;
    /// Reload time of the local player's missile (s).
    static constexpr float fireTime = 2;
    static constexpr float totalDestructableCount = 1206;
    /// Shrink time of a building destroyed by a tank (s).
    static constexpr float destructibleDeathDelay = 0.35f;
    static constexpr float baseAoeRadius = 3;
    static constexpr float aoeMultiplier = 0.1f;
    /// Width / height below which the screen counts as tall.
    static constexpr float overYResolutionIncreaseRatio = 0.47f;
    /// Start of a dead tank's respawn countdown (s).
    static constexpr int respawnDuration = 5;
    static constexpr float botAttackRadiusUpAmount = 0.1f;
    static constexpr float SurvivalBotAttackRadiusDefault = 3.3f;
    static constexpr float OtherBotAttackRadiusDefault = 2.5f;
    static constexpr float backForceDefault = 7.9f;
    static constexpr float backForcePerLevel = 0.1f;
    static constexpr float upgradedBackForceDefault = 11.9f;
    /// Devices with at most this much memory (MB) are low-memory devices.
    static constexpr int overYMaxMemoryLimit = 1256;
    /// Screen pixels a press must travel before the stick follows it.
    static constexpr float dragThreshold = 10;
    static inline const std::array<std::string_view, kBotNameCount>& spBotNames = kBotNames;
    static constexpr std::array<std::string_view, 9> adKeywords = {
        "game", "hypercasual", "multiplayer", "io", "battle", "tank", "vorxio", "arena", "war"};
    static inline const std::string projectName = "Vorx.io";

    // --- Settings-backed identifiers (defaults here, overridable as settings) -------------
    /// The two connectivity-check addresses; only the first is fetched.
    static std::array<std::string, 2> netCheckURLs();
    /// Device identifiers registered as ad test devices.
    static std::array<std::string, 8> adTestDevices();
    /// The leaderboard of the stored game mode (one board per mode; identifiers are settings).
    /// Valid until the next call for the same board.
    static const std::string& leaderboardID();
    /// The board of mode `mode` (Survival 0, Hardcore 2, anything else Classic).
    static const std::string& leaderboardIDFor(int mode);

    // --- Set at start-up and kept equal to the screen size on every resize
    // ----------------------------------------------------------------
    static inline bool isOverYPhone = false;
    static inline bool isLowMemoryDevice = false;
    static inline int screenWidth = 0;
    static inline int screenHeight = 0;
    /// 1: the local tank drives forward on its own. Mirrors the persisted autoForward.
    static inline int rcAutoForward = 0;
    /// Last cross-promotion configuration text.
    static inline std::string rcCrossPromote;
    static inline std::string platform;

    /// Runs the start-up step once per process (later calls do nothing).
    static void EnsureStarted();
    /// Runs the start-up step again (tests: a different screen or memory size).
    static void StartUp();

    // --- Persisted profile: every read and write goes to the encrypted store -------------
    // A write the store cannot take at once (locked by another process, read-only folder, full
    // disk) is kept in memory for the current data folder: the getters read it back, and it is
    // written at the next profile access that finds the store working, at the latest by
    // SavePendingProfile before the process ends. Setters return what the store said at once.
    static std::string socialUserID();
    static PrefsStatus set_socialUserID(const std::string& v);
    static int autoForward();
    static PrefsStatus set_autoForward(int v);
    static int gameMode();
    static PrefsStatus set_gameMode(int v);
    static int isTempAcc();
    static PrefsStatus set_isTempAcc(int v);
    static int vibration();
    static PrefsStatus set_vibration(int v);
    static std::string username();
    static PrefsStatus set_username(const std::string& v);
    static int64_t bestScore();
    static PrefsStatus set_bestScore(int64_t v);
    static float bestScoreHardcore();
    /// A value that is not finite is refused (Unavailable).
    static PrefsStatus set_bestScoreHardcore(float v);
    static int64_t bestScoreSurvival();
    static PrefsStatus set_bestScoreSurvival(int64_t v);
    static int64_t coin();
    static PrefsStatus set_coin(int64_t v);

    // --- Banking and best scores: built on the stored value, never on a default -----------
    // Each reads the stored value and writes the result at once when the store works. When it
    // does not, only the change is kept (the amount, the candidate best) and applied to the value
    // as it is read once the store works again; meanwhile the getters include it.
    /// Adds `amount` (negative: takes) to the coin balance, saturating at the 64-bit range.
    static void BankCoins(int64_t amount);
    /// Stores `score` as the Classic best when it beats the stored best.
    static void RecordBestScore(int64_t score);
    /// Stores `place` as the Survival best when it beats the stored one (lower is better; a
    /// stored 0 means none yet).
    static void RecordBestScoreSurvival(int64_t place);
    /// Stores `percentage` as the Hardcore best when it beats the stored one, or in any case
    /// when `always`; a value that is not finite is ignored.
    static void RecordBestScoreHardcore(float percentage, bool always);

    /// True while some profile change waits for the store (current data folder).
    static bool HasPendingProfile();
    /// Writes the pending changes, retrying for up to `maxWait` while another process holds the
    /// store locked (not at all when it is damaged, read-only or full); false, with one logged
    /// line saying what was not saved, when some are left.
    static bool SavePendingProfile(std::chrono::milliseconds maxWait);
    /// Forgets the pending changes of the current data folder (a tool that reported the failed
    /// write itself).
    static void DiscardPendingProfile();

private:
    static inline bool s_started = false;
};

}  // namespace vorx
