#pragma once
// The games service: sign-in of the local player and leaderboards, served on this machine.
//
// The account is the operating-system user: its id is derived from the user id, the machine id
// and the account name, so it is the same on every start; its name is the login name (the
// setting "games.user_name" names a different account, for tests and several local players).
// Sign-in fails while the setting "games.sign_in_fails" is true.
//
// Leaderboards live in one SQLite table in Application::persistentDataPath() + "/games.db",
// apart from the preference store. A board keeps the latest score per account; its order is
// "higher is better" unless the setting "games.lower_is_better.<boardId>" is true. A file that
// cannot be used (damaged, locked) is logged once, reads as empty and refuses submissions; it is
// tried again on every call, so the service recovers once the file is fixed or removed.
//
// Completions: Authenticate and ReportScore are served later on the main thread. While an engine
// runs, the request waits in a queue that a hidden scene object ("GamesService") works through
// in its Update of the next frame, so a completion never runs inside the caller's stack frame and
// still runs while game time is stopped. The queue outlives a scene reload: Initialize (called
// by the menu shell as the new scene builds) puts the object back. With no engine running,
// requests are served at once, inside the call.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorx {

struct LeaderboardEntry {
    std::string userId, userName;
    int64_t score;
};

class GamesService {
public:
    /// Creates the client with default configuration and activates it (idempotent). Call it as
    /// each scene builds: it resumes requests still queued from before a reload. Every other
    /// call also works without it.
    static void Initialize();
    /// True once a sign-in has completed with success, until SignOut.
    static bool IsAuthenticated();
    /// Signs the local user in; `done(success)` runs later on the main thread (next frame of the
    /// running engine; synchronously when no engine runs). The signed-in state changes when the
    /// request is served, just before `done` runs.
    static void Authenticate(std::function<void(bool)> done);
    /// The signed-in account's stable id ("local:" + 16 hex digits); empty when signed out.
    static std::string UserId();
    /// The signed-in account's user name (the login name); empty when signed out.
    static std::string UserName();
    /// Stores `score` on board `boardId` for the signed-in user (keeps the latest submission per
    /// user; sort order per board is a setting); `done(success)` later on the main thread. Fails
    /// when signed out, for an empty board id, or when the leaderboard file cannot be used.
    static void ReportScore(int64_t score, const std::string& boardId,
                            std::function<void(bool)> done);
    /// Shows the leaderboard overlay for `boardId` (an in-game screen listing the board) in the
    /// current scene, replacing one already shown. Does nothing without a running engine.
    static void ShowLeaderboard(const std::string& boardId);
    /// Names board `boardId` on its overlay ("SURVIVAL"); boards without a title show none.
    static void SetLeaderboardTitle(const std::string& boardId, std::string title);
    /// True while the overlay is shown (false as soon as it was closed).
    static bool IsLeaderboardShowing();
    /// Closes the overlay (its objects are destroyed at the end of the frame).
    static void CloseLeaderboard();
    /// Signs the local user out at once; requests still queued are then served signed out.
    static void SignOut();
    /// The board's entries, best first (ties: the score reached earlier first).
    static std::vector<LeaderboardEntry> Scores(const std::string& boardId);
    /// Drops the client state: signed out, queue emptied, overlay closed, file closed (tests).
    static void ResetForTesting();
};

}  // namespace vorx
