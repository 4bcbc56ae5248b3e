// Platform facades: screen-size listeners and the log file.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"

namespace vorx {
namespace {

// Checks that Screen reports size changes to its listeners and that LogFile copies Debug output to
// disk while an earlier LogCapture still receives it. Both work through static calls, so the order
// of setup matters: the size is set before listening, and the capture exists before the file
// opens.
TEST(Screen, SizeListenersHearRealChangesOnlyUntilRemoved) {
    Screen::SetSize(720, 1280);
    std::vector<std::pair<int, int>> heard;
    // The lambda holds a reference to the local vector, so it has to be removed before the test
    // returns.
    const int token = Screen::AddSizeListener([&](int w, int h) { heard.emplace_back(w, h); });
    Screen::SetSize(720, 1280);  // no change
    Screen::SetSize(1080, 1920);
    Screen::SetResolution(800, 600, false);  // headless: applied at once
    Screen::SetResolution(0, 600, false);    // rejected
    Screen::RemoveSizeListener(token);
    // This differs from the current 800x600, so a listener still registered would add a third
    // entry.
    Screen::SetSize(720, 1280);
    Screen::RemoveSizeListener(token);  // twice: ignored
    const std::vector<std::pair<int, int>> want = {{1080, 1920}, {800, 600}};
    EXPECT_EQ(heard, want);
}

// A file that cannot be opened gives an empty list, which fails the comparisons below.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(LogFile, TruncatesThenCopiesEveryLineAtOnceAndKeepsTheSinkBefore) {
    const std::string path = ::testing::TempDir() + "log_file_test.log";
    { std::ofstream(path) << "old run\n"; }
    LogCapture before;
    {
        LogFile file(path);
        ASSERT_TRUE(file.isOpen()) << file.error();
        Debug::Log("#Global: Width: 720");
        Debug::LogWarning("careful");
        // Flushed per line: readable while the file is still open.
        EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"#Global: Width: 720", "careful"}));
    }
    Debug::Log("after");
    // Still two lines: the destroyed LogFile no longer receives messages, while the capture counts
    // "after" as its third.
    EXPECT_EQ(ReadLines(path).size(), 2u);
    ASSERT_EQ(before.lines().size(), 3u);
    EXPECT_EQ(before.lines()[1].level, LogLevel::Warning);
    std::remove(path.c_str());
}

TEST(LogFile, AnUnopenableFileReportsWhyAndLeavesTheSinkAlone) {
    LogCapture before;
    LogFile file(::testing::TempDir() + "no/such/dir/vorx.log");
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.error().empty());
    Debug::Log("still here");
    EXPECT_TRUE(before.Contains("still here"));
}

}  // namespace
}  // namespace vorx
