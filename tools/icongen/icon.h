#pragma once
// The desktop icon: the game's own tank, crowned, on a street of its city, drawn by the game's
// renderer and cut into a rounded tile, at the sizes of the desktop's hicolor icon theme.

#include <cstdint>
#include <string>
#include <vector>

namespace vorx::icongen {

/// Edge lengths of the icons, in pixels.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};

/// A square RGBA picture, top row first.
struct Picture {
    int size = 0;
    std::vector<uint8_t> rgba;
};

/// Renders the scene once at `size` pixels square through an offscreen GL context. False (and
/// `error` set) when there is no offscreen GL on this machine.
bool RenderIconScene(int size, Picture& out, std::string* error);

/// The rendered scene scaled down to `size` (with correct colour averaging) and cut into the
/// rounded tile, transparent outside it.
Picture MakeIcon(const Picture& scene, int size);

/// File name of the icon of `size` in an icon folder: "NxN.png".
std::string IconFileName(int size);

}  // namespace vorx::icongen
