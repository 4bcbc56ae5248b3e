// `vorx sim` is deterministic per seed, and speed work must not change a single result: three
// matches per mode from seed 7 are compared with the results recorded in golden/. Wall times
// are left out; fields added to the output later are ignored.
//
// After a deliberate change of the game's behaviour, regenerate the file with
//   vorx sim --mode M --matches 3 --seed 7 --json   (for M in classic, survival, hardcore)
// with the "wall_seconds" members removed.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/game_fixture.h"
#include "fixtures/run_command.h"

namespace vorx::test {
namespace {

std::vector<nlohmann::json> JsonLines(std::istream& in) {
    std::vector<nlohmann::json> lines;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// Every member of `expected` has the same value in `actual`, recursively for objects.
void ExpectContains(const nlohmann::json& expected, const nlohmann::json& actual,
                    const std::string& where) {
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(where + "." + it.key());
        ASSERT_TRUE(actual.contains(it.key()));
        if (it->is_object() && !it->empty())
            ExpectContains(*it, actual[it.key()], where + "." + it.key());
        else
            EXPECT_EQ(*it, actual[it.key()]);
    }
}

TEST(SimGolden, ResultsPerSeedAreUnchanged) {
    std::ifstream goldenFile(std::string(VORX_SOURCE_DIR) + "/tests/app/golden/sim_seed7.jsonl");
    ASSERT_TRUE(goldenFile) << "golden results missing";
    const std::vector<nlohmann::json> golden = JsonLines(goldenFile);
    ASSERT_EQ(golden.size(), 12u);

    std::vector<nlohmann::json> actual;
    for (const char* mode : {"classic", "survival", "hardcore"}) {
        TempDataDir dir;  // a fresh profile per mode, as when the golden file was made
        CommandResult r = RunCommand(std::string(VORX_BINARY) + " --data-dir '" + dir.path() +
                                     "' sim --mode " + mode + " --matches 3 --seed 7 --json");
        ASSERT_EQ(r.code, 0) << r.err;
        std::istringstream out(r.out);
        for (nlohmann::json& j : JsonLines(out))
            actual.push_back(std::move(j));
    }
    ASSERT_EQ(actual.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i)
        ExpectContains(golden[i], actual[i], "line " + std::to_string(i + 1));
}

}  // namespace
}  // namespace vorx::test
