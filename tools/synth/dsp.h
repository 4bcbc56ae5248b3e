#pragma once
// The synthesizer's building blocks: deterministic arithmetic (its own sine and exponential, so
// the output does not depend on the C library), a seeded noise source, oscillators, envelopes
// and filters. Everything is mono, in doubles, at kRate samples per second.

#include <cstdint>
#include <vector>

namespace synth {

inline constexpr int kRate = 22050;
inline constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<double>;

/// Samples in `seconds` (rounded down).
int Samples(double seconds);
/// Seconds at sample `i`.
inline double At(int i) {
    return static_cast<double>(i) / kRate;
}

// --- Arithmetic -------------------------------------------------------------------------------
double Sin(double x);
double Cos(double x);
/// 2^x.
double Exp2(double x);
/// e^x.
double Exp(double x);
/// Frequency of MIDI note `note` (69 = A4 = 440 Hz).
double NoteHz(double note);
/// A soft limiter: about x for small x, never beyond +-1.
double SoftClip(double x);

// --- Noise ------------------------------------------------------------------------------------
class Noise {
public:
    explicit Noise(uint64_t seed);
    /// Uniform in [-1, 1).
    double Next();
    /// Uniform in [0, 1).
    double Unit();

private:
    uint64_t m_state;
};

// --- Oscillators --------------------------------------------------------------------------------
/// A phase that advances by a frequency given per sample (so sweeps stay continuous).
class Phase {
public:
    /// Advances by `hz` for one sample; returns the phase before the step, in [0, 1).
    double Step(double hz);
    double value() const { return m_phase; }

private:
    double m_phase = 0;
};

double SineWave(double phase);
/// Band-limited sawtooth (PolyBLEP) for phase in [0, 1) advancing `increment` per sample.
double SawWave(double phase, double increment);
/// Band-limited square.
double SquareWave(double phase, double increment);
double TriangleWave(double phase);

// --- Envelopes ----------------------------------------------------------------------------------
/// Linear rise over `attack` seconds, then exponential fall with time constant `decay`.
double Percussive(double t, double attack, double decay);
/// 0 outside [start, end); inside, rises over `fadeIn` and falls over `fadeOut` seconds.
double Window(double t, double start, double end, double fadeIn, double fadeOut);

// --- Filters ----------------------------------------------------------------------------------
/// A state-variable filter (trapezoidal, stable at any cutoff).
class Filter {
public:
    struct Out {
        double low, band, high;
    };
    /// One sample through the filter at cutoff `hz` and resonance `q` (0.5 = none).
    Out Step(double in, double hz, double q = 0.707);
    double Low(double in, double hz, double q = 0.707) { return Step(in, hz, q).low; }
    double Band(double in, double hz, double q = 0.707) { return Step(in, hz, q).band; }
    double High(double in, double hz, double q = 0.707) { return Step(in, hz, q).high; }

private:
    double m_s1 = 0, m_s2 = 0;
};

// --- Buffers ----------------------------------------------------------------------------------
/// Adds `src` into `dst` from sample `offset` on, times `gain`, growing `dst` as needed.
void MixInto(Buffer& dst, const Buffer& src, int offset, double gain = 1);
/// Scales so the largest magnitude is `peak`; a silent buffer stays silent.
void Normalize(Buffer& b, double peak);
/// Fades the first `in` and last `out` seconds to avoid clicks.
void Fade(Buffer& b, double in, double out);
/// Folds everything from `length` on back onto the start, so the buffer loops seamlessly with
/// the tails of its last notes ringing into its first.
void FoldLoop(Buffer& b, int length);
/// A feedback echo: `delay` seconds, each repeat `feedback` times the last, mixed at `mix`.
void Echo(Buffer& b, double delay, double feedback, double mix);

}  // namespace synth
