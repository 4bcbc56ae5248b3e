#pragma once
// The headless pilot of the local tank. It plays the way a person does: one finger on the
// on-screen stick steers, a tap on the stick fires. It heads for the most rewarding building
// the tank can destroy at once, or runs down a weaker tank when that pays better (so a Survival
// match ends even once the city is razed), fires when the gun is armed and the target is ahead,
// and picks another target when it gets stuck.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vorx {

class Destructible;
class GameScene;
class PlayerBase;
class RectTransform;

class Autopilot {
public:
    explicit Autopilot(GameScene& scene);

    /// Feeds this frame's touches; call before each engine frame once the match has started.
    void BeforeFrame();

private:
    enum class Finger { Up, Steering, TapDown };

    void ChooseTarget();
    // Files the buildings into m_cells (their order in m_buildings kept within each cell).
    void BuildCells();

    GameScene& m_scene;
    Ref<PlayerBase> m_tank;
    Ref<RectTransform> m_ring;
    /// A building the tank may go for; buildings stand still until they fall.
    struct Candidate {
        Ref<Destructible> building;
        Vec3 position;
        float weight;  // what its level is worth against the distance
    };
    std::vector<Candidate> m_buildings;
    /// The buildings by area, so that a choice looks only at areas that could beat the best so
    /// far: a square of the ground with the box around its buildings and their largest weight.
    struct Cell {
        float minX, minZ, maxX, maxZ;
        float maxWeight;
        uint32_t first, count;  // a range of m_cellItems
        float bound;            // scratch of ChooseTarget: the best score the cell could give
    };
    std::vector<Cell> m_cells;
    std::vector<uint32_t> m_cellItems;  // indices into m_buildings, ascending per cell
    struct Banned {
        Ref<Destructible> building;
        float until;
    };
    std::vector<Banned> m_banned;
    Ref<Destructible> m_target;
    Ref<PlayerBase> m_prey;   // a weaker tank chased instead of a building
    float m_noHuntUntil = 0;  // after getting stuck behind prey, buildings only for a while
    Finger m_finger = Finger::Up;
    float m_nextChoice = 0;
    float m_stuckCheckAt = 0;
    Vec3 m_stuckCheckPos;
    float m_escapeUntil = 0;
    Vec2 m_escapeDir;
    int m_frame = 0;
};

}  // namespace vorx
