/*
 * Collects the events of the analytics services from their files, merges them by time and prints
 * the latest. AnalyticsCommand only declares the options and passes the parsed values to
 * AnalyticsTail, which picks the services and lets ReadFile append each file's events to one
 * shared list of rows. That list is then sorted, and its end goes to stdout. Notes on damaged
 * lines or an empty result go to stderr, so they never mix with the events.
 */
#include "app/analytics_cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sdk/analytics/analytics_event.h"

namespace vorx {
namespace {

namespace fs = std::filesystem;

// A file is read from at most this many bytes before its end: the services keep theirs far
// smaller, so only a foreign file gets cut.
constexpr std::uintmax_t kMaxReadBytes = 8u << 20;

struct Row {
    std::string time;
    uint64_t seq = 0;
    std::string text;  // the printed line
};

// A missing key and a value that is not a string both give an empty string, so callers need only
// one test for either.
std::string Text(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? analytics::Printable(it->get<std::string>())
                                            : std::string();
}

// Appends the events of one file to `rows`; counts lines that are not events in `damaged`.
void ReadFile(const std::string& path, std::vector<Row>& rows, int& damaged) {
    // With the error code, a file that does not exist is skipped quietly instead of throwing, and
    // it does not count as damaged.
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    const bool cut = size > kMaxReadBytes;
    // A file of 10 MiB, for example, is read from offset 2 MiB.
    if (cut) in.seekg(static_cast<std::streamoff>(size - kMaxReadBytes));
    std::string line;
    if (cut) std::getline(in, line);  // the first line is only a part
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // A line that is not valid JSON gives a discarded value, which is not an object and so
        // fails the next check.
        nlohmann::json j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        auto seq = j.is_object() ? j.find("seq") : j.end();
        // The object test comes first so that `seq` is not dereferenced for other values. A
        // negative or fractional seq also makes the line damaged.
        if (!j.is_object() || seq == j.end() || !seq->is_number_unsigned() ||
            Text(j, "time").empty() || Text(j, "event").empty()) {
            ++damaged;
            continue;
        }
        Row row;
        row.time = Text(j, "time");
        row.seq = seq->get<uint64_t>();
        char head[160];
        // Text beyond 159 characters is cut here; the event is appended outside the buffer and
        // stays whole. The service is padded to six characters, so "app" gets three more spaces
        // and the events line up.
        std::snprintf(head, sizeof head, "%s  %-6s  ", row.time.c_str(),
                      Text(j, "service").c_str());
        row.text = head + Text(j, "event");
        // The compact dump escapes line breaks inside strings, which keeps each event on one
        // printed line.
        if (auto p = j.find("params"); p != j.end() && p->is_object() && !p->empty())
            row.text += "  " + p->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (auto v = j.find("value"); v != j.end() && v->is_number())
            row.text += "  value=" + v->dump();
        if (auto v = j.find("version"); v != j.end() && v->is_number())
            row.text += "  version=" + v->dump();
        rows.push_back(std::move(row));
    }
}

}  // namespace

// CLI11 keeps references to m_service and m_count and fills them during parsing, so this object
// must stay alive and in place until then.
AnalyticsCommand::AnalyticsCommand(CLI::App& app) {
    CLI::App* cmd = app.add_subcommand("analytics", "Look at the events of the analytics services");
    cmd->require_subcommand(1);
    m_tail = cmd->add_subcommand("tail", "Print the latest events, oldest first");
    m_tail->add_option("--service", m_service, "engine, social or app (default: all three)")
        ->check(CLI::IsMember({"engine", "social", "app"}));
    m_tail->add_option("-n", m_count, "Number of events (default 20)")
        ->check(CLI::Range(1, 1000000));
}

bool AnalyticsCommand::parsed() const {
    return m_tail->parsed();
}

int AnalyticsCommand::Run() const {
    return AnalyticsTail(m_service, m_count);
}

// Finding no events still returns 0; only an unknown service gives 2.
int AnalyticsTail(const std::string& service, int count) {
    std::vector<analytics::Service> services;
    if (service.empty()) {
        for (int i = 0; i < analytics::kServiceCount; ++i)
            services.push_back(static_cast<analytics::Service>(i));
    } else if (auto s = analytics::ParseService(service)) {
        services.push_back(*s);
    } else {
        std::fprintf(stderr, "vorx analytics tail: unknown service '%s' (engine, social, app)\n",
                     service.c_str());
        return 2;
    }

    std::vector<Row> rows;
    int damaged = 0;
    for (analytics::Service s : services) {
        const std::string path = analytics::EventFilePath(s);
        ReadFile(path + ".1", rows, damaged);  // the older half first
        ReadFile(path, rows, damaged);
    }
    // Time stamps are in milliseconds; the sequence orders the events of one run within one.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // Times are compared as text, which gives time order as long as the stamps share one
        // fixed-width format.
        return a.time != b.time ? a.time < b.time : a.seq < b.seq;
    });
    // With 50 rows and a count of 20, printing starts at index 30; with 5 rows it starts at 0.
    const size_t first = rows.size() > static_cast<size_t>(count) ? rows.size() - count : 0;
    for (size_t i = first; i < rows.size(); ++i)
        std::printf("%s\n", rows[i].text.c_str());
    if (rows.empty())
        std::fprintf(stderr, "vorx analytics tail: no events in %s\n",
                     analytics::EventFolder().c_str());
    if (damaged > 0)
        std::fprintf(stderr, "vorx analytics tail: %d damaged line%s skipped\n", damaged,
                     damaged == 1 ? "" : "s");
    return 0;
}

}  // namespace vorx
