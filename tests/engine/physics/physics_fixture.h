#pragma once
// Shared helpers for the physics tests: an engine on a manual clock with a physics world, shape
// builders, and a probe that writes every contact message it receives into one list.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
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

namespace vorx::physicstest {

/// Messages in arrival order, each "<receiver>.<Hook>:<other>", where <other> is the other
/// side's object name ("-" when it is gone).
using Events = std::vector<std::string>;

/// Records contact and trigger messages; `onCollisionEnter` runs after an Enter is recorded.
class ContactProbe : public Component {
public:
    ContactProbe(Events* log, std::string id) : m_log(log), m_id(std::move(id)) {}

    std::function<void(const Collision&)> onCollisionEnter;
    Collision last;  // the last collision message, pointers valid only inside the callback

    void OnCollisionEnter(const Collision& c) override {
        Record("OnCollisionEnter", c);
        if (onCollisionEnter) onCollisionEnter(c);
    }
    void OnCollisionStay(const Collision& c) override { Record("OnCollisionStay", c); }
    void OnCollisionExit(const Collision& c) override { Record("OnCollisionExit", c); }
    void OnTriggerEnter(Collider& other) override { Record("OnTriggerEnter", other.gameObject()); }
    void OnTriggerStay(Collider& other) override { Record("OnTriggerStay", other.gameObject()); }
    void OnTriggerExit(Collider& other) override { Record("OnTriggerExit", other.gameObject()); }

private:
    void Record(const char* hook, const Collision& c) {
        last = c;
        Record(hook, c.gameObject);
    }
    void Record(const char* hook, const GameObject* other) {
        m_log->push_back(m_id + "." + hook + ":" + (other ? other->name : "-"));
    }

    Events* m_log;
    std::string m_id;
};

class PhysicsTest : public ::testing::Test {
protected:
    static constexpr double kStep = 0.02;

    PhysicsTest() : engine(std::make_unique<ManualClock>()) { engine.AddSystem(&physics); }

    Scene& scene() { return engine.scene(); }

    GameObject* Create(const std::string& name, Vec3 position, GameObject* parent = nullptr) {
        GameObject* go = scene().CreateGameObject(name, parent ? parent->transform() : nullptr);
        go->transform()->SetPosition(position);
        return go;
    }
    /// A box collider of `size` on a new object (static unless given a Rigidbody).
    BoxCollider* Box(const std::string& name, Vec3 position, Vec3 size = Vec3::one(),
                     GameObject* parent = nullptr) {
        auto* box = Create(name, position, parent)->AddComponent<BoxCollider>();
        box->SetSize(size);
        return box;
    }
    /// A dynamic ball: Rigidbody and sphere collider on one object.
    Rigidbody* Ball(const std::string& name, Vec3 position, float radius = 0.5f) {
        GameObject* go = Create(name, position);
        go->AddComponent<SphereCollider>()->SetRadius(radius);
        return go->AddComponent<Rigidbody>();
    }
    ContactProbe* Probe(GameObject* go) { return go->AddComponent<ContactProbe>(&log, go->name); }
    void Steps(int count) {
        for (int i = 0; i < count; ++i)
            engine.Step(kStep);
    }
    /// The events recorded since the last call.
    Events Take() {
        Events out;
        out.swap(log);
        return out;
    }
    int CountOf(const Events& events, const std::string& e) const {
        return static_cast<int>(std::count(events.begin(), events.end(), e));
    }

    // Declared before the engine: teardown callbacks may still write here. The world goes
    // before the engine and takes itself out of it.
    Events log;
    Engine engine;
    PhysicsWorld physics;
};

}  // namespace vorx::physicstest
