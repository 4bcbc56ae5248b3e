#pragma once
// MissilePool: the missiles of a match, built once while the scene loads and launched again and
// again, so a shot allocates nothing. A pooled missile is an ordinary scene object marked
// recyclable: BulletForward destroys it as before, and the scene hands it back inactive under
// new handles at the end of that frame. A launch puts it back in the state its template built it
// in and activates it, so its lifecycle (Awake, OnEnable, Start, its physics body and colliders)
// runs exactly as for a freshly built missile.
//
// One pool per scene (Instance). Each template has its own missiles, enough for every tank of
// the largest match firing as fast as it can; should a template run out anyway, the pool builds
// one more and warns once.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"

namespace vorx {

class BoxCollider;
class GameObject;
class Transform;

class MissilePool : public Component {
public:
    /// The pool of the loaded scene (null until a scene made one).
    static inline Ref<MissilePool> Instance;

    /// Missiles built per template: every tank of a Survival match (12) with three in the air
    /// (a missile lives 5 s; a tank fires at most every 2.4 s).
    static constexpr int kMissilesPerTemplate = 36;

    /// The pool of the current scene, made (with kMissilesPerTemplate missiles of each
    /// template) on first use.
    static MissilePool& For(Scene& scene, const Prefab& missile, const Prefab& areaMissile);

    /// A missile of `kind` (one of the templates the pool was made for; another one gets a
    /// fresh instance) placed at `position`/`rotation` and activated.
    GameObject* Launch(const Prefab& kind, Vec3 position, Quat rotation);

    /// Missiles built so far for `kind`, and how many of them are in the air.
    int built(const Prefab& kind) const;
    int inFlight(const Prefab& kind) const;

    void OnDestroy() override;

private:
    /// What a launch changes and the next launch must undo: the scales of the missile's
    /// transforms and the sizes of its boxes, as the template built them.
    struct Missile {
        GameObject* object;
        std::vector<std::pair<Transform*, Vec3>> scales;
        std::vector<std::pair<BoxCollider*, Vec3>> boxes;
    };
    struct Kind {
        const Prefab* prefab;
        std::vector<Missile> missiles;
        bool warned = false;
    };

    void Fill(Kind& kind, int count);
    Kind* KindOf(const Prefab& prefab);
    const Kind* KindOf(const Prefab& prefab) const;
    static bool Free(const Missile& m);

    std::vector<Kind> m_kinds;
};

}  // namespace vorx
