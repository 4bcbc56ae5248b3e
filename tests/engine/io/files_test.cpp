/*
 * Exercises the file helpers on real files, with a new temporary folder for each test. The tests
 * cover whole-file replacement, clean-up of temporaries, folder listing and capped reads. Contents
 * and names are checked with the standard library, not with the helpers themselves, so a mistake
 * in a helper cannot cancel itself out.
 */
#include "engine/io/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "fixtures/game_fixture.h"

namespace vorx::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FilesTest, AtomicWritesReplaceWholeOrLeaveTheOldFile) {
    TempDataDir dir;
    const fs::path target = fs::path(dir.path()) / "sub" / "clip.mp4";
    std::string error;
    ASSERT_TRUE(Files::WriteAtomic(target.string(), "first", 5, &error)) << error;  // makes sub/
    ASSERT_TRUE(Files::WriteAtomic(target.string(), "second!", 7, &error)) << error;
    EXPECT_EQ(Read(target), "second!");

    // A target that cannot be replaced (a folder stands there) fails and leaves no temporary.
    const fs::path blocked = fs::path(dir.path()) / "sub" / "blocked";
    // The inner folder makes `blocked` non-empty, so even a plain remove could not clear the way
    // for the new file.
    fs::create_directories(blocked / "inside");
    EXPECT_FALSE(Files::WriteAtomic(blocked.string(), "x", 1, &error));
    EXPECT_FALSE(error.empty());
    // A parent that is a file: nothing can be created.
    EXPECT_FALSE(Files::WriteAtomic((target / "child").string(), "x", 1, &error));
    EXPECT_EQ(Read(target), "second!");
    // Runs after two successful and two failed writes, so a temporary left in sub/ by any of them
    // shows up here.
    for (const auto& e : fs::directory_iterator(target.parent_path()))
        EXPECT_FALSE(Files::IsTemporaryName(e.path().filename().string())) << e.path();

    // Leftovers of an interrupted write are tidied; other files stay.
    std::ofstream(target.parent_path() / ".tmp-clip.mp4-abc123") << "half";
    Files::RemoveStaleTemporaries(target.parent_path().string());
    EXPECT_FALSE(fs::exists(target.parent_path() / ".tmp-clip.mp4-abc123"));
    EXPECT_TRUE(fs::exists(target));
}

TEST(FilesTest, DirectoryNamesListEveryEntryOnce) {
    TempDataDir dir;
    // Enough long names to take several reads of the listing buffer.
    std::set<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        // Names are 45 to 47 bytes long (1 to 3 digits, 40 letters, 4 for the extension), nearly
        // 14,000 bytes in all.
        std::string name = std::to_string(i) + std::string(40, 'n') + ".mp4";
        std::ofstream(fs::path(dir.path()) / name) << i;
        expected.insert(name);
    }
    fs::create_directory(fs::path(dir.path()) / "folder");
    expected.insert("folder");

    std::set<std::string> listed;
    DirectoryNames names(dir.path());
    for (std::string_view name; names.Next(name);)
        EXPECT_TRUE(listed.insert(std::string(name)).second) << name;
    EXPECT_EQ(listed, expected);  // "." and ".." left out

    // The second path is the file made above for i = 0: a path that exists but is no folder must
    // also list nothing.
    for (const std::string& missing :
         {dir.path() + "/missing", dir.path() + "/0" + std::string(40, 'n') + ".mp4"}) {
        DirectoryNames none(missing);
        std::string_view name;
        EXPECT_FALSE(none.Next(name)) << missing;
    }
}

TEST(FilesTest, ReadAllRefusesWhatIsNotASmallPlainFile) {
    TempDataDir dir;
    const fs::path file = fs::path(dir.path()) / "f";
    std::ofstream(file) << "12345";
    // The cap is inclusive: five bytes pass with a cap of 5 and are refused with 4.
    auto bytes = Files::ReadAll(file.string(), 5);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "12345");
    std::string error;
    EXPECT_FALSE(Files::ReadAll(file.string(), 4, &error));     // over the cap
    EXPECT_FALSE(Files::ReadAll(dir.path(), 1 << 20, &error));  // a folder
    EXPECT_FALSE(Files::ReadAll(dir.path() + "/missing", 1 << 20, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vorx::test
