// citygen: writes the arena file the scene builds the match from.
//
//   citygen --seed N --out data/arena.json [--report]
//
// The same seed always writes the same bytes; a test regenerates the committed file to prove it.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/citygen/city.h"

int main(int argc, char** argv) {
    CLI::App app{"Generates the arena: city blocks, props, spawn points, pickups, pools, colours."};
    uint64_t seed = 0;
    std::string out;
    bool report = false;
    app.add_option("--seed", seed, "Seed of the city's random generator")->required();
    app.add_option("--out", out, "Path of the JSON file to write")->required();
    app.add_flag("--report", report, "Print the level histogram and the estimated climb");
    CLI11_PARSE(app, argc, argv);

    const citygen::City city = citygen::Generate(seed);
    const auto problems = citygen::Validate(city);
    if (!problems.empty()) {
        for (const auto& p : problems)
            std::cerr << "citygen: " << p << "\n";
        std::cerr << "citygen: seed " << seed << " gives an unusable city; nothing written\n";
        return 1;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << citygen::ToJson(city);
    file.close();
    if (!file) {
        std::cerr << "citygen: cannot write " << out << "\n";
        return 1;
    }
    if (report) citygen::PrintReport(city, std::cout);
    return 0;
}
