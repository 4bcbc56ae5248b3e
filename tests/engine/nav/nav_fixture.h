#pragma once
// Shared helpers for the navigation tests: the committed arena and its baked nav mesh (loaded
// once for the whole test binary and put back to a full city after every test), footprint checks,
// and an engine on a manual clock with a NavSystem and a PhysicsWorld.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/nav_system.h"
#include "engine/physics/physics_world.h"
#include "scene/arena_data.h"

namespace vorx::navtest {

inline const std::string kNavPath = VORX_DATA_SOURCE_DIR "/arena.nav";
inline const std::string kArenaPath = VORX_DATA_SOURCE_DIR "/arena.json";

/// The committed arena and nav mesh, loaded on first use.
struct Shared {
    ArenaData arena;
    std::unique_ptr<NavMesh> mesh;

    static Shared& Get() {
        static Shared s = [] {
            Shared out;
            std::string error;
            auto arena = LoadArena(kArenaPath, &error);
            EXPECT_TRUE(arena) << error;
            if (arena) out.arena = std::move(*arena);
            out.mesh = NavMesh::Load(kNavPath, &error);
            EXPECT_TRUE(out.mesh) << error;
            return out;
        }();
        return s;
    }
};

class NavTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Shared::Get().mesh) << "the committed nav mesh does not load";
    }
    void TearDown() override { mesh().RestoreObstacles(); }

    static NavMesh& mesh() { return *Shared::Get().mesh; }
    static const ArenaData& arena() { return Shared::Get().arena; }
    static Vec3 spawn(int i) { return arena().spawnPoints[static_cast<size_t>(i)].position; }

    /// Index of the first "dest" building that `pred` accepts; -1 if none.
    template <class Pred>
    static int FindBuilding(Pred pred) {
        for (size_t i = 0; i < arena().buildings.size(); ++i)
            if (arena().buildings[i].tag == "dest" && pred(arena().buildings[i]))
                return static_cast<int>(i);
        return -1;
    }
    /// The "dest" building whose footprint grown by `margin` holds (x, z); -1 if none.
    static int BuildingAt(float x, float z, float margin = 0) {
        return FindBuilding(
            [&](const BuildingDef& b) { return FootprintContains(b, x, z, margin); });
    }
};

/// NavTest with a running engine: a NavSystem added before a PhysicsWorld, as the game does.
class NavEngineTest : public NavTest {
protected:
    static constexpr double kStep = 0.02;

    NavEngineTest() : engine(std::make_unique<ManualClock>()) {
        if (Shared::Get().mesh) nav = std::make_unique<NavSystem>(mesh());
        if (nav) engine.AddSystem(nav.get());
        engine.AddSystem(&physics);
    }

    Scene& scene() { return engine.scene(); }
    void Steps(int count) {
        for (int i = 0; i < count; ++i)
            engine.Step(kStep);
    }
    /// A new object at `position` carrying an agent of `speed`.
    NavMeshAgent* Agent(const std::string& name, Vec3 position, float speed = 5) {
        GameObject* go = scene().CreateGameObject(name);
        go->transform()->SetPosition(position);
        auto* agent = go->AddComponent<NavMeshAgent>();
        agent->SetSpeed(speed);
        agent->SetAcceleration(20);
        agent->SetAngularSpeed(360);
        return agent;
    }
    static float Distance2D(Vec3 a, Vec3 b) { return Vec2::Distance({a.x, a.z}, {b.x, b.z}); }

    // The systems go before the engine and take themselves out of it.
    Engine engine;
    std::unique_ptr<NavSystem> nav;
    PhysicsWorld physics;
};

}  // namespace vorx::navtest
