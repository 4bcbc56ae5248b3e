#pragma once
// A fingerprint of the game's state: two runs that hash alike at the same moment played the
// same game. It covers what a match is made of — the random generator, every tank (place,
// turn, level, score, life), every building standing or fallen, the match clock, the coins and
// the game time — and reads the bits of floats as they are, never an address, so it is the same
// across runs and builds of the same code.

#include <cstdint>

namespace vorx {

class Scene;

/// The hash of the game in `scene` now (a scene without a match hashes the generator and the
/// clock). Reads only; allocates nothing.
uint64_t GameStateHash(const Scene& scene);

}  // namespace vorx
