// clipgen: encodes the house clips (short H.264 MP4 promos of the studio's other games) that the
// menu's cross-promotion panel plays.
//
//   clipgen --out data/clips [--only TankRush] [--font FILE]
//
// Writes <out>/<id>.mp4 for CityCrush, TankRush and ArenaKing: 320 x 180, 30 fps, 3 s, yuv420p.
// The pictures are drawn here and encoded with libavcodec; the same build writes the same bytes.

#include <CLI/CLI.hpp>

extern "C" {
#include <libavutil/log.h>
}

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/clipgen/clip_writer.h"
#include "tools/clipgen/promo.h"

namespace {

constexpr int kSeconds = 3;

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Encodes the house clips of the cross-promotion panel."};
    std::string out;
    std::string only;
    std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    app.add_option("--out", out, "Folder to write <id>.mp4 into")->required();
    app.add_option("--only", only, "Write only the clip with this id");
    app.add_option("--font", fontPath, "TrueType font of the titles");
    CLI11_PARSE(app, argc, argv);
    av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics are not for this tool's output

    vorx::clipgen::Font font;
    if (!font.Load(fontPath)) {
        std::cerr << "clipgen: cannot read the font " << fontPath << "\n";
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    const vorx::clipgen::ClipSettings settings;
    if (vorx::clipgen::ClipWriter::H264EncoderName() != settings.encoder) {
        std::cerr << "clipgen: libavcodec has no " << settings.encoder << " encoder\n";
        return 1;
    }
    int written = 0;
    std::vector<uint8_t> rgba;
    for (const vorx::clipgen::PromoStyle& style : vorx::clipgen::HouseClipStyles()) {
        if (!only.empty() && style.id != only) continue;
        const std::string path = (std::filesystem::path(out) / (style.id + ".mp4")).string();
        vorx::clipgen::ClipWriter writer;
        std::string error;
        bool ok = writer.Open(path, settings, &error);
        for (int i = 0; ok && i < kSeconds * settings.fps; ++i) {
            vorx::clipgen::PaintPromoFrame(style, font, i, settings.fps, settings.width,
                                           settings.height, rgba);
            ok = writer.AddFrame(rgba.data(), &error);
        }
        if (ok) ok = writer.Finish(&error);
        if (!ok) {
            std::cerr << "clipgen: " << path << ": " << error << "\n";
            return 1;
        }
        std::cout << path << ": " << std::filesystem::file_size(path, ec) << " bytes\n";
        ++written;
    }
    if (written == 0) {
        std::cerr << "clipgen: no clip named " << only << "\n";
        return 1;
    }
    return 0;
}
