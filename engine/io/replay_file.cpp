/*
 * Stores records as a checksummed byte stream and reads them back. On the writing side the field
 * methods encode values and pass them to Bytes, which writes, hashes and counts them; Open sends
 * the header the same way, and Close appends the end tag and the hash. On the reading side Parse
 * validates the whole buffer before it sets the window from m_pos to m_end that the getters
 * consume. Fields carry no type, so they must be read in the order and with the types they were
 * written.
 */
#include "engine/io/replay_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vorx {
namespace {

constexpr char kMagic[8] = {'V', 'O', 'R', 'X', 'R', 'P', 'L', '\0'};
constexpr size_t kHeaderBytes = 12;
// One tag byte plus eight checksum bytes. ReplayWriter::Fits reserves the same 9 as a literal, so
// the two must change together.
constexpr size_t kTrailerBytes = 9;  // end tag and checksum

}  // namespace

// Hashing a buffer in pieces, passing each result on as the next hash, gives the same value as one
// call. The writer relies on this to hash as it goes, while Parse hashes the buffer at once.
uint64_t Fnv1a(const void* data, size_t size, uint64_t hash) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// --- Writer ------------------------------------------------------------------------------------

ReplayWriter::~ReplayWriter() {
    if (m_file) Close();
}

bool ReplayWriter::Open(const std::string& path, size_t maxBytes, std::string* error) {
    if (m_file) Close();
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    m_size = 0;
    m_maxBytes = maxBytes;
    m_hash = kFnvOffset;
    m_failed = false;
    // The counters and hash must be reset before this, because the header goes through Bytes and
    // so counts towards the size and the checksum.
    Bytes(kMagic, sizeof kMagic);
    uint8_t version[4] = {static_cast<uint8_t>(kVersion & 0xFF),
                          static_cast<uint8_t>(kVersion >> 8), 0, 0};
    Bytes(version, sizeof version);
    if (m_failed && error) *error = path + ": cannot write";
    return !m_failed;
}

bool ReplayWriter::Close() {
    if (!m_file) return false;
    // Goes through Bytes so that the checksum taken below covers the tag, as the reader expects.
    U8(kEndTag);
    uint8_t sum[8];
    for (int i = 0; i < 8; ++i)
        sum[i] = static_cast<uint8_t>(m_hash >> (8 * i));
    if (!m_failed && std::fwrite(sum, 1, sizeof sum, m_file) != sizeof sum) m_failed = true;
    // stdio may hold back data until now, so a full disk can show up first in fclose.
    if (std::fclose(m_file) != 0) m_failed = true;
    m_file = nullptr;
    return !m_failed;
}

void ReplayWriter::Bytes(const void* data, size_t size) {
    // The cap is not consulted here: a caller asks Fits before it begins a record.
    if (!m_file || m_failed) return;
    if (std::fwrite(data, 1, size, m_file) != size) {
        m_failed = true;
        return;
    }
    m_hash = Fnv1a(data, size, m_hash);
    m_size += size;
}

void ReplayWriter::Uint(uint64_t v) {
    uint8_t buf[10];
    size_t n = 0;
    // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
    // 0x02. The do-while makes 0 take one byte, and 64 bits need at most ten.
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        buf[n++] = static_cast<uint8_t>(b | (v ? 0x80 : 0));
    } while (v);
    Bytes(buf, n);
}

void ReplayWriter::U32(uint32_t v) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
    Bytes(b, 4);
}

void ReplayWriter::U64(uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
    Bytes(b, 8);
}

void ReplayWriter::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
}

void ReplayWriter::Text(std::string_view s) {
    Uint(s.size());
    Bytes(s.data(), s.size());
}

// --- Reader ------------------------------------------------------------------------------------

bool ReplayReader::Load(const std::string& path, size_t maxBytes, std::string* error) {
    auto fail = [error](std::string line) {
        if (error) *error = std::move(line);
        return false;
    };
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return fail(path + ": cannot open (" + std::strerror(errno) + ")");
    const std::streamoff size = in.tellg();
    if (size < 0) return fail(path + ": cannot read");
    if (static_cast<uint64_t>(size) > maxBytes)
        return fail(path + ": too large for a recording (" + std::to_string(size) + " bytes)");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        return fail(path + ": cannot read");
    std::string why;
    if (!Parse(std::move(bytes), &why)) return fail(path + ": " + why);
    return true;
}

bool ReplayReader::Parse(std::vector<uint8_t> bytes, std::string* error) {
    auto fail = [this, error](std::string line) {
        m_failed = true;
        m_pos = m_end = 0;
        if (error) *error = std::move(line);
        return false;
    };
    m_bytes = std::move(bytes);
    m_failed = false;
    if (m_bytes.size() < sizeof kMagic || std::memcmp(m_bytes.data(), kMagic, sizeof kMagic) != 0)
        return fail("not a recording (no recording header)");
    if (m_bytes.size() < kHeaderBytes) return fail("truncated (the header is cut short)");
    const unsigned version = m_bytes[8] | (m_bytes[9] << 8);
    if (version != ReplayWriter::kVersion)
        return fail("recording format version " + std::to_string(version) +
                    " is not supported (this build reads version " +
                    std::to_string(ReplayWriter::kVersion) + ")");
    const size_t size = m_bytes.size();
    // The smallest accepted file is 21 bytes, a header and a trailer without records. The size
    // test comes first because the subtraction would wrap on a shorter buffer.
    if (size < kHeaderBytes + kTrailerBytes ||
        m_bytes[size - kTrailerBytes] != ReplayWriter::kEndTag)
        return fail("truncated (no end marker: the recording was cut short)");
    uint64_t stored = 0;
    for (int i = 0; i < 8; ++i)
        stored |= static_cast<uint64_t>(m_bytes[size - 8 + static_cast<size_t>(i)]) << (8 * i);
    if (Fnv1a(m_bytes.data(), size - 8) != stored) return fail("damaged (checksum mismatch)");
    m_pos = kHeaderBytes;
    m_end = size - kTrailerBytes;
    return true;
}

bool ReplayReader::Take(void* out, size_t size) {
    // m_pos never exceeds m_end, so the subtraction cannot wrap, whereas m_pos + size could for a
    // huge size.
    if (m_failed || size > m_end - m_pos) {
        m_failed = true;
        return false;
    }
    std::memcpy(out, m_bytes.data() + m_pos, size);
    m_pos += size;
    return true;
}

bool ReplayReader::Peek(uint8_t& v) const {
    // Running out here does not set m_failed, unlike in the other getters, so a caller may probe
    // for a next record.
    if (m_failed || m_pos >= m_end) return false;
    v = m_bytes[m_pos];
    return true;
}

bool ReplayReader::U8(uint8_t& v) {
    return Take(&v, 1);
}

bool ReplayReader::Uint(uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        uint8_t b = 0;
        if (!Take(&b, 1)) return false;
        // Nine bytes have supplied 63 bits, so the tenth may add only bit 63. A value above 1
        // would carry bits that do not fit or ask for an eleventh byte.
        if (shift == 63 && b > 1) break;  // more than 64 bits
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    m_failed = true;
    return false;
}

bool ReplayReader::Int(int64_t& v) {
    uint64_t u = 0;
    if (!Uint(u)) return false;
    // Undoes the zigzag, where the low bit holds the sign: 3 gives 1 ^ -1 = -2, and 4 gives 2 ^ 0
    // = 2.
    v = static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
    return true;
}

bool ReplayReader::U32(uint32_t& v) {
    uint8_t b[4];
    if (!Take(b, 4)) return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(b[i]) << (8 * i);
    return true;
}

bool ReplayReader::U64(uint64_t& v) {
    uint8_t b[8];
    if (!Take(b, 8)) return false;
    v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(b[i]) << (8 * i);
    return true;
}

bool ReplayReader::F32(float& v) {
    uint32_t bits = 0;
    if (!U32(bits)) return false;
    std::memcpy(&v, &bits, 4);
    return true;
}

bool ReplayReader::Text(std::string& s, size_t maxSize) {
    uint64_t n = 0;
    if (!Uint(n)) return false;
    // The length comes from the file, so it is checked against the limit and the bytes left, in 64
    // bits, before the cast to size_t.
    if (n > maxSize || n > m_end - m_pos) {
        m_failed = true;
        return false;
    }
    s.assign(reinterpret_cast<const char*>(m_bytes.data() + m_pos), static_cast<size_t>(n));
    m_pos += static_cast<size_t>(n);
    return true;
}

}  // namespace vorx
