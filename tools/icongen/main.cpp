// icongen: writes the desktop icons, or checks committed ones against a fresh render.
//
//   icongen --out DIR      writes DIR/NxN.png for every size of the icon theme
//   icongen --check DIR    renders again and compares with DIR/NxN.png (exit 1 on a mismatch,
//                          77 when this machine has no offscreen GL)

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/render/renderer.h"
#include "tools/icongen/icon.h"

namespace {

using namespace vorx;
using namespace vorx::icongen;

// The scene is drawn at twice the largest icon and scaled down: smooth edges at every size.
constexpr int kSceneSize = 1024;
// Rasterisers may round a few edge pixels differently; a changed picture moves far more. The
// mean is over all channels of all pixels, in 0..255 steps.
constexpr double kMaxMeanDifference = 1.0;
constexpr int kSkipped = 77;

int Write(const std::vector<Picture>& icons, const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const Picture& icon : icons) {
        const std::string path = (std::filesystem::path(dir) / IconFileName(icon.size)).string();
        if (!WritePng(path, icon.size, icon.size, icon.rgba)) {
            std::fprintf(stderr, "icongen: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

int Check(const std::vector<Picture>& icons, const std::string& dir) {
    int failures = 0;
    for (const Picture& icon : icons) {
        const std::string path = (std::filesystem::path(dir) / IconFileName(icon.size)).string();
        int w = 0, h = 0;
        std::vector<uint8_t> committed;
        if (!ReadPng(path, w, h, committed) || w != icon.size || h != icon.size) {
            std::fprintf(stderr, "icongen: %s is missing or not %dx%d; run `make icons`\n",
                         path.c_str(), icon.size, icon.size);
            ++failures;
            continue;
        }
        double sum = 0;
        int largest = 0;
        for (size_t i = 0; i < committed.size(); ++i) {
            const int d = std::abs(static_cast<int>(committed[i]) - static_cast<int>(icon.rgba[i]));
            sum += d;
            largest = std::max(largest, d);
        }
        const double mean = sum / static_cast<double>(committed.size());
        const bool same = mean <= kMaxMeanDifference;
        std::printf("%s: mean difference %.3f, largest %d%s\n", path.c_str(), mean, largest,
                    same ? "" : "  <- differs; run `make icons`");
        if (!same) ++failures;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Renders the desktop icons of Vorx", "icongen"};
    std::string out, check;
    app.add_option("--out", out, "Folder to write NxN.png into")->type_name("DIR");
    app.add_option("--check", check, "Folder of committed icons to compare with")->type_name("DIR");
    CLI11_PARSE(app, argc, argv);
    if (out.empty() == check.empty()) {
        std::fprintf(stderr, "icongen: give exactly one of --out DIR and --check DIR\n");
        return 2;
    }
    Picture scene;
    std::string error;
    if (!RenderIconScene(kSceneSize, scene, &error)) {
        std::fprintf(stderr, "icongen: cannot render (%s)\n", error.c_str());
        return check.empty() ? 1 : kSkipped;
    }
    std::vector<Picture> icons;
    for (int size : kIconSizes)
        icons.push_back(MakeIcon(scene, size));
    return out.empty() ? Check(icons, check) : Write(icons, out);
}
