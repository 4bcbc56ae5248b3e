#include "app/autopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input.h"
#include "engine/ui/rect_transform.h"
#include "game/control/player_user.h"
#include "game/control/variable_joystick.h"
#include "game/match/level_manager.h"
#include "game/tanks/destructible.h"
#include "scene/game_scene.h"

namespace vorx {
namespace {

constexpr int kFinger = 0;
constexpr float kChooseEvery = 0.5f;    // seconds between target choices
constexpr float kStuckWindow = 1.0f;    // seconds over which progress is measured
constexpr float kStuckDistance = 0.5f;  // world units a steering tank must cover per window
constexpr float kBanSeconds = 8.0f;     // a target the tank got stuck on is left alone
constexpr float kEscapeSeconds = 0.7f;  // sideways drive after getting stuck
constexpr float kFireRange = 14.0f;     // world units
constexpr float kFireCone = 0.94f;      // cos of the angle the target must be within
constexpr float kDeflection = 0.9f;     // of the ring's radius
constexpr float kLevelWeight = 1.0f;    // how much a building's level outweighs its distance
constexpr float kPreyWeight = 2.0f;     // a weaker tank against a building of its level
constexpr int kCellsPerSide = 8;        // the buildings are filed in a grid of this many squares

float Now() {
    return Time::time();
}

/// Distance on the ground plane.
float Apart(Vec3 a, Vec3 b) {
    return Vec2::Distance({a.x, a.z}, {b.x, b.z});
}

}  // namespace

Autopilot::Autopilot(GameScene& scene) : m_scene(scene) {
    m_tank = scene.localTank();
    if (auto* user = dynamic_cast<PlayerUser*>(m_tank.get()))
        if (VariableJoystick* stick = user->variableJoystick.get()) m_ring = stick->background;
    std::vector<Destructible*> all;
    if (LevelManager* lm = scene.levelManager())
        if (GameObject* root = lm->gameObject())
            root->scene()->FindObjectsOfType<Destructible>(all, true);
    m_buildings.reserve(all.size());
    for (Destructible* d : all)
        m_buildings.push_back(
            {d, d->transform()->position(), std::pow(static_cast<float>(d->level), kLevelWeight)});
    BuildCells();
}

void Autopilot::BuildCells() {
    // A building at a position that is not finite never scores above 0, so it is left out.
    float minX = std::numeric_limits<float>::max(), minZ = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxZ = maxX;
    std::vector<uint32_t> cellOf(m_buildings.size(), UINT32_MAX);
    for (const Candidate& c : m_buildings) {
        if (!std::isfinite(c.position.x) || !std::isfinite(c.position.z)) continue;
        minX = std::min(minX, c.position.x);
        maxX = std::max(maxX, c.position.x);
        minZ = std::min(minZ, c.position.z);
        maxZ = std::max(maxZ, c.position.z);
    }
    if (minX > maxX) return;
    const float sideX = std::max((maxX - minX) / kCellsPerSide, 1.0f);
    const float sideZ = std::max((maxZ - minZ) / kCellsPerSide, 1.0f);
    std::vector<uint32_t> counts(kCellsPerSide * kCellsPerSide, 0);
    for (size_t i = 0; i < m_buildings.size(); ++i) {
        const Vec3 q = m_buildings[i].position;
        if (!std::isfinite(q.x) || !std::isfinite(q.z)) continue;
        const int cx = std::clamp(static_cast<int>((q.x - minX) / sideX), 0, kCellsPerSide - 1);
        const int cz = std::clamp(static_cast<int>((q.z - minZ) / sideZ), 0, kCellsPerSide - 1);
        cellOf[i] = static_cast<uint32_t>(cz * kCellsPerSide + cx);
        ++counts[cellOf[i]];
    }
    // Each cell's range of m_cellItems, filled in the order of m_buildings.
    const float inf = std::numeric_limits<float>::infinity();
    m_cells.assign(counts.size(), Cell{inf, inf, -inf, -inf, -inf, 0, 0, 0});
    uint32_t first = 0;
    for (size_t k = 0; k < counts.size(); ++k) {
        m_cells[k].first = first;
        first += counts[k];
    }
    m_cellItems.assign(first, 0);
    for (size_t i = 0; i < m_buildings.size(); ++i) {
        if (cellOf[i] == UINT32_MAX) continue;
        Cell& cell = m_cells[cellOf[i]];
        const Candidate& c = m_buildings[i];
        m_cellItems[cell.first + cell.count++] = static_cast<uint32_t>(i);
        cell.minX = std::min(cell.minX, c.position.x);
        cell.maxX = std::max(cell.maxX, c.position.x);
        cell.minZ = std::min(cell.minZ, c.position.z);
        cell.maxZ = std::max(cell.maxZ, c.position.z);
        cell.maxWeight = std::max(cell.maxWeight, c.weight);
    }
    std::erase_if(m_cells, [](const Cell& cell) { return cell.count == 0; });
}

void Autopilot::ChooseTarget() {
    PlayerBase* tank = m_tank.get();
    const Vec3 p = tank->transform()->position();
    const float now = Now();
    std::erase_if(m_banned, [now](const Banned& b) { return b.until <= now || !b.building; });
    // The building with the highest score that the tank may take, the first of m_buildings
    // among equal scores. Cells are searched from the most promising down, and the search ends
    // at the first that could not even tie with the best so far.
    // Only buildings up to the tank's level may be taken: their weights stay below this (the
    // margin covers rounding in pow).
    const float weightCap = std::pow(static_cast<float>(tank->level), kLevelWeight) * 1.00001f;
    for (Cell& cell : m_cells) {
        const float dx = std::max({cell.minX - p.x, 0.0f, p.x - cell.maxX});
        const float dz = std::max({cell.minZ - p.z, 0.0f, p.z - cell.maxZ});
        float gap = std::sqrt(dx * dx + dz * dz);
        // A little nearer than the box, so rounding never puts a building's score above it.
        gap = std::max(0.0f, gap - (1e-3f + 1e-5f * gap));
        cell.bound = std::min(cell.maxWeight, weightCap) / (gap + 6.0f);
    }
    Destructible* best = nullptr;
    uint32_t bestIndex = 0;
    float bestScore = 0;
    for (;;) {
        Cell* next = nullptr;
        for (Cell& cell : m_cells)
            if (!next || cell.bound > next->bound) next = &cell;
        if (!next || !(next->bound > 0) || next->bound < bestScore) break;
        next->bound = -std::numeric_limits<float>::infinity();  // searched
        for (uint32_t k = next->first; k < next->first + next->count; ++k) {
            const uint32_t i = m_cellItems[k];
            const Candidate& c = m_buildings[i];
            const float dist = Apart(c.position, p);
            // Experience per distance travelled, with a floor so close props do not always win.
            const float score = c.weight / (dist + 6.0f);
            // The score needs only what is cached; whether the building may be taken at all is
            // checked only for one that would win (same choice, far fewer lookups).
            if (!(score > bestScore || (best && score == bestScore && i < bestIndex))) continue;
            Destructible* d = c.building.get();
            if (!d || d->hasFallen() || d->level > tank->level ||
                !d->gameObject()->activeInHierarchy())
                continue;
            bool banned = false;
            for (const Banned& b : m_banned)
                banned |= b.building.get() == d;
            if (banned) continue;
            bestScore = score;
            best = d;
            bestIndex = i;
        }
    }
    m_target = best;
    m_prey = nullptr;
    LevelManager* lm = m_scene.levelManager();
    if (now < m_noHuntUntil || !lm) return;
    for (const Ref<PlayerBase>& ref : lm->playerList) {
        PlayerBase* other = ref.get();
        if (!other || other == tank || other->isDeath || other->level >= tank->level) continue;
        const Vec3 q = other->transform()->position();
        const float dist = Apart(q, p);
        const float score = kPreyWeight * static_cast<float>(other->level) / (dist + 6.0f);
        if (!(score > bestScore)) continue;
        bestScore = score;
        m_prey = other;
        m_target = nullptr;
    }
}

void Autopilot::BeforeFrame() {
    PlayerBase* tank = m_tank.get();
    LevelManager* lm = m_scene.levelManager();
    if (!tank || !lm || !m_ring) return;
    ++m_frame;
    const float now = Now();
    // The stick's ring on the screen: its pivot is where the finger goes down.
    UiFrame ring;
    const bool laidOut = RectTransformUtility::FrameOf(m_ring.get(), ring);
    const Vec2 centre = laidOut ? ring.origin : Vec2{};
    const float radius = laidOut ? ring.rect.size().x * 0.5f : 0.0f;

    // A tap in progress: lift the finger (the click fires), then steer again next frame.
    if (m_finger == Finger::TapDown) {
        Input::InjectTouch(kFinger, TouchPhase::Ended, centre);
        m_finger = Finger::Up;
        return;
    }
    if (tank->isDeath || lm->gameEnd) {
        if (m_finger != Finger::Up) Input::InjectTouch(kFinger, TouchPhase::Ended, centre);
        m_finger = Finger::Up;
        return;
    }

    const bool preyLost = m_prey && (m_prey->isDeath || m_prey->level >= tank->level);
    const bool targetLost =
        !m_prey && (!m_target || m_target->hasFallen() || m_target->level > tank->level);
    if (preyLost || targetLost || now >= m_nextChoice) {
        ChooseTarget();
        m_nextChoice = now + kChooseEvery;
    }

    const Vec3 p = tank->transform()->position();
    Vec2 dir{0, 0};
    float dist = 0;
    const Transform* aim = m_prey     ? m_prey->transform()
                           : m_target ? m_target->transform()
                                      : nullptr;
    if (aim) {
        Vec3 q = aim->position();
        dir = {q.x - p.x, q.z - p.z};
        dist = std::sqrt(dir.x * dir.x + dir.y * dir.y);
        if (dist > 1e-4f) dir = dir * (1.0f / dist);
    }

    // Progress check: a steering tank that stands still is pressed against something.
    if (now >= m_stuckCheckAt) {
        const float moved = Apart(p, m_stuckCheckPos);
        if (m_finger == Finger::Steering && moved < kStuckDistance && now > m_escapeUntil) {
            if (m_target) m_banned.push_back({m_target, now + kBanSeconds});
            if (m_prey) m_noHuntUntil = now + kBanSeconds;
            m_target = nullptr;
            m_prey = nullptr;
            float side = Random::Range(0, 2) == 0 ? 1.0f : -1.0f;
            Vec3 f = tank->transform()->forward();
            m_escapeDir = {-f.z * side - f.x * 0.5f, f.x * side - f.z * 0.5f};
            m_escapeUntil = now + kEscapeSeconds;
        }
        m_stuckCheckPos = p;
        m_stuckCheckAt = now + kStuckWindow;
    }
    if (now < m_escapeUntil) dir = m_escapeDir;

    // Fire when armed and the target is ahead: lift the steering finger, tap the stick.
    Vec3 fwd = tank->transform()->forward();
    bool ahead = dist > 0 && dist < kFireRange && (fwd.x * dir.x + fwd.z * dir.y) > kFireCone;
    if (tank->fireActive && !lm->isGameStarting && ahead && now >= m_escapeUntil) {
        if (m_finger == Finger::Steering) {
            Input::InjectTouch(kFinger, TouchPhase::Ended, centre);
            m_finger = Finger::Up;
            return;
        }
        Input::InjectTouch(kFinger, TouchPhase::Began, centre);
        m_finger = Finger::TapDown;
        return;
    }

    if (dir.x == 0 && dir.y == 0) {
        if (m_finger == Finger::Steering) Input::InjectTouch(kFinger, TouchPhase::Ended, centre);
        m_finger = Finger::Up;
        return;
    }
    // Straight up reads as no input on this stick: lean it by a pixel.
    Vec2 offset = dir * (radius * kDeflection);
    if (std::fabs(offset.x) < 1.0f) offset.x = offset.x < 0 ? -1.0f : 1.0f;
    if (m_finger == Finger::Up) {
        Input::InjectTouch(kFinger, TouchPhase::Began, centre);
        m_finger = Finger::Steering;
        return;
    }
    Input::InjectTouch(kFinger, TouchPhase::Moved, centre + offset);
}

}  // namespace vorx
