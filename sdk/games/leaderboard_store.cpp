#include "sdk/games/leaderboard_store.h"

#include "engine/core/application.h"
#include "engine/io/sqlite_file.h"

namespace vorx::games {
namespace {

// Writes happen on the main thread during a frame, so they must not wait for the disk: WAL with
// synchronous=NORMAL commits without an fsync (which took 1 to 20 ms here) and still survives a
// crash of the process. A power loss may drop the last submissions, which costs nothing lasting:
// the game sends its stored best again every time the menu shows it.
constexpr const char* kPragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";

// `seq` orders equal scores: it is taken from a counter when an account's score changes (and
// kept when the same score is sent again, as the game does on every menu refresh), so the
// account that reached a score first stays ahead of those that reached it later.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS scores ("
    "  board TEXT NOT NULL,"
    "  user_id TEXT NOT NULL,"
    "  user_name TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  seq INTEGER NOT NULL,"
    "  PRIMARY KEY (board, user_id));";

enum Stmt { kSubmit, kHigherFirst, kLowerFirst, kStmtCount };

constexpr const char* kStmtSql[kStmtCount] = {
    "INSERT INTO scores (board, user_id, user_name, score, seq)"
    " VALUES (?1, ?2, ?3, ?4, (SELECT COALESCE(MAX(seq), 0) + 1 FROM scores))"
    " ON CONFLICT (board, user_id) DO UPDATE SET"
    "  user_name = excluded.user_name,"
    "  seq = CASE WHEN score = excluded.score THEN seq ELSE excluded.seq END,"
    "  score = excluded.score"
    // The game sends its best again on every menu refresh: an unchanged row costs no write.
    " WHERE score <> excluded.score OR user_name <> excluded.user_name",
    "SELECT user_id, user_name, score FROM scores WHERE board = ?1 ORDER BY score DESC, seq",
    "SELECT user_id, user_name, score FROM scores WHERE board = ?1 ORDER BY score ASC, seq",
};

constexpr const char* kFileName = "games.db";

constexpr SqliteFile::Config kConfig{
    kFileName,
    "Games service",
    kPragmas,
    kSchema,
    kStmtSql,
    "leaderboards read as empty and scores are not kept until it is fixed",
    "another process holds it locked: close other copies of the game",
    "the file is damaged: delete it to start the leaderboards afresh",
    true,  // e.g. a table of the same name laid out differently
};

}  // namespace

struct LeaderboardStore::Impl {
    SqliteFile file{kConfig};
};

LeaderboardStore::LeaderboardStore() : m_impl(std::make_unique<Impl>()) {}

LeaderboardStore::~LeaderboardStore() = default;

bool LeaderboardStore::Submit(const std::string& boardId, const LeaderboardEntry& entry) {
    SqliteFile& file = m_impl->file;
    if (!file.Ensure()) return false;
    SqliteFile::Use use(file, kSubmit);
    use.Bind(1, boardId);
    use.Bind(2, entry.userId);
    use.Bind(3, entry.userName);
    use.Bind(4, entry.score);
    const bool done = use.Next() == SqliteFile::Step::Done;
    file.Report("write", use);
    return done;
}

std::vector<LeaderboardEntry> LeaderboardStore::Entries(const std::string& boardId,
                                                        bool lowerIsBetter) {
    std::vector<LeaderboardEntry> out;
    SqliteFile& file = m_impl->file;
    if (!file.Ensure()) return out;
    SqliteFile::Use use(file, lowerIsBetter ? kLowerFirst : kHigherFirst);
    use.Bind(1, boardId);
    SqliteFile::Step step;
    while ((step = use.Next()) == SqliteFile::Step::Row)
        out.push_back({use.Text(0), use.Text(1), use.Int(2)});
    file.Report("read", use);
    // A damaged page part-way through: half a board would rank players wrongly.
    if (step == SqliteFile::Step::Failed) out.clear();
    return out;
}

void LeaderboardStore::Close() {
    m_impl->file.Close();
}

std::string LeaderboardStore::Path() {
    return Application::persistentDataPath() + "/" + kFileName;
}

}  // namespace vorx::games
