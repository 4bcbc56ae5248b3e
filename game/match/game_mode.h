#pragma once
// The three game modes. The profile stores the mode as this whole number.

namespace vorx {

enum class GameMode { Survival = 0, Classic = 1, Hardcore = 2 };

/// True for the numbers a stored mode may hold (0, 1, 2).
constexpr bool IsValidGameMode(long long value) {
    return value >= 0 && value <= 2;
}

}  // namespace vorx
