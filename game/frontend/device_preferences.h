#pragma once
// DevicePreferences: the operations behind the settings panel's device controls — music and
// effects volume, quality level, full screen — and the start-up step that brings back what the
// player chose on this machine. Each choice takes effect at once (the AudioSystem, the quality
// switch, the window) and is recorded in the device's SettingsStore when there is one (the
// window has one; headless runs do not, so their choices are forgotten with them).

namespace vorx {

class DevicePreferences {
public:
    /// Applies the stored volumes and quality level to the running game; values the player never
    /// chose keep what the settings and the device gave. Call once the game runtime is built.
    static void ApplyStored();

    /// 0..1 (clamped), heard from the next frame on.
    static void SetMusicVolume(float volume);
    static void SetEffectsVolume(float volume);
    /// 0 (LOW), 1 (MEDIUM) or 2 (HIGH), through the game's quality switch.
    static void SetQualityLevel(int level);
    /// Full screen on or off (as F11 does).
    static void SetFullScreen(bool on);
};

}  // namespace vorx
