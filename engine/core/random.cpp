#include "engine/core/random.h"

#include <algorithm>

namespace vorx {

Random::State Random::s = {123456789u, 362436069u, 521288629u, 88675123u};

void Random::InitState(uint32_t seed) {
    // Spread the seed over the four words (multiplicative LCG), as a single seed word would
    // otherwise leave the first outputs highly correlated across nearby seeds.
    s.s0 = seed;
    s.s1 = s.s0 * 1812433253u + 1u;
    s.s2 = s.s1 * 1812433253u + 1u;
    s.s3 = s.s2 * 1812433253u + 1u;
    if ((s.s0 | s.s1 | s.s2 | s.s3) == 0) s.s3 = 1;
}

uint32_t Random::Next() {
    uint32_t t = s.s0 ^ (s.s0 << 11);
    s.s0 = s.s1;
    s.s1 = s.s2;
    s.s2 = s.s3;
    s.s3 = s.s3 ^ (s.s3 >> 19) ^ t ^ (t >> 8);
    return s.s3;
}

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - min);
    return static_cast<int>(static_cast<int64_t>(min) + Next() % span);
}

float Random::value() {
    // 23 bits over [0, 2^23 - 1] mapped onto [0, 1] with both ends reachable.
    return static_cast<float>(Next() & 0x7FFFFFu) / 8388607.0f;
}

float Random::Range(float min, float max) {
    float v = value();
    // min + (max - min) * v can miss max by a rounding step, either way: hit it exactly at the
    // top and never leave [min, max] elsewhere.
    if (v >= 1.0f) return max;
    float r = min + (max - min) * v;
    return std::clamp(r, std::min(min, max), std::max(min, max));
}

}  // namespace vorx
