/*
 * Supplies settings-backed identifiers and settles the screen size and device class at start-up.
 * EnsureStarted lets the first call through to StartUp, which reads the screen, lowers resolution
 * and quality on a low-memory device, and logs the result. The identifier getters keep no state
 * that depends on it and can be called at any time.
 */
#include "game/match/global.h"

#include "engine/core/application.h"
#include "engine/core/format.h"
#include "engine/core/settings.h"
#include "game/storage/util_script.h"

namespace vorx {

std::array<std::string, 2> Global::netCheckURLs() {
    return {Settings::Get("net.check_url.0", "https://connectivitycheck.gstatic.com/generate_204"),
            Settings::Get("net.check_url.1", "https://www.gstatic.com/generate_204")};
}

std::array<std::string, 8> Global::adTestDevices() {
    static constexpr std::array<std::string_view, 8> kDefaults = {
        "3A9f1C07e5B24d68A0c1E7f93b5D2a4C", "b7E2d9A41c6F08e3D5a7C9b1E4f6A2",
        "E04cA7b93F1d6E2a8C5b0D7f4A9e3B16", "9dC3e6A1f8B2057E4a6D9c0B3f5E1a",
        "5F7a2C9e1D4b8A3f6E0c7B5d9A2e4C81", "c2B8f5E3a9D1067C4e8A2b6F0d3E9a",
        "A6e0D3c8F2b5E9a1C7d4B0f6E3a8D25c", "1eF4b7A0d3C6e9B2f5A8c1D4e7B0a3"};
    std::array<std::string, 8> out;
    // Each slot has its own key, "ads.test_device.0" to "ads.test_device.7", so one device can be
    // replaced while the others keep their defaults.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = Settings::Get("ads.test_device." + std::to_string(i), kDefaults[i]);
    return out;
}

const std::string& Global::leaderboardID() {
    return leaderboardIDFor(gameMode());
}

const std::string& Global::leaderboardIDFor(int mode) {
    // One string per board, read afresh on every call (a later setting is seen) into storage
    // that is kept: the score report of a frame allocates nothing.
    thread_local std::string survival, hardcore, classic;
    switch (mode) {
        case 0:
            Settings::GetInto("games.leaderboard.survival", "CgkIvorxsurvival01", survival);
            return survival;
        case 2:
            Settings::GetInto("games.leaderboard.hardcore", "CgkIvorxhardcore02", hardcore);
            return hardcore;
        default:
            Settings::GetInto("games.leaderboard.classic", "CgkIvorxclassic003", classic);
            return classic;
    }
}

void Global::EnsureStarted() {
    if (!s_started) StartUp();
}

void Global::StartUp() {
    s_started = true;
    platform = "android";
    // Copies the stored choice into the mirror; a later change to the profile needs the mirror set
    // as well.
    rcAutoForward = autoForward();
    // The off-screen indicators read the size from here: follow every resize, once per process.
    static const int sizeListener = Screen::AddSizeListener([](int width, int height) {
        screenWidth = width;
        screenHeight = height;
    });
    (void)sizeListener;
    // The listener reports changes only, so the current size is read here once. The low-memory
    // branch below divides these full values.
    screenWidth = Screen::width();
    screenHeight = Screen::height();
    isLowMemoryDevice = UtilScript::IsLowMemoryDevice();
    if (isLowMemoryDevice) {
        // Single precision, cut toward zero: 1080 x 2160 becomes 830 x 1661.
        int width = static_cast<int>(static_cast<float>(screenWidth) / 1.3f);
        int height = static_cast<int>(static_cast<float>(screenHeight) / 1.3f);
        Screen::SetResolution(width, height, true);
        // Stored directly as well, so the size is already the reduced one for the log lines and
        // for callers that read it right after start-up.
        screenWidth = width;
        screenHeight = height;
        UtilScript::Log("Global", "Low Memory Device Detected. New Resolution Setting. Width: " +
                                      fmt::Int(width) + ", Height: " + fmt::Int(height));
        UtilScript::SetQualityLevel(1);
    } else if (QualitySettings::GetQualityLevel() != 2) {
        UtilScript::SetQualityLevel(2);
    }
    isOverYPhone = UtilScript::IsOverYPhone();
    UtilScript::Log("Global", "Width: " + fmt::Int(screenWidth) +
                                  ", Height: " + fmt::Int(screenHeight) +
                                  ", isOverYPhone: " + fmt::Bool(isOverYPhone) +
                                  ", isLowMemoryDevice: " + fmt::Bool(isLowMemoryDevice));
}

}  // namespace vorx
