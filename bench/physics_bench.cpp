// One physics step of a match-sized world: 1206 static buildings on a 240 x 240 city grid and 12
// tanks driving among them, colliding and receiving contact messages.
//
// Two ways of driving: by velocity (the solver moves the tanks), and by writing the transforms
// each step as the game's tanks are driven (every tank teleports every step). The timed loop is
// the steering (a few dozen float operations) plus PhysicsWorld::FixedStep: sync, Box2D step,
// write-back and dispatch. Run with --benchmark_filter=Physics; medians of 15 repetitions.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace vorx {
namespace {

constexpr int kBuildings = 1206;
constexpr int kTanks = 12;
constexpr float kArena = 240;
constexpr float kStep = 0.02f;
constexpr float kSpeed = 6;

/// Counts what a tank hears, so dispatch reaches a real component.
class ContactCounter : public Component {
public:
    int count = 0;
    void OnCollisionEnter(const Collision&) override { ++count; }
    void OnCollisionStay(const Collision&) override { ++count; }
    void OnCollisionExit(const Collision&) override { ++count; }
};

struct City {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
    PhysicsWorld physics;
    std::vector<Rigidbody*> tanks;
    std::vector<Vec3> targets;
    std::vector<int> age;
    std::mt19937 rng{1206};

    City() {
        Scene& scene = engine->scene();
        GameObject* city = scene.CreateGameObject("City");
        // A 35 x 35 grid of blocks of random size, streets between them.
        const int side = 35;
        const float cell = kArena / side;
        std::uniform_real_distribution<float> size(2.0f, cell - 2.5f);
        for (int i = 0; i < kBuildings; ++i) {
            GameObject* b = scene.CreateGameObject("b", city->transform());
            b->transform()->SetPosition(
                {(static_cast<float>(i % side) + 0.5f) * cell - kArena / 2, 2,
                 (static_cast<float>(i / side) + 0.5f) * cell - kArena / 2});
            b->transform()->SetEulerAngles({0, static_cast<float>(i % 7) * 5.0f, 0});
            b->AddComponent<BoxCollider>()->SetSize({size(rng), 4, size(rng)});
        }
        for (int i = 0; i < kTanks; ++i) {
            GameObject* t = scene.CreateGameObject("tank");
            // Street corners between blocks.
            t->transform()->SetPosition({(static_cast<float>(i % 4) * 8 + 1) * cell - kArena / 2,
                                         0.6f,
                                         (static_cast<float>(i / 4) * 8 + 1) * cell - kArena / 2});
            t->AddComponent<ContactCounter>();
            auto* rb = t->AddComponent<Rigidbody>();
            rb->SetDrag(1);
            rb->SetFreezeRotation(true);
            GameObject* body = scene.CreateGameObject("meshCol", t->transform());
            body->AddComponent<BoxCollider>()->SetSize({1.2f, 1, 1.6f});
            tanks.push_back(rb);
            targets.push_back(Pick());
            age.push_back(0);
        }
    }

    Vec3 Pick() {
        std::uniform_real_distribution<float> at(-kArena / 2 + 5, kArena / 2 - 5);
        return {at(rng), 0, at(rng)};
    }

    /// Heading for the tank's waypoint; a new one when reached or after 10 s.
    Vec3 Heading(int i) {
        Vec3 p = tanks[i]->transform()->position();
        Vec3 d = targets[i] - Vec3{p.x, 0, p.z};
        if (d.magnitude() < 2 || ++age[i] > 500) {
            targets[i] = Pick();
            age[i] = 0;
        }
        return d.normalized();
    }

    void DriveByVelocity() {
        for (int i = 0; i < kTanks; ++i)
            tanks[i]->SetVelocity(Heading(i) * kSpeed);
    }

    void DriveByTransform() {
        for (int i = 0; i < kTanks; ++i) {
            Transform* t = tanks[i]->transform();
            Vec3 h = Heading(i);
            Quat want = Quat::LookRotation(h);
            t->SetRotation(Quat::RotateTowards(t->rotation(), want, 350 * kStep));
            t->SetPosition(t->position() + t->forward() * (kSpeed * kStep));
        }
    }
};

void BM_PhysicsStepVelocityDriven(benchmark::State& state) {
    City city;
    for (int i = 0; i < 200; ++i) {  // settle into traffic
        city.DriveByVelocity();
        city.physics.FixedStep(kStep);
    }
    for (auto _ : state) {
        city.DriveByVelocity();
        city.physics.FixedStep(kStep);
    }
    state.counters["pairs"] = city.physics.touchingPairCount();
}
BENCHMARK(BM_PhysicsStepVelocityDriven)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

void BM_PhysicsStepTransformDriven(benchmark::State& state) {
    City city;
    for (int i = 0; i < 200; ++i) {
        city.DriveByTransform();
        city.physics.FixedStep(kStep);
    }
    for (auto _ : state) {
        city.DriveByTransform();
        city.physics.FixedStep(kStep);
    }
    state.counters["pairs"] = city.physics.touchingPairCount();
}
BENCHMARK(BM_PhysicsStepTransformDriven)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

void BM_PhysicsOverlapSphereRadius5(benchmark::State& state) {
    City city;
    city.physics.FixedStep(kStep);
    Collider* found[64];
    std::uniform_real_distribution<float> at(-kArena / 2, kArena / 2);
    std::vector<Vec3> probes;
    for (int i = 0; i < 256; ++i)
        probes.push_back({at(city.rng), 0, at(city.rng)});
    size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Physics::OverlapSphereNonAlloc(probes[n++ & 255], 5, found, 64));
    }
}
BENCHMARK(BM_PhysicsOverlapSphereRadius5)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vorx
