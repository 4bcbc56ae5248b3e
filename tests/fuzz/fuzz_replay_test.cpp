// Every committed fuzz input (the seeds and each input that ever crashed a target) goes through
// the same code as its fuzz target, in the ordinary test run and without the fuzzer: none may
// crash, hang or trip the sanitizers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "fuzz/fuzz_inputs.h"

namespace vorx::fuzz {
namespace {

std::vector<std::filesystem::path> InputsOf(const std::string& target) {
    std::vector<std::filesystem::path> files;
    for (const char* kind : {"corpus", "crashes"}) {
        const std::filesystem::path dir = std::filesystem::path(VORX_FUZZ_DIR) / kind / target;
        std::error_code ec;  // a target may have no crash inputs yet
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file()) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> Read(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(FuzzReplay, CommittedInputsRunThroughTheirTargets) {
    LogCapture quiet;  // the nav loader logs each refusal
    struct Target {
        const char* name;
        void (*run)(const uint8_t*, size_t);
        size_t crashes;  // at least this many committed crash inputs
    };
    for (const Target& t : {Target{"arena", ArenaInput, 3}, Target{"nav", NavInput, 6},
                            Target{"promo", PromoInput, 0}, Target{"video", VideoInput, 0}}) {
        const std::vector<std::filesystem::path> files = InputsOf(t.name);
        EXPECT_FALSE(files.empty()) << t.name;
        size_t crashes = 0;
        for (const auto& file : files) {
            SCOPED_TRACE(file.string());
            const std::vector<uint8_t> bytes = Read(file);
            t.run(bytes.data(), bytes.size());
            if (file.parent_path().parent_path().filename() == "crashes") ++crashes;
        }
        EXPECT_GE(crashes, t.crashes) << t.name;
    }
}

}  // namespace
}  // namespace vorx::fuzz
