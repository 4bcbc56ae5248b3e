#include "app/cli.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/analytics_cli.h"
#include "app/prefs_cli.h"
#include "app/screenshot.h"
#include "app/sim.h"
#include "app/window.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "game/storage/profile.h"
#include "game/storage/util_script.h"

namespace vorx {
namespace {

struct SimArgs {
    std::string mode;
    int matches = 1;
    bool json = false;
    bool log = false;
};

int RunSim(const SimArgs& args, uint32_t seed) {
    auto mode = ParseGameMode(args.mode);
    if (!mode) {
        std::fprintf(stderr, "vorx sim: unknown mode '%s' (use survival, classic or hardcore)\n",
                     args.mode.c_str());
        return 2;
    }
    // The game's log lines are part of the output only when asked for.
    Debug::SetSink(args.log ? Debug::ConsoleSink() : Debug::Sink());
    int failures = 0;
    SimSummary summary;
    for (int i = 0; i < args.matches; ++i) {
        SimOptions options;
        options.mode = *mode;
        options.seed = seed + static_cast<uint32_t>(i);
        MatchResult r = RunMatch(options);
        if (!r.ended) ++failures;
        summary.Add(r);
        if (args.json) {
            std::printf("%s\n", ToJson(r).c_str());
        } else {
            std::printf(
                "match %d  %-8s seed %-6u %-20s place %-4s score %-5d coins %-5d "
                "destroyed %-4d kills %-3d level %-3d %.1f s simulated, %.3f s wall\n",
                i + 1, GameModeName(r.mode), r.seed,
                r.ended ? ("\"" + r.headline + "\"").c_str() : "(did not end)",
                r.place ? std::to_string(*r.place).c_str() : "-", r.score, r.coins, r.destroyed,
                r.kills, r.maxLevel, r.simSeconds, r.wallSeconds);
        }
        std::fflush(stdout);
    }
    if (args.json)
        std::printf("%s\n", summary.ToJson().c_str());
    else
        std::printf("%s", summary.ToTable().c_str());
    return failures == 0 ? 0 : 1;
}

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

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
    const SavePendingProfileOnExit savePending;  // profile writes a locked store could not take

    CLI::App app{"Vorx: an arena tank game", "vorx"};
    app.set_version_flag("--version", std::string("vorx ") + VORX_VERSION);
    std::string dataDir;
    uint32_t seed = 1;
    app.add_option("--data-dir", dataDir, "Folder for the profile and caches")
        ->type_name("DIR")
        ->check(CLI::Validator(
            [](std::string& dir) { return dir.empty() ? std::string("must not be empty") : ""; },
            ""));
    app.add_option("--seed", seed, "Seed of the random generator")->type_name("S");

    SimArgs sim;
    CLI::App* simCmd = app.add_subcommand("sim", "Play whole matches headless on an autopilot");
    simCmd->add_option("--mode", sim.mode, "survival, classic or hardcore")->required();
    simCmd->add_option("--matches", sim.matches, "Number of matches")->check(CLI::Range(1, 100000));
    simCmd->add_option("--seed", seed, "Seed of the first match (match i uses seed + i)");
    simCmd->add_flag("--json", sim.json, "One JSON line per match");
    simCmd->add_flag("--log", sim.log, "Print the game's log lines");

    CLI::App* prefsCmd = app.add_subcommand("prefs", "Inspect or change the encrypted profile");
    prefsCmd->require_subcommand(1);
    bool raw = false;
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

    AnalyticsCommand analytics(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (!dataDir.empty()) Application::SetPersistentDataPath(dataDir);

    if (simCmd->parsed()) return RunSim(sim, seed);
    if (shotCmd->parsed()) {
        shot.seed = seed;
        return RunScreenshot(shot);
    }
    if (dumpCmd->parsed()) return PrefsDump(raw);
    if (getCmd->parsed()) return PrefsGet(key);
    if (setCmd->parsed()) return PrefsSet(key, value);
    if (analytics.parsed()) return analytics.Run();
    return RunPlay();
}

}  // namespace vorx
