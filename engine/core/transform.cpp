/*
 * Keeps the transform tree, the local poses and the cached world poses, and records which tracked
 * transforms were written. Pose setters store local values, then Touch marks the cached world
 * poses of the subtree stale; the next world read works them out again by walking up the parent
 * chain. Parent links, child lists and tracked counts have to change together, as SetParent and
 * RemoveChild do. Written transforms wait in one process-wide list until TakeWrites empties it.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/assert.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace vorx {
namespace {

bool IsNegativeZero(float v) {
    return v == 0 && std::signbit(v);
}

}  // namespace

Transform* Transform::GetChild(int index) const {
    VORX_ASSERT(index >= 0 && index < childCount() && "child index out of range");
    if (index < 0 || index >= childCount()) return nullptr;
    return m_children[static_cast<size_t>(index)];
}

Transform* Transform::GetChildAt(std::initializer_list<int> path) const {
    const Transform* t = this;
    for (int i : path) {
        // Tested here as well, so a bad step returns null without setting off GetChild's assert.
        if (i < 0 || i >= t->childCount()) return nullptr;
        t = t->GetChild(i);
    }
    return const_cast<Transform*>(t);
}

int Transform::GetSiblingIndex() const {
    if (!m_parent) return 0;
    auto& sib = m_parent->m_children;
    return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

Transform* Transform::Find(std::string_view name) const {
    const size_t slash = name.find('/');
    const std::string_view first = name.substr(0, slash);
    // Only the first child with a matching name is followed: "a/b" gives null when the first "a"
    // has no "b", even if a later "a" has one.
    for (Transform* c : m_children)
        if (c->gameObject()->name == first)
            return slash == std::string_view::npos ? c : c->Find(name.substr(slash + 1));
    return nullptr;
}

bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->m_parent)
        if (t == other) return true;
    return false;
}

bool Transform::presentationOnly() const {
    for (const Transform* t = this; t; t = t->m_parent)
        if (t->m_presentationOnly) return true;
    return false;
}

void Transform::RemoveChild(Transform* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end()) m_children.erase(it);
    // The tracked transforms of the subtree leave this chain with it.
    if (child->m_trackedBelow > 0) child->AddTrackedAbove(-child->m_trackedBelow);
    // Cleared only after AddTrackedAbove, which climbs from m_parent.
    child->m_parent = nullptr;
    child->Touch();
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_parent) return;
    // IsChildOf counts the transform itself, so this also refuses making it its own parent.
    if (parent && parent->IsChildOf(this)) {
        VORX_ASSERT(!"cannot parent a transform under its own descendant");
        return;
    }
    // Read before any link changes, since afterwards these calls would walk the new parent's
    // chain.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    if (m_parent) m_parent->RemoveChild(this);
    m_parent = parent;
    if (parent) parent->m_children.push_back(this);
    // m_trackedBelow covers the whole subtree, so the new chain gains exactly what RemoveChild
    // took off the old one.
    if (m_trackedBelow > 0) AddTrackedAbove(m_trackedBelow);
    if (worldPositionStays) {
        SetPositionAndRotation(wp, wr);
        // World scale 6 under a parent of world scale 2 gives local scale 3. An axis where the
        // parent's scale is 0 cannot be divided and takes the world scale as it is.
        Vec3 ps = parent ? parent->lossyScale() : Vec3::one();
        m_localScale = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                        ps.z != 0 ? ws.z / ps.z : ws.z};
    }
    // Needed on both paths: the scale above was stored directly, and without worldPositionStays
    // only the link has changed.
    Touch();
    GameObject* go = gameObject();
    // A transform without a parent counts as having an active one.
    go->scene()->PropagateActive(go, !parent || parent->gameObject()->activeInHierarchy());
}

uint8_t Transform::ComputePlain() const {
    const Quat& r = m_localRotation;
    const Vec3& t = m_localPosition;
    const bool plain = r.x == 0 && r.y == 0 && r.z == 0 && r.w == 1 &&
                       m_localScale == Vec3::one() && !IsNegativeZero(t.x) &&
                       !IsNegativeZero(t.y) && !IsNegativeZero(t.z);
    return plain ? kPlainYes : kPlainNo;
}

void Transform::InvalidateWorld() {
    m_stale = kStaleAll;
    // A child with one of its two values still fresh is walked too, as its descendants may hold
    // that value fresh.
    for (Transform* c : m_children)
        if (c->m_stale != kStaleAll) c->InvalidateWorld();
}

void Transform::RefreshPosition() const {
    // Testing the direct parent is enough, because a stale ancestor leaves the parent stale as
    // well.
    if (m_parent && (m_parent->m_stale & kStalePosition)) m_parent->RefreshPosition();
    // The same walk, in the same order, as without a cache: scale, rotate and move by each
    // ancestor in turn from the nearest up.
    Vec3 p = m_localPosition;
    Vec3 s = m_localScale;
    // A point at x = 1 under an unrotated parent with scale 2 and offset 10 lands at 1 * 2 + 10 =
    // 12.
    for (const Transform* t = m_parent; t; t = t->m_parent) {
        p = t->IsPlainShift()
                ? p + t->m_localPosition
                : t->m_localRotation * Vec3::Scale(p, t->m_localScale) + t->m_localPosition;
        s = Vec3::Scale(s, t->m_localScale);
    }
    m_worldPosition = p;
    m_worldScale = s;
    m_stale &= static_cast<uint8_t>(~kStalePosition);
}

void Transform::RefreshRotation() const {
    if (m_parent && (m_parent->m_stale & kStaleRotation)) m_parent->RefreshRotation();
    Quat q = m_localRotation;
    // Each ancestor multiplies from the left, so the nearest one's turn applies first and the
    // root's last.
    for (const Transform* t = m_parent; t; t = t->m_parent)
        q = t->m_localRotation * q;
    m_worldRotation = q;
    m_stale &= static_cast<uint8_t>(~kStaleRotation);
}

void Transform::SetPosition(Vec3 p) {
    m_localPosition = m_parent ? m_parent->InverseTransformPoint(p) : p;
    Touch();
}

void Transform::SetRotation(Quat q) {
    // Under a parent the product is normalized; a root stores `q` exactly as given.
    m_localRotation = m_parent ? (m_parent->rotation().inverse() * q).normalized() : q;
    Touch();
}

void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
    SetPosition(p);
    SetRotation(q);
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    Vec3 p = local;
    for (const Transform* t = this; t; t = t->m_parent)
        p = t->IsPlainShift()
                ? p + t->m_localPosition
                : t->m_localRotation * Vec3::Scale(p, t->m_localScale) + t->m_localPosition;
    return p;
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    // The recursion reaches the root first, then undoes each level on the way down, in the reverse
    // of TransformPoint's order: offset, rotation, scale. With offset 10 and scale 2, 12 goes back
    // to (12 - 10) / 2 = 1.
    Vec3 p = m_parent ? m_parent->InverseTransformPoint(world) : world;
    p = p - m_localPosition;
    // Turning by the identity and dividing by 1 leave `p` as it is, but for the sign of a -0.
    if (IsPlainShift() && !IsNegativeZero(p.x) && !IsNegativeZero(p.y) && !IsNegativeZero(p.z))
        return p;
    p = m_localRotation.inverse() * p;
    // An axis with scale 0 is passed through undivided, which avoids infinities and NaN.
    auto inv = [](float v, float s) { return s != 0 ? v / s : v; };
    return {inv(p.x, m_localScale.x), inv(p.y, m_localScale.y), inv(p.z, m_localScale.z)};
}

void Transform::LookAt(Vec3 target, Vec3 up) {
    Vec3 dir = target - position();
    // A target within about 1e-6 units gives no usable direction, so the rotation stays as it was.
    if (dir.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quat::LookRotation(dir, up));
}

// --- Write tracking -------------------------------------------------------------------------

namespace {
// Transforms written since the consumer last took the list (physics, once per step).
std::vector<Transform*>& WrittenList() {
    static std::vector<Transform*> list;
    return list;
}
}  // namespace

Transform::~Transform() {
    // The slot is nulled, not erased, so the indices held by other listed transforms stay right;
    // TakeWrites skips it.
    if (m_writeIndex >= 0) WrittenList()[static_cast<size_t>(m_writeIndex)] = nullptr;
}

// Expects m_writeIndex to be negative, as NoteWrite checks; otherwise the transform would be
// listed twice.
void Transform::LogWrite() {
    std::vector<Transform*>& list = WrittenList();
    m_writeIndex = static_cast<int>(list.size());
    list.push_back(this);
}

void Transform::TakeWrites(std::vector<Transform*>& out) {
    std::vector<Transform*>& list = WrittenList();
    for (Transform* t : list) {
        if (!t) continue;
        // Lets the next write list this transform again.
        t->m_writeIndex = -1;
        out.push_back(t);
    }
    list.clear();
}

void Transform::AddTrackedAbove(int delta) {
    for (Transform* t = m_parent; t; t = t->m_parent)
        t->m_trackedBelow += delta;
}

void Transform::TrackWrites() {
    ++m_trackedSelf;
    // Two calls on a grandchild raise its own count and that of each ancestor by 2.
    ++m_trackedBelow;
    AddTrackedAbove(1);
}

void Transform::UntrackWrites() {
    VORX_ASSERT(m_trackedSelf > 0 && "UntrackWrites without TrackWrites");
    // An unmatched call changes nothing, which keeps the ancestors' sums correct.
    if (m_trackedSelf <= 0) return;
    --m_trackedSelf;
    --m_trackedBelow;
    AddTrackedAbove(-1);
}

}  // namespace vorx
