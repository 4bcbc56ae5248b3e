// `vorx sim merge`: the outputs of several `vorx sim --json` runs (the shards of a sweep) as one
// run's output. Match lines are taken as they are; summary lines are skipped and made anew.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "app/sim_run.h"

namespace vorx {
namespace {

struct MergedMatch {
    MatchResult result;
    std::string line;
    std::string where;  // file:line
};

bool IsSummaryLine(std::string_view line) {
    const nlohmann::json j = nlohmann::json::parse(line.begin(), line.end(), nullptr,
                                                   /*allow_exceptions=*/false);
    return j.is_object() && j.size() == 1 && j.contains("summary");
}

}  // namespace

int RunSimMerge(const SimArgs& args) {
    if (args.mergeFiles.empty()) {
        std::fprintf(stderr,
                     "vorx sim merge: name the files to merge (outputs of vorx sim --json)\n");
        return 2;
    }
    // Keyed by mode, then seed: the order the output takes.
    std::map<std::pair<int, uint32_t>, MergedMatch> matches;
    for (const std::string& file : args.mergeFiles) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "vorx sim merge: cannot open %s: %s\n", file.c_str(),
                         std::strerror(errno));
            return 2;
        }
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            const std::string where = file + ":" + std::to_string(number);
            if (IsSummaryLine(line)) continue;
            std::string why;
            std::optional<MatchResult> r = MatchFromJson(line, &why);
            if (!r) {
                std::fprintf(stderr,
                             "vorx sim merge: %s: %s (expected the lines of vorx sim --json)\n",
                             where.c_str(), why.c_str());
                return 2;
            }
            const auto key = std::make_pair(static_cast<int>(r->mode), r->seed);
            auto [it, inserted] = matches.try_emplace(key, MergedMatch{*r, line, where});
            if (!inserted) {
                std::fprintf(stderr, "vorx sim merge: %s: %s seed %u is also in %s\n",
                             where.c_str(), GameModeName(r->mode), r->seed,
                             it->second.where.c_str());
                return 2;
            }
        }
        if (in.bad()) {
            std::fprintf(stderr, "vorx sim merge: cannot read %s: %s\n", file.c_str(),
                         std::strerror(errno));
            return 2;
        }
    }

    int failures = 0;
    auto it = matches.begin();
    if (it == matches.end()) PrintSummary(args.json, SimSummary{});
    while (it != matches.end()) {
        // One mode: its matches, then its summary, as `vorx sim` prints one run.
        const int mode = it->first.first;
        SimSummary summary;
        int number = 0;
        for (; it != matches.end() && it->first.first == mode; ++it) {
            const MatchResult& r = it->second.result;
            if (!r.ended) ++failures;
            summary.Add(r);
            PrintMatch(args.json, ++number, r, it->second.line);
        }
        PrintSummary(args.json, summary);
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace vorx
