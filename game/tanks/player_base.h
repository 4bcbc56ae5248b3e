#pragma once
// PlayerBase: what every tank shares (level, score, death and respawn). The local tank
// (PlayerUser) and the bots (PlayerNPC) derive from it and fill in the virtual operations.

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vorx {

class Image;
class LevelManager;
class Maintainer;

class PlayerBase : public Component {
public:
    int agoDeathLevel = 0;
    int level = 1;
    int levelStepMax = 5;
    float level_step = 0;
    /// Driving speed; bots copy it into their agent.
    float moveSpeed = 0;
    /// Points since the last death; sorts the Classic scoreboard.
    int score = 0;
    std::string username;
    Color playerColor = Color::white();
    bool respawnActive = false;
    bool isDeath = false;
    bool fireActive = true;
    /// Fire button image for normal missiles (local tank only).
    Ref<Image> fireUIDefault;
    /// Every other tank of the match, filled by the spawner.
    std::vector<Ref<PlayerBase>> otherPlayers;
    /// The local tank was dead when a Classic match ended; a continuation respawns it.
    bool wasDeadOnGameEnd = false;

    // Overridden by the local tank and the bots; empty here.
    virtual void SetDefaults(Vec3 /*navmeshRandom*/) {}
    virtual void Respawn() {}
    virtual void SetRandomTarget(int /*exludedObjectID*/) {}

    /// Restarts the respawn countdown at its full length.
    void SetRespawnTimeToDefault();
    float respawnTimeLeft() const { return respawnTime; }

protected:
    Ref<Maintainer> maintainer;
    Ref<LevelManager> levelManager;
    bool isRespawning = false;
    float respawnTime = 5;
};

}  // namespace vorx
