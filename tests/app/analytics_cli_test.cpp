// `vorx analytics tail` as a user runs it: the real binary over files the services wrote.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "fixtures/game_fixture.h"
#include "sdk/analytics/analytics_system.h"
#include "sdk/analytics/app_analytics.h"
#include "sdk/analytics/social_app_events.h"

namespace vorx::test {
namespace {

// `code` stays -1 when the command could not be started or did not exit normally.
struct Output {
    int code = -1;
    std::vector<std::string> lines;  // stdout
    std::string err;
};

// popen hands back only stdout, so stderr goes to a file in the data folder, overwritten by each
// call. `args` is left unquoted for the shell to split into words.
Output Tail(const TempDataDir& dir, const std::string& args) {
    const std::string errPath = dir.path() + "/stderr.txt";
    std::string cmd = std::string(VORX_BINARY) + " --data-dir '" + dir.path() +
                      "' analytics tail " + args + " 2>'" + errPath + "'";
    Output r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    // Reads to the end before pclose, so the child can finish writing even when its output exceeds
    // the pipe's buffer.
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        r.lines.push_back(line);
    std::ifstream err(errPath);
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    return r;
}

// The part after the time stamp.
std::vector<std::string> WithoutTime(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    // 26 is the 24 characters of a stamp such as 2001-01-01T00:00:00.000Z plus two spaces. A
    // shorter line is kept whole, so that it shows up in a failed comparison.
    for (const std::string& l : lines)
        out.push_back(l.size() > 26 ? l.substr(26) : l);
    return out;
}

TEST(AnalyticsCli, TailPrintsTheLatestEventsOldestFirst) {
    TempDataDir dir;
    {
        // The inner block destroys the system and the engine before the binary reads what they
        // wrote.
        Engine engine(std::make_unique<ManualClock>());
        analytics::AnalyticsSystem system(engine);
        analytics::SocialAppEvents::LogAppEvent("first");
        const analytics::EventParams mode{{"mode", "classic"}};
        analytics::SocialAppEvents::LogAppEvent("second", 2.5f, &mode);
        analytics::AppAnalytics::SetAnalyticsCollectionEnabled(true);
        analytics::AppAnalytics::LogEvent("third");
    }
    const std::string folder = dir.path() + "/analytics";
    // An older half from an earlier run, and a line that is no event.
    std::ofstream(folder + "/social.jsonl.1")
        << R"({"time":"2001-01-01T00:00:00.000Z","seq":9,"service":"social",)"
        << R"("session":"0","event":"older","params":{}})"
        << "\n";
    // Opened for appending, because truncating the file would lose the "third" event.
    std::ofstream(folder + "/app.jsonl", std::ios::app) << "not json\n";

    Output all = Tail(dir, "");
    ASSERT_EQ(all.code, 0) << all.err;
    // The service name fills a column of eight characters. Parameters and value appear only for
    // "second", the one event logged with them.
    EXPECT_EQ(WithoutTime(all.lines),
              (std::vector<std::string>{"social  older", "social  first",
                                        "social  second  {\"mode\":\"classic\"}  value=2.5",
                                        "app     third"}));
    EXPECT_EQ(all.lines[0].substr(0, 26), "2001-01-01T00:00:00.000Z  ");
    EXPECT_NE(all.err.find("1 damaged line skipped"), std::string::npos) << all.err;

    // Without a filter the count covers both services together: the last two of four events.
    EXPECT_EQ(WithoutTime(Tail(dir, "-n 2").lines),
              (std::vector<std::string>{"social  second  {\"mode\":\"classic\"}  value=2.5",
                                        "app     third"}));
    // The filter must apply before the count. Taking the last two events first would leave only
    // "second", since the other one is from app.
    EXPECT_EQ(WithoutTime(Tail(dir, "--service social -n 2").lines),
              (std::vector<std::string>{"social  first",
                                        "social  second  {\"mode\":\"classic\"}  value=2.5"}));
    // None of the events written above belongs to this service.
    EXPECT_TRUE(Tail(dir, "--service engine").lines.empty());
    // An unknown service and a count of zero must be refused, not answered with an empty list.
    EXPECT_NE(Tail(dir, "--service chess").code, 0);
    EXPECT_NE(Tail(dir, "-n 0").code, 0);
}

}  // namespace
}  // namespace vorx::test
