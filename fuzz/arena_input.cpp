#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_inputs.h"
#include "scene/arena_data.h"

namespace vorx::fuzz {

void ArenaInput(const uint8_t* data, size_t size) {
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<ArenaData> arena = ParseArena(text, &error);
    if (!arena) {
        // A refusal always says why, on one line.
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        return;
    }
    // What the scene does with a loaded arena, bounded in work.
    const size_t n = std::min<size_t>(arena->buildings.size(), 32);
    for (size_t i = 0; i < n; ++i) {
        const BuildingDef& b = arena->buildings[i];
        (void)FootprintContains(b, b.position.x, b.position.z, 0.5f);
        (void)OnRoad(*arena, b.position.x, b.position.z);
        for (size_t k = i + 1; k < n; ++k)
            (void)FootprintsOverlap(b, arena->buildings[k]);
    }
}

}  // namespace vorx::fuzz
