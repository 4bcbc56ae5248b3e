// synth: writes the game's sound effects and music loops into a folder, one WAV each.
//
//   synth --out data/sounds [--list]
//
// Every sound is made from oscillators, noise and filters by a recipe in sounds.cpp; there are
// no recorded samples. The same program always writes the same bytes: a test regenerates the
// committed files to prove it (`make sounds` rewrites them).

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/synth/sounds.h"
#include "tools/synth/wav.h"

int main(int argc, char** argv) {
    CLI::App app{"Synthesizes the game's sounds into WAV files."};
    std::string out;
    bool list = false;
    app.add_option("--out", out, "Folder to write <name>.wav into (created if missing)")
        ->required();
    app.add_flag("--list", list, "Print each file's name, length and size");
    CLI11_PARSE(app, argc, argv);

    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "synth: cannot create %s (%s)\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    size_t total = 0;
    for (const synth::Sound& sound : synth::AllSounds()) {
        const std::vector<uint8_t> bytes = synth::EncodeImaAdpcmWav(synth::ToPcm16(sound.samples));
        const std::string path = (std::filesystem::path(out) / (sound.name + ".wav")).string();
        std::string error;
        if (!synth::WriteFile(path, bytes, &error)) {
            std::fprintf(stderr, "synth: %s\n", error.c_str());
            return 1;
        }
        total += bytes.size();
        if (list)
            std::printf("%-20s %6.2f s %7zu bytes\n", sound.name.c_str(),
                        static_cast<double>(sound.samples.size()) / synth::kRate, bytes.size());
    }
    if (list) std::printf("%-20s %17zu bytes\n", "total", total);
    return 0;
}
