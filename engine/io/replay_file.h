#pragma once
// The container of a recording: a versioned header, a stream of tagged records and a trailer
// with a checksum over everything before it.
//
//   "VORXRPL\0"  u16 version  u16 reserved            header (12 bytes)
//   record*                                          u8 tag, then the record's own fields
//   0xFF  u64 checksum                               trailer: 64-bit FNV-1a of all bytes before
//                                                    the checksum, little-endian
//
// Fields are little-endian; whole numbers are LEB128 varints (signed ones zig-zagged), floats
// their IEEE bits, byte strings a varint length and the bytes. What the tags mean is up to the
// recorder and the player (app/replay.cpp); this layer only frames, bounds and checks.
//
// The writer streams to the file as records come (stdio-buffered, no allocation per record) and
// stops taking records once the size cap is reached, so a file is bounded and a crash loses
// only the trailer. The reader takes the whole file, checks header, trailer and checksum before
// anything is parsed, and every read past the end fails instead of reading outside the buffer.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vorx {

/// 64-bit FNV-1a, continued from `hash` (start from kFnvOffset).
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
uint64_t Fnv1a(const void* data, size_t size, uint64_t hash = kFnvOffset);

class ReplayWriter {
public:
    static constexpr uint16_t kVersion = 1;
    static constexpr uint8_t kEndTag = 0xFF;

    ReplayWriter() = default;
    ~ReplayWriter();
    ReplayWriter(const ReplayWriter&) = delete;
    ReplayWriter& operator=(const ReplayWriter&) = delete;

    /// Creates `path` (replacing it) and writes the header; records past `maxBytes` in total are
    /// refused. False, with `error` set, when the file cannot be written.
    bool Open(const std::string& path, size_t maxBytes, std::string* error);
    /// Writes the trailer and closes the file; false when any write failed along the way.
    bool Close();
    bool isOpen() const { return m_file != nullptr; }

    /// True when the next `bytes` still fit under the cap (a record is begun only when it does).
    bool Fits(size_t bytes) const { return m_size + bytes + 9 <= m_maxBytes; }
    /// Bytes written so far (header included).
    size_t size() const { return m_size; }
    /// True once a write failed; nothing more is written and Close reports it.
    bool failed() const { return m_failed; }

    void U8(uint8_t v) { Bytes(&v, 1); }
    void Uint(uint64_t v);
    void Int(int64_t v) { Uint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
    void U32(uint32_t v);
    void U64(uint64_t v);
    void F32(float v);
    void Text(std::string_view s);
    void Bytes(const void* data, size_t size);

private:
    std::FILE* m_file = nullptr;
    size_t m_size = 0;
    size_t m_maxBytes = 0;
    uint64_t m_hash = kFnvOffset;
    bool m_failed = false;
};

/// Reads a recording in memory; every getter fails (returns false) at the end of the records or
/// on a field that would run past it, and the reader stays failed.
class ReplayReader {
public:
    /// Reads and checks `path`: at most `maxBytes`, the header, the version, the trailer and the
    /// checksum. False with one line in `error` naming what is wrong.
    bool Load(const std::string& path, size_t maxBytes, std::string* error);
    /// Same checks over bytes already in memory.
    bool Parse(std::vector<uint8_t> bytes, std::string* error);

    /// True while records remain (the trailer is not a record).
    bool more() const { return !m_failed && m_pos < m_end; }
    bool failed() const { return m_failed; }
    /// Offset of the next field in the file.
    size_t offset() const { return m_pos; }

    /// The next byte without taking it; false at the end of the records.
    bool Peek(uint8_t& v) const;
    bool U8(uint8_t& v);
    bool Uint(uint64_t& v);
    bool Int(int64_t& v);
    bool U32(uint32_t& v);
    bool U64(uint64_t& v);
    bool F32(float& v);
    /// A byte string of at most `maxSize` bytes.
    bool Text(std::string& s, size_t maxSize);

private:
    bool Take(void* out, size_t size);
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_failed = false;
};

}  // namespace vorx
