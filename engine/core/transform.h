#pragma once
// Position, rotation and scale of a GameObject, and its place in the hierarchy.
//
// Children are kept in an ordered list: game code finds parts by child index, so scene and prefab
// code must create children in the positions the behaviour looks them up by.

#include <initializer_list>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace vorx {

class Transform final : public Component {
public:
    // Hierarchy.
    Transform* parent() const { return m_parent; }
    /// Child `index` in creation order; nullptr (and an assert) when out of range.
    Transform* GetChild(int index) const;
    /// The descendant reached by taking child `path[0]`, then its child `path[1]`, and so on;
    /// nullptr when a step is out of range. An empty path gives this transform.
    Transform* GetChildAt(std::initializer_list<int> path) const;
    int childCount() const { return static_cast<int>(m_children.size()); }
    /// Position of this transform in its parent's child list (0 for roots).
    int GetSiblingIndex() const;
    /// Re-parents; with `worldPositionStays` the world pose is kept, else the local one.
    /// Activation state of the subtree follows the new parent.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    /// First child with this name; a path "a/b/c" walks down one name per level. nullptr if
    /// none.
    Transform* Find(std::string_view name) const;
    /// True if `other` is this transform or one of its ancestors.
    bool IsChildOf(const Transform* other) const;

    // Local pose (relative to the parent).
    Vec3 localPosition() const { return m_localPosition; }
    void SetLocalPosition(Vec3 p) {
        m_localPosition = p;
        Touch();
    }
    Quat localRotation() const { return m_localRotation; }
    void SetLocalRotation(Quat q) {
        m_localRotation = q;
        Touch();
    }
    Vec3 localEulerAngles() const { return m_localRotation.eulerAngles(); }
    void SetLocalEulerAngles(Vec3 deg) { SetLocalRotation(Quat::Euler(deg)); }
    Vec3 localScale() const { return m_localScale; }
    void SetLocalScale(Vec3 s) {
        m_localScale = s;
        Touch();
    }

    // World pose. Read from a cache that every write to this transform or an ancestor clears.
    Vec3 position() const {
        if (m_stale & kStalePosition) RefreshPosition();
        return m_worldPosition;
    }
    void SetPosition(Vec3 p);
    Quat rotation() const {
        if (m_stale & kStaleRotation) RefreshRotation();
        return m_worldRotation;
    }
    void SetRotation(Quat q);
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(Vec3 deg) { SetRotation(Quat::Euler(deg)); }
    /// Product of the scales up the hierarchy (ignores rotation skew).
    Vec3 lossyScale() const {
        if (m_stale & kStalePosition) RefreshPosition();
        return m_worldScale;
    }
    void SetPositionAndRotation(Vec3 p, Quat q);

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    /// Local point -> world point.
    Vec3 TransformPoint(Vec3 local) const;
    /// World point -> local point.
    Vec3 InverseTransformPoint(Vec3 world) const;
    /// Local direction -> world direction (rotation only).
    Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
    /// Moves by `delta` in world space.
    void Translate(Vec3 delta) { SetPosition(position() + delta); }
    /// Rotates by Euler degrees about the local axes.
    void Rotate(Vec3 eulerDeg) { SetLocalRotation(m_localRotation * Quat::Euler(eulerDeg)); }
    /// Turns forward towards `target`.
    void LookAt(Vec3 target, Vec3 up = Vec3::up());

    /// Incremented on every write to this transform or an ancestor's (cheap change test for
    /// physics, which teleports bodies whose transform was written). Walks the parent chain.
    uint32_t changeStamp() const;

    // Write tracking, for systems that mirror many transforms which seldom move (the physics
    // world's static colliders) and must not poll every one of them every step.
    /// Reports writes to this transform and to its ancestors through TakeWrites from now on.
    /// Calls nest: each TrackWrites needs one UntrackWrites.
    void TrackWrites();
    /// Undoes one TrackWrites.
    void UntrackWrites();
    /// True when some transform below this one is tracked: a write here moves it too.
    bool tracksDescendants() const { return m_trackedBelow > m_trackedSelf; }
    /// Appends to `out` every transform written (pose, parent, or its object's layer) since the
    /// last call that was tracked or had tracked descendants at the time, each once, and empties
    /// the list. Destroyed transforms leave the list; one consumer at a time.
    static void TakeWrites(std::vector<Transform*>& out);

    /// Marks this transform and everything below it as shown only: the game reads nothing
    /// there (fading HUD texts, a missile's looks), so tweens on it are
    /// presentation tweens, which move only in drawn frames (see tweens.h).
    void SetPresentationOnly(bool on) { m_presentationOnly = on; }
    /// True when this transform or an ancestor is marked presentation-only.
    bool presentationOnly() const;

    ~Transform() override;

private:
    friend class GameObject;
    friend class ObjectLayer;
    friend class Scene;
    Transform() = default;
    void Touch() {
        ++m_stamp;
        m_plain = kPlainUnknown;
        if (m_stale != kStaleAll) InvalidateWorld();
        NoteWrite();
    }
    /// See m_plain; worked out on first use after a write (most written transforms, the moving
    /// ones, are seldom anyone's ancestor).
    bool IsPlainShift() const {
        if (m_plain == kPlainUnknown) m_plain = ComputePlain();
        return m_plain == kPlainYes;
    }
    uint8_t ComputePlain() const;
    /// A new child: reported as a write like any other, but no world pose moves, so the cached
    /// ones stay (a parent of many children must not re-mark them all for each new one).
    void TouchForNewChild() {
        ++m_stamp;
        NoteWrite();
    }
    /// Marks the cached world pose of this transform and of its descendants stale. Whatever is
    /// stale on a transform is stale on all its descendants, so the walk stops at the first
    /// transform found wholly stale.
    void InvalidateWorld();
    /// Recompute the cached world position and scale, or the rotation, of the stale ancestors
    /// first (top down), so that no fresh value ever sits below a stale one.
    void RefreshPosition() const;
    void RefreshRotation() const;
    /// Puts a tracked transform on the written list (a pose, parent or layer change).
    void NoteWrite() {
        if (m_trackedBelow > 0 && m_writeIndex < 0) LogWrite();
    }
    void LogWrite();
    /// Adds `delta` to the tracked counts of every ancestor.
    void AddTrackedAbove(int delta);
    void RemoveChild(Transform* child);

    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
    Vec3 m_localPosition;
    Quat m_localRotation;
    Vec3 m_localScale = Vec3::one();
    uint32_t m_stamp = 0;
    int m_trackedSelf = 0;   // TrackWrites calls on this transform
    int m_trackedBelow = 0;  // the same summed over this subtree, this transform included
    int m_writeIndex = -1;   // position in the list of written transforms; -1 when not in it
    // World pose as the parent chain gives it. Each value is computed by the walk up the chain
    // (not composed from the parent's cached one), so a cached read returns the very bits an
    // uncached one would. Position and scale are computed together, rotation apart: many
    // readers want only the position.
    static constexpr uint8_t kStalePosition = 1;  // m_worldPosition and m_worldScale
    static constexpr uint8_t kStaleRotation = 2;
    static constexpr uint8_t kStaleAll = kStalePosition | kStaleRotation;
    mutable Vec3 m_worldPosition;
    mutable Quat m_worldRotation;
    mutable Vec3 m_worldScale = Vec3::one();
    mutable uint8_t m_stale = kStaleAll;
    // Whether the local pose neither turns nor scales, and its offset has no -0 component (as
    // with the objects that only group others). Scaling a finite point by 1 and turning it by the
    // identity change at most the sign of its zeros, which adding such an offset then settles as
    // a plain add would: the walks take the short way `p + offset` and still get the very same
    // bits.
    static constexpr uint8_t kPlainNo = 0;
    static constexpr uint8_t kPlainYes = 1;
    static constexpr uint8_t kPlainUnknown = 2;
    mutable uint8_t m_plain = kPlainUnknown;
    bool m_presentationOnly = false;
};

inline uint32_t Transform::changeStamp() const {
    uint32_t s = 0;
    for (const Transform* t = this; t; t = t->m_parent)
        s += t->m_stamp;
    return s;
}

}  // namespace vorx
