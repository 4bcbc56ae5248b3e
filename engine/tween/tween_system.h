#pragma once
// Runs the tweens: the engine system behind Tweens:: and Tween handles.
//
// Whoever builds the engine owns one, next to it (declared after it, so it goes first):
//
//   Engine engine(std::make_unique<ManualClock>());
//   TweenSystem tweens(engine);   // added to the frame, and the one Tweens:: uses
//
// Each frame (the engine's tween stage) it moves game-time tweens by the frame's game time and
// unscaled tweens by its unscaled time, then advances the Animation components. Presentation
// tweens (Tween::SetPresentation) keep their time in frames that are not drawn but write their
// value only in drawn ones. Tweens live
// in a pool of slots that is reused, so a steady frame allocates nothing; the pool grows
// only when more tweens are alive at once than ever before. A scene reload kills every tween
// silently.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/tween/tween.h"

namespace vorx {

class TweenSystem final : public EngineSystem {
public:
    static constexpr int kDefaultCapacity = 128;

    /// Adds itself to `engine` and becomes the system Tweens:: uses; `capacity` slots are made
    /// up front. One at a time.
    explicit TweenSystem(Engine& engine, int capacity = kDefaultCapacity);
    ~TweenSystem() override;
    TweenSystem(const TweenSystem&) = delete;
    TweenSystem& operator=(const TweenSystem&) = delete;

    /// The installed system, or nullptr.
    static TweenSystem* Current();

    /// Tweens alive (waiting, moving, or kept at their end).
    int activeCount() const { return m_liveCount; }
    /// Slots in the pool.
    int capacity() const { return static_cast<int>(m_slotCount); }
    /// Kills every tween silently (no OnComplete).
    void KillAll();

    /// Moves every tween by one frame, then advances the Animation components.
    void FrameStep(float dt, float unscaledDt) override;
    /// A reload kills every tween silently: their targets are about to go.
    void SceneUnloading() override { KillAll(); }

private:
    friend class Tween;
    friend class Tweens;

    enum class Kind : uint8_t {
        Scale,
        Position,
        LocalPosition,
        LocalRotation,
        AnchorPosX,
        AnchorPos,
        Fill,
        FadeGroup,
        FadeText,
        ShakeRotation,
        Float,
    };
    enum class State : uint8_t { Free, Playing, Completed };

    struct Slot {
        uint64_t id = 0;  // 0 while free
        Ref<Object> target;
        Kind kind = Kind::Float;
        State state = State::Free;
        Ease ease = Ease::OutQuad;
        bool hasTarget = false;
        bool unscaled = false;
        bool autoKill = true;
        bool started = false;       // start value read (the delay is over)
        bool presentation = false;  // moves its value only in drawn frames
        bool behind = false;        // presentation: its value was not written since it moved
        bool busy = false;          // inside its getter or setter
        bool freeWhenIdle = false;  // released while busy: finish when the call returns
        int64_t delayNs = 0;
        int64_t durationNs = 0;
        int64_t elapsedNs = 0;  // delay included
        float from[4] = {};
        float to[4] = {};
        // Shakes: the swing under way runs from shakeFrom to shakeTo (Euler offsets).
        float strength = 0;
        float randomness = 0;
        int segments = 0;
        int segment = 0;
        bool fadeOut = false;
        Vec3 shakeFrom, shakeTo, shakeDir;
        std::function<float()> getter;
        std::function<void(float)> setter;
        std::function<void()> onComplete;
    };
    struct Entry {
        uint32_t slot;
        uint64_t id;
    };

    static constexpr uint32_t kChunk = 64;

    Tween Create(Kind kind, Object* target, float duration);
    Slot* Find(const Tween& t);
    Slot& At(uint32_t index) { return m_chunks[index / kChunk][index % kChunk]; }
    void Grow();
    void Release(uint32_t index);
    void FinishRelease(uint32_t index);
    void Advance(uint32_t index, uint64_t id, int64_t dtNs, bool drawn);
    void Begin(uint32_t index, uint64_t id);
    /// A presentation tween that moved in undrawn frames writes where it has got to.
    void ShowBehind(uint32_t index);
    /// The same for every such tween of `target` (before another tween reads its start there).
    void ShowBehindOn(const Object* target);
    void Apply(uint32_t index, float eased);
    void Complete(uint32_t index, uint64_t id, bool forceKill);
    void Restart(uint32_t index);
    void CallSetter(uint32_t index, float value);
    void NextSwing(Slot& s);
    /// Takes the swings of a shake up to eased progress `e` (drawing their random turns).
    void CatchUpSwings(Slot& s, float e);
    Vec3 RandomDirection();
    float RandomValue();
    bool Matches(const Slot& s, const Object* target, const Object* asGameObject) const;

    Engine* m_engine;
    std::vector<std::unique_ptr<Slot[]>> m_chunks;  // chunks never move: slots stay put while
                                                    // callbacks add tweens
    uint32_t m_slotCount = 0;
    std::vector<uint32_t> m_free;
    std::vector<Entry> m_active;  // creation order; stale entries dropped after each step
    bool m_released = false;      // some entry of m_active went stale since the last drop
    int m_liveCount = 0;
    uint32_t m_rng = 0x9E3779B9u;  // shakes draw from their own stream, not the game's Random
};

}  // namespace vorx
