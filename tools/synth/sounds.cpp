/*
 * Renders each of the game's effects, jingles and music loops from a fixed recipe and returns them
 * as a named list. An effect is computed sample by sample, gets extra layers mixed in, and is then
 * levelled and faded. Jingles and melodic effects place notes in a buffer and cut it to a fixed
 * length before the same finish. The loops are levelled but not faded, since a fade would be heard
 * at every repeat. Noise, phases and filters carry state from one sample to the next, so samples
 * must be computed in order, and fixed seeds make each run repeat the last.
 */
#include "tools/synth/sounds.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "tools/synth/instruments.h"

namespace synth {
namespace {

// A buffer of `seconds`, sample by sample from `f(t)`.
template <class F>
Buffer Render(double seconds, F&& f) {
    // Calls `f` once per sample in rising time. The recipes advance phases, filters and noise
    // inside `f`, so a skipped, repeated or reordered call would change the sound.
    Buffer b(static_cast<size_t>(Samples(seconds)), 0.0);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = f(At(static_cast<int>(i)));
    return b;
}

// Finishing touches every effect gets: peak level and click-free edges.
Buffer Finish(Buffer b, double peak = 0.9, double fadeIn = 0.0015, double fadeOut = 0.02) {
    // Levelled before fading, so a loudest sample inside a faded edge ends up below `peak`.
    Normalize(b, peak);
    Fade(b, fadeIn, fadeOut);
    return b;
}

// Short decaying partials: a struck metal or glass body.
struct Partial {
    // `decay` is a time constant in seconds: the partial falls to about 37% in that time.
    double hz, decay, gain;
};
// Each call advances the phases by one sample, so call it once per sample and keep `phases`
// outside the lambda. `phases` needs at least as many entries as `partials`; the index is not
// checked.
double Partials(const std::vector<Partial>& partials, std::vector<Phase>& phases, double t,
                double pitch = 1) {
    double v = 0;
    for (size_t k = 0; k < partials.size(); ++k)
        v += SineWave(phases[k].Step(partials[k].hz * pitch)) * partials[k].gain *
             Exp(-t / partials[k].decay);
    return v;
}

// Debris: `count` little noise bursts scattered over `spread` seconds (denser at the start).
Buffer Debris(uint64_t seed, int count, double seconds, double spread, double lowHz,
              double highHz) {
    Buffer out(static_cast<size_t>(Samples(seconds)), 0.0);
    // This source only chooses the properties of the grains. The order of its draws (start, pitch,
    // decay, gain) is part of the sound.
    Noise pick(seed);
    for (int g = 0; g < count; ++g) {
        const double u = pick.Unit();
        // Squaring crowds the grains towards the start: u = 0.5 lands at a quarter of `spread`, so
        // about half of them fall in the first quarter.
        const double start = spread * u * u;
        const double hz = lowHz + (highHz - lowHz) * pick.Unit();
        const double decay = 0.006 + 0.03 * pick.Unit();
        // Later grains are quieter, down to 30% at the end of `spread`, which must not be zero.
        const double gain = (0.3 + 0.7 * pick.Unit()) * (1 - 0.7 * start / spread);
        // A separate seed for each grain keeps its noise independent of how long the earlier
        // grains were.
        Noise n(seed * 977 + static_cast<uint64_t>(g));
        Filter f;
        // Six time constants bring the envelope down to about 0.25%, so the grain ends without a
        // click.
        Buffer grain = Render(decay * 6, [&](double t) {
            return f.Band(n.Next(), hz, 2.0) * Percussive(t, 0.0005, decay);
        });
        MixInto(out, grain, Samples(start), gain);
    }
    // A late grain can grow the buffer past `seconds`; this cuts it back so that callers can rely
    // on the length.
    out.resize(static_cast<size_t>(Samples(seconds)));
    return out;
}

// An explosion: a falling sub thump, noise behind a closing filter and crackle. `size` scales
// the length of every part.
Buffer Explosion(uint64_t seed, double seconds, double size, double crackle) {
    // `size` stretches the time constants but not the buffer, which stays at `seconds`. The result
    // is not levelled, so callers must do that after adding their own layers.
    Noise n(seed);
    Filter lp, lp2;
    Phase sub;
    Buffer b = Render(seconds, [&](double t) {
        // The thump falls from 122 Hz towards 32 Hz, while the noise cutoff closes from 3380 Hz
        // towards 180 Hz at the same rate.
        const double hz = 32 + 90 * Exp(-t / (0.05 * size));
        const double thump = SineWave(sub.Step(hz)) * Percussive(t, 0.002, 0.12 * size);
        const double cutoff = 180 + 3200 * Exp(-t / (0.05 * size));
        const double roar =
            lp2.Low(lp.Low(n.Next(), cutoff), cutoff * 1.5) * Percussive(t, 0.002, 0.16 * size);
        return SoftClip(1.4 * thump + 2.2 * roar);
    });
    // `crackle` sets both the number and the loudness of the grains: 1.3 gives 39 grains at a gain
    // of 0.65. They are added after the soft clip, so the sum may exceed 1.
    MixInto(b, Debris(seed + 7, static_cast<int>(30 * crackle), seconds, seconds * 0.6, 900, 4000),
            0, 0.5 * crackle);
    return b;
}

// --- Weapons and impacts ------------------------------------------------------------------------

Buffer Fire() {
    Noise n(11);
    Filter lp;
    Phase body;
    return Finish(Render(0.3, [&](double t) {
        // Falls from 188 Hz towards 48 Hz. The noise closes faster than the pitch drops, leaving
        // the thump to carry the end.
        const double hz = 48 + 140 * Exp(-t / 0.035);
        const double thump = SineWave(body.Step(hz)) * Percussive(t, 0.002, 0.07);
        const double blast =
            lp.Low(n.Next(), 350 + 4500 * Exp(-t / 0.025)) * Percussive(t, 0.001, 0.05);
        return SoftClip(1.6 * thump + 1.5 * blast);
    }));
}

Buffer MissileLoop() {
    // Built to loop: the noise repeats with the loop, the flutter and the tones make whole cycles
    // in it, and the filters run over it twice so their state at the seam is the steady one.
    const double seconds = 0.5;
    // 11025 samples. The tones at 220 and 330 Hz make 110 and 165 whole cycles in them. A new
    // length must keep all three rates whole: 0.45 s would give 7.2 flutter cycles and a jump at
    // the seam.
    const int length = Samples(seconds);
    Noise n(23);
    // Drawn once and stored, so that both passes filter the same noise; drawing inside the loop
    // would break the match at the seam.
    Buffer noise(static_cast<size_t>(length));
    for (double& v : noise)
        v = n.Next();
    Filter hiss, rumble;
    Phase tone, tone2;
    Buffer out(static_cast<size_t>(length), 0.0);
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < length; ++i) {
            // Time restarts with each pass but the filters and phases run on. The second pass
            // overwrites the first, which only serves to settle the filters.
            const double t = At(i);
            const double flutter = Sin(2 * kPi * 16 * t);  // 8 whole cycles in the loop
            const double h = hiss.Band(noise[static_cast<size_t>(i)], 1500 + 250 * flutter, 1.4);
            const double r = rumble.Low(noise[static_cast<size_t>(i)], 220);
            const double hum = SineWave(tone.Step(220)) * 0.5 + SineWave(tone2.Step(330)) * 0.3;
            out[static_cast<size_t>(i)] = h * (0.85 + 0.15 * flutter) + 0.9 * r + 0.06 * hum;
        }
    // Only levelled: the fades in Finish would make a dip at each repeat.
    Normalize(out, 0.8);
    return out;
}

Buffer ImpactBuilding() {
    return Finish(Explosion(31, 0.6, 1.0, 1.0));
}

Buffer ImpactChip() {
    Noise n(41);
    Filter bp;
    Phase a, b;
    // The knock slides from 360 Hz to 280 Hz under a crack of noise that dies away in a few
    // hundredths of a second.
    Buffer out = Render(0.25, [&](double t) {
        const double crack = bp.Band(n.Next(), 2300, 1.3) * Percussive(t, 0.0005, 0.02);
        const double knock =
            SineWave(a.Step(280 + 80 * Exp(-t / 0.02))) * Percussive(t, 0.001, 0.045) +
            SineWave(b.Step(730)) * 0.4 * Percussive(t, 0.001, 0.025);
        return 2.0 * crack + knock;
    });
    // The debris has the same length as the base, so mixing it at 0 does not lengthen the sound.
    MixInto(out, Debris(43, 10, 0.25, 0.18, 1500, 4500), 0, 0.35);
    return Finish(out);
}

Buffer ImpactTank() {
    Noise n(51);
    Filter hp;
    // One phase for each entry of `metal`; the two must grow together.
    std::vector<Phase> ph(4);
    // The frequencies are not whole multiples of the lowest, which makes the ring metallic, and
    // the higher ones die sooner.
    const std::vector<Partial> metal = {
        {523, 0.12, 1.0}, {1187, 0.08, 0.7}, {1960, 0.05, 0.5}, {2870, 0.03, 0.4}};
    return Finish(Render(0.3, [&](double t) {
        const double burst = hp.High(n.Next(), 2500) * Percussive(t, 0.0005, 0.015);
        // The outer envelope multiplies the partials' own decay: for the lowest, 0.12 s and 0.2 s
        // combine into a time constant of 0.075 s.
        return 1.5 * burst + Partials(metal, ph, t) * Percussive(t, 0.001, 0.2);
    }));
}

Buffer ImpactDeflect() {
    Noise n(61);
    Filter hp;
    Phase a, b;
    return Finish(Render(0.35, [&](double t) {
        // The ricochet's whine slides down as it flies off.
        const double hz = 1250 + 1150 * Exp(-t / 0.12);
        // The second tone is a fixed 2.76 times the first, so both slide together. The lower one
        // starts at 2400 Hz and is near 1673 Hz after 0.12 s.
        const double ping = SineWave(a.Step(hz)) * Percussive(t, 0.001, 0.1) +
                            SineWave(b.Step(hz * 2.76)) * 0.35 * Percussive(t, 0.001, 0.05);
        const double click = hp.High(n.Next(), 3000) * Percussive(t, 0.0003, 0.006);
        return ping + 1.2 * click;
    }));
}

Buffer ImpactArea() {
    Noise n(71);
    Filter lp, bp;
    Phase sub;
    Buffer out = Render(1.0, [&](double t) {
        const double thump =
            SineWave(sub.Step(28 + 60 * Exp(-t / 0.09))) * Percussive(t, 0.004, 0.3);
        // Roar and whoosh each take their own draw from `n` on every sample, so they hear
        // different noise. Swapping these two statements would change the output.
        const double roar =
            lp.Low(n.Next(), 150 + 2000 * Exp(-t / 0.09)) * Percussive(t, 0.003, 0.35);
        const double whoosh = bp.Band(n.Next(), 700, 0.8) * Percussive(t, 0.02, 0.12);
        return SoftClip(1.6 * thump + 2.4 * roar + 0.6 * whoosh);
    });
    MixInto(out, Debris(73, 40, 1.0, 0.7, 700, 3500), 0, 0.4);
    // The roar is still at about 6% of its envelope after 1 s, hence a longer fade-out than the
    // default.
    return Finish(out, 0.9, 0.0015, 0.1);
}

Buffer TankExplode() {
    Buffer out = Explosion(81, 0.9, 1.4, 1.3);
    std::vector<Phase> ph(3);
    const std::vector<Partial> ring = {{410, 0.2, 1.0}, {1030, 0.12, 0.6}, {1720, 0.08, 0.4}};
    // The ring lasts 0.6 s inside a 0.9 s explosion, so the length stays the same. It goes in
    // before Finish so that the peak is measured on the sum.
    MixInto(out, Render(0.6, [&](double t) { return Partials(ring, ph, t) * 0.25; }), 0);
    return Finish(out, 0.92, 0.0015, 0.1);
}

// --- Buildings and rams -------------------------------------------------------------------------

Buffer Crush() {
    Noise n(91);
    Filter lp, lp2;
    Phase thud;
    Buffer out = Render(0.8, [&](double t) {
        // Two low-passes in series darken the noise more steeply than one, and the 15 ms attack
        // lets the thud speak first.
        const double rumble =
            lp2.Low(lp.Low(n.Next(), 420), 600) * Percussive(t, 0.015, 0.25) * 2.5;
        const double low = SineWave(thud.Step(58)) * Percussive(t, 0.003, 0.12);
        return rumble + low;
    });
    MixInto(out, Debris(93, 55, 0.8, 0.55, 400, 2800), 0, 0.55);
    // The long fade-out covers the rumble, which decays slowly.
    return Finish(out, 0.9, 0.0015, 0.12);
}

Buffer RamBounce() {
    Noise n(101);
    Filter lp;
    Phase body;
    std::vector<Phase> ph(3);
    const std::vector<Partial> shell = {{310, 0.06, 0.7}, {742, 0.045, 0.45}, {1283, 0.03, 0.3}};
    // The thud falls from 135 Hz to 95 Hz. The shell partials need no envelope here because each
    // has its own decay.
    return Finish(Render(0.3, [&](double t) {
        const double thud =
            SineWave(body.Step(95 + 40 * Exp(-t / 0.02))) * Percussive(t, 0.001, 0.07);
        const double click = lp.Low(n.Next(), 2200) * Percussive(t, 0.0005, 0.01);
        return 1.3 * thud + Partials(shell, ph, t) + click;
    }));
}

Buffer RamSmash() {
    // `grit` is separate from `n`, so the loudness draws do not shift the crunch noise.
    Noise n(111), grit(113);
    Filter bp;
    Phase body;
    // Holds the current loudness between draws. Samples(0.007) is 154, so a new value from 0.3 to
    // 1 is drawn every 154 samples, the first at sample 0, which replaces this starting value.
    double grain = 1;
    int sample = 0;
    Buffer out = Render(0.45, [&](double t) {
        // Crunch: noise whose loudness jumps every few milliseconds.
        if (sample++ % Samples(0.007) == 0) grain = 0.3 + 0.7 * grit.Unit();
        const double crunch = bp.Band(n.Next(), 850, 0.8) * grain * Percussive(t, 0.001, 0.12);
        const double thump = SineWave(body.Step(80)) * Percussive(t, 0.001, 0.09);
        return 1.8 * crunch + 1.2 * thump;
    });
    MixInto(out, Debris(117, 18, 0.45, 0.3, 800, 3500), 0, 0.5);
    return Finish(out);
}

// --- Pickups and progress -----------------------------------------------------------------------

Buffer PickupArea() {
    Phase carrier, mod;
    Noise n(121);
    Buffer out = Render(0.55, [&](double t) {
        // 2^1.585 is about 3, so the pitch triples in 0.35 s and the clamp then holds it. The rise
        // is even in pitch, not in hertz: halfway, at 0.175 s, it is near 572 Hz.
        const double hz = 330 * Exp2(std::min(t, 0.35) / 0.35 * 1.585);  // up to 990 Hz
        const double index = 1.6 * Exp(-t / 0.25);
        // Stepped first and read through value() below, because the modulation is added in
        // radians, as for the Bell instrument.
        carrier.Step(hz);
        const double m = SineWave(mod.Step(hz * 2)) * index;
        const double tremolo = 0.8 + 0.2 * Sin(2 * kPi * 18 * t);
        return Sin(2 * kPi * carrier.value() + m) * tremolo * Window(t, 0, 0.55, 0.01, 0.2);
    });
    // Sparkles on top.
    Play(out, Instrument::Bell,
         {{0.12, 0.05, 96, 0.25}, {0.22, 0.05, 100, 0.2}, {0.32, 0.05, 103, 0.2}});
    // The last bell would ring until 1.27 s, so the buffer is cut back and Finish fades the new
    // edge.
    out.resize(static_cast<size_t>(Samples(0.55)), 0.0);
    return Finish(out, 0.85);
}

Buffer PickupSpeed() {
    Noise n(131);
    Filter bp;
    Buffer out = Render(0.45, [&](double t) {
        const double hz = 300 * Exp2(t / 0.3 * 4);  // four octaves up
        return bp.Band(n.Next(), hz, 3.0) * Window(t, 0, 0.45, 0.02, 0.2) * 2.5;
    });
    // The last note is over at 0.25 s, release included, so the buffer keeps its 0.45 s and needs
    // no resize.
    Play(out, Instrument::SoftSquare,
         {{0.0, 0.05, 84, 0.4}, {0.06, 0.05, 91, 0.4}, {0.12, 0.08, 96, 0.4}});
    return Finish(out, 0.85);
}

Buffer PickupLevel() {
    Buffer out;
    Play(out, Instrument::Pluck,
         {{0.0, 0.08, 88, 0.8}, {0.07, 0.08, 92, 0.8}, {0.14, 0.2, 95, 0.9}});
    // Enters with the last pluck, an octave above the first note.
    Play(out, Instrument::Bell, {{0.14, 0.2, 100, 0.35}});
    // Both tails run past 0.55 s; the cut fixes the length and the 0.08 s fade hides it.
    out.resize(static_cast<size_t>(Samples(0.55)), 0.0);
    return Finish(out, 0.85, 0.001, 0.08);
}

Buffer LevelUp() {
    Buffer out;
    const double notes[] = {72, 76, 79, 84, 88, 91};
    std::vector<NoteEvent> run;
    // Notes start every 65 ms but are held for 70 ms, so they overlap slightly. Velocity climbs
    // from 0.6 to 0.9 and the last note is held longer.
    for (int i = 0; i < 6; ++i)
        run.push_back({0.065 * i, i == 5 ? 0.25 : 0.07, notes[i], 0.6 + 0.06 * i});
    Play(out, Instrument::SoftSquare, run);
    // The run ends at about 0.625 s; the silence added here before Echo gives the repeats room to
    // ring.
    out.resize(static_cast<size_t>(Samples(0.85)), 0.0);
    Echo(out, 0.11, 0.35, 0.4);
    return Finish(out, 0.85, 0.001, 0.1);
}

Buffer Kill() {
    Buffer out;
    // The second bell is seven semitones above the first, a rising fifth.
    Play(out, Instrument::Bell, {{0.0, 0.1, 79, 0.8}, {0.09, 0.25, 86, 0.9}});
    out.resize(static_cast<size_t>(Samples(0.6)), 0.0);
    return Finish(out, 0.85, 0.001, 0.12);
}

Buffer Death() {
    Noise n(141);
    Filter lp, boom;
    Phase saw, sub;
    return Finish(Render(1.1,
                         [&](double t) {
                             // Falls from 330 Hz towards 70 Hz. SawWave gets the increment of the
                             // current sample, so its band limiting follows the slide.
                             const double hz = 70 + 260 * Exp(-t / 0.3);
                             const double tremolo = 0.75 + 0.25 * Sin(2 * kPi * 7 * t);
                             // The filter closes as the pitch falls, from 2000 Hz towards 300 Hz,
                             // so the tone darkens as it sinks.
                             const double tone = lp.Low(SawWave(saw.Step(hz), hz / kRate),
                                                        300 + 1700 * Exp(-t / 0.4)) *
                                                 Window(t, 0, 1.1, 0.01, 0.5) * tremolo;
                             const double hit =
                                 boom.Low(n.Next(), 500) * Percussive(t, 0.002, 0.12) * 2 +
                                 SineWave(sub.Step(50)) * Percussive(t, 0.002, 0.15);
                             return SoftClip(tone + hit);
                         }),
                  0.85, 0.0015, 0.2);
}

// --- Clocks -------------------------------------------------------------------------------------

Buffer RespawnTick() {
    Noise n(151);
    Filter hp;
    Phase a, b;
    // The envelopes rise in half a millisecond or less, so the fade-in is shortened to match; the
    // default 1.5 ms would dull the click.
    return Finish(Render(0.09,
                         [&](double t) {
                             return SineWave(a.Step(1150)) * Percussive(t, 0.0005, 0.018) +
                                    SineWave(b.Step(2400)) * 0.5 * Percussive(t, 0.0005, 0.01) +
                                    hp.High(n.Next(), 4000) * Percussive(t, 0.0002, 0.003);
                         }),
                  0.8, 0.0005, 0.02);
}

Buffer CountdownTick() {
    Phase a, b;
    // The window shuts at 0.16 s, so the default 0.02 s fade-out only touches silence.
    return Finish(Render(0.2,
                         [&](double t) {
                             return (SineWave(a.Step(660)) + 0.3 * SineWave(b.Step(1320))) *
                                    Window(t, 0, 0.16, 0.004, 0.06);
                         }),
                  0.8);
}

Buffer CountdownGo() {
    Buffer out;
    // Three notes at once form a major chord, and the bell below doubles its lowest note an octave
    // up.
    Play(out, Instrument::SoftSquare, {{0, 0.32, 81, 0.6}, {0, 0.32, 85, 0.5}, {0, 0.32, 88, 0.5}});
    Play(out, Instrument::Bell, {{0, 0.3, 93, 0.3}});
    // Cuts the bell, which would otherwise ring until 1.2 s.
    out.resize(static_cast<size_t>(Samples(0.5)), 0.0);
    return Finish(out, 0.85, 0.001, 0.15);
}

Buffer FinalTick() {
    Phase a;
    Filter lp;
    return Finish(Render(0.16,
                         [&](double t) {
                             // The frequency appears twice, in the step and in the increment;
                             // change both together.
                             return lp.Low(SquareWave(a.Step(988), 988.0 / kRate), 2600) *
                                    Window(t, 0, 0.12, 0.002, 0.04);
                         }),
                  0.8);
}

// --- End of match -------------------------------------------------------------------------------

Buffer Jingle(double seconds, const std::function<void(Buffer&)>& compose, double echo = 0.0) {
    // `compose` gets an empty buffer and runs before Jingle returns, so the lambdas may capture
    // locals by reference. It may write past `seconds`, since the resize trims or pads to the
    // exact length.
    Buffer out;
    compose(out);
    out.resize(static_cast<size_t>(Samples(seconds)), 0.0);
    // `echo` is the mix level, and zero skips the echo altogether. It runs after the resize and
    // before Finish, so the level accounts for the repeats.
    if (echo > 0) Echo(out, 0.13, 0.3, echo);
    return Finish(out, 0.88, 0.001, 0.2);
}

Buffer EndWin() {
    return Jingle(
        1.4,
        [](Buffer& b) {
            // Three rising notes lead into the held chord. Events without a fourth value use the
            // default velocity of 0.8, and the chord gets a lower gain because its four notes add
            // up.
            Play(b, Instrument::Brass, {{0.0, 0.09, 72}, {0.1, 0.09, 76}, {0.2, 0.09, 79}});
            Play(b, Instrument::Brass,
                 {{0.32, 0.7, 72}, {0.32, 0.7, 76}, {0.32, 0.7, 79}, {0.32, 0.7, 84}}, 0.8);
            Play(b, Instrument::Bell, {{0.32, 0.4, 96, 0.3}});
        },
        0.25);
}

Buffer EndBlewUp() {
    // Rendered outside the lambda and mixed at half gain, so that the brass stays in front.
    Buffer boom = Explosion(161, 0.6, 1.0, 0.6);
    return Jingle(1.3, [&](Buffer& b) {
        MixInto(b, boom, 0, 0.5);
        // Four notes fall by one semitone each. They start 0.22 s apart and are held for 0.2 s, so
        // each release overlaps the next attack.
        Play(b, Instrument::Brass,
             {{0.25, 0.2, 67, 0.7},
              {0.47, 0.2, 66, 0.7},
              {0.69, 0.2, 65, 0.7},
              {0.91, 0.3, 64, 0.7}});
    });
}

Buffer EndBest() {
    return Jingle(
        1.7,
        [](Buffer& b) {
            Play(b, Instrument::Brass,
                 {{0.0, 0.08, 67},
                  {0.09, 0.08, 72},
                  {0.18, 0.08, 76},
                  {0.27, 0.12, 79},
                  {0.42, 0.08, 76},
                  {0.5, 0.08, 79}});
            Play(b, Instrument::Brass,
                 {{0.6, 0.8, 72}, {0.6, 0.8, 76}, {0.6, 0.8, 79}, {0.6, 0.8, 84}}, 0.8);
            // Eight bells 70 ms apart climb 96, 99, 102, 105 twice over the held chord.
            std::vector<NoteEvent> sparkle;
            for (int i = 0; i < 8; ++i)
                sparkle.push_back({0.6 + 0.07 * i, 0.05, 96.0 + (i % 4) * 3, 0.25});
            Play(b, Instrument::Bell, sparkle);
        },
        0.25);
}

Buffer EndNewBest() {
    return Jingle(
        1.4,
        [](Buffer& b) {
            Play(b, Instrument::Brass,
                 {{0.0, 0.08, 72}, {0.09, 0.08, 74}, {0.18, 0.08, 76}, {0.27, 0.08, 79}});
            // The same chord shape as in EndWin, two semitones higher.
            Play(b, Instrument::Brass,
                 {{0.38, 0.6, 74}, {0.38, 0.6, 78}, {0.38, 0.6, 81}, {0.38, 0.6, 86}}, 0.8);
            Play(b, Instrument::Bell, {{0.38, 0.3, 93, 0.3}, {0.52, 0.3, 98, 0.25}});
        },
        0.2);
}

Buffer EndDoBetter() {
    return Jingle(1.1, [](Buffer& b) {
        // Two notes falling by four semitones. The second has faded by 1.02 s, inside the 1.1 s
        // length.
        Play(b, Instrument::Brass, {{0.0, 0.3, 64, 0.7}, {0.4, 0.5, 60, 0.7}});
    });
}

Buffer EndMapDestroyed() {
    // The size of 1.6 gives the blast a slow decay, so it still sounds when the brass enters at
    // 0.35 s.
    Buffer boom = Explosion(171, 0.9, 1.6, 1.2);
    return Jingle(
        1.6,
        [&](Buffer& b) {
            MixInto(b, boom, 0, 0.6);
            Play(b, Instrument::Brass, {{0.35, 0.1, 72}, {0.47, 0.1, 79}});
            Play(b, Instrument::Brass,
                 {{0.6, 0.7, 72}, {0.6, 0.7, 76}, {0.6, 0.7, 79}, {0.6, 0.7, 84}}, 0.8);
        },
        0.2);
}

Buffer EndTimeOut() {
    return Jingle(1.3, [](Buffer& b) {
        // Two equal beeps, then a low chord whose release ends at 1.24 s, just inside the jingle.
        Play(b, Instrument::SoftSquare, {{0.0, 0.22, 81, 0.6}, {0.3, 0.22, 81, 0.6}});
        Play(b, Instrument::Brass, {{0.62, 0.5, 65}, {0.62, 0.5, 69}, {0.62, 0.5, 72}}, 0.8);
    });
}

// --- Interface ----------------------------------------------------------------------------------

Buffer UiPress() {
    Phase a;
    return Finish(Render(0.07,
                         [&](double t) {
                             // Drops from 1000 Hz towards 620 Hz with a 12 ms time constant, heard
                             // as a tap rather than a note.
                             return SineWave(a.Step(620 + 380 * Exp(-t / 0.012))) *
                                    Percussive(t, 0.0008, 0.018);
                         }),
                  0.7, 0.0005, 0.01);
}

// --- Music --------------------------------------------------------------------------------------

// The menu: a calm 120 bpm loop of four bars (A minor, F, C, G), pads under a plucked arpeggio.
Buffer MusicMenu() {
    const double beat = 0.5;
    const double bar = 4 * beat;
    // Four bars of 2 s, so 8 s. The buffer grows past this while notes are added, and the excess
    // is folded back at the end.
    const int length = Samples(4 * bar);
    // One row per bar; `roots` must keep the same order, as both are indexed by `c`.
    const double chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
    const double roots[4] = {33, 29, 36, 31};
    Buffer out;
    for (int c = 0; c < 4; ++c) {
        const double t0 = c * bar;
        std::vector<NoteEvent> pad, arp, bass;
        // Held for 1.9 s with a 0.6 s release, each pad fades out under the attack of the next
        // chord.
        for (double n : chords[c])
            pad.push_back({t0, bar - 0.1, n, 0.35});
        const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        // Eight notes per bar, 0.25 s apart, an octave above the pads. `pattern` picks the chord
        // tone, and even steps are louder.
        for (int i = 0; i < 8; ++i)
            arp.push_back(
                {t0 + i * beat / 2, 0.12, chords[c][pattern[i]] + 12, i % 2 ? 0.35 : 0.5});
        bass.push_back({t0, beat * 1.5, roots[c], 0.7});
        bass.push_back({t0 + beat * 2.5, beat, roots[c], 0.5});
        Play(out, Instrument::Pad, pad);
        Play(out, Instrument::Pluck, arp, 0.8);
        Play(out, Instrument::Bass, bass, 0.8);
        Play(out, Drum::Kick, {t0, t0 + 2 * beat}, 0.5);
        Play(out, Drum::Hat, {t0 + beat, t0 + 3 * beat}, 0.25);
    }
    // The arpeggio's echo rings over the seam like the rest.
    out.resize(static_cast<size_t>(length + Samples(1.0)), 0.0);
    // The delay is one and a half arpeggio steps, so the first repeat falls between notes. It must
    // run before the fold, or the repeats after the last bar would not reach the start.
    Echo(out, 0.375, 0.3, 0.3);
    FoldLoop(out, length);
    // Levelled last, because the folded tails add to the opening notes and can raise the peak.
    Normalize(out, 0.8);
    return out;
}

// The match: a driving 140 bpm loop of four bars (E minor, C, D, B), drums, an eighth-note bass
// and a short lead figure.
Buffer MusicMatch() {
    // At 140 bpm a beat is about 0.429 s, a bar 1.714 s and the whole loop about 6.86 s.
    const double beat = 60.0 / 140.0;
    const double bar = 4 * beat;
    const int length = Samples(4 * bar);
    const double roots[4] = {28, 24, 26, 23};
    const double stabs[4][3] = {{64, 67, 71}, {60, 64, 67}, {62, 66, 69}, {59, 63, 66}};
    const double lead[4][4] = {
        {76, 79, 81, 79}, {76, 72, 74, 76}, {78, 74, 76, 81}, {78, 75, 71, 75}};
    Buffer out;
    for (int c = 0; c < 4; ++c) {
        const double t0 = c * bar;
        std::vector<NoteEvent> bass, stab, riff;
        // Eighth notes on the bar's root, louder on the even steps; the seventh jumps up an
        // octave.
        for (int i = 0; i < 8; ++i)
            bass.push_back({t0 + i * beat / 2, beat / 2 - 0.04, roots[c] + (i == 6 ? 12 : 0),
                            i % 2 ? 0.6 : 0.8});
        for (double n : stabs[c])
            stab.push_back({t0, 0.12, n, 0.35});
        for (int i = 0; i < 4; ++i)
            riff.push_back({t0 + beat * (i == 3 ? 3.0 : i * 0.75 + 1.5), 0.14, lead[c][i], 0.45});
        Play(out, Instrument::Bass, bass);
        Play(out, Instrument::Brass, stab, 0.6);
        Play(out, Instrument::SoftSquare, riff, 0.5);
        Play(out, Drum::Kick, {t0, t0 + beat, t0 + 2 * beat, t0 + 3 * beat}, 0.8);
        Play(out, Drum::Snare, {t0 + beat, t0 + 3 * beat}, 0.6);
        std::vector<double> hats;
        // Each hat falls halfway between two bass notes, the first a quarter of a beat into the
        // bar.
        for (int i = 0; i < 8; ++i)
            hats.push_back(t0 + (i + 0.5) * beat / 2);
        Play(out, Drum::Hat, hats, 0.3);
        Play(out, Drum::OpenHat, {t0 + 3.5 * beat}, 0.25);
    }
    // One extra second is ample for the tails of the last bar, which FoldLoop then lays over the
    // first.
    out.resize(static_cast<size_t>(length + Samples(1.0)), 0.0);
    FoldLoop(out, length);
    Normalize(out, 0.8);
    return out;
}

}  // namespace

// Renders everything on each call and holds it all in memory. The name becomes the file name, so
// it must be unique or a later sound would overwrite an earlier one. Each recipe seeds its own
// noise, so adding or reordering entries leaves the other sounds unchanged; the order only decides
// how files are written and listed.
std::vector<Sound> AllSounds() {
    std::vector<Sound> s;
    s.push_back({"fire", Fire()});
    s.push_back({"missile_loop", MissileLoop()});
    s.push_back({"impact_building", ImpactBuilding()});
    s.push_back({"impact_chip", ImpactChip()});
    s.push_back({"impact_tank", ImpactTank()});
    s.push_back({"impact_deflect", ImpactDeflect()});
    s.push_back({"impact_area", ImpactArea()});
    s.push_back({"tank_explode", TankExplode()});
    s.push_back({"crush", Crush()});
    s.push_back({"ram_bounce", RamBounce()});
    s.push_back({"ram_smash", RamSmash()});
    s.push_back({"pickup_area", PickupArea()});
    s.push_back({"pickup_speed", PickupSpeed()});
    s.push_back({"pickup_level", PickupLevel()});
    s.push_back({"level_up", LevelUp()});
    s.push_back({"kill", Kill()});
    s.push_back({"death", Death()});
    s.push_back({"respawn_tick", RespawnTick()});
    s.push_back({"countdown_tick", CountdownTick()});
    s.push_back({"countdown_go", CountdownGo()});
    s.push_back({"final_tick", FinalTick()});
    s.push_back({"end_win", EndWin()});
    s.push_back({"end_blew_up", EndBlewUp()});
    s.push_back({"end_best", EndBest()});
    s.push_back({"end_new_best", EndNewBest()});
    s.push_back({"end_do_better", EndDoBetter()});
    s.push_back({"end_map_destroyed", EndMapDestroyed()});
    s.push_back({"end_time_out", EndTimeOut()});
    s.push_back({"ui_press", UiPress()});
    s.push_back({"music_menu", MusicMenu()});
    s.push_back({"music_match", MusicMatch()});
    return s;
}

}  // namespace synth
