/*
 * Renders single notes and drum hits into buffers of samples and mixes them onto a timeline.
 * Playing a melody renders every event separately, while playing a drum renders one hit and reuses
 * it at each time. Oscillator phases, filters and noise are local to each render, so no note
 * affects another and the result depends on the arguments alone.
 */
#include "tools/synth/instruments.h"

#include <algorithm>

namespace synth {

namespace {

// Release tails per instrument, seconds.
double Release(Instrument i) {
    // The tail lengthens the buffer in Note and sets the slope of Held. Pluck and Bell do not use
    // Held, so for them it is only room for the exponential decay.
    switch (i) {
        case Instrument::Pluck:
            return 0.35;
        case Instrument::Brass:
            return 0.12;
        case Instrument::Bell:
            return 0.9;
        case Instrument::SoftSquare:
            return 0.05;
        case Instrument::Pad:
            return 0.6;
        case Instrument::Bass:
            return 0.06;
    }
    // Nonzero, because Held divides by the release.
    return 0.1;
}

// Held-note envelope: attack, hold at 1, then a linear release of `release` after `length`.
double Held(double t, double attack, double length, double release) {
    // The order of the tests matters: each one relies on the earlier ones having failed. With a
    // length of 0.2 and a release of 0.12, the level at 0.26 s is 1 - 0.06 / 0.12 = 0.5. Keep
    // `length` at least as long as `attack`, or the level steps down when the attack ends.
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    if (t < length) return 1;
    return std::max(0.0, 1 - (t - length) / release);
}

}  // namespace

Buffer Note(Instrument instrument, double hz, double length, double velocity) {
    const double release = Release(instrument);
    Buffer out(static_cast<size_t>(Samples(length + release)), 0.0);
    Phase a, b, c;
    Filter f;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = At(static_cast<int>(i));
        double v = 0;
        switch (instrument) {
            case Instrument::Pluck: {
                const double env = Percussive(t, 0.003, 0.12 + 0.2 * length);
                v = TriangleWave(a.Step(hz)) * 0.8 + SineWave(b.Step(hz * 2)) * 0.25;
                v *= env;
                break;
            }
            case Instrument::Brass: {
                const double env = Held(t, 0.03, length, release);
                // Vibrato of 0.4% at 5.5 Hz starts after 0.15 s, so short notes stay straight. The
                // phase accumulates, so the change of pitch makes no jump in the wave.
                const double vib = t > 0.15 ? 1 + 0.004 * Sin(2 * kPi * 5.5 * t) : 1;
                const double h = hz * vib;
                // The increment given to SawWave must match the frequency given to Step. At 440 Hz
                // the two saws lie 2.64 Hz apart and beat at that rate.
                v = SawWave(a.Step(h * 1.003), h * 1.003 / kRate) +
                    SawWave(b.Step(h * 0.997), h * 0.997 / kRate);
                const double open = Percussive(t, 0.04, 0.25);
                // The cutoff opens from 1.5 to 6.5 times the pitch in 40 ms, then sinks back.
                v = f.Low(v * 0.5, hz * (1.5 + 5 * open), 0.9) * env;
                break;
            }
            case Instrument::Bell: {
                const double env = Percussive(t, 0.001, 0.3 + 0.3 * length);
                // Modulation depth in radians; as it fades, the bright strike settles into a plain
                // sine.
                const double index = 2.5 * Exp(-t / 0.15);
                const double mod = SineWave(b.Step(hz * 3.5)) * index;
                // Advanced first and read through value(), because the modulation is added in
                // radians, outside the cycle that a phase covers.
                a.Step(hz);
                v = Sin(2 * kPi * a.value() + mod) * env;
                break;
            }
            case Instrument::SoftSquare: {
                const double env = Held(t, 0.004, length, release);
                v = f.Low(SquareWave(a.Step(hz), hz / kRate), hz * 4) * env * 0.7;
                break;
            }
            case Instrument::Pad: {
                const double env = Held(t, 0.3, length, release);
                v = SawWave(a.Step(hz * 1.004), hz * 1.004 / kRate) +
                    SawWave(b.Step(hz * 0.996), hz * 0.996 / kRate) +
                    SawWave(c.Step(hz * 0.5), hz * 0.5 / kRate) * 0.5;
                // The cutoff sways between 400 and 1400 Hz, timed from the note's own start, so
                // the notes of a chord sway together.
                v = f.Low(v * 0.35, 900 + 500 * Sin(2 * kPi * 0.25 * t)) * env;
                break;
            }
            case Instrument::Bass: {
                const double env = Held(t, 0.004, length, release);
                const double pluck = Percussive(t, 0.002, 0.08);
                v = f.Low(SawWave(a.Step(hz), hz / kRate), hz * (2 + 8 * pluck), 1.2) * env;
                // Added after the filter, so the fundamental keeps its weight when the filter
                // closes.
                v += SineWave(b.Step(hz)) * env * 0.4;
                break;
            }
        }
        out[i] = v * velocity;
    }
    return out;
}

Buffer Hit(Drum drum, double velocity) {
    // Seeded by the drum's position in the enum, so each hit of a drum is identical; reordering
    // the enum changes the noise.
    Noise n(static_cast<uint64_t>(drum) + 101);
    Phase p;
    Filter f, g;
    const double seconds = drum == Drum::Kick ? 0.35 : drum == Drum::OpenHat ? 0.25 : 0.18;
    Buffer out(static_cast<size_t>(Samples(seconds)), 0.0);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = At(static_cast<int>(i));
        double v = 0;
        switch (drum) {
            case Drum::Kick: {
                // The pitch falls from 155 Hz towards 45 Hz.
                const double hz = 45 + 110 * Exp(-t / 0.03);
                v = SineWave(p.Step(hz)) * Percussive(t, 0.001, 0.14);
                v += f.Low(n.Next(), 1500) * Percussive(t, 0.0005, 0.006) * 0.5;
                v = SoftClip(v * 1.4);
                break;
            }
            case Drum::Snare: {
                const double tone = SineWave(p.Step(190)) * Percussive(t, 0.001, 0.04);
                const double rattle = f.Band(n.Next(), 2200, 0.6) * Percussive(t, 0.001, 0.07);
                v = tone * 0.6 + rattle * 1.4;
                break;
            }
            case Drum::Hat:
            case Drum::OpenHat: {
                const double decay = drum == Drum::Hat ? 0.025 : 0.09;
                v = f.High(n.Next(), 7000) * Percussive(t, 0.0005, decay);
                // A second high-pass in series steepens the cut; it needs its own filter because
                // each one carries state.
                v = g.High(v, 5000);
                break;
            }
        }
        out[i] = v * velocity;
    }
    return out;
}

// Overlapping notes add up, and `out` grows to hold the last release.
void Play(Buffer& out, Instrument instrument, const std::vector<NoteEvent>& notes, double gain) {
    for (const NoteEvent& e : notes)
        MixInto(out, Note(instrument, NoteHz(e.midi), e.length, e.velocity), Samples(e.start),
                gain);
}

void Play(Buffer& out, Drum drum, const std::vector<double>& times, double velocity, double gain) {
    const Buffer hit = Hit(drum, velocity);
    for (double t : times)
        MixInto(out, hit, Samples(t), gain);
}

}  // namespace synth
