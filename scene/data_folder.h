#pragma once
// Where the game's own files are: the arena (arena.json), its baked nav mesh (arena.nav), the
// sounds (sounds/) and the house clips (clips/). An installed game carries them beside its
// binary; a build tree reads the sources' data/ folder. Read-only; not to be confused with the
// player's data folder (profile, caches, logs: Application::persistentDataPath()).

#include <string>
#include <vector>

namespace vorx {

/// Environment variable that names the game's data folder outright; nowhere else is tried then.
inline constexpr const char* kGameDataEnv = "VORX_ASSETS_DIR";

/// The outcome of a search for the game's data.
struct GameDataLocation {
    std::string folder;              ///< The folder that holds arena.json; empty when none does.
    std::vector<std::string> tried;  ///< Every folder looked in, in order.
    bool fromEnvironment = false;    ///< The one folder tried was named by kGameDataEnv.
};

/// Looks for the folder holding arena.json: $VORX_ASSETS_DIR alone when it is set and not empty,
/// else `<folder of the executable>/data`, the installed `share/vorx` beside the executable's
/// `bin/`, then the source tree's data/. Searched again on every call (a few file checks: for
/// start-up and scene loads, not per frame).
GameDataLocation FindGameData();

/// The folder FindGameData() found; when there is none, the last place it looked (so the error
/// of a failed load names a real place).
std::string GameDataFolder();

/// The arena file of the game's data (arena.json).
std::string DefaultArenaPath();
/// The baked nav mesh that goes with the arena file (arena.nav beside it).
std::string DefaultNavMeshPath();
/// The folder of the game's sounds (sounds/ beside the arena file).
std::string DefaultSoundsFolder();

/// One line for a search that found nothing: where it looked and how to point the game at the
/// data.
std::string DescribeMissingGameData(const GameDataLocation& where);

}  // namespace vorx
