#pragma once
// PlayerUser: the tank of the person holding the phone. It steers from the on-screen stick
// (stick directions are world directions, not relative to the tank), resets at respawn on a
// free spawn point, grows with the camera, counts its kills and their coins, shows every award
// as floating text, shows the strength bar of a rammed building, runs the respawn countdown
// panel, and ends a Survival match when it dies. Exactly one lives in the scene.

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/tanks/player_base.h"

namespace vorx {

class GameObject;
class Image;
class Text;
class Transform;
class VariableJoystick;

class PlayerUser : public PlayerBase {
public:
    PlayerUser() { m_kind = Kind::Local; }

    // --- Scene-set (wired by the scene builder) -----------------------------------------------
    /// Parent of the floating-text pool: entry i is child i, whose child 0 carries the text and
    /// its animation. Entries 0 to 10 are used.
    Ref<Transform> textMeshPool;
    /// The on-screen stick; only its Horizontal and Vertical are read.
    Ref<VariableJoystick> variableJoystick;
    /// Shows `kill`.
    Ref<Text> killText;
    /// World-space strength bar of a building (fill on child 0 of its child 0; hides itself).
    Ref<Transform> buildingBarImage;
    /// Respawn countdown panel, shown from death to respawn, with its whole seconds and fill.
    Ref<GameObject> countdownPanel;
    Ref<Text> countDownText;
    Ref<Image> countDownImage;
    /// Speed-trail effect, shown while a speed power-up runs.
    Ref<GameObject> speedParticules;

    // --- State ----------------------------------------------------------------------------------
    /// Kills in the current life; 0 again at every respawn.
    int kill = 0;
    /// Steering and driving allowed (nothing in the game clears it; a scene control may).
    bool canSteer = true;

    /// Takes the profile's name into `username` and the name label.
    void SetUsername();

    /// Reset at `_spawnPos`: label, body and model back, level 1, 10 steps to the next level,
    /// scale (5, 5, 5). Steps and score were cleared at death; speed and power-ups stay.
    void SetDefaults(Vec3 _spawnPos) override;
    /// Comes back on a randomly drawn free spawn point.
    void Respawn() override;
    /// "+<value>Kill" or "+<value>XP" from text slot `index`, at `hitPosition`.
    void hitTextAnim(bool hitObject, int value, Vec3 hitPosition, int index) override;
    /// Shows or hides the speed trail.
    void ChangeSpeedParticulesActiveness(bool isActive) override;

    /// Angle of the stick at the last steering step, in radians (0: no input).
    float steeringHeading() const { return heading; }

protected:
    /// Widens the camera, grows by Maintainer.scaleUpAmount over 0.3 s, replays the effect.
    void ScaleUp() override;
    /// Vibration, kill counter, +15 match coins.
    void OnCollidedPlayer() override;
    /// The local part of death; in Survival it ends the match.
    void OnDeath() override;
    /// Shows the rammed building's remaining strength above it.
    void buildingMainBar(Vec3 position, int mainLevel, int startLevel) override;
    /// Countdown display, then steering from the stick (every physics step).
    void Move() override;

private:
    /// Angle of the stick, atan2(horizontal, vertical).
    float heading = 0;
    /// Orientation the tank turns toward; all zero until the stick first gives a heading.
    Quat moveRotate{0, 0, 0, 0};
    /// The text of the last floating text.
    Ref<Text> exp_killMesh;
};

}  // namespace vorx
