// navbake: bakes the nav mesh the game loads, from the arena file.
//
//   navbake --arena data/arena.json --out data/arena.nav [--report]
//
// The same arena always gives the same bytes; a test re-bakes the committed file to prove it.

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <string>

#include "engine/nav/nav_data.h"
#include "scene/arena_data.h"
#include "tools/navbake/bake.h"

// Loads the arena, bakes it, serialises the result and writes it, stopping at the first failure
// with a message on stderr and exit code 1. The output is opened only after a successful bake, so
// a bad arena or refused options leave an existing nav mesh as it was.
int main(int argc, char** argv) {
    CLI::App app{
        "Bakes the arena's nav mesh: tile cache layers of the ground and one obstacle "
        "per city block building."};
    std::string arenaPath, out;
    bool report = false;
    navbake::BakeOptions options;
    app.add_option("--arena", arenaPath, "Arena file to read")->required();
    app.add_option("--out", out, "Nav mesh file to write")->required();
    app.add_option("--agent-radius", options.agentRadius,
                   "Clearance kept from walls and buildings, in world units")
        ->capture_default_str();
    app.add_option("--cell-size", options.cellSize, "Voxel edge on the ground, in world units")
        ->capture_default_str();
    // Bake accepts 8 to 200 here and fails outside that range.
    app.add_option("--tile-cells", options.tileCells, "Tile edge in voxels")->capture_default_str();
    app.add_flag("--report", report, "Print the tile, obstacle and byte counts");
    // The macro itself returns from main on a parse error or a help request.
    CLI11_PARSE(app, argc, argv);

    std::string error;
    const auto arena = vorx::LoadArena(arenaPath, &error);
    if (!arena) {
        std::cerr << "navbake: " << error << "\n";
        return 1;
    }
    const auto data = navbake::Bake(*arena, options, &error);
    if (!data) {
        std::cerr << "navbake: " << error << "; nothing written\n";
        return 1;
    }
    const std::vector<uint8_t> bytes = vorx::WriteNavData(*data);
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a full disk may show up only now; the stream has
    // to be tested after this.
    file.close();
    if (!file) {
        std::cerr << "navbake: cannot write " << out << "\n";
        return 1;
    }
    if (report) {
        size_t tileBytes = 0;
        for (const auto& t : data->tiles)
            tileBytes += t.size();
        // A tile can give no layer or several, so the layer count need not equal the product of
        // the two tile counts.
        std::cout << "tiles " << data->settings.tilesX << " x " << data->settings.tilesZ << " ("
                  << data->tiles.size() << " layers, " << tileBytes << " bytes), obstacles "
                  << data->obstacles.size() << ", file " << bytes.size() << " bytes\n";
    }
    return 0;
}
