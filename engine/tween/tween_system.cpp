/*
 * Moves values over time for tweens that live in pooled slots, each named by a slot index and a
 * 64-bit id that handles must match. A Tweens:: factory takes a slot through Create and writes the
 * end value into it. FrameStep then walks m_active: Advance adds time, Begin reads the start value
 * once the delay is over, Apply writes the eased value, and Complete writes the end and runs the
 * callback. Release zeroes the id at once, so handles and m_active entries go stale before the
 * entry itself is swept out. Getters, setters and callbacks may kill or create tweens in mid-step,
 * which is why ids are compared again after such calls.
 */
#include "engine/tween/tween_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/assert.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/tween/tweens.h"
#include "engine/ui/animation.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace vorx {
namespace {

// Handles hold only a slot and an id, so they find their system through this pointer. The
// constructor sets it and the destructor clears it.
TweenSystem* g_current = nullptr;
// Process-wide, so a handle kept from an earlier system never matches a tween of a later one.
uint64_t g_lastId = 0;

// Durations and delays in whole microseconds: a float such as 0.3f then means exactly 0.3 s and
// a tween of it ends on the frame a 0.02 s clock reaches 0.3 s, not one frame later.
int64_t SpanNs(float seconds) {
    // 0.3f is really about 0.300000012, which gives 300000.012 microseconds, rounds to 300000 and
    // becomes 300000000 ns. Zero, negative and NaN input all give 0.
    return seconds > 0 ? std::llround(static_cast<double>(seconds) * 1e6) * 1000 : 0;
}

// Frame times come from whole nanoseconds; rounding recovers them exactly for short frames.
int64_t FrameNs(float seconds) {
    // 0.02f is slightly under 0.02 and gives about 19999999.55, which rounds to 20000000. Negative
    // steps become 0, so time cannot run backwards.
    return seconds > 0 ? std::llround(static_cast<double>(seconds) * 1e9) : 0;
}

void Store(float* out, Vec3 v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
// The order x, y, z, w must match LoadQuat. A quaternion is also what needs the fourth float of
// from and to.
void Store(float* out, Quat q) {
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}
Vec3 LoadVec3(const float* v) {
    return {v[0], v[1], v[2]};
}
Quat LoadQuat(const float* v) {
    return {v[0], v[1], v[2], v[3]};
}
// t is not clamped, so a curve that leaves 0..1 carries the value past its ends. Cases that cannot
// accept that clamp the result themselves.
float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Whether a tween's target (a transform, a widget's component, any object) sits under a
// presentation-only transform.
bool UnderPresentationOnly(const Object* target) {
    const Transform* t = nullptr;
    if (const auto* c = dynamic_cast<const Component*>(target))
        t = c->transform();  // a Transform is its own
    else if (const auto* go = dynamic_cast<const GameObject*>(target))
        t = go->transform();
    // A null target, or an object that is neither a component nor a game object, has no transform
    // here and counts as ordinary.
    return t && t->presentationOnly();
}

}  // namespace

// --- The system ------------------------------------------------------------------------------

TweenSystem::TweenSystem(Engine& engine, int capacity) : m_engine(&engine) {
    VORX_ASSERT(!g_current && "only one TweenSystem may be installed at a time");
    g_current = this;
    // Zero or a negative capacity still asks for one slot. Grow adds whole chunks of 64, so a
    // request for 100 ends up with 128.
    const uint32_t wanted = static_cast<uint32_t>(std::max(capacity, 1));
    m_free.reserve(wanted);
    // m_active can hold more entries than there are slots: the entry of a released tween stays
    // until the next sweep, while its slot may already serve another tween.
    m_active.reserve(static_cast<size_t>(wanted) * 2);
    while (m_slotCount < wanted)
        Grow();
    engine.AddSystem(this);
}

TweenSystem::~TweenSystem() {
    KillAll();
    // The engine may already be gone when the system outlives it.
    if (Engine::HasCurrent() && &Engine::Current() == m_engine) m_engine->RemoveSystem(this);
    if (g_current == this) g_current = nullptr;
}

TweenSystem* TweenSystem::Current() {
    return g_current;
}

// Indexes already handed out stay valid, because At splits an index into chunk and offset: 130 is
// chunk 2, offset 2.
void TweenSystem::Grow() {
    m_chunks.push_back(std::make_unique<Slot[]>(kChunk));
    const uint32_t first = m_slotCount;
    m_slotCount += kChunk;
    // Lowest index handed out first.
    for (uint32_t i = m_slotCount; i-- > first;)
        m_free.push_back(i);
}

// Resets flags and times but leaves from, to and the shake settings as the slot's last tween left
// them. The calling factory must fill in what its kind uses; Begin reads the start value later.
Tween TweenSystem::Create(Kind kind, Object* target, float duration) {
    if (m_free.empty()) Grow();
    // The free list is a stack, so the slot freed last is reused first. Only the fresh id tells
    // its new tween from the old one.
    const uint32_t index = m_free.back();
    m_free.pop_back();
    Slot& s = At(index);
    // Incremented before use, so the first id is 1 and 0 stays reserved for free slots.
    s.id = ++g_lastId;
    s.target.Reset(target);
    s.kind = kind;
    s.state = State::Playing;
    // A shake runs linearly by default so that its swings take equal time; another ease would
    // stretch some and squeeze others.
    s.ease = kind == Kind::ShakeRotation ? Ease::Linear : Ease::OutQuad;
    // Tells a tween made without a target from one whose target was destroyed later; the reference
    // is null in both cases.
    s.hasTarget = target != nullptr;
    s.unscaled = false;
    s.autoKill = true;
    s.started = false;
    // Worked out once, here. Moving the target under another parent later does not change it, but
    // SetPresentation can.
    s.presentation = target && UnderPresentationOnly(target);
    s.behind = false;
    s.busy = false;
    s.freeWhenIdle = false;
    s.delayNs = 0;
    s.durationNs = SpanNs(duration);
    s.elapsedNs = 0;
    m_active.push_back({index, s.id});
    ++m_liveCount;
    return Tween(index, s.id);
}

TweenSystem::Slot* TweenSystem::Find(const Tween& t) {
    // Id 0 must be refused, or an empty handle would match a free slot. The range check covers a
    // handle from an earlier system whose pool had grown larger.
    if (t.m_id == 0 || t.m_slot >= m_slotCount) return nullptr;
    Slot& s = At(t.m_slot);
    return s.id == t.m_id ? &s : nullptr;
}

void TweenSystem::Release(uint32_t index) {
    Slot& s = At(index);
    // Makes a second release harmless: without it the live count would drop twice and the index
    // would enter the free list twice. KillAll also relies on it to pass over free slots.
    if (s.id == 0) return;
    s.id = 0;
    s.state = State::Free;
    --m_liveCount;
    m_released = true;
    // A getter or setter of this slot is running: its function object must outlive the call.
    if (s.busy) {
        // The slot is dead to handles but not yet on the free list. Begin or CallSetter finishes
        // the job when the outermost call returns.
        s.freeWhenIdle = true;
        return;
    }
    FinishRelease(index);
}

// Makes the slot available again. The index is pushed last because clearing a function destroys
// its captures, and code run by that could create a tween; it must not receive a slot that is
// still being cleared.
void TweenSystem::FinishRelease(uint32_t index) {
    Slot& s = At(index);
    s.freeWhenIdle = false;
    s.target.Reset();
    s.getter = nullptr;
    s.setter = nullptr;
    s.onComplete = nullptr;
    m_free.push_back(index);
}

// Leaves m_active alone, so it can be called from a callback during a walk. The stale entries go
// at the sweep of a later FrameStep.
void TweenSystem::KillAll() {
    for (uint32_t i = 0; i < m_slotCount; ++i)
        Release(i);
}

void TweenSystem::FrameStep(float dt, float unscaledDt) {
    const int64_t gameNs = FrameNs(dt);
    const int64_t unscaledNs = FrameNs(unscaledDt);
    const bool drawn = m_engine->presentsFrame();
    // Tweens made by callbacks during the walk start moving next frame.
    const size_t count = m_active.size();
    for (size_t i = 0; i < count; ++i) {
        // Copied, not referenced: a callback may create a tween and make m_active reallocate. The
        // slot reference below survives that, since chunks do not move.
        const Entry e = m_active[i];
        Slot& s = At(e.slot);
        // Passes over entries whose tween was killed earlier in this walk and tweens kept at their
        // end.
        if (s.id != e.id || s.state != State::Playing) continue;
        Advance(e.slot, e.id, s.unscaled ? unscaledNs : gameNs, drawn);
    }
    // An entry goes stale only when its tween is released: most frames have none to drop.
    if (m_released) {
        m_released = false;
        // Done after the walk, because erasing during it would shift the indexes. Creation order
        // is kept.
        std::erase_if(m_active, [this](const Entry& e) { return At(e.slot).id != e.id; });
    }
    Animation::AdvanceAll(dt, unscaledDt);
}

// --- One tween ---------------------------------------------------------------------------------

void TweenSystem::Advance(uint32_t index, uint64_t id, int64_t dtNs, bool drawn) {
    Slot& s = At(index);
    if (s.hasTarget && !s.target) {
        Release(index);  // target destroyed: ends without its callback
        return;
    }
    // A presentation tween in a frame nobody sees keeps time (it starts, ends and calls back
    // on time), but leaves its value alone; the first drawn frame writes where it has got to,
    // even while frozen.
    const bool show = drawn || !s.presentation;
    // With no time passing, a tween goes on only if it owes a write from an undrawn frame. One
    // that has not begun stays put, even with no delay and no duration.
    if (dtNs <= 0 && !(show && s.behind)) return;  // frozen (time scale 0)
    s.elapsedNs += std::max<int64_t>(dtNs, 0);
    if (s.elapsedNs < s.delayNs) return;
    if (!s.started) {
        Begin(index, id);
        // A getter run by Begin may have killed this tween, and the slot could even hold another
        // one by now.
        if (s.id != id) return;
    }
    const int64_t run = s.elapsedNs - s.delayNs;
    // With a delay of 0.5 s and a duration of 0.3 s, 0.6 s elapsed gives a run of 0.1 s and t of a
    // third; from 0.8 s on it completes. A zero duration ends here too, so the division below
    // never meets 0. The test precedes the drawn check, so an undrawn frame can also write the
    // end.
    if (run >= s.durationNs) {
        Complete(index, id, false);
        return;
    }
    // Divided as doubles: nanosecond counts soon exceed the 24 bits a float holds exactly.
    const float t =
        static_cast<float>(static_cast<double>(run) / static_cast<double>(s.durationNs));
    if (!show) {
        s.behind = true;
        // The swings still draw their turns in order, so a shake looks the same when shown.
        if (s.kind == Kind::ShakeRotation) CatchUpSwings(s, EvaluateEase(s.ease, t));
        return;
    }
    // Cleared before Apply, because a setter called there may kill this tween, and Kill goes
    // through ShowBehind, which would call the setter again.
    s.behind = false;
    Apply(index, EvaluateEase(s.ease, t));
}

void TweenSystem::ShowBehind(uint32_t index) {
    Slot& s = At(index);
    if (!s.behind || s.id == 0 || (s.hasTarget && !s.target)) return;
    s.behind = false;
    const int64_t run = s.elapsedNs - s.delayNs;
    const float t =
        static_cast<float>(static_cast<double>(run) / static_cast<double>(s.durationNs));
    Apply(index, EvaluateEase(s.ease, t));
}

void TweenSystem::ShowBehindOn(const Object* target) {
    for (const Entry& e : m_active)
        if (At(e.slot).id == e.id && At(e.slot).behind && At(e.slot).target.get() == target)
            ShowBehind(e.slot);
}

void TweenSystem::Begin(uint32_t index, uint64_t id) {
    Slot& s = At(index);
    // Set before the getter runs: if the getter kills this tween with completion, Complete would
    // otherwise call Begin again and recurse.
    s.started = true;
    // Null only for a Float tween without a target, as the other kinds cannot be created without
    // one.
    Object* o = s.target.get();
    // The start value is read as a drawn frame would have left it.
    if (o) ShowBehindOn(o);
    switch (s.kind) {
        case Kind::Scale:
            Store(s.from, static_cast<Transform*>(o)->localScale());
            break;
        case Kind::Position:
            Store(s.from, static_cast<Transform*>(o)->position());
            break;
        case Kind::LocalPosition:
            Store(s.from, static_cast<Transform*>(o)->localPosition());
            break;
        case Kind::LocalRotation:
        case Kind::ShakeRotation:
            // For a shake this is the rest pose: offsets are added to it, and Complete returns to
            // it.
            Store(s.from, static_cast<Transform*>(o)->localRotation());
            break;
        case Kind::AnchorPosX:
            s.from[0] = static_cast<RectTransform*>(o)->anchoredPosition.x;
            break;
        case Kind::AnchorPos: {
            Vec2 p = static_cast<RectTransform*>(o)->anchoredPosition;
            s.from[0] = p.x;
            s.from[1] = p.y;
            break;
        }
        case Kind::Fill:
            s.from[0] = static_cast<Image*>(o)->fillAmount();
            break;
        case Kind::FadeGroup:
            s.from[0] = static_cast<CanvasGroup*>(o)->alpha;
            break;
        case Kind::FadeText:
            s.from[0] = static_cast<Text*>(o)->color.a;
            break;
        case Kind::Float: {
            // The earlier value is restored afterwards, so a nested call does not mark the slot
            // idle while an outer getter or setter is still running.
            const bool outer = s.busy;
            s.busy = true;
            // Without a getter the tween starts from 0.
            const float v = s.getter ? s.getter() : 0.0f;
            s.busy = outer;
            if (!outer && s.freeWhenIdle) FinishRelease(index);
            // If the getter killed the tween, its result is dropped.
            if (s.id == id) s.from[0] = v;
            break;
        }
    }
    // The first swing goes from no offset to full strength in a random direction. NextSwing
    // derives each later swing from this one.
    if (s.kind == Kind::ShakeRotation) {
        s.segment = 0;
        s.shakeFrom = Vec3::zero();
        s.shakeDir = RandomDirection();
        s.shakeTo = s.shakeDir * s.strength;
    }
}

void TweenSystem::CallSetter(uint32_t index, float value) {
    Slot& s = At(index);
    // Without a setter the value is dropped, but the tween still runs its time and calls back.
    if (!s.setter) return;
    const bool outer = s.busy;
    s.busy = true;
    s.setter(value);
    s.busy = outer;
    if (!outer && s.freeWhenIdle) FinishRelease(index);
}

void TweenSystem::Apply(uint32_t index, float e) {
    Slot& s = At(index);
    Object* o = s.target.get();
    // The kind decides the target's type, since each factory pairs the two. The static casts
    // depend on that pairing, so a new kind must keep it.
    switch (s.kind) {
        case Kind::Scale:
            static_cast<Transform*>(o)->SetLocalScale(
                Vec3::LerpUnclamped(LoadVec3(s.from), LoadVec3(s.to), e));
            break;
        case Kind::Position:
            static_cast<Transform*>(o)->SetPosition(
                Vec3::LerpUnclamped(LoadVec3(s.from), LoadVec3(s.to), e));
            break;
        case Kind::LocalPosition:
            static_cast<Transform*>(o)->SetLocalPosition(
                Vec3::LerpUnclamped(LoadVec3(s.from), LoadVec3(s.to), e));
            break;
        case Kind::LocalRotation:
            static_cast<Transform*>(o)->SetLocalRotation(
                Quat::SlerpUnclamped(LoadQuat(s.from), LoadQuat(s.to), e));
            break;
        case Kind::AnchorPosX:
            // Touches x alone, so y can be moved by something else at the same time. AnchorPos
            // writes both.
            static_cast<RectTransform*>(o)->anchoredPosition.x = Lerp(s.from[0], s.to[0], e);
            break;
        case Kind::AnchorPos:
            static_cast<RectTransform*>(o)->anchoredPosition = {Lerp(s.from[0], s.to[0], e),
                                                                Lerp(s.from[1], s.to[1], e)};
            break;
        case Kind::Fill:
            static_cast<Image*>(o)->SetFillAmount(Lerp(s.from[0], s.to[0], e));
            break;
        case Kind::FadeGroup:
            // The curve may overshoot, but alpha must stay within 0..1.
            static_cast<CanvasGroup*>(o)->alpha = Mathf::Clamp01(Lerp(s.from[0], s.to[0], e));
            break;
        case Kind::FadeText:
            static_cast<Text*>(o)->color.a = Mathf::Clamp01(Lerp(s.from[0], s.to[0], e));
            break;
        case Kind::ShakeRotation: {
            // The shake is a chain of swings of equal length; the last one comes home.
            const float p = Mathf::Clamp01(e) * static_cast<float>(s.segments);
            // With 10 segments, e of 0.37 gives p of 3.7: swing 3, 0.7 of the way through. At e of
            // 1, p is 10, and the min keeps it at the end of swing 9 instead of a swing that does
            // not exist.
            const int seg = std::min(static_cast<int>(p), s.segments - 1);
            // Must come before the offset is computed, since it brings shakeFrom and shakeTo to
            // swing `seg`.
            CatchUpSwings(s, e);
            const Vec3 offset =
                Vec3::LerpUnclamped(s.shakeFrom, s.shakeTo, p - static_cast<float>(seg));
            // Built from the stored rest pose each time, not from the current rotation, so offsets
            // do not pile up.
            static_cast<Transform*>(o)->SetLocalRotation(LoadQuat(s.from) * Quat::Euler(offset));
            break;
        }
        case Kind::Float:
            CallSetter(index, Lerp(s.from[0], s.to[0], e));
            break;
    }
}

void TweenSystem::CatchUpSwings(Slot& s, float e) {
    const float p = Mathf::Clamp01(e) * static_cast<float>(s.segments);
    const int seg = std::min(static_cast<int>(p), s.segments - 1);
    // A long frame may pass several swings, but each is still drawn in turn, because every swing
    // starts at the end of the one before and takes its direction from it.
    while (s.segment < seg)
        NextSwing(s);
}

void TweenSystem::NextSwing(Slot& s) {
    ++s.segment;
    s.shakeFrom = s.shakeTo;
    // The last swing aims at zero offset. With two segments that is one swing out and one home.
    if (s.segment >= s.segments - 1) {
        s.shakeTo = Vec3::zero();
        return;
    }
    // Roughly back the way it came, turned by up to `randomness` degrees.
    const float turn = (RandomValue() * 2 - 1) * s.randomness;
    // Normalized so that rounding errors from repeated turns do not change the size of the swings.
    s.shakeDir = (Quat::AngleAxis(turn, RandomDirection()) * -s.shakeDir).normalized();
    float size = s.strength;
    // Fades in even steps: with strength 90 and 10 segments, swing 3 reaches 90 * (1 - 3/9) = 60.
    // The divisor is at least 2 here, as shorter shakes have returned above.
    if (s.fadeOut) size *= 1 - static_cast<float>(s.segment) / static_cast<float>(s.segments - 1);
    s.shakeTo = s.shakeDir * size;
}

// Ends the tween now, whatever time is left. `forceKill` comes from the Kill calls and releases
// even a tween set to stay after completion.
void TweenSystem::Complete(uint32_t index, uint64_t id, bool forceKill) {
    Slot& s = At(index);
    if (s.hasTarget && !s.target) {
        Release(index);
        return;
    }
    // A tween completed during its delay has read no start value yet. A shake needs it, because
    // that is where it ends.
    if (!s.started) {
        Begin(index, id);
        if (s.id != id) return;
    }
    // The end is written exactly, not through the curve, which may round.
    Object* o = s.target.get();
    // A shake has no end value of its own; it finishes at the rotation it started from.
    const float* end = s.kind == Kind::ShakeRotation ? s.from : s.to;
    switch (s.kind) {
        case Kind::Scale:
            static_cast<Transform*>(o)->SetLocalScale(LoadVec3(end));
            break;
        case Kind::Position:
            static_cast<Transform*>(o)->SetPosition(LoadVec3(end));
            break;
        case Kind::LocalPosition:
            static_cast<Transform*>(o)->SetLocalPosition(LoadVec3(end));
            break;
        case Kind::LocalRotation:
        case Kind::ShakeRotation:
            static_cast<Transform*>(o)->SetLocalRotation(LoadQuat(end));
            break;
        case Kind::AnchorPosX:
            static_cast<RectTransform*>(o)->anchoredPosition.x = end[0];
            break;
        case Kind::AnchorPos:
            static_cast<RectTransform*>(o)->anchoredPosition = {end[0], end[1]};
            break;
        case Kind::Fill:
            static_cast<Image*>(o)->SetFillAmount(end[0]);
            break;
        case Kind::FadeGroup:
            // Needs no clamp: the factory already limited the end value to 0..1.
            static_cast<CanvasGroup*>(o)->alpha = end[0];
            break;
        case Kind::FadeText:
            static_cast<Text*>(o)->color.a = end[0];
            break;
        case Kind::Float:
            CallSetter(index, end[0]);
            if (s.id != id) return;  // the setter killed it
            break;
    }
    // Read before the callback, so a SetAutoKill made inside it comes too late for this
    // completion.
    const bool release = forceKill || s.autoKill;
    // Taken out of the slot before it runs: the callback may kill, restart or replace this
    // tween, or start others that reuse the slot.
    std::function<void()> callback = std::move(s.onComplete);
    s.onComplete = nullptr;
    // Released before the callback runs, so inside it the handle is already inactive.
    if (release)
        Release(index);
    else
        s.state = State::Completed;
    if (!callback) return;
    callback();
    if (!release) {
        Slot& kept = At(index);
        // A kept tween gets its callback back so that it fires again after a Restart, unless the
        // callback killed the tween or set a new one.
        if (kept.id == id && !kept.onComplete) kept.onComplete = std::move(callback);
    }
}

void TweenSystem::Restart(uint32_t index) {
    Slot& s = At(index);
    // Elapsed time includes the delay, so the delay is waited out again.
    s.elapsedNs = 0;
    s.state = State::Playing;
    // A tween still in its delay has changed nothing, so there is nothing to put back; Begin will
    // read the start value as usual.
    if (!s.started || (s.hasTarget && !s.target)) return;
    // Back to the start value read when the tween first began.
    Object* o = s.target.get();
    switch (s.kind) {
        case Kind::Scale:
            static_cast<Transform*>(o)->SetLocalScale(LoadVec3(s.from));
            break;
        case Kind::Position:
            static_cast<Transform*>(o)->SetPosition(LoadVec3(s.from));
            break;
        case Kind::LocalPosition:
            static_cast<Transform*>(o)->SetLocalPosition(LoadVec3(s.from));
            break;
        case Kind::LocalRotation:
            static_cast<Transform*>(o)->SetLocalRotation(LoadQuat(s.from));
            break;
        case Kind::ShakeRotation:
            static_cast<Transform*>(o)->SetLocalRotation(LoadQuat(s.from));
            // Swings are random, so a restarted shake takes a new path from the same rest pose.
            s.segment = 0;
            s.shakeFrom = Vec3::zero();
            s.shakeDir = RandomDirection();
            s.shakeTo = s.shakeDir * s.strength;
            break;
        default:
            // At progress 0 the interpolation gives the start value. For a Float this calls the
            // setter, which may kill the tween.
            Apply(index, 0);
            break;
    }
}

// The state must not be 0, since xorshift would then give 0 for ever; from any other seed it
// cannot reach 0.
float TweenSystem::RandomValue() {
    // xorshift32: cosmetic randomness of its own, so shakes leave the game's draws alone.
    m_rng ^= m_rng << 13;
    m_rng ^= m_rng >> 17;
    m_rng ^= m_rng << 5;
    // Keeps the top 24 bits, which a float holds exactly, and divides by 2^24. The result is at
    // least 0 and below 1.
    return static_cast<float>(m_rng >> 8) / 16777216.0f;
}

// Gives evenly spread unit vectors: equal ranges of z cover equal areas of a sphere, and r brings
// the length to 1. For z of 0.6, r is 0.8.
Vec3 TweenSystem::RandomDirection() {
    const float z = RandomValue() * 2 - 1;
    const float phi = RandomValue() * 2 * kPi;
    // Rounding could take 1 - z * z just below 0, and the root would then be NaN.
    const float r = std::sqrt(std::max(0.0f, 1 - z * z));
    return {r * std::cos(phi), r * std::sin(phi), z};
}

// `asGameObject` is set when the caller named a game object; tweens on its components then match
// too, but not those on its children.
bool TweenSystem::Matches(const Slot& s, const Object* target, const Object* asGameObject) const {
    // A tween without a target matches nothing, so the calls that take a target cannot reach it;
    // its handle and KillAll can.
    if (s.id == 0 || !s.hasTarget) return false;
    Object* o = s.target.get();
    if (!o) return false;
    if (o == target) return true;
    if (!asGameObject) return false;
    const auto* c = dynamic_cast<const Component*>(o);
    return c && c->gameObject() == asGameObject;
}

// --- Handles -------------------------------------------------------------------------------

bool Tween::IsActive() const {
    TweenSystem* sys = TweenSystem::Current();
    return sys && sys->Find(*this);
}

bool Tween::IsPlaying() const {
    TweenSystem* sys = TweenSystem::Current();
    const TweenSystem::Slot* s = sys ? sys->Find(*this) : nullptr;
    // Playing includes the wait for the delay. A tween kept at its end is active but not playing.
    return s && s->state == TweenSystem::State::Playing;
}

// Like the setters below, does nothing on a stale handle and returns the same handle so that calls
// chain.
Tween Tween::SetDelay(float seconds) const {
    if (TweenSystem* sys = TweenSystem::Current())
        if (auto* s = sys->Find(*this)) s->delayNs = SpanNs(seconds);
    return *this;
}

Tween Tween::SetEase(Ease ease) const {
    if (TweenSystem* sys = TweenSystem::Current())
        if (auto* s = sys->Find(*this)) s->ease = ease;
    return *this;
}

Tween Tween::SetUpdate(bool unscaledTime) const {
    if (TweenSystem* sys = TweenSystem::Current())
        if (auto* s = sys->Find(*this)) s->unscaled = unscaledTime;
    return *this;
}

// Overrides what Create worked out from the target's transform.
Tween Tween::SetPresentation(bool presentation) const {
    if (TweenSystem* sys = TweenSystem::Current())
        if (auto* s = sys->Find(*this)) s->presentation = presentation;
    return *this;
}

Tween Tween::SetAutoKill(bool autoKill) const {
    if (TweenSystem* sys = TweenSystem::Current())
        if (auto* s = sys->Find(*this)) s->autoKill = autoKill;
    return *this;
}

// Replaces an earlier callback; a tween holds one at a time.
Tween Tween::OnComplete(std::function<void()> callback) const {
    if (TweenSystem* sys = TweenSystem::Current())
        if (auto* s = sys->Find(*this)) s->onComplete = std::move(callback);
    return *this;
}

void Tween::Restart() const {
    if (TweenSystem* sys = TweenSystem::Current())
        if (sys->Find(*this)) sys->Restart(m_slot);
}

void Tween::Kill(bool complete) const {
    TweenSystem* sys = TweenSystem::Current();
    TweenSystem::Slot* s = sys ? sys->Find(*this) : nullptr;
    if (!s) return;
    // Killed where a drawn frame would have left it.
    sys->ShowBehind(m_slot);
    // ShowBehind may have run a setter that killed the tween, and there is then nothing left to
    // end.
    if (sys->Find(*this) != s) return;
    // A tween kept at its end has already called back, so it is only released and its callback
    // does not run twice.
    if (complete && s->state == TweenSystem::State::Playing)
        sys->Complete(m_slot, m_id, true);
    else
        sys->Release(m_slot);
}

// --- Tweens:: ------------------------------------------------------------------------------

namespace {

// A null result makes the factory return an empty handle instead of creating a tween without a
// target. To does not use this, because it accepts one.
TweenSystem* SystemFor(const Object* target) {
    TweenSystem* sys = TweenSystem::Current();
    VORX_ASSERT(sys && "no TweenSystem installed: create one next to the Engine");
    VORX_ASSERT(target && "a tween needs a target");
    return target ? sys : nullptr;
}

}  // namespace

// The pattern of the factories below: only the end value is stored here. The start is read when
// the delay is over, so changes to the target before then count.
Tween Tweens::Scale(Transform* target, Vec3 to, float duration) {
    TweenSystem* sys = SystemFor(target);
    if (!sys) return {};
    Tween t = sys->Create(TweenSystem::Kind::Scale, target, duration);
    Store(sys->At(t.m_slot).to, to);
    return t;
}

Tween Tweens::Scale(Transform* target, float to, float duration) {
    return Scale(target, Vec3{to, to, to}, duration);
}

Tween Tweens::Move(Transform* target, Vec3 to, float duration) {
    TweenSystem* sys = SystemFor(target);
    if (!sys) return {};
    Tween t = sys->Create(TweenSystem::Kind::Position, target, duration);
    Store(sys->At(t.m_slot).to, to);
    return t;
}

Tween Tweens::LocalMove(Transform* target, Vec3 to, float duration) {
    TweenSystem* sys = SystemFor(target);
    if (!sys) return {};
    Tween t = sys->Create(TweenSystem::Kind::LocalPosition, target, duration);
    Store(sys->At(t.m_slot).to, to);
    return t;
}

Tween Tweens::LocalRotate(Transform* target, Vec3 toDegrees, float duration) {
    TweenSystem* sys = SystemFor(target);
    if (!sys) return {};
    Tween t = sys->Create(TweenSystem::Kind::LocalRotation, target, duration);
    // Stored as a rotation, so whole turns are lost: 370 degrees ends in the same orientation as
    // 10.
    Store(sys->At(t.m_slot).to, Quat::Euler(toDegrees));
    return t;
}

Tween Tweens::AnchorPosX(RectTransform* target, float to, float duration) {
    TweenSystem* sys = SystemFor(target);
    if (!sys) return {};
    Tween t = sys->Create(TweenSystem::Kind::AnchorPosX, target, duration);
    sys->At(t.m_slot).to[0] = to;
    return t;
}

Tween Tweens::AnchorPos(RectTransform* target, Vec2 to, float duration) {
    TweenSystem* sys = SystemFor(target);
    if (!sys) return {};
    Tween t = sys->Create(TweenSystem::Kind::AnchorPos, target, duration);
    sys->At(t.m_slot).to[0] = to.x;
    sys->At(t.m_slot).to[1] = to.y;
    return t;
}

Tween Tweens::Fill(Image* target, float to, float duration) {
    TweenSystem* sys = SystemFor(target);
    if (!sys) return {};
    Tween t = sys->Create(TweenSystem::Kind::Fill, target, duration);
    // Clamped here because Complete writes the end value as it is. The two fades do the same.
    sys->At(t.m_slot).to[0] = Mathf::Clamp01(to);
    return t;
}

Tween Tweens::Fade(CanvasGroup* target, float to, float duration) {
    TweenSystem* sys = SystemFor(target);
    if (!sys) return {};
    Tween t = sys->Create(TweenSystem::Kind::FadeGroup, target, duration);
    sys->At(t.m_slot).to[0] = Mathf::Clamp01(to);
    return t;
}

Tween Tweens::Fade(Text* target, float to, float duration) {
    TweenSystem* sys = SystemFor(target);
    if (!sys) return {};
    Tween t = sys->Create(TweenSystem::Kind::FadeText, target, duration);
    sys->At(t.m_slot).to[0] = Mathf::Clamp01(to);
    return t;
}

Tween Tweens::ShakeRotation(Transform* target, float duration, float strength, int vibrato,
                            float randomness, bool fadeOut) {
    TweenSystem* sys = SystemFor(target);
    if (!sys) return {};
    Tween t = sys->Create(TweenSystem::Kind::ShakeRotation, target, duration);
    TweenSystem::Slot& s = sys->At(t.m_slot);
    s.strength = std::max(0.0f, strength);
    // The limit in degrees for each random turn; at 0 every swing goes straight back along the
    // last one.
    s.randomness = Mathf::Clamp(randomness, 0, 180);
    s.fadeOut = fadeOut;
    // `vibrato` counts swings per second: 10 over 0.5 s gives 5, and 10 over 0.25 s gives 2.5, cut
    // to 2. At least two are needed, one out and one home.
    s.segments = std::max(
        2, static_cast<int>(static_cast<float>(std::max(vibrato, 0)) * std::max(duration, 0.0f)));
    return t;
}

// The target only ties the tween's life to an object and lets it be found, and may be null. The
// tween then cannot tell when something its functions use is gone, so the caller must kill it in
// time.
Tween Tweens::To(Object* target, std::function<float()> getter, std::function<void(float)> setter,
                 float to, float duration) {
    TweenSystem* sys = TweenSystem::Current();
    VORX_ASSERT(sys && "no TweenSystem installed: create one next to the Engine");
    if (!sys) return {};
    Tween t = sys->Create(TweenSystem::Kind::Float, target, duration);
    TweenSystem::Slot& s = sys->At(t.m_slot);
    s.getter = std::move(getter);
    s.setter = std::move(setter);
    s.to[0] = to;
    return t;
}

int Tweens::Kill(Object* target, bool complete) {
    TweenSystem* sys = TweenSystem::Current();
    if (!sys || !target) return 0;
    // Null unless a game object was passed, which keeps Matches to the exact target.
    const Object* go = dynamic_cast<const GameObject*>(target);
    // Tweens the completion callbacks start are newer than this and live on.
    const uint64_t newest = g_lastId;
    const size_t count = sys->m_active.size();
    int killed = 0;
    for (size_t i = 0; i < count; ++i) {
        const TweenSystem::Entry e = sys->m_active[i];
        TweenSystem::Slot& s = sys->At(e.slot);
        // The id is compared first: callbacks run by this loop may have killed later entries or
        // given their slots to new tweens.
        if (s.id != e.id || e.id > newest || !sys->Matches(s, target, go)) continue;
        ++killed;
        // Killed where a drawn frame would have left it.
        sys->ShowBehind(e.slot);
        // The setter run by ShowBehind may have killed it already; it still counts as killed.
        if (s.id != e.id) continue;
        if (complete && s.state == TweenSystem::State::Playing)
            sys->Complete(e.slot, e.id, true);
        else
            sys->Release(e.slot);
    }
    return killed;
}

// Also brings back tweens kept at their end. Setters may run on the way, so the count is fixed
// first and entries are copied, as in Kill.
int Tweens::Restart(Object* target) {
    TweenSystem* sys = TweenSystem::Current();
    if (!sys || !target) return 0;
    const Object* go = dynamic_cast<const GameObject*>(target);
    const size_t count = sys->m_active.size();
    int restarted = 0;
    for (size_t i = 0; i < count; ++i) {
        const TweenSystem::Entry e = sys->m_active[i];
        TweenSystem::Slot& s = sys->At(e.slot);
        if (s.id != e.id || !sys->Matches(s, target, go)) continue;
        ++restarted;
        sys->Restart(e.slot);
    }
    return restarted;
}

bool Tweens::IsTweening(Object* target) {
    TweenSystem* sys = TweenSystem::Current();
    if (!sys || !target) return false;
    const Object* go = dynamic_cast<const GameObject*>(target);
    for (const TweenSystem::Entry& e : sys->m_active) {
        const TweenSystem::Slot& s = sys->At(e.slot);
        // Tweens waiting in their delay count as tweening; those kept at their end do not.
        if (s.id == e.id && s.state == TweenSystem::State::Playing && sys->Matches(s, target, go))
            return true;
    }
    return false;
}

}  // namespace vorx
