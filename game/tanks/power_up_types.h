#pragma once
// Kinds of pickup and how long their effect lasts. The numbers are stable: scenes store them.

namespace vorx {

enum class PowerUpType { AoE = 0, Speed = 1, Level = 2 };
enum class DurationType { Timed = 0, Infinite = 1 };

}  // namespace vorx
