/*
 * Polls the volumes, quality level and window state on every update and compares them with what
 * was last shown, so a change from another source is picked up without a notification. Enabling
 * the component forces a full write, whatever was shown before.
 */
#include "game/frontend/device_settings_view.h"

#include <cmath>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/application.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

namespace vorx {
namespace {

constexpr Color kLit = Color::FromHex(0x43D17A);
constexpr Color kUnlit = Color::FromHex(0xFFFFFF, 0.14f);

// Volumes are compared in whole thousandths, so smaller float differences do not rewrite the
// widgets.
int PerMille(float v) {
    return static_cast<int>(std::lround(v * 1000));
}

void Show(float volume, int& shown, bool force, Slider* slider, Text* label) {
    const int now = PerMille(volume);
    if (!force && now == shown) return;
    shown = now;
    if (slider) slider->SetValueWithoutNotify(volume);
    // Adding 5 before the integer division rounds to the nearest percent: 604 gives 60%, 605 gives
    // 61%.
    if (label) label->text = std::to_string((now + 5) / 10) + "%";
}

}  // namespace

void DeviceSettingsView::Refresh(bool force) {
    if (const AudioSystem* audio = AudioSystem::Current()) {
        Show(audio->musicVolume(), m_music, force, musicSlider.get(), musicValue.get());
        Show(audio->effectsVolume(), m_effects, force, effectsSlider.get(), effectsValue.get());
    }
    const int quality = QualitySettings::GetQualityLevel();
    // A level with no matching button leaves all of them unlit.
    if (force || quality != m_quality) {
        m_quality = quality;
        for (size_t i = 0; i < qualityButtons.size(); ++i)
            if (Image* b = qualityButtons[i].get())
                b->color = static_cast<int>(i) == quality ? kLit : kUnlit;
    }
    const int full = Screen::fullScreen() ? 1 : 0;
    if (force || full != m_fullScreen) {
        m_fullScreen = full;
        if (Text* t = fullScreenState.get()) t->text = full ? "FULL SCREEN ON" : "FULL SCREEN OFF";
    }
}

}  // namespace vorx
