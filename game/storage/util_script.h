#pragma once
// UtilScript: the log-line writer every subsystem uses, the media file cache, the device-class
// tests, quality switching, memory release and small number helpers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorx {

class UtilScript {
public:
    /// Writes "#<tag>: <text>" as an ordinary log line.
    static void Log(std::string_view gameObjectName, std::string_view log);
    /// Writes "#<tag>: <text>" as an error line.
    static void LogError(std::string_view gameObjectName, std::string_view log);

    // Media cache: one file per name in CacheFolder(). Names come from remote text, so a name
    // that could leave the folder (a path separator, "..", ".", a NUL) is refused: nothing is
    // written, read or deleted. Failures log nothing: callers test IsCached or the result.
    /// Writes `data` as the file `fileName`, creating the folder; replaces an existing file.
    /// The file appears whole or not at all; false when it could not be written.
    static bool CacheCreate(std::string_view fileName, const std::vector<uint8_t>& data);
    /// True when the file `fileName` exists in the cache.
    static bool IsCached(std::string_view fileName);
    /// Deletes the cached file `fileName` if present.
    static void CacheDelete(std::string_view fileName);
    /// The cache folder: the data folder's "CachedData", fixed on first use.
    static const std::string& CacheFolder();
    /// Recomputes CacheFolder from the current data folder (tests that switch folders).
    static void ResetCacheFolder();
    /// True when `fileName` names a plain file inside the cache folder.
    static bool IsSafeCacheName(std::string_view fileName);

    /// Releases what memory the process can give back and unloads unreferenced assets.
    static void ClearRAM();
    /// Tall screen: Global::screenWidth / screenHeight below the tall-screen ratio.
    static bool IsOverYPhone();
    /// At most Global::overYMaxMemoryLimit MB of system memory (logs the amount).
    static bool IsLowMemoryDevice();
    /// Selects quality preset `i` (logs the change).
    static void SetQualityLevel(int i);
    /// 1234567 -> "1.234.567", -1500 -> "-1.500".
    static std::string FormatAsDotted(int64_t text);
    /// Linear remap of `value` from [from1, to1] onto [from2, to2]; no clamping.
    static float Remap(float value, float from1, float to1, float from2, float to2);
    /// Asks the application to quit.
    static void QuitGame();
};

/// Puts the process on culture-neutral number and text rules; runs before the first scene.
class FixCultureRuntime {
public:
    static void FixCulture();
};

}  // namespace vorx
