/*
 * Sound is built here from a small math core, sources and filters that give one sample per call,
 * and operations that change whole buffers in place. Sine waves, note pitches, percussive decays
 * and filter coefficients all rest on Sin and Exp2. Noise, Phase and Filter carry state between
 * calls, so each independent stream needs its own object, stepped once per sample in time order.
 */
#include "tools/synth/dsp.h"

#include <algorithm>
#include <cmath>

namespace synth {

int Samples(double seconds) {
    return static_cast<int>(seconds * kRate);
}

// --- Arithmetic -------------------------------------------------------------------------------

double Sin(double x) {
    // Reduce to [-pi, pi], fold to [-pi/2, pi/2], then a Taylor polynomial to x^15 (error far
    // below 16-bit resolution). Only exact IEEE operations: the same bits on every machine.
    constexpr double kTwoPi = 2 * kPi;
    // Removes the nearest whole number of turns: 7 is 1.11 turns, so one goes and 0.717 is left.
    x -= kTwoPi * std::nearbyint(x / kTwoPi);
    if (x > kPi / 2) x = kPi - x;
    if (x < -kPi / 2) x = -kPi - x;
    const double x2 = x * x;
    double term = x;
    double sum = x;
    // Each term comes from the last: n = 1 multiplies by -x²/6 and n = 2 by -x²/20, so no
    // factorial is needed.
    for (int n = 1; n <= 7; ++n) {
        term *= -x2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double Cos(double x) {
    return Sin(x + kPi / 2);
}

double Exp2(double x) {
    if (x < -1000) return 0;
    // Keeps the result finite and the exponent within int.
    if (x > 1000) x = 1000;
    // floor, not truncation, keeps the fraction non-negative: -1.5 splits into -2 and 0.5, giving
    // 1.414 / 4 = 0.354.
    const double n = std::floor(x);
    const double f = (x - n) * 0.69314718055994530942;  // 2^frac = e^(frac ln 2), frac in [0, 1)
    double term = 1, sum = 1;
    for (int k = 1; k <= 14; ++k) {
        term *= f / k;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(n));
}

double Exp(double x) {
    return Exp2(x * 1.44269504088896340736);
}

double NoteHz(double note) {
    return 440.0 * Exp2((note - 69.0) / 12.0);
}

double SoftClip(double x) {
    if (x > 3) return 1;
    if (x < -3) return -1;
    // Reaches exactly 1 at x = 3 (3 * 36 / 108), so the curve meets the limits above without a
    // step.
    return x * (27 + x * x) / (27 + 9 * x * x);
}

// --- Noise ------------------------------------------------------------------------------------

Noise::Noise(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {
    // A zero state would stay zero through every shift and xor.
    if (m_state == 0) m_state = 1;
}

double Noise::Unit() {
    // xorshift64*: 53 high bits make the double.
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    const uint64_t r = m_state * 0x2545F4914F6CDD1Dull;
    return static_cast<double>(r >> 11) * (1.0 / 9007199254740992.0);
}

double Noise::Next() {
    return Unit() * 2 - 1;
}

// --- Oscillators --------------------------------------------------------------------------------

double Phase::Step(double hz) {
    const double before = m_phase;
    m_phase += hz / kRate;
    // floor also wraps negative steps and steps longer than a cycle into range.
    m_phase -= std::floor(m_phase);
    return before;
}

double SineWave(double phase) {
    return Sin(2 * kPi * phase);
}

namespace {
// The PolyBLEP correction around a discontinuity at phase 0.
double Blep(double t, double dt) {
    if (dt <= 0) return 0;
    // Over the sample after the jump the correction runs from -1 to 0, and over the one before it
    // from 0 to 1. A saw therefore passes through 0 at the wrap instead of leaping from 1 to -1.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}
}  // namespace

double SawWave(double phase, double increment) {
    return 2 * phase - 1 - Blep(phase, increment);
}

double SquareWave(double phase, double increment) {
    double v = phase < 0.5 ? 1 : -1;
    v += Blep(phase, increment);
    // Moves the falling edge at 0.5 to phase 0, where Blep expects it; subtracted because this
    // edge goes down.
    double shifted = phase + 0.5;
    shifted -= std::floor(shifted);
    v -= Blep(shifted, increment);
    return v;
}

double TriangleWave(double phase) {
    return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
}

// --- Envelopes ----------------------------------------------------------------------------------

double Percussive(double t, double attack, double decay) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    // decay is the time to fall to 1/e, about 0.37. A zero attack lands here at t = 0 with gain 1,
    // never dividing by it.
    return Exp(-(t - attack) / decay);
}

double Window(double t, double start, double end, double fadeIn, double fadeOut) {
    if (t < start || t >= end) return 0;
    double g = 1;
    if (fadeIn > 0 && t - start < fadeIn) g = (t - start) / fadeIn;
    // Where the fades overlap the lower gain wins, so neither is cut short.
    if (fadeOut > 0 && end - t < fadeOut) g = std::min(g, (end - t) / fadeOut);
    return g;
}

// --- Filters ----------------------------------------------------------------------------------

Filter::Out Filter::Step(double in, double hz, double q) {
    // Keeps w below a quarter turn, where Cos(w) would reach 0 and g would blow up.
    hz = std::clamp(hz, 10.0, kRate * 0.45);
    const double w = kPi * hz / kRate;
    const double g = Sin(w) / Cos(w);
    const double k = 1 / std::max(q, 0.05);
    const double a1 = 1 / (1 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = in - m_s2;
    const double v1 = a1 * m_s1 + a2 * v3;
    const double v2 = m_s2 + a2 * m_s1 + a3 * v3;
    // The states advance only after v1 and v2 have been worked out from their old values.
    m_s1 = 2 * v1 - m_s1;
    m_s2 = 2 * v2 - m_s2;
    return {v2, v1, in - k * v1 - v2};
}

// --- Buffers ----------------------------------------------------------------------------------

void MixInto(Buffer& dst, const Buffer& src, int offset, double gain) {
    if (offset < 0) offset = 0;
    const size_t need = static_cast<size_t>(offset) + src.size();
    if (dst.size() < need) dst.resize(need, 0.0);
    for (size_t i = 0; i < src.size(); ++i)
        dst[static_cast<size_t>(offset) + i] += src[i] * gain;
}

void Normalize(Buffer& b, double peak) {
    double m = 0;
    for (double v : b)
        m = std::max(m, std::fabs(v));
    // A silent buffer stays as it is; there is no peak to divide by.
    if (m <= 0) return;
    const double k = peak / m;
    for (double& v : b)
        v *= k;
}

void Fade(Buffer& b, double in, double out) {
    const int n = static_cast<int>(b.size());
    const int fi = std::min(n, Samples(in));
    const int fo = std::min(n, Samples(out));
    for (int i = 0; i < fi; ++i)
        b[static_cast<size_t>(i)] *= static_cast<double>(i) / fi;
    for (int i = 0; i < fo; ++i)
        b[static_cast<size_t>(n - 1 - i)] *= static_cast<double>(i) / fo;
}

void FoldLoop(Buffer& b, int length) {
    if (length <= 0) return;
    if (static_cast<int>(b.size()) < length) b.resize(static_cast<size_t>(length), 0.0);
    // The tail wraps onto the start, as often as needed: with length 4, samples 4 and 8 both add
    // to sample 0. Writes stay below length, so the tail is read unchanged.
    for (size_t i = static_cast<size_t>(length); i < b.size(); ++i)
        b[i % static_cast<size_t>(length)] += b[i];
    b.resize(static_cast<size_t>(length));
}

void Echo(Buffer& b, double delay, double feedback, double mix) {
    // At least one sample, so wet[i - d] is already computed when it is read.
    const size_t d = static_cast<size_t>(std::max(1, Samples(delay)));
    Buffer wet(b.size(), 0.0);
    for (size_t i = 0; i < b.size(); ++i) {
        const double back = i >= d ? wet[i - d] : 0;
        // With feedback 0.5 a click of 1 returns as 1, 0.5, 0.25, before mix. Repeats past the
        // buffer's end are lost.
        wet[i] = (i >= d ? b[i - d] : 0) + back * feedback;
    }
    for (size_t i = 0; i < b.size(); ++i)
        b[i] += wet[i] * mix;
}

}  // namespace synth
