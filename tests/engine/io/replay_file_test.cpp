// The recording container: fields come back as written, and a file that is not whole — cut
// short, damaged, of another version or not a recording at all — is refused with one clear line
// before any record is read.

#include "engine/io/replay_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/file_bytes.h"
#include "fixtures/game_fixture.h"

namespace vorx {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// GoogleTest builds a new fixture for each test, so every test has its own folder and file names
// may repeat between them.
class ReplayFileTest : public ::testing::Test {
protected:
    std::string Path(const char* name) {
        return (std::filesystem::path(dir.path()) / name).string();
    }
    test::TempDataDir dir;
};

TEST_F(ReplayFileTest, FieldsComeBackAsWritten) {
    // 127 is the largest value that fits in 7 bits and 128 the first that does not, the point
    // where a variable-length encoding would grow by a byte.
    const uint64_t uints[] = {
        0, 1, 127, 128, 300, 1ull << 35, std::numeric_limits<uint64_t>::max()};
    // The minimum has no positive counterpart in 64 bits, so an encoding that simply negated
    // negative values would overflow on it.
    const int64_t ints[] = {0,
                            -1,
                            1,
                            -64,
                            64,
                            std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int64_t>::max()};
    // A quiet NaN with 0x1234 in its low fraction bits. It is built with memcpy because the exact
    // bit pattern matters, not just that the value is NaN.
    const float nanWithPayload = [] {
        const uint32_t bits = 0x7fc01234u;
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }();
    const float floats[] = {0.0f, -0.0f, 1.5f, -3.25e-7f, nanWithPayload};
    ReplayWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(Path("f.rec"), 1 << 20, &error)) << error;
    for (uint64_t v : uints)
        w.Uint(v);
    for (int64_t v : ints)
        w.Int(v);
    for (float v : floats)
        w.F32(v);
    w.U32(0xdeadbeef);
    w.U64(0x0123456789abcdefull);
    w.Text("");
    // The length is given because construction from a plain literal would stop at the zero byte
    // and keep only "a".
    w.Text(std::string("a\0b", 3));
    ASSERT_TRUE(w.Close());

    ReplayReader r;
    ASSERT_TRUE(r.Load(Path("f.rec"), 1 << 20, &error)) << error;
    // Fields are read back in the order they were written, each with the call that matches its
    // writer.
    for (uint64_t v : uints) {
        uint64_t got = 0;
        ASSERT_TRUE(r.Uint(got));
        EXPECT_EQ(got, v);
    }
    for (int64_t v : ints) {
        int64_t got = 0;
        ASSERT_TRUE(r.Int(got));
        EXPECT_EQ(got, v);
    }
    for (float v : floats) {
        float got = 0;
        ASSERT_TRUE(r.F32(got));
        // Comparing with == would not do: a NaN never equals itself, and -0.0f equals 0.0f, so a
        // lost sign would go unnoticed.
        EXPECT_EQ(std::memcmp(&got, &v, 4), 0) << "the bits, not just the value";
    }
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    // Starts as "x" so that a read which leaves the string untouched is not taken for an empty
    // text.
    std::string empty = "x", text;
    ASSERT_TRUE(r.U32(u32) && r.U64(u64) && r.Text(empty, 10) && r.Text(text, 10));
    EXPECT_EQ(u32, 0xdeadbeefu);
    EXPECT_EQ(u64, 0x0123456789abcdefull);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(text, std::string("a\0b", 3));
    // The records end before the trailer: nothing more reads, and nothing reads past it.
    EXPECT_FALSE(r.more());
    uint8_t byte = 0;
    EXPECT_FALSE(r.U8(byte));
    EXPECT_TRUE(r.failed());
}

TEST_F(ReplayFileTest, AFileThatIsNotWholeIsRefusedWithOneLine) {
    ReplayWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(Path("good.rec"), 1 << 20, &error)) << error;
    // Two hundred values make the file large enough for its midpoint to fall among the records,
    // and for the 100-byte cap at the end of this test to refuse it.
    for (int i = 0; i < 200; ++i)
        w.Uint(static_cast<uint64_t>(i) * 977);
    w.Text("the end");
    ASSERT_TRUE(w.Close());
    const std::vector<uint8_t> good = ReadBytes(Path("good.rec"));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    // XOR with 0x10 changes exactly one bit, so the damaged byte differs from the good one
    // whatever it held.
    auto flip = [&](size_t at) {
        std::vector<uint8_t> b = good;
        b[at] ^= 0x10;
        return b;
    };
    std::vector<uint8_t> future = good;
    // Byte 8 lies in the 12-byte header. The checksum is not recomputed, yet the expected message
    // names the version, so the version has to be judged before the checksum.
    future[8] = 2;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // The foreign file has 14 bytes, more than a header, so its content must give it away and not
    // its length. The 10-byte cut is shorter than a header but still counts as truncated, because
    // its start is that of a recording.
    const Case cases[] = {
        {"empty", {}, "not a recording"},
        {"some other file", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not a recording"},
        {"the header cut short", cut(10), "truncated"},
        {"the header alone", cut(12), "truncated"},
        {"cut in the middle", cut(good.size() / 2), "truncated"},
        {"the checksum cut short", cut(good.size() - 3), "truncated"},
        {"a newer version", future, "version 2 is not supported"},
        {"a record damaged", flip(good.size() / 2), "checksum mismatch"},
        {"the checksum damaged", flip(good.size() - 2), "checksum mismatch"},
        {"bytes after the end", longer, "truncated"},
    };
    for (const Case& c : cases) {
        WriteBytes(Path("bad.rec"), c.bytes);
        ReplayReader r;
        error.clear();
        EXPECT_FALSE(r.Load(Path("bad.rec"), 1 << 20, &error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find("bad.rec"), std::string::npos) << "names the file: " << error;
        EXPECT_FALSE(r.more()) << c.what;
    }

    ReplayReader r;
    EXPECT_FALSE(r.Load(Path("missing.rec"), 1 << 20, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    // The file is whole and loads elsewhere with a larger cap; only the limit of 100 refuses it,
    // and the same reader has already failed once.
    EXPECT_FALSE(r.Load(Path("good.rec"), 100, &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

TEST_F(ReplayFileTest, TheWriterKeepsUnderItsCapAndReportsAFileItCannotWrite) {
    ReplayWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(Path("capped.rec"), 100, &error)) << error;
    int records = 0;
    while (w.Fits(8)) {
        w.U64(static_cast<uint64_t>(records++));
    }
    ASSERT_TRUE(w.Close());
    EXPECT_LE(ReadBytes(Path("capped.rec")).size(), 100u);
    // 12 bytes of header and 9 of trailer leave 79 for records, so nine 8-byte values fit and the
    // file has 93 bytes. A tenth would make it 101.
    EXPECT_EQ(records, (100 - 12 - 9) / 8);
    ReplayReader r;
    EXPECT_TRUE(r.Load(Path("capped.rec"), 1 << 20, &error)) << error;

    // The closed writer is used again here. Open does not create missing parent folders, so the
    // path fails.
    EXPECT_FALSE(w.Open(Path("no/such/folder/x.rec"), 100, &error));
    EXPECT_NE(error.find("x.rec"), std::string::npos) << error;
}

}  // namespace
}  // namespace vorx
