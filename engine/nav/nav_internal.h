#pragma once
// Private to engine/nav (and tools/navbake, which must build tiles the runtime can read): the
// pieces of the tile cache that the baker and the runtime share. Detour types are only named.

#include <cstdint>

struct dtTileCacheCompressor;

namespace vorx::nav_internal {

/// Area id of drivable ground polygons.
inline constexpr unsigned char kAreaGround = 0;
/// Poly flag of drivable ground; queries reject polygons whose flags are 0.
inline constexpr unsigned short kPolyFlagDrive = 1;

/// The compressor of the tile cache layers (zlib, best compression). One shared, stateless
/// instance; the baked file and the runtime must use the same one.
dtTileCacheCompressor& TileCompressor();

}  // namespace vorx::nav_internal
