#include "sdk/games/games_service.h"

#include <map>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <utility>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "sdk/games/leaderboard_overlay.h"
#include "sdk/games/leaderboard_store.h"

namespace vorx {
namespace {

// --- The local account ----------------------------------------------------------------------

struct Account {
    std::string id, name;
};

std::string Trimmed(std::string s) {
    const char* space = " \t\r\n";
    const size_t first = s.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return Trimmed(std::move(line));
}

// Identifies this machine across restarts; the host name where no machine id is kept.
std::string MachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::string id = FirstLine(path);
        if (!id.empty()) return id;
    }
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) return host;
    return {};
}

std::string LoginName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return found->pw_name;
    // Containers often run users the password database does not list.
    if (const char* user = std::getenv("USER"); user && *user) return user;
    return "player";
}

// FNV-1a, 64 bits: stable across builds and machines, unlike std::hash. The id only has to
// tell local accounts apart, not resist anyone.
uint64_t Fnv1a(std::string_view bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

Account LocalAccount() {
    const uid_t uid = getuid();
    Account a;
    a.name = Settings::Get("games.user_name", LoginName(uid));
    if (a.name.empty()) a.name = LoginName(uid);
    const std::string key = std::to_string(uid) + '\n' + MachineId() + '\n' + a.name;
    static constexpr char kHex[] = "0123456789abcdef";
    a.id = "local:";
    const uint64_t h = Fnv1a(key);
    for (int shift = 60; shift >= 0; shift -= 4)
        a.id += kHex[(h >> shift) & 0xf];
    return a;
}

// --- Client state ---------------------------------------------------------------------------

// A request waiting to be served on a later frame than the one it was made in.
struct Pending {
    uint64_t frame;
    std::function<void()> serve;
};

// Kept across scene reloads and engines: the client lives as long as the process.
struct State {
    bool authenticated = false;
    Account account;
    std::vector<Pending> pending;
    Ref<GameObject> dispatcher;  // the scene object serving `pending`
    Ref<GameObject> overlay;
    std::map<std::string, std::string> titles;  // board id -> the name its overlay shows
    games::LeaderboardStore store;
};

State& state() {
    static State s;
    return s;
}

bool Alive(const Ref<GameObject>& ref) {
    return ref && !ref->IsDestroying();
}

// Destroys the object behind `ref` in its own scene and forgets it.
void DestroyAndForget(Ref<GameObject>& ref) {
    if (Alive(ref)) ref->scene()->Destroy(ref.get());
    ref = nullptr;
}

// Runs the requests in order and empties the list.
void Serve(std::vector<std::function<void()>>& due) {
    for (auto& serve : due)
        if (serve) serve();
    due.clear();
}

// Serves the queue from the scene's Update: after the game's own start-up, every frame, also
// while game time is stopped.
class GamesServiceDispatcher final : public Component {
public:
    void Update() override {
        State& s = state();
        if (s.pending.empty()) return;
        // Take the due requests out first: one may queue another, which waits a frame.
        const uint64_t frame = Time::frameCount();
        size_t kept = 0;
        for (size_t i = 0; i < s.pending.size(); ++i) {
            if (s.pending[i].frame != frame)
                m_due.push_back(std::move(s.pending[i].serve));
            else if (kept++ != i)
                s.pending[kept - 1] = std::move(s.pending[i]);
        }
        s.pending.erase(s.pending.begin() + static_cast<long>(kept), s.pending.end());
        Serve(m_due);
    }

private:
    std::vector<std::function<void()>> m_due;
};

void EnsureDispatcher() {
    State& s = state();
    if (!Engine::HasCurrent() || Alive(s.dispatcher)) return;
    GameObject* go = Engine::Current().scene().CreateGameObject("GamesService");
    go->AddComponent<GamesServiceDispatcher>();
    s.dispatcher = go;
}

// Serves `serve` on the next frame of the running engine, or now when none runs.
void Post(std::function<void()> serve) {
    State& s = state();
    if (!Engine::HasCurrent()) {
        // Requests left over from an engine that has gone go first, in order.
        std::vector<std::function<void()>> due;
        for (Pending& p : s.pending)
            due.push_back(std::move(p.serve));
        s.pending.clear();
        due.push_back(std::move(serve));
        Serve(due);
        return;
    }
    s.pending.push_back({Time::frameCount(), std::move(serve)});
    EnsureDispatcher();
}

void Complete(const std::function<void(bool)>& done, bool success) {
    if (done) done(success);
}

void ServeSignIn(const std::function<void(bool)>& done) {
    State& s = state();
    if (!s.authenticated) {
        if (Settings::GetBool("games.sign_in_fails", false)) {
            Complete(done, false);
            return;
        }
        s.account = LocalAccount();
        s.authenticated = true;
    }
    Complete(done, true);
}

void ServeReport(int64_t score, const std::string& boardId, const std::function<void(bool)>& done) {
    State& s = state();
    if (boardId.empty())
        Debug::LogWarning("Games service: a score was reported without a board id");
    if (!s.authenticated || boardId.empty()) {
        Complete(done, false);
        return;
    }
    Complete(done, s.store.Submit(boardId, {s.account.id, s.account.name, score}));
}

}  // namespace

void GamesService::Initialize() {
    State& s = state();
    // After a scene reload: requests made in the old scene are still owed their completions.
    if (!s.pending.empty()) EnsureDispatcher();
}

bool GamesService::IsAuthenticated() {
    return state().authenticated;
}

void GamesService::Authenticate(std::function<void(bool)> done) {
    Post([done = std::move(done)] { ServeSignIn(done); });
}

std::string GamesService::UserId() {
    const State& s = state();
    return s.authenticated ? s.account.id : std::string();
}

std::string GamesService::UserName() {
    const State& s = state();
    return s.authenticated ? s.account.name : std::string();
}

void GamesService::ReportScore(int64_t score, const std::string& boardId,
                               std::function<void(bool)> done) {
    Post([score, boardId, done = std::move(done)] { ServeReport(score, boardId, done); });
}

void GamesService::ShowLeaderboard(const std::string& boardId) {
    if (!Engine::HasCurrent()) {
        Debug::LogWarning("Games service: no running engine to show the leaderboard in");
        return;
    }
    CloseLeaderboard();
    const auto title = state().titles.find(boardId);
    state().overlay = games::BuildLeaderboardOverlay(
        Engine::Current().scene(), Scores(boardId), [] { GamesService::CloseLeaderboard(); },
        title == state().titles.end() ? std::string() : title->second);
}

void GamesService::SetLeaderboardTitle(const std::string& boardId, std::string title) {
    state().titles[boardId] = std::move(title);
}

bool GamesService::IsLeaderboardShowing() {
    return Alive(state().overlay);
}

void GamesService::CloseLeaderboard() {
    DestroyAndForget(state().overlay);
}

void GamesService::SignOut() {
    State& s = state();
    s.authenticated = false;
    s.account = {};
}

std::vector<LeaderboardEntry> GamesService::Scores(const std::string& boardId) {
    const bool lowerIsBetter = Settings::GetBool("games.lower_is_better." + boardId, false);
    return state().store.Entries(boardId, lowerIsBetter);
}

void GamesService::ResetForTesting() {
    State& s = state();
    CloseLeaderboard();
    DestroyAndForget(s.dispatcher);
    s.pending.clear();
    s.authenticated = false;
    s.account = {};
    s.store.Close();
}

}  // namespace vorx
