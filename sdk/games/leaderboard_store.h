#pragma once
// The leaderboards' file: one SQLite table of (board, account) -> latest score, in "games.db"
// in the data folder. Private to the games service.
//
// Opened on first use and again whenever the data folder changed. A file that cannot be used is
// reported once per run of failures; it then reads as empty and refuses writes, and every call
// tries it again.

#include <memory>
#include <string>
#include <vector>

#include "sdk/games/games_service.h"

namespace vorx::games {

class LeaderboardStore {
public:
    LeaderboardStore();
    ~LeaderboardStore();
    LeaderboardStore(const LeaderboardStore&) = delete;
    LeaderboardStore& operator=(const LeaderboardStore&) = delete;

    /// Stores `entry` as the latest score of its account on `boardId` (committed at once);
    /// false when the file cannot be used.
    bool Submit(const std::string& boardId, const LeaderboardEntry& entry);
    /// Every entry of `boardId`, best first, ties in the order their scores were reached;
    /// empty when the file cannot be used.
    std::vector<LeaderboardEntry> Entries(const std::string& boardId, bool lowerIsBetter);
    /// Closes the file; the next call opens it afresh.
    void Close();
    /// Full path of the file for the current data folder.
    static std::string Path();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vorx::games
