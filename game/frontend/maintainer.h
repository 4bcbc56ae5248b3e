#pragma once
// Maintainer: the menu shell around matches, and the one component every other part can find
// (Instance). Besides the menu it carries the scene values tanks, missiles and bots read, the
// single entry point for device vibration and the switch of the loading popup.

#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"

namespace vorx {

class CameraFollow;
class GameObject;
class ManagerAds;

class Maintainer : public Component {
public:
    // --- Shared scene values -----------------------------------------------------------------
    /// Templates of the normal and the area missile.
    Prefab missileObject;
    Prefab upgradedMissileObject;
    /// Scale added to a tank at each growth step.
    Vec3 scaleUpAmount;
    /// Scale of the local tank at death and of a bot at respawn.
    Vec3 scaleDefault = Vec3::one();
    /// Offset of the local tank's building strength bar from the building.
    Vec3 buildingBarOffset;
    /// Growth of a bot's building-search radius per step (world units).
    float overlapRadiusIncremental = 5;
    /// Growth steps of a bot's building search before its level limit is dropped.
    int maxRadiusEnlargeCount = 10;
    /// Delay between a level-up and its growth step, in seconds.
    float scaleUpDelayMS = 0.5f;
    /// Layers bots search for buildings.
    int npcLayerMask = 0;
    /// Dimmed colour of disabled widgets and of a switch that is off.
    Color halfOpacityColor = {1, 1, 1, 0.5f};
    Ref<GameObject> loadingPopup;
    /// The menu shell of the loaded scene; null before creation and after destruction.
    static inline Ref<Maintainer> Instance;
    Ref<CameraFollow> cameraFollow;
    Ref<ManagerAds> managerAds;

    void Awake() override;
    void OnDestroy() override;

    /// One short vibration (100 ms) when the device has a vibrator and the switch is on.
    void Vibrate();
    /// Shows or hides the loading popup (nothing when the scene has none).
    void Loading(bool willOpen);

    /// Ordinal of a place given as decimal digits: "1" -> "1st", "12" -> "12th", "0" -> "NONE".
    static std::string PlaceStringifier(std::string_view number);

    // Menu refreshes, asked for by the profile setters.
    void UpdateGameMode() {}
    void UpdateSwitchVibration();
    void UpdateTextUsername() {}
    void UpdateTextScore() {}
    void UpdateTextCoin() {}

    bool isVibrationSupported() const { return isVibrationSupporting; }
    bool isVibrationOn() const { return isVibrationON; }

private:
    bool isVibrationSupporting = false;
    bool isVibrationON = false;
};

}  // namespace vorx
