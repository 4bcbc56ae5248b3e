#pragma once
// DeviceSettingsView: keeps the settings panel's device controls in step with what is in effect:
// the volume sliders and their percentages show the AudioSystem's volumes, the chosen quality
// button is lit, and the full-screen switch names the window's state (F11 changes it too). It
// writes only on a change, and never calls the sliders' listeners.

#include <array>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace vorx {

class Image;
class Slider;
class Text;

class DeviceSettingsView final : public Component {
public:
    /// Scene-set: the two sliders and the texts that show their values ("60%").
    Ref<Slider> musicSlider;
    Ref<Slider> effectsSlider;
    Ref<Text> musicValue;
    Ref<Text> effectsValue;
    /// Scene-set: the LOW, MEDIUM and HIGH buttons' pictures; the current level's is lit.
    std::array<Ref<Image>, 3> qualityButtons;
    /// Scene-set: "FULL SCREEN ON" / "FULL SCREEN OFF".
    Ref<Text> fullScreenState;

    /// Applies the current state at once.
    void OnEnable() override { Refresh(true); }
    void Update() override { Refresh(false); }

private:
    void Refresh(bool force);

    // Last shown state; -1 before the first refresh.
    int m_music = -1;  // per mille
    int m_effects = -1;
    int m_quality = -1;
    int m_fullScreen = -1;
};

}  // namespace vorx
