/*
 * Turns the command line into one action and its exit code. RunCli binds the options and
 * subcommands to local variables, lets CLI11 fill them, then tests the subcommands in turn and
 * runs the one that was given; with none, the game opens in a window. The order of the steps
 * matters: the data folder is set after parsing but before a command runs, and sim and screenshot
 * get a temporary profile first when no folder is named. Commands that need the game's data have
 * it checked before they use it.
 */
#include "app/cli.h"

#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "app/analytics_cli.h"
#include "app/prefs_cli.h"
#include "app/replay.h"
#include "app/screenshot.h"
#include "app/sim.h"
#include "app/sim_run.h"
#include "app/temporary_data_folder.h"
#include "app/window.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/io/prefs_store.h"
#include "game/storage/profile.h"
#include "game/storage/util_script.h"
#include "scene/data_folder.h"
#include "scene/game_runtime.h"

namespace vorx {
namespace {

// An empty variable counts as not set. Only the environment is read and no connection is tried, so
// true does not promise that a window can open.
bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// What `vorx --help` adds below the options: what plain `vorx` does, and the controls.
constexpr const char* kHelpFooter = R"(
Without a subcommand, vorx plays in a window. That needs a display (DISPLAY or WAYLAND_DISPLAY;
an Xvfb server will do); without one, `vorx sim` plays headless matches instead.

The options above also work after the subcommand: vorx sim --mode classic --data-dir DIR.
`vorx sim` and `vorx screenshot` use a temporary profile, removed when they end, unless
--data-dir or VORX_DATA_DIR names a data folder; they never touch the player's profile. `vorx sim`
only reads the named one: every match plays on a temporary copy of it.

Controls in the window:
  menus              every control is a button: click it (or tap it)
  steer              drag on the stick with the mouse, WASD, arrow keys or a gamepad stick
  fire               tap the stick, Space, the right mouse button or the gamepad's A
  Esc                pause a match; close the ranking, the mode chooser and the settings
                     (the gamepad's Back, B or Start too)
  name field         click it to type a name; Enter keeps it, Esc cancels
  F11                full screen
  F12                screenshot into the data folder's screenshots/
  Ctrl+Q             quit

Every window run is recorded into the data folder's replays/ (the last 20 are kept):
  vorx replay FILE                     watch it (Esc pauses, Ctrl+Q ends)
  vorx replay FILE --headless --verify re-simulate it and check its per-second state hashes

Environment: VORX_DATA_DIR (the data folder: profile, caches, vorx.log), VORX_ASSETS_DIR (the
game's own files: arena, nav mesh, sounds, clips), VORX_ALLOW_OFFSCREEN=1 (play without a
visible window).)";

// What `vorx sim --help` adds: workers, shards and the profile the matches start from.
constexpr const char* kSimFooter = R"(
--jobs N plays the matches on N worker processes (copies of vorx; default: as many as this
process has cores to run on); --jobs 1 plays them in this process. The output is the same
either way: the matches in seed order, then one summary. With --log the log lines of each match
come together, just before its result.

--shard I/N plays only shard I of N, counted from 1: match i (counted from 0 at --seed) belongs
to shard i mod N + 1. `vorx sim merge FILE...` puts the --json outputs of the shards together:
per mode the matches in seed order and a summary, as JSON lines with --json, else as the table.

Every match starts from the profile as the run found it (in --data-dir DIR or VORX_DATA_DIR, else
an empty one) and plays on a temporary copy of it: a result depends only on the mode, the seed
and that profile, and the named data folder keeps its profile as it was.
)";

// An empty VORX_DATA_DIR counts as not set, so a headless run still gets its temporary profile in
// that case.
bool NamesDataFolder(const std::string& dataDir) {
    const char* env = std::getenv("VORX_DATA_DIR");
    return !dataDir.empty() || (env && *env);
}

/// The game's data must be there and intact before a scene is built from it.
bool GameDataReady(const char* command) {
    std::string error;
    if (GameRuntime::CheckGameData(&error)) return true;
    std::fprintf(stderr, "%s: %s\n", command, error.c_str());
    return false;
}

// Expects that the game data has already been checked, as RunCli does before calling it.
int RunPlay() {
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "vorx: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                     "Play a headless match instead:  vorx sim --mode classic --log\n");
        return 1;
    }
    return RunWindow();
}

}  // namespace

int RunCli(int argc, char** argv) {
    FixCultureRuntime::FixCulture();
    // Removed last, after the pending profile writes below had their chance.
    std::optional<TemporaryDataFolder> temporaryProfile;
    // Locals are destroyed in reverse order, so this must stay declared below temporaryProfile.
    // The other way round, the folder would be gone by the time the pending writes are tried.
    const SavePendingProfileOnExit savePending;  // profile writes a locked store could not take

    CLI::App app{"Vorx: an arena tank game", "vorx"};
    app.footer(kHelpFooter);
    // Options of the top level are also taken after a subcommand (inherited by every
    // subcommand added below).
    app.fallthrough();
    app.set_version_flag("--version", std::string("vorx ") + VORX_VERSION);
    std::string dataDir;
    uint32_t seed = 1;
    // The validator returns the error text, and an empty text means the value is fine. An empty
    // folder name has to be refused because the code below reads an empty dataDir as "option not
    // given".
    app.add_option("--data-dir", dataDir, "Folder for the profile and caches")
        ->type_name("DIR")
        ->check(CLI::Validator(
            [](std::string& dir) { return dir.empty() ? std::string("must not be empty") : ""; },
            ""));
    app.add_option("--seed", seed, "Seed of the random generator")->type_name("S");

    SimArgs sim;
    CLI::App* simCmd = app.add_subcommand("sim", "Play whole matches headless on an autopilot");
    // --mode is checked when the matches are played (`sim merge` needs none).
    simCmd->add_option("--mode", sim.mode, "survival, classic or hardcore (required)");
    simCmd->add_option("--matches", sim.matches, "Number of matches")->check(CLI::Range(1, 100000));
    // Writes to the same variable as the top level's --seed, so `vorx --seed 7 sim` and `vorx sim
    // --seed 7` both start at 7; three matches then use 7, 8 and 9.
    simCmd->add_option("--seed", seed, "Seed of the first match (match i uses seed + i)");
    simCmd->add_flag("--json", sim.json, "One JSON line per match");
    simCmd->add_flag("--log", sim.log, "Print the game's log lines");
    simCmd
        ->add_option("--jobs", sim.jobs,
                     "Worker processes to play on (default: the cores available; 1: this one)")
        ->type_name("N")
        ->check(CLI::Range(1, 4096));
    simCmd->add_option("--shard", sim.shard, "Play only shard I of N (1 <= I <= N)")
        ->type_name("I/N");
    // The empty group name hides this option and the next from the help. A value here sends RunCli
    // down the worker's path below.
    simCmd->add_option("--worker", sim.worker)->group("");  // a worker of another vorx sim
    simCmd->add_option("--worker-parent", sim.workerParent)->group("");
    CLI::App* mergeCmd = simCmd->add_subcommand(
        "merge", "Put the --json outputs of shards together: per mode the matches, a summary");
    mergeCmd->add_option("FILES", sim.mergeFiles, "Outputs of vorx sim --json")
        ->type_name("FILE...");

    CLI::App* prefsCmd = app.add_subcommand("prefs", "Inspect or change the encrypted profile");
    // Without this, a bare `vorx prefs` would match none of the tests at the end of RunCli and
    // start the game in a window.
    prefsCmd->require_subcommand(1);
    bool raw = false;
    // `get` and `set` share `key`. They cannot clash, since exactly one subcommand of prefs is
    // accepted.
    std::string key, value;
    CLI::App* dumpCmd =
        prefsCmd->add_subcommand("dump", "List the profile (--raw: the stored entries)");
    dumpCmd->add_flag("--raw", raw, "Show the entries exactly as stored");
    CLI::App* getCmd = prefsCmd->add_subcommand("get", "Print one profile value");
    getCmd->add_option("KEY", key, "Store key, e.g. coin")->required();
    CLI::App* setCmd = prefsCmd->add_subcommand("set", "Change one profile value");
    setCmd->add_option("KEY", key, "Store key, e.g. coin")->required();
    setCmd->add_option("VALUE", value, "New value, in the property's type")->required();

    ScreenshotOptions shot;
    CLI::App* shotCmd =
        app.add_subcommand("screenshot", "Render one frame to a PNG (no display needed)");
    shotCmd->add_option("--out", shot.out, "PNG file to write")->required()->type_name("FILE.png");
    shotCmd->add_option("--at", shot.at, "menu, match or end")
        ->check(CLI::IsMember({"menu", "match", "end"}));
    shotCmd
        ->add_option("--seconds", shot.seconds,
                     "Seconds in the menu (default 1) or of match (default 20) before the shot")
        ->check(CLI::Range(0.0, 600.0));
    shotCmd->add_option("--width", shot.width, "Image width")->check(CLI::Range(16, 8192));
    shotCmd->add_option("--height", shot.height, "Image height")->check(CLI::Range(16, 8192));

    ReplayOptions replay;
    CLI::App* replayCmd = app.add_subcommand(
        "replay", "Play back a recorded window run (from the data folder's replays/)");
    replayCmd->add_option("FILE", replay.file, "The recording")->required();
    replayCmd->add_flag("--headless", replay.headless, "Re-simulate without a window");
    replayCmd->add_flag("--verify", replay.verify,
                        "Check every per-second state hash; exit 1 at the first that differs");

    // Has to be constructed before parsing, and before the footers are set below, because its
    // constructor adds the subcommands. It also holds the parsed values until Run uses them.
    AnalyticsCommand analytics(app);
    // Subcommands inherit the top level's footer; theirs only points back at it.
    auto pointBack = [](CLI::App& parent, auto& self) -> void {
        // The empty filter makes CLI11 return all subcommands; without an argument it would return
        // only the parsed ones, and nothing has been parsed yet. The lambda receives itself as
        // `self` so that it can descend into nested commands such as `sim merge`.
        for (CLI::App* command : parent.get_subcommands({})) {
            command->footer(
                "\nThe options of `vorx --help` (--data-dir DIR, --seed S) work here too.");
            self(*command, self);
        }
    };
    pointBack(app, pointBack);
    // Must come after pointBack, which replaces footers: the command's own text is put in front of
    // the shared hint. Set earlier, it would be overwritten. The same holds for the footer of
    // merge.
    simCmd->footer(std::string(kSimFooter) + simCmd->get_footer());
    mergeCmd->footer(
        "\nThe files hold the output of vorx sim --json (summary lines are skipped); modes may be "
        "mixed.\nvorx sim merge --json prints JSON lines, else the table. Exit 2 on bad input (a "
        "missing file,\na line that is not a match line, a mode and seed twice), 1 when a match "
        "did not end." +
        mergeCmd->get_footer());

    // CLI11 also throws for --help and --version. Its exit() prints the requested text or the
    // error and returns 0 for those two.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // `vorx replay` without a file therefore ends with 2, while `vorx replay --help` keeps its
        // 0.
        const int code = app.exit(e);
        // A replay's bad arguments are bad input like a bad file.
        return code != 0 && replayCmd->parsed() ? 2 : code;
    }
    // Comes before the commands so that they already see the chosen folder. When the option is
    // missing, the path is left alone instead of being set to an empty one.
    if (!dataDir.empty()) Application::SetPersistentDataPath(dataDir);

    // Parsing `sim merge` marks its parent `sim` as parsed too, so merge has to be tested first or
    // the matches would be played instead. Leaving here also means that no temporary profile is
    // made for it.
    if (mergeCmd->parsed()) return RunSimMerge(sim);
    // Replay is not included, not even with --headless, and neither are prefs and analytics: these
    // work with the regular data folder.
    const bool headless = simCmd->parsed() || shotCmd->parsed();
    if (headless && !NamesDataFolder(dataDir)) {
        std::string error;
        // The folder is kept in the optional declared at the top of RunCli, so it lasts until the
        // command has finished. A local in this block would be destroyed before the match starts.
        if (!temporaryProfile.emplace().Create("vorx-profile", &error)) {
            std::fprintf(stderr,
                         "vorx: cannot make a temporary profile (%s); name a data folder with "
                         "--data-dir DIR\n",
                         error.c_str());
            return 1;
        }
    }
    if (simCmd->parsed()) {
        // A worker's parent checks the data and says what is wrong with it; the worker only
        // loads it, while the parent checks.
        if (!sim.worker.empty())
            return GameRuntime::CheckGameData(nullptr) ? RunSim(sim, seed, {}) : 1;
        // The data check is passed as a callback, so RunSim decides when it runs. A worker gets an
        // empty one, since its own check was made just above, without a message.
        return RunSim(sim, seed, [] { return GameDataReady("vorx sim"); });
    }
    if (shotCmd->parsed()) {
        // The screenshot command has no --seed of its own; the value comes from the top level's
        // option, which is also accepted after the subcommand.
        shot.seed = seed;
        return GameDataReady("vorx screenshot") ? RunScreenshot(shot) : 1;
    }
    if (replayCmd->parsed()) {
        // A missing display is treated like a bad argument and gives 2, because adding --headless
        // solves it. This is tested before the game data, so the hint appears even when the data
        // has a problem.
        if (!replay.headless && !HasDisplay()) {
            std::fprintf(stderr, "vorx replay: no display found; add --headless (--verify)\n");
            return 2;
        }
        return GameDataReady("vorx replay") ? RunReplay(replay) : 1;
    }
    // The prefs and analytics commands run without the game data check, so they also work when
    // those files are missing.
    if (dumpCmd->parsed()) return PrefsDump(raw);
    if (getCmd->parsed()) return PrefsGet(key);
    if (setCmd->parsed()) return PrefsSet(key, value);
    if (analytics.parsed()) return analytics.Run();
    // Reached only when no subcommand was given, since prefs and analytics both insist on a nested
    // command.
    return GameDataReady("vorx") ? RunPlay() : 1;
}

}  // namespace vorx
