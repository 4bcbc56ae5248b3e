#pragma once
#include <array>
#include <cstddef>
#include <string_view>
namespace vorx {
/// Display names drawn uniformly for bots at spawn; duplicates are intended (see the test).
inline constexpr std::size_t kBotNameCount = 1182;
extern const std::array<std::string_view, kBotNameCount> kBotNames;
}  // namespace vorx
