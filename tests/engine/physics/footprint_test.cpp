// Ground footprints must reach Box2D in a form it takes, whatever the shape and its transform:
// Box2D asserts (and the game aborts) on polygons its hull step cannot handle.

#include <box2d/box2d.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/physics/footprint.h"
#include "engine/physics/world_state.h"
#include "physics_fixture.h"

namespace vorx::physicstest {
namespace {

using physics_internal::Box2DAccepts;
using physics_internal::Box2DAcceptsPolygon;
using physics_internal::BuildFootprints;
using physics_internal::Footprint;
using physics_internal::Frame;
using physics_internal::kMaxFixtures;
using physics_internal::MakeBox2DSafe;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Footprint Polygon(std::initializer_list<Vec2> vertices) {
    Footprint fp;
    fp.kind = Footprint::kPolygon;
    for (Vec2 v : vertices)
        fp.vertices[fp.count++] = v;
    return fp;
}

/// Distance from `p` to the piece (0 inside).
float DistanceTo(const Footprint& fp, Vec2 p) {
    if (fp.kind == Footprint::kCircle)
        return std::max(0.0f, (p - fp.centre).magnitude() - fp.radius);
    float outside = 0;
    for (int i = 0; i < fp.count; ++i) {
        Vec2 a = fp.vertices[i], b = fp.vertices[(i + 1) % fp.count];
        Vec2 e = b - a;
        float len = e.magnitude();
        if (len <= 0) continue;
        // Counter-clockwise: outside is to the right of an edge.
        float d = ((p.x - a.x) * e.y - (p.y - a.y) * e.x) / len;
        outside = std::max(outside, d);
    }
    return outside;
}

/// Whether Box2D itself takes the polygon: Set and the mass computation run in a child process,
/// which an assertion ends.
bool Box2DTakesInChild(const Footprint& fp) {
    pid_t pid = fork();
    if (pid == 0) {
        if (FILE* null = std::freopen("/dev/null", "w", stderr); !null) _exit(2);
        b2Vec2 v[b2_maxPolygonVertices];
        for (int k = 0; k < fp.count; ++k)
            v[k].Set(fp.vertices[k].x, fp.vertices[k].y);
        b2PolygonShape polygon;
        polygon.Set(v, fp.count);
        b2MassData md;
        polygon.ComputeMass(&md, 1.0f);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Transforms of the random shapes below: positions across the arena, rotations that are often
/// within a hair of the axes (where corners project almost onto each other), scales from flat to
/// huge, NaN and infinity included.
struct ShapeDice {
    std::mt19937 rng{12345};
    std::uniform_real_distribution<float> unit{0.0f, 1.0f};

    float Pick(std::initializer_list<float> values) {
        return values.begin()[rng() % values.size()];
    }
    float Angle() {
        return Pick({0, 90, 180, 270, 45}) +
               Pick({0, 1e-4f, -1e-4f, 1e-2f, -0.3f, 3, unit(rng) * 360});
    }
    float Scale() {
        return Pick({1, 1, 0.5f, 2, 1e-7f, 1e-3f, 1e4f, 1e30f, kNaN, kInf, -1, 0}) *
               (0.5f + unit(rng));
    }
    void Place(Transform* t, bool wild) {
        t->SetPosition({(unit(rng) - 0.5f) * 240, unit(rng) * 3, (unit(rng) - 0.5f) * 240});
        if (wild) {
            t->SetEulerAngles({Angle(), Angle(), Angle()});
            t->SetLocalScale({Scale(), Scale(), Scale()});
        } else {
            // A missile's heading: mostly level, sometimes pitched a little.
            Vec3 dir{unit(rng) - 0.5f, (unit(rng) - 0.5f) * Pick({0.2f, 1e-3f}), unit(rng) - 0.5f};
            t->SetRotation(Quat::LookRotation(dir));
        }
    }
    /// A box, sphere or capsule (by `kind` % 3) of random, sometimes degenerate, size.
    Collider* Add(GameObject* go, int kind) {
        switch (kind % 3) {
            case 0: {
                auto* box = go->AddComponent<BoxCollider>();
                box->SetSize({unit(rng) * Pick({0.2f, 1, 1e-4f}), unit(rng) * Pick({0.2f, 3}),
                              unit(rng) * Pick({0.6f, 1e-5f, 10})});
                return box;
            }
            case 1: {
                auto* sphere = go->AddComponent<SphereCollider>();
                sphere->SetRadius(unit(rng) * Pick({0.5f, 1e-6f, 50}));
                return sphere;
            }
            default: {
                auto* capsule = go->AddComponent<CapsuleCollider>();
                capsule->SetRadius(unit(rng) * Pick({0.5f, 1e-6f}));
                capsule->SetHeight(unit(rng) * Pick({2, 1e-3f, 100}));
                capsule->SetDirection(static_cast<int>(rng() % 3));
                return capsule;
            }
        }
    }
};

TEST(PhysicsFootprint, Box2DAcceptanceFollowsItsHullStep) {
    struct Case {
        const char* what;
        Footprint fp;
        bool accepted;
    };
    Footprint circle;
    circle.centre = {3, 4};
    circle.radius = 0.5f;
    Footprint nanCircle = circle;
    nanCircle.radius = kNaN;
    Footprint farCircle = circle;
    farCircle.centre = {1e30f, 0};
    const Case cases[] = {
        {"unit square", Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), true},
        {"clockwise triangle", Polygon({{0, 0}, {0, 1}, {1, 0}}), true},
        {"square with a doubled corner", Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 1e-3f}}),
         true},
        {"two points", Polygon({{0, 0}, {1, 0}}), false},
        {"three on a line", Polygon({{0, 0}, {1, 0}, {2, 0}}), false},
        {"welded into two", Polygon({{0, 0}, {1, 0}, {1, 1e-3f}}), false},
        {"no area to speak of", Polygon({{0, 0}, {1, 0}, {0.5f, 1e-7f}}), false},
        {"a NaN corner", Polygon({{0, 0}, {1, 0}, {kNaN, 1}}), false},
        {"an infinite corner", Polygon({{0, 0}, {1, 0}, {1, kInf}}), false},
        {"beyond any arena", Polygon({{0, 0}, {1e6f, 0}, {0, 1e6f}}), false},
        {"circle", circle, true},
        {"NaN radius", nanCircle, false},
        {"far circle", farCircle, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Box2DAccepts(c.fp), c.accepted) << c.what;
        Footprint fixed = c.fp;
        EXPECT_EQ(MakeBox2DSafe(fixed), c.accepted) << c.what;
        EXPECT_TRUE(Box2DAccepts(fixed)) << c.what;
        if (c.accepted) {
            EXPECT_EQ(std::memcmp(&fixed, &c.fp, sizeof fixed), 0) << c.what;
        }
    }
}

// Footprints of missiles as the plain hull leaves them (tilted boxes far from the origin, six
// or seven nearly collinear vertices): Box2D's hull step asserts on each.
TEST(PhysicsFootprint, NearlyCollinearMissileFootprintsAreRebuilt) {
    const Footprint cases[] = {
        Polygon({{-15.1831245f, 55.6869087f},
                 {-14.3424273f, 55.145401f},
                 {-14.0490885f, 55.6008148f},
                 {-13.9792404f, 55.7092552f},
                 {-14.8199377f, 56.2507629f},
                 {-15.1132765f, 55.7953491f}}),
        Polygon({{-34.9004898f, 78.8628693f},
                 {-34.3404999f, 78.0343704f},
                 {-33.9257927f, 78.3146744f},
                 {-33.7887497f, 78.4073029f},
                 {-34.3487396f, 79.2358017f},
                 {-34.7634468f, 78.9554977f}}),
        Polygon({{0.226416975f, -1.63439393f},
                 {0.329977065f, -1.91595268f},
                 {0.346261442f, -1.90996313f},
                 {0.908436418f, -1.70318961f},
                 {0.804876328f, -1.42163086f},
                 {0.788591921f, -1.42762041f},
                 {0.242701352f, -1.62840438f}}),
    };
    for (const Footprint& c : cases) {
        EXPECT_FALSE(Box2DAccepts(c));
        EXPECT_FALSE(Box2DTakesInChild(c));
        Footprint fixed = c;
        EXPECT_FALSE(MakeBox2DSafe(fixed));
        ASSERT_EQ(fixed.kind, Footprint::kPolygon);
        EXPECT_TRUE(Box2DAccepts(fixed));
        EXPECT_TRUE(Box2DTakesInChild(fixed));
        for (int v = 0; v < c.count; ++v)
            EXPECT_LE(DistanceTo(fixed, c.vertices[v]), physics_internal::kWeldDistance);
    }
}

// The acceptance test is a replay of Box2D's own steps: on footprints of missile-sized boxes
// flying level or nearly so, far from the origin (the plain hull of their corners, where Box2D's
// hull step sometimes goes wrong), it agrees with the library.
TEST(PhysicsFootprint, AcceptanceAgreesWithBox2D) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const Vec3 sizes[] = {{0.3f, 0.3f, 0.6f}, {1.0f, 0.3f, 0.6f}};
    constexpr int kEach = 15;
    int accepted = 0, rejected = 0;
    for (int i = 0; i < 20000000 && (accepted < kEach || rejected < kEach); ++i) {
        Vec3 position{(unit(rng) - 0.5f) * 240, unit(rng) * 3, (unit(rng) - 0.5f) * 240};
        Vec3 dir{unit(rng) - 0.5f, (unit(rng) - 0.5f) * (i % 2 ? 0.2f : 1e-3f), unit(rng) - 0.5f};
        Quat q = Quat::LookRotation(dir);
        Vec3 h = sizes[i % 2] * 0.5f;
        Vec2 points[8];
        for (int k = 0; k < 8; ++k) {
            Vec3 p = position +
                     q * Vec3{(k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z};
            points[k] = {p.x, p.z};
        }
        Footprint fp;
        physics_internal::HullOf(points, 8, fp);
        bool accepts = Box2DAccepts(fp);
        if (accepts ? accepted >= kEach : rejected >= kEach) continue;
        (accepts ? accepted : rejected)++;
        EXPECT_EQ(Box2DTakesInChild(fp), accepts) << "box " << i;
    }
    EXPECT_EQ(accepted, kEach);
    EXPECT_EQ(rejected, kEach);
}

// Every piece of every shape, made safe, is one Box2D takes; for sane scales it still covers the
// shape's corners.
TEST(PhysicsFootprint, EveryShapeBecomesAPieceBox2DTakes) {
    Engine engine(std::make_unique<ManualClock>());
    ShapeDice dice;
    int rebuilt = 0;
    for (int i = 0; i < 20000; ++i) {
        GameObject* go = engine.scene().CreateGameObject("shape");
        Transform* t = go->transform();
        dice.Place(t, i % 4 != 0);
        Collider* c = dice.Add(go, i);
        Footprint pieces[kMaxFixtures];
        int n = BuildFootprints(*c, Frame{}, pieces);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, kMaxFixtures);
        Vec3 s = t->lossyScale();
        bool sane = std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) &&
                    std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}) < 100;
        for (int k = 0; k < n; ++k) {
            Footprint before = pieces[k];
            if (!MakeBox2DSafe(pieces[k])) ++rebuilt;
            ASSERT_TRUE(Box2DAccepts(pieces[k])) << "shape " << i << " piece " << k;
            if (!sane || before.kind != Footprint::kPolygon) continue;
            for (int v = 0; v < before.count; ++v)
                ASSERT_LE(DistanceTo(pieces[k], before.vertices[v]),
                          2 * physics_internal::kWeldDistance)
                    << "shape " << i << " piece " << k << " lost corner " << v;
        }
        engine.scene().Destroy(go);
        engine.scene().ProcessDestroyed();
    }
    // The dice reach the rebuild, not only the plain path.
    EXPECT_GT(rebuilt, 100);
}

// The same shapes in a running world: on bodies that move and turn, then left behind as static
// footprints when their bodies go (as a destroyed missile's are). Nothing asserts, and every
// fixture Box2D holds is a valid, finite shape.
class PhysicsFootprintWorld : public PhysicsTest {};

TEST_F(PhysicsFootprintWorld, RandomShapesOnBodiesAndLeftBehind) {
    ShapeDice dice;
    std::vector<GameObject*> objects;
    for (int round = 0; round < 8; ++round) {
        std::vector<Rigidbody*> bodies;
        for (int i = 0; i < 60; ++i) {
            GameObject* go = Create("shape", {});
            dice.Place(go->transform(), i % 3 != 0);
            dice.Add(go, i);
            if (i % 3 == 0) dice.Add(go, i + 1);
            auto* rb = go->AddComponent<Rigidbody>();
            rb->SetFreezeRotation(i % 2 == 0);
            bodies.push_back(rb);
            objects.push_back(go);
        }
        Steps(2);
        for (Rigidbody* rb : bodies)
            dice.Place(rb->transform(), rb->transform()->GetSiblingIndex() % 2 == 0);
        Steps(2);
        for (Rigidbody* rb : bodies)
            scene().Destroy(rb);
        Steps(2);
    }
    int fixtures = 0;
    for (b2Body* b = physics.state().world().GetBodyList(); b; b = b->GetNext()) {
        EXPECT_TRUE(b->GetPosition().IsValid());
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext(), ++fixtures) {
            const b2Shape* shape = f->GetShape();
            EXPECT_TRUE(std::isfinite(shape->m_radius));
            if (shape->GetType() != b2Shape::e_polygon) continue;
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            EXPECT_GE(polygon->m_count, 3);
            EXPECT_TRUE(polygon->Validate());
            for (int k = 0; k < polygon->m_count; ++k)
                EXPECT_TRUE(polygon->m_vertices[k].IsValid());
        }
    }
    EXPECT_GE(fixtures, 500);
}

}  // namespace
}  // namespace vorx::physicstest
