#pragma once
// `vorx analytics tail [--service engine|social|app] [-n N]`: the latest events the local
// analytics services wrote to the data folder, oldest first.

#include <string>

namespace CLI {
class App;
}

namespace vorx {

/// The `analytics` subcommand, added to `app` on construction.
class AnalyticsCommand {
public:
    explicit AnalyticsCommand(CLI::App& app);
    /// True when the command line named it.
    bool parsed() const;
    /// Runs what was parsed; the exit code.
    int Run() const;

private:
    CLI::App* m_tail = nullptr;
    std::string m_service;
    int m_count = 20;
};

/// Prints the last `count` events of `service` ("engine", "social", "app"; empty: all three,
/// merged by time), one per line: time, service, event, then the parameters as JSON and the
/// value or version when present. Damaged lines are skipped and counted on stderr.
int AnalyticsTail(const std::string& service, int count);

}  // namespace vorx
