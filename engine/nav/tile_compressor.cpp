// zlib behind the tile cache's compressor interface. The ground layers are nearly uniform, so
// they shrink to a few hundred bytes each, in the file and in memory.

#include <DetourTileCacheBuilder.h>
#include <zlib.h>

#include "engine/nav/nav_internal.h"

namespace vorx::nav_internal {
namespace {

class ZlibCompressor final : public dtTileCacheCompressor {
public:
    int maxCompressedSize(const int bufferSize) override {
        return static_cast<int>(compressBound(static_cast<uLong>(bufferSize)));
    }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override {
        uLongf size = static_cast<uLongf>(maxCompressedSize);
        if (compress2(compressed, &size, buffer, static_cast<uLong>(bufferSize),
                      Z_BEST_COMPRESSION) != Z_OK)
            return DT_FAILURE;
        *compressedSize = static_cast<int>(size);
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize,
                        unsigned char* buffer, const int maxBufferSize, int* bufferSize) override {
        uLongf size = static_cast<uLongf>(maxBufferSize);
        if (uncompress(buffer, &size, compressed, static_cast<uLong>(compressedSize)) != Z_OK)
            return DT_FAILURE;
        *bufferSize = static_cast<int>(size);
        return DT_SUCCESS;
    }
};

}  // namespace

dtTileCacheCompressor& TileCompressor() {
    static ZlibCompressor compressor;
    return compressor;
}

}  // namespace vorx::nav_internal
