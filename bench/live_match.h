#pragma once
// A headless match in play, driven frame by frame as `RunMatch` drives it: the scene loads in a
// fresh benchmark data folder, the play control is pressed after the sim's start delay, and the
// autopilot steers the local tank.

#include <cstdint>
#include <memory>

#include "app/autopilot.h"
#include "app/sim.h"
#include "bench/bench_data.h"
#include "engine/core/random.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/tanks/player_base.h"
#include "scene/game_runtime.h"

namespace vorx::bench {

class LiveMatch {
public:
    static constexpr double kFrame = 0.02;

    LiveMatch(GameMode mode, uint32_t seed) {
        DataDir().Reset();
        Random::InitState(seed);
        Global::set_gameMode(static_cast<int>(mode));
        m_runtime = std::make_unique<GameRuntime>();
        SimOptions defaults;
        for (double t = 0; t + 1e-9 < defaults.startDelay; t += kFrame)
            m_runtime->Step(kFrame);
        m_lm = LevelManager::Instance.get();
        m_lm->GameStart();
        m_pilot = std::make_unique<Autopilot>(m_runtime->scene());
    }

    /// The autopilot's part of a frame (it stands in for the player).
    void Steer() { m_pilot->BeforeFrame(); }
    /// The engine's part of a frame.
    void Step() { m_runtime->Step(kFrame); }
    /// A whole frame; false once the match has ended.
    bool Frame() {
        Steer();
        Step();
        return !ended();
    }
    bool ended() const { return m_lm->gameEnd; }
    /// Some tank has a missile in flight, or had one.
    bool shotFired() {
        if (m_shot) return true;
        for (const auto& tank : m_lm->playerList)
            if (tank && tank->lastMissile()) m_shot = true;
        return m_shot;
    }

private:
    std::unique_ptr<GameRuntime> m_runtime;
    std::unique_ptr<Autopilot> m_pilot;
    LevelManager* m_lm = nullptr;
    bool m_shot = false;
};

}  // namespace vorx::bench
