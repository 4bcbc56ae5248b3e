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

/// The compressor of the tile cache layers in the baked file (zlib, best compression). One
/// shared, stateless instance; the baker and the loader must use the same one.
dtTileCacheCompressor& TileCompressor();

/// The "compressor" of the layers in memory: none. A falling building rebuilds its tiles from
/// their layers, and inflating a layer each time cost a fifth of every rebuild; the whole arena
/// unpacked is a couple of megabytes.
dtTileCacheCompressor& StoredTileCompressor();

/// Blocks Detour's heap has taken from the system for kept memory (tiles, the mesh); reused
/// blocks are not counted.
int64_t DetourHeapBlocks();

/// The smallest power of two >= v (1 for v <= 1, 2^30 for v above it): tile and polygon
/// counts of the tile cache.
inline int NextPow2(int v) {
    int p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

/// Bits needed for the power of two `pow2` (how the tile cache splits polygon ids).
inline int Log2(int pow2) {
    int bits = 0;
    while ((1 << bits) < pow2)
        ++bits;
    return bits;
}

}  // namespace vorx::nav_internal
