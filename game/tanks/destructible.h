#pragma once
// Destructible: a building of the arena (tag "dest" for blocks and towers, "Destructible" for
// street props). Its level is both the level needed to destroy it with one hit and what its
// destruction is worth; a weaker attacker chips `mainLevel` by its own level and the building
// falls when that reaches 0. The attackers apply these rules (rams and missiles, in PlayerBase
// and BulletForward); this component holds the strength and plays the fall.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vorx {

class PlayerBase;

class Destructible : public Component {
public:
    /// Level needed to destroy the building with one hit; also its worth (scene value).
    int level = 1;
    /// Remaining strength (scene value at the start), lowered by each weaker hit.
    int mainLevel = 1;
    /// Full strength, taken from mainLevel at creation; the strength bar shows
    /// mainLevel / startLevel.
    int startLevel = 1;
    /// Bots that ever chose this building; each chooses again when it falls.
    std::vector<Ref<PlayerBase>> playersThatTargetsMe;

    void Awake() override;

    /// Starts the fall toward `player` (the destroyer's position): an area hit removes the
    /// building at once, otherwise it shrinks toward the tank and vanishes halfway.
    void movementForce(Vec3 player, bool isFromAEO);

    /// True once the building has started to fall; it never stands again this match.
    bool hasFallen() const { return m_fallen; }

private:
    /// Where the destroyer stood; the fall moves there.
    Vec3 _player;
    bool m_fallen = false;
};

}  // namespace vorx
