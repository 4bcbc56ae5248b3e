// The tile cache's compressors: zlib for the baked file (the ground layers are nearly uniform,
// so they shrink to a few hundred bytes each) and a plain copy for the layers in memory.

#include <DetourTileCacheBuilder.h>
#include <zlib.h>

#include <cstring>

#include "engine/nav/nav_internal.h"

namespace vorx::nav_internal {
namespace {

// Both directions write the out size only once zlib has returned Z_OK, so after DT_FAILURE the
// caller's size variable is unchanged and must not be read.
class ZlibCompressor final : public dtTileCacheCompressor {
public:
    // compressBound is zlib's worst case for one compress2 call, so it can exceed bufferSize:
    // input that does not shrink still needs room for zlib's own overhead.
    int maxCompressedSize(const int bufferSize) override {
        return static_cast<int>(compressBound(static_cast<uLong>(bufferSize)));
    }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override {
        // In and out value: it enters as the room in the target and leaves as the bytes written.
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
        // Data that is damaged or unpacks to more than maxBufferSize gives something other than
        // Z_OK.
        if (uncompress(buffer, &size, compressed, static_cast<uLong>(compressedSize)) != Z_OK)
            return DT_FAILURE;
        *bufferSize = static_cast<int>(size);
        return DT_SUCCESS;
    }
};

class StoredCompressor final : public dtTileCacheCompressor {
public:
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override {
        return Copy(buffer, bufferSize, compressed, maxCompressedSize, compressedSize);
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize,
                        unsigned char* buffer, const int maxBufferSize, int* bufferSize) override {
        return Copy(compressed, compressedSize, buffer, maxBufferSize, bufferSize);
    }

private:
    // Serves both directions, since stored data is identical to its source. With size 100 and room
    // 80 it fails before a byte is written; a negative size must be caught here, as the cast to
    // size_t would make it huge.
    static dtStatus Copy(const unsigned char* from, int size, unsigned char* to, int room,
                         int* copied) {
        if (size < 0 || size > room) return DT_FAILURE;
        std::memcpy(to, from, static_cast<size_t>(size));
        *copied = size;
        return DT_SUCCESS;
    }
};

}  // namespace

// Built at the first call and shared by all callers, which must not delete it.
dtTileCacheCompressor& TileCompressor() {
    static ZlibCompressor compressor;
    return compressor;
}

dtTileCacheCompressor& StoredTileCompressor() {
    static StoredCompressor compressor;
    return compressor;
}

}  // namespace vorx::nav_internal
