// The GLES backend's particles: CPU simulation of the scene's effects, drawn as camera-facing
// quads in one instanced call.

#include "engine/render/gles_internal.h"

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/particle_system.h"

namespace vorx::gles {

namespace {

// One xorshift step: it changes the caller's state in place and scales the low 24 bits to a float
// from 0 up to, but not including, 1. A state of zero would stay zero for good, which is why the
// seed in SimulateParticles is or'ed with 1.
float Rand(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s & 0xFFFFFF) / static_cast<float>(0x1000000);
}

// ProfileOf fills this by position, so a field added or moved here has to be added or moved in
// every row there.
struct LookProfile {
    int burst;   // particles at Play
    float rate;  // per second while playing (loops)
    float lifeMin, lifeMax;
    float speedMin, speedMax;  // times startSize
    float sizeStart, sizeEnd;  // times startSize
    float gravity;
    float upBias;
};

// Looks come in two kinds: those with a burst and no rate fire once per play, while SpeedTrail and
// Sparkle have no burst and emit steadily. SimulateParticles branches on which of the two numbers
// is zero.
LookProfile ProfileOf(ParticleLook look) {
    switch (look) {
        case ParticleLook::Explosion:
            return {26, 0, 0.4f, 0.9f, 0.6f, 1.8f, 0.35f, 0.75f, 0, 0.6f};
        case ParticleLook::Debris:
            return {16, 0, 0.6f, 1.2f, 1.5f, 4.0f, 0.35f, 0.25f, -14, 1.0f};
        case ParticleLook::Impact:
            return {10, 0, 0.2f, 0.45f, 1.0f, 3.0f, 0.5f, 0.2f, 0, 0.3f};
        case ParticleLook::SpeedTrail:
            return {0, 28, 0.3f, 0.6f, 0.1f, 0.4f, 1.0f, 0.2f, 0, 0.5f};
        case ParticleLook::LevelUp:
            return {40, 0, 0.6f, 1.1f, 0.6f, 1.2f, 0.25f, 0.05f, 2, 1.5f};
        case ParticleLook::MuzzleFlash:
            return {8, 0, 0.08f, 0.2f, 0.5f, 2.0f, 0.9f, 0.3f, 0, 0.2f};
        case ParticleLook::Sparkle:
            return {0, 30, 0.2f, 0.45f, 0.2f, 1.0f, 0.7f, 0.1f, 0, 0.3f};
    }
    return {10, 0, 0.5f, 1, 1, 2, 1, 1, 0, 0};
}

}  // namespace

// budgetLeft is shared by all systems of the frame and counts down with each particle, so when it
// runs out the later systems in m_systems get fewer or none.
void GlesBackend::SpawnParticles(Emitter& e, int count, const ParticleSystem& ps, int& budgetLeft) {
    const LookProfile prof = ProfileOf(ps.look);
    const Vec3 origin = ps.transform()->position();
    const float size = std::max(ps.startSize, 0.05f);
    for (int i = 0; i < count && budgetLeft > 0; ++i, --budgetLeft) {
        Particle p;
        // Braced initialisers run left to right, so x, y and z take their random numbers in a
        // fixed order and a seed repeats its effect. upBias shifts the y range: Debris, with 1.0,
        // draws y from 0 to 2 and so starts level or upward.
        Vec3 dir{Rand(e.rng) * 2 - 1, Rand(e.rng) * 2 - 1 + prof.upBias, Rand(e.rng) * 2 - 1};
        // LevelUp swaps the random direction for a point on a circle with y from 0.3 to 1.3, which
        // makes a rising ring.
        if (ps.look == ParticleLook::LevelUp) {
            const float a = Rand(e.rng) * 2 * kPi;
            dir = {std::cos(a), 0.3f + Rand(e.rng), std::sin(a)};
        }
        dir = dir.normalized();
        // Speeds scale with the effect: an Explosion with startSize 2 gets 1.2 to 3.6 units per
        // second.
        const float speed = (prof.speedMin + (prof.speedMax - prof.speedMin) * Rand(e.rng)) * size;
        p.pos = origin + dir * (0.1f * size);
        p.vel = dir * speed;
        p.life = prof.lifeMin + (prof.lifeMax - prof.lifeMin) * Rand(e.rng);
        p.size0 = prof.sizeStart * size * (0.7f + 0.6f * Rand(e.rng));
        p.size1 = prof.sizeEnd * size;
        p.gravity = prof.gravity;
        p.color = ps.startColor;
        // About a third of an Explosion's particles are darkened to read as smoke. The look is
        // tested first, so other looks don't spend a random number here.
        if (ps.look == ParticleLook::Explosion && Rand(e.rng) < 0.35f)
            p.color = {ps.startColor.r * 0.35f, ps.startColor.g * 0.33f, ps.startColor.b * 0.33f,
                       1};
        e.particles.push_back(p);
    }
}

// Runs in two passes: the first matches emitters to m_systems and spawns, the second ages and
// moves every particle and rebuilds m_particleGpu, which DrawParticles then reads.
void GlesBackend::SimulateParticles(const RenderSettings& settings) {
    const float now = Time::time();
    // A negative m_lastTime means no earlier step, so nothing moves. The upper clamp keeps a long
    // pause from flinging particles: after half a second they advance by 0.1 only.
    float dt = m_lastTime < 0 ? 0 : std::clamp(now - m_lastTime, 0.0f, 0.1f);
    m_lastTime = now;
    int live = 0;
    for (const Emitter& e : m_emitters)
        live += static_cast<int>(e.particles.size());
    // If the budget is lowered below the live count, this stops at zero: living particles run out
    // their lives and only new ones are held back.
    int budgetLeft = std::max(settings.particleBudget - live, 0);
    for (ParticleSystem* ps : m_systems) {
        Emitter* e = nullptr;
        for (Emitter& cand : m_emitters)
            if (cand.system.get() == ps) e = &cand;
        if (!e) {
            // A system that isn't playing gets no new emitter, but one that already has an emitter
            // goes on to be marked as seen, so its last particles can fade out after it stops.
            if (!ps->isPlaying()) continue;
            m_emitters.emplace_back();
            e = &m_emitters.back();
            e->system = ps;
            // Seeded by the effect's identity, not its address: screenshots repeat run to run.
            e->rng = static_cast<uint32_t>(ps->GetInstanceID()) * 2654435761u | 1u;
            e->playCount = ps->playCount() - 1;  // a new emitter starts as a fresh play
        }
        e->seenFrame = m_frame;
        if (e->playCount != ps->playCount()) {
            // A restart: the old particles go and the burst fires again.
            e->playCount = ps->playCount();
            // The cleared particles were counted as live above, so their places go back to the
            // budget before the new burst.
            budgetLeft += static_cast<int>(e->particles.size());
            e->particles.clear();
            e->burstDone = false;
            e->emitCarry = 0;
        }
        if (!ps->isPlaying()) continue;
        const LookProfile prof = ProfileOf(ps->look);
        // Smaller budgets thin each effect rather than cutting off the later ones: with a budget
        // of 2000 an Explosion spawns 18 particles instead of 26.
        const float scale = settings.particleBudget >= 3000   ? 1.0f
                            : settings.particleBudget >= 1500 ? 0.7f
                                                              : 0.4f;
        if (!e->burstDone) {
            e->burstDone = true;
            SpawnParticles(*e,
                           std::max(1, static_cast<int>(static_cast<float>(prof.burst) * scale)),
                           *ps, budgetLeft);
            // The max of 1 above gives even a look without a burst one particle; it is removed
            // here, and the rate below does the emitting.
            if (prof.burst == 0) e->particles.clear();
        }
        if (prof.rate > 0 && (ps->loop || ps->time() < ps->duration)) {
            // The fraction is carried between frames, or low rates would never emit. At 28 per
            // second and 60 frames per second the carry goes 0.47, 0.93, 1.4, so the third frame
            // spawns one and keeps 0.4.
            e->emitCarry += prof.rate * scale * dt;
            const int n = static_cast<int>(e->emitCarry);
            e->emitCarry -= static_cast<float>(n);
            SpawnParticles(*e, n, *ps, budgetLeft);
        }
    }
    // Step, and drop emitters whose system is gone or stopped showing.
    m_particleGpu.clear();
    for (size_t i = 0; i < m_emitters.size();) {
        Emitter& e = m_emitters[i];
        if (!e.system || e.seenFrame != m_frame) {
            // The last emitter takes the freed place and i stays put, so the one moved in is
            // checked next. The order of emitters isn't kept.
            m_emitters[i] = std::move(m_emitters.back());
            m_emitters.pop_back();
            continue;
        }
        // Survivors are packed to the front in place. keep never passes k, so no particle is
        // overwritten before it is read.
        size_t keep = 0;
        for (size_t k = 0; k < e.particles.size(); ++k) {
            Particle p = e.particles[k];
            p.age += dt;
            if (p.age >= p.life) continue;
            p.vel.y += p.gravity * dt;
            // Drag in this form stays between 0 and 1 for any step, so it slows a particle without
            // reversing it: at dt 0.1 the factor is about 0.85.
            p.vel *= 1.0f / (1.0f + 1.8f * dt);
            p.pos += p.vel * dt;
            if (p.pos.y < 0.05f) {
                p.pos.y = 0.05f;
                p.vel.y = -p.vel.y * 0.3f;
            }
            e.particles[keep++] = p;
            const float u = p.age / p.life;
            const float size = p.size0 + (p.size1 - p.size0) * u;
            // The fade starts slowly and ends fast: 75% of the opacity is left at half the life,
            // 19% at nine tenths.
            const float alpha = p.color.a * (1.0f - u * u);
            m_particleGpu.push_back(
                {{p.pos.x, p.pos.y, p.pos.z, size}, {p.color.r, p.color.g, p.color.b, alpha}});
        }
        e.particles.resize(keep);
        ++i;
    }
}

void GlesBackend::DrawParticles(const View& from, const ViewFrame& v,
                                const RenderSettings& settings, RenderStats& stats) {
    if (m_particleGpu.empty()) return;
    glUseProgram(m_particleProgram);
    glUniformMatrix4fv(m_pViewProj, 1, GL_FALSE, v.viewProj);
    const float rr[3] = {v.right.x, v.right.y, v.right.z}, uu[3] = {v.up.x, v.up.y, v.up.z};
    glUniform3fv(m_pRight, 1, rr);
    glUniform3fv(m_pUp, 1, uu);
    // The focus in the units the shader compares in: camera-space x/z and y/z.
    const Vec3 rel = from.focus - from.eye;
    const float depth = Vec3::Dot(rel, v.forward);
    // A focus at or before the near plane is ignored, which also keeps the divisions by depth
    // below away from zero.
    const bool focus = from.hasFocus && depth > v.nearClip;
    const float fx = focus ? Vec3::Dot(rel, v.right) / depth : 0,
                fy = focus ? Vec3::Dot(rel, v.up) / depth : 0;
    glUniform4f(m_pFocus, fx, fy, depth, focus ? 1.0f : 0.0f);
    // The last two values undo the projection, turning screen coordinates from -1 to 1 back into
    // x/z and y/z.
    glUniform4f(m_pFocusArea, static_cast<float>(v.viewW), static_cast<float>(v.viewH),
                v.aspect / v.ty, 1.0f / v.ty);
    // Without a focus the second radius is 1, not 0, because the smoothstep in kParticleVs is
    // undefined when its two edges are equal.
    glUniform2f(m_pFocusRadius, focus ? from.focusRadius / depth : 0.0f,
                focus ? from.focusRadius : 1.0f);
    const std::vector<ParticleGpu>& drawn =
        LimitParticleCoverage(m_particleGpu, from.eye, v, std::max(settings.particleCoverage, 0.0f),
                              m_particleDraw, stats.particleScreens);
    if (drawn.empty()) return;
    glBindVertexArray(m_particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, m_particleVbo);
    // Growing to twice the need keeps a rising particle count from reallocating each time.
    if (drawn.size() > m_particleCapacity) {
        m_particleCapacity = drawn.size() * 2;
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(m_particleCapacity * sizeof(ParticleGpu)), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(drawn.size() * sizeof(ParticleGpu)),
                    drawn.data());
    // The index buffer binding belongs to the bound vertex array, so this has to follow
    // glBindVertexArray.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_meshIbo[kMeshPlane]);
    glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(drawn.size()));
    ++stats.drawCalls;
    stats.particles = static_cast<int>(drawn.size());
}

// The result is the kept buffer itself, valid until the next call. It is cleared first, so all
// must be another vector. covered reports the screens before any thinning.
const std::vector<ParticleGpu>& LimitParticleCoverage(const std::vector<ParticleGpu>& all, Vec3 eye,
                                                      const ViewFrame& v, float screens,
                                                      std::vector<ParticleGpu>& kept,
                                                      float& covered) {
    // Only the particles on the screen go to the GPU (most of the arena's effects are off it).
    // Each one's share of the screen: its quad's height in screen heights, squared, over the
    // aspect ratio.
    kept.clear();
    double total = 0;
    for (const ParticleGpu& p : all) {
        const Vec3 rel{p.posSize[0] - eye.x, p.posSize[1] - eye.y, p.posSize[2] - eye.z};
        const float depth = Vec3::Dot(rel, v.forward);
        const float radius = p.posSize[3] * 0.71f;  // around the quad's corners
        if (depth + radius <= v.nearClip) continue;
        // Particles that straddle the near plane are measured as if on it, so the divisions below
        // stay bounded.
        const float d = std::max(depth, v.nearClip);
        const float x = Vec3::Dot(rel, v.right) * v.ty / (v.aspect * d);
        const float y = Vec3::Dot(rel, v.up) * v.ty / d;
        const float r = radius * v.ty / d;
        if (std::fabs(x) > 1 + r / v.aspect || std::fabs(y) > 1 + r) continue;
        // Screen coordinates span 2, hence the half: size 2 at depth 10 with v.ty 1 is a tenth of
        // the screen high, and at aspect 2 covers 0.005 of it.
        const float side = p.posSize[3] * v.ty / (2.0f * d);
        total += static_cast<double>(side * side / v.aspect);
        kept.push_back(p);
    }
    covered = static_cast<float>(total);
    if (total <= static_cast<double>(screens)) return kept;
    // Over the limit: an even spread of them, every effect thinned alike, so the look of each
    // stays and the cost is bounded.
    const double share = static_cast<double>(screens) / total;
    // With a share of 0.25 the carry reaches 1 at every fourth particle, and that one is kept. A
    // limit of zero keeps none.
    double carry = 0;
    size_t n = 0;
    for (const ParticleGpu& p : kept) {
        carry += share;
        if (carry >= 1.0) {
            carry -= 1.0;
            kept[n++] = p;
        }
    }
    kept.resize(n);
    return kept;
}

}  // namespace vorx::gles
