// The command line around the commands: where global options may go, what `--help` tells a new
// player, the temporary profile of the headless commands, and what a missing or damaged game
// data folder does. Runs the real binary with a chosen environment.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/run_command.h"

namespace vorx::test {
namespace {

namespace fs = std::filesystem;

/// A folder of its own for one test, removed with everything in it.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "vorx-cli-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_root = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    /// `name` inside the folder.
    std::string operator/(const std::string& name) const { return (m_root / name).string(); }

private:
    fs::path m_root;
};

using Outcome = CommandResult;

/// Runs `vorx ARGS` with the environment changed by `env` (an empty value removes the
/// variable). DISPLAY and the data-folder variables are removed unless `env` sets them.
Outcome Vorx(const std::string& args, std::vector<std::pair<std::string, std::string>> env = {}) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "VORX_DATA_DIR", "VORX_ASSETS_DIR"})
        if (std::none_of(env.begin(), env.end(), [&](const auto& e) { return e.first == name; }))
            env.emplace_back(name, "");
    std::string unset, set;  // env(1) takes its -u options before the assignments
    for (const auto& [name, value] : env)
        (value.empty() ? unset : set) +=
            value.empty() ? " -u " + name : " " + name + "='" + value + "'";
    const std::string prefix = "env" + unset + set;
    return RunCommand(prefix + " EGL_PLATFORM=surfaceless '" + VORX_BINARY + "' " + args);
}

/// The match lines of `sim --json` output without their wall-clock fields.
std::string WithoutWallTimes(const std::string& out) {
    return std::regex_replace(out, std::regex("\"wall[a-z_]*\":[0-9.e+-]+,?"), "");
}

bool Empty(const std::string& folder) {
    std::error_code ec;
    return fs::is_empty(folder, ec) && !ec;
}

TEST(CliOptions, GlobalOptionsWorkBeforeAndAfterTheSubcommand) {
    Scratch scratch;
    std::string firstOutput;
    int i = 0;
    for (const char* form : {"--data-dir DIR --seed 4 sim --mode classic --json",
                             "sim --mode classic --json --data-dir DIR --seed 4",
                             "sim --data-dir DIR --mode classic --seed 4 --json"}) {
        SCOPED_TRACE(form);
        const std::string dir = scratch / ("profile" + std::to_string(i++));
        const Outcome r = Vorx(std::regex_replace(form, std::regex("DIR"), "'" + dir + "'"));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out.substr(0, r.out.find('\n')))["seed"], 4);
        EXPECT_TRUE(fs::exists(fs::path(dir) / "prefs.db")) << "the profile is not in " << dir;
        if (firstOutput.empty()) firstOutput = WithoutWallTimes(r.out);
        EXPECT_EQ(WithoutWallTimes(r.out), firstOutput);
    }
    // Nested subcommands pass them up too.
    const std::string dir = scratch / "prefs";
    EXPECT_EQ(Vorx("prefs set coin 77 --data-dir '" + dir + "'").code, 0);
    EXPECT_EQ(Vorx("prefs get coin --data-dir '" + dir + "'").out, "77\n");
    EXPECT_EQ(Vorx("--data-dir '" + dir + "' prefs get coin").out, "77\n");
    EXPECT_NE(Vorx("sim --mode classic --data-dir").code, 0);
}

TEST(CliOptions, HelpSaysPlainVorxPlaysAndListsTheControls) {
    const Outcome r = Vorx("--help");
    ASSERT_EQ(r.code, 0);
    for (const char* text : {"Without a subcommand, vorx plays in a window", "vorx sim", "WASD",
                             "Space", "Esc", "F11", "F12", "Ctrl+Q", "gamepad"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << " is not in:\n" << r.out;
}

// Practice runs must never bank coins or best scores into the player's profile: without a named
// data folder they use one of their own, and nothing of it is left afterwards.
TEST(CliOptions, HeadlessCommandsUseATemporaryProfile) {
    for (const char* command : {"sim --mode hardcore --seed 1", "screenshot --at menu"}) {
        SCOPED_TRACE(command);
        Scratch scratch;
        for (const char* folder : {"xdg", "home", "tmp"})
            fs::create_directories(scratch / folder);
        const std::string shot = " --out '" + (scratch / "shot.png") + "'";
        const std::string args =
            std::string(command) + (std::string(command).starts_with("screenshot") ? shot : "");
        Outcome r = Vorx(args, {{"XDG_DATA_HOME", scratch / "xdg"},
                                {"HOME", scratch / "home"},
                                {"TMPDIR", scratch / "tmp"}});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(Empty(scratch / "xdg")) << "the player's data folder was written";
        EXPECT_FALSE(fs::exists(fs::path(scratch / "home") / ".local/share/vorx"));
        EXPECT_TRUE(Empty(scratch / "tmp")) << "the temporary profile was left behind";

        // A data folder named by the environment is used as named.
        r = Vorx(args, {{"VORX_DATA_DIR", scratch / "named"}, {"TMPDIR", scratch / "tmp"}});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::exists(fs::path(scratch / "named") / "prefs.db"));
    }
}

// A game data folder that is missing or damaged stops the game with one line naming the folder
// and the override, before any scene is built from it.
TEST(CliOptions, MissingOrDamagedGameDataIsOneClearLine) {
    Scratch scratch;
    const fs::path source = VORX_DATA_SOURCE_DIR;
    auto copyData = [&](const std::string& name) {
        const fs::path dir = scratch / name;
        fs::create_directories(dir);
        for (const char* file : {"arena.json", "arena.nav"})
            fs::copy_file(source / file, dir / file);
        return dir;
    };
    // The arena and its nav mesh are all a headless match needs; sounds and clips may be absent.
    const fs::path good = copyData("good");
    const Outcome ok = Vorx("sim --mode classic", {{"VORX_ASSETS_DIR", good.string()}});
    EXPECT_EQ(ok.code, 0) << ok.err;

    struct Case {
        const char* name;
        void (*damage)(const fs::path& dir);
        const char* says;
    };
    const Case cases[] = {
        {"no folder", [](const fs::path& dir) { fs::remove_all(dir); }, "no arena.json in"},
        {"arena not JSON",
         [](const fs::path& dir) { std::ofstream(dir / "arena.json") << "{\"format\": 1"; },
         "arena.json: document: not valid JSON"},
        {"nav mesh missing", [](const fs::path& dir) { fs::remove(dir / "arena.nav"); },
         "arena.nav"},
        {"nav mesh cut short",
         [](const fs::path& dir) { fs::resize_file(dir / "arena.nav", 1000); }, "arena.nav"},
        {"nav mesh of another city",
         [](const fs::path& dir) {
             nlohmann::json arena = nlohmann::json::parse(std::ifstream(dir / "arena.json"));
             arena["buildings"].erase(arena["buildings"].size() - 1);
             std::ofstream(dir / "arena.json") << arena.dump();
         },
         "was baked for 1206 buildings, the arena has 1205"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = copyData(std::string("case-") + c.name);
        c.damage(dir);
        for (const char* command : {"sim --mode classic", "screenshot --out /dev/null", ""}) {
            SCOPED_TRACE(command);
            const Outcome r = Vorx(command, {{"VORX_ASSETS_DIR", dir.string()}});
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find(dir.string()), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("VORX_ASSETS_DIR"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
    }
}

}  // namespace
}  // namespace vorx::test
