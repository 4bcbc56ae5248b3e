#pragma once
// `vorx screenshot`: builds the game, drives it to a chosen moment and renders one frame to a
// PNG, offscreen (no display needed).

#include <cstdint>
#include <string>

namespace vorx {

struct ScreenshotOptions {
    std::string out;
    /// "menu" (`seconds` after load), "match" (a Classic match `seconds` in) or "end" (a Classic
    /// match run to its end screen).
    std::string at = "menu";
    /// Negative: the default of `at` (1 s in the menu, 20 s into the match).
    double seconds = -1;
    int width = 720;
    int height = 1280;
    uint32_t seed = 1;
};

/// Renders the screenshot; 0 on success, 1 when rendering or writing failed, 2 on bad options.
int RunScreenshot(const ScreenshotOptions& options);

}  // namespace vorx
