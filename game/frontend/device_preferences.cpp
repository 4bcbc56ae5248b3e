/*
 * Passes each device choice to the running system first and then to the settings store; at
 * start-up the stored choices travel the other way. The audio system and the store are looked up
 * on every call and either may be absent, so one half of a choice can happen without the other.
 */
#include "game/frontend/device_preferences.h"

#include <algorithm>

#include "engine/audio/audio_system.h"
#include "engine/core/application.h"
#include "engine/io/settings_store.h"
#include "game/storage/util_script.h"

namespace vorx {

void DevicePreferences::ApplyStored() {
    const SettingsStore* store = SettingsStore::Current();
    if (!store) return;
    const DeviceSettings& s = store->values();
    if (AudioSystem* audio = AudioSystem::Current()) {
        if (s.musicVolume) audio->SetMusicVolume(*s.musicVolume);
        if (s.effectsVolume) audio->SetEffectsVolume(*s.effectsVolume);
    }
    if (s.qualityLevel && *s.qualityLevel != QualitySettings::GetQualityLevel())
        UtilScript::SetQualityLevel(*s.qualityLevel);
}

void DevicePreferences::SetMusicVolume(float volume) {
    if (AudioSystem* audio = AudioSystem::Current()) audio->SetMusicVolume(volume);
    if (SettingsStore* store = SettingsStore::Current()) store->SetMusicVolume(volume);
}

void DevicePreferences::SetEffectsVolume(float volume) {
    if (AudioSystem* audio = AudioSystem::Current()) audio->SetEffectsVolume(volume);
    if (SettingsStore* store = SettingsStore::Current()) store->SetEffectsVolume(volume);
}

void DevicePreferences::SetQualityLevel(int level) {
    // Clamped before both uses, so the quality switch and the store get the same level: with three
    // levels, 7 becomes 2 and -1 becomes 0.
    level = std::clamp(level, 0, QualitySettings::kLevelCount - 1);
    if (level != QualitySettings::GetQualityLevel()) UtilScript::SetQualityLevel(level);
    // Stored even when the level is already in effect, so it counts as chosen at the next start.
    if (SettingsStore* store = SettingsStore::Current()) store->SetQualityLevel(level);
}

void DevicePreferences::SetFullScreen(bool on) {
    Screen::SetFullScreen(on);
    // What the platform did, which is what F11 records too.
    if (SettingsStore* store = SettingsStore::Current()) store->SetFullScreen(Screen::fullScreen());
}

}  // namespace vorx
