#pragma once
// The one seedable random generator (xorshift128). Every random choice of the game draws from it,
// so a headless run with a given seed is reproducible bit for bit.

#include <cstdint>

namespace vorx {

class Random {
public:
    struct State {
        uint32_t s0, s1, s2, s3;
    };

    /// Reseeds the generator.
    static void InitState(uint32_t seed);
    /// A whole number in [min, maxExclusive); min when the range is empty.
    static int Range(int min, int maxExclusive);
    /// A float in [min, max], both ends included.
    static float Range(float min, float max);
    /// A float in [0, 1], both ends included.
    static float value();

    static State state() { return s; }
    static void SetState(State st) { s = st; }

private:
    static uint32_t Next();
    static State s;
};

}  // namespace vorx
