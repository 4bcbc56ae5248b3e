#include "sdk/games/games_service.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/io/temp_data_folder.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"

namespace vorx {
namespace {

namespace fs = std::filesystem;

// What a completion received; empty until it ran.
struct Outcome {
    std::optional<bool> success;
    uint64_t frame = 0;
    std::function<void(bool)> Recorder() {
        return [this](bool ok) {
            success = ok;
            frame = Time::frameCount();
        };
    }
};

// A fresh data folder, settings and client, and an engine on a manual clock.
class GamesServiceTest : public testing::TempDataFolder {
protected:
    void SetUp() override {
        TempDataFolder::SetUp();
        Settings::Reset();
        GamesService::ResetForTesting();
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        engine->LoadScene(0);  // an empty scene; later loads are reloads that clear it
    }
    void TearDown() override {
        GamesService::ResetForTesting();
        engine.reset();
        Settings::Reset();
        TempDataFolder::TearDown();
    }

    void Frame() { engine->Step(0.02); }

    /// Signs in as account `name` (the login when null) and serves the request.
    std::optional<bool> SignIn(const char* name = nullptr) {
        GamesService::SignOut();
        if (name) Settings::Set("games.user_name", name);
        Outcome o;
        GamesService::Authenticate(o.Recorder());
        Frame();
        return o.success;
    }
    std::optional<bool> Report(int64_t score, const std::string& board) {
        Outcome o;
        GamesService::ReportScore(score, board, o.Recorder());
        Frame();
        return o.success;
    }
    static std::vector<std::string> Names(const std::string& board) {
        std::vector<std::string> out;
        for (const LeaderboardEntry& e : GamesService::Scores(board))
            out.push_back(e.userName + "=" + std::to_string(e.score));
        return out;
    }

    std::unique_ptr<Engine> engine;
};

std::string LoginName() {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    const char* user = std::getenv("USER");
    return user && *user ? user : "player";
}

TEST_F(GamesServiceTest, SignInFollowsTheFailureSetting) {
    struct Case {
        const char* setting;  // null: not set
        bool success;
    };
    for (const Case& c : {Case{nullptr, true}, Case{"false", true}, Case{"true", false},
                          Case{"1", false}, Case{"not a flag", true}}) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        GamesService::ResetForTesting();
        Settings::Reset();
        if (c.setting) Settings::Set("games.sign_in_fails", c.setting);
        EXPECT_EQ(SignIn(), c.success);
        EXPECT_EQ(GamesService::IsAuthenticated(), c.success);
        EXPECT_EQ(GamesService::UserId().empty(), !c.success);
        EXPECT_EQ(GamesService::UserName(), c.success ? LoginName() : "");
    }
}

TEST_F(GamesServiceTest, AccountIdIsStableAndNamedAfterTheAccount) {
    ASSERT_EQ(SignIn(), true);
    const std::string id = GamesService::UserId();
    ASSERT_EQ(id.size(), 6u + 16u) << id;
    EXPECT_EQ(id.rfind("local:", 0), 0u) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 6), std::string::npos) << id;

    GamesService::SignOut();
    EXPECT_FALSE(GamesService::IsAuthenticated());
    EXPECT_EQ(GamesService::UserId(), "");
    EXPECT_EQ(GamesService::UserName(), "");

    // The same account after signing out, and after the client was dropped (a restart).
    ASSERT_EQ(SignIn(), true);
    EXPECT_EQ(GamesService::UserId(), id);
    GamesService::ResetForTesting();
    ASSERT_EQ(SignIn(), true);
    EXPECT_EQ(GamesService::UserId(), id);

    // Another account name is another account; going back gives the first id again.
    ASSERT_EQ(SignIn("ace"), true);
    EXPECT_EQ(GamesService::UserName(), "ace");
    EXPECT_NE(GamesService::UserId(), id);
    ASSERT_EQ(SignIn(LoginName().c_str()), true);
    EXPECT_EQ(GamesService::UserId(), id);
    // Sign-in with a user already signed in succeeds whatever the failure switch says.
    Settings::Set("games.sign_in_fails", "true");
    Outcome again;
    GamesService::Authenticate(again.Recorder());
    Frame();
    EXPECT_EQ(again.success, true);
}

TEST_F(GamesServiceTest, CompletionsArriveOnTheNextFrameNeverInsideTheCall) {
    Frame();
    Outcome signIn, report;
    GamesService::Authenticate([&](bool ok) {
        signIn.Recorder()(ok);
        // A request made inside a completion waits for the frame after.
        GamesService::ReportScore(7, "board", report.Recorder());
    });
    EXPECT_FALSE(signIn.success.has_value());
    EXPECT_FALSE(GamesService::IsAuthenticated());  // changes when the request is served

    const uint64_t callFrame = Time::frameCount();
    Time::SetTimeScale(0);  // the end screen stops game time; completions still come
    Frame();
    EXPECT_EQ(signIn.success, true);
    EXPECT_EQ(signIn.frame, callFrame + 1);
    EXPECT_TRUE(GamesService::IsAuthenticated());
    EXPECT_FALSE(report.success.has_value());
    Frame();
    EXPECT_EQ(report.success, true);
    EXPECT_EQ(report.frame, callFrame + 2);
    Time::SetTimeScale(1);

    // A scene reload between the request and its frame: the menu shell's Initialize in the new
    // scene picks the queue up again.
    engine->SetSceneBuilder([](Scene&) { GamesService::Initialize(); });
    Outcome acrossReload;
    GamesService::ReportScore(9, "board", acrossReload.Recorder());
    engine->LoadScene(0);
    EXPECT_FALSE(acrossReload.success.has_value());
    Frame();
    EXPECT_EQ(acrossReload.success, true);
    EXPECT_EQ(GamesService::Scores("board").at(0).score, 9);

    // A request made in an Update that runs before the service's own is still not served in
    // that frame.
    engine->LoadScene(0);
    struct Requester : Component {
        Outcome* out = nullptr;
        void Update() override {
            if (out) GamesService::ReportScore(8, "board", out->Recorder());
            out = nullptr;
        }
    };
    Outcome fromUpdate, earlier;
    engine->scene().CreateGameObject("Caller")->AddComponent<Requester>()->out = &fromUpdate;
    GamesService::ReportScore(7, "board", earlier.Recorder());  // the service's object: after it
    Frame();
    EXPECT_EQ(earlier.success, true);
    EXPECT_FALSE(fromUpdate.success.has_value());
    Frame();
    EXPECT_EQ(fromUpdate.success, true);

    // Without a running engine a request is served inside the call.
    engine.reset();
    Outcome direct;
    GamesService::ReportScore(10, "board", direct.Recorder());
    EXPECT_EQ(direct.success, true);
}

TEST_F(GamesServiceTest, BoardsKeepTheLatestScorePerAccountInTheirOwnOrder) {
    Settings::Set("games.lower_is_better.low", "true");
    struct Submission {
        const char* account;
        int64_t score;
    };
    // ace's 200 replaces its 300; dan reaches 200 after ace, so ranks below it; ace sending its
    // 200 again keeps its place.
    for (const Submission& s :
         {Submission{"ace", 300}, Submission{"bob", 500}, Submission{"cat", 100},
          Submission{"ace", 200}, Submission{"dan", 200}, Submission{"ace", 200}}) {
        ASSERT_EQ(SignIn(s.account), true);
        for (const char* board : {"high", "low"})
            ASSERT_EQ(Report(s.score, board), true);
    }
    const std::vector<std::string> highFirst = {"bob=500", "ace=200", "dan=200", "cat=100"};
    const std::vector<std::string> lowFirst = {"cat=100", "ace=200", "dan=200", "bob=500"};
    EXPECT_EQ(Names("high"), highFirst);
    EXPECT_EQ(Names("low"), lowFirst);
    EXPECT_TRUE(Names("unknown").empty());

    const std::vector<LeaderboardEntry> high = GamesService::Scores("high");
    ASSERT_EQ(SignIn("bob"), true);
    EXPECT_EQ(high[0].userId, GamesService::UserId());

    // Board ids are opaque text and scores use the whole 64-bit range.
    const std::string odd = "it's\"; DROP TABLE scores;--";
    ASSERT_EQ(Report(std::numeric_limits<int64_t>::max(), odd), true);
    ASSERT_EQ(SignIn("cat"), true);
    ASSERT_EQ(Report(std::numeric_limits<int64_t>::min(), odd), true);
    EXPECT_EQ(Names(odd), (std::vector<std::string>{"bob=" + std::to_string(INT64_MAX),
                                                    "cat=" + std::to_string(INT64_MIN)}));

    // Kept in games.db, apart from the preference store, across a restart of the client.
    GamesService::ResetForTesting();
    EXPECT_EQ(Names("high"), highFirst);
    EXPECT_TRUE(fs::exists(m_data + "/games.db"));
    EXPECT_FALSE(fs::exists(m_data + "/prefs.db"));
}

TEST_F(GamesServiceTest, ReportFailsWhenSignedOutOrWithoutABoard) {
    EXPECT_EQ(Report(100, "high"), false);
    ASSERT_EQ(SignIn(), true);
    GamesService::SignOut();
    EXPECT_EQ(Report(100, "high"), false);
    EXPECT_TRUE(GamesService::Scores("high").empty());
    ASSERT_EQ(SignIn(), true);
    EXPECT_EQ(Report(100, ""), false);
    EXPECT_TRUE(GamesService::Scores("").empty());
}

TEST_F(GamesServiceTest, DamagedFileReadsEmptyIsLoggedOnceAndRecoversWhenRemoved) {
    std::string sqliteHeaderThenJunk("SQLite format 3", 16);
    sqliteHeaderThenJunk.append(4096, '\x5a');
    for (const std::string& content : {std::string("not a database\n"), sqliteHeaderThenJunk}) {
        SCOPED_TRACE(content.substr(0, 15));
        GamesService::ResetForTesting();
        fs::create_directories(m_data);
        std::ofstream(m_data + "/games.db", std::ios::binary) << content;
        ASSERT_EQ(SignIn("ace"), true);

        LogCapture log;
        EXPECT_TRUE(GamesService::Scores("high").empty());
        EXPECT_EQ(Report(100, "high"), false);
        EXPECT_TRUE(GamesService::Scores("high").empty());
        int errors = 0;
        for (const LogCapture::Line& line : log.lines())
            if (line.level == LogLevel::Error) {
                ++errors;
                EXPECT_NE(line.text.find("games.db"), std::string::npos) << line.text;
            }
        EXPECT_EQ(errors, 1);

        // The damaged file is left untouched; once it is gone, scores work again.
        std::ifstream in(m_data + "/games.db", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
        in.close();
        fs::remove(m_data + "/games.db");
        EXPECT_EQ(Report(100, "high"), true);
        EXPECT_EQ(Names("high"), std::vector<std::string>{"ace=100"});
        GamesService::ResetForTesting();  // closed first: the file goes with its journal
        fs::remove(m_data + "/games.db");
    }
}

TEST_F(GamesServiceTest, OverlayListsTheBoardAboveTheGameAndCloses) {
    for (int i = 1; i <= 12; ++i) {
        ASSERT_EQ(SignIn(("player" + std::to_string(i)).c_str()), true);
        ASSERT_EQ(Report(i * 10, "high"), true);
    }
    Scene& scene = engine->scene();
    GamesService::ShowLeaderboard("high");
    GamesService::ShowLeaderboard("high");  // replaces the first, never stacks
    Frame();
    EXPECT_TRUE(GamesService::IsLeaderboardShowing());
    std::vector<Canvas*> canvases;
    scene.FindObjectsOfType(canvases);
    ASSERT_EQ(canvases.size(), 1u);
    EXPECT_GE(canvases[0]->sortingOrder, 1000);

    GameObject* root = canvases[0]->gameObject();
    Transform* panel = root->transform()->Find("Panel");
    ASSERT_NE(panel, nullptr);
    std::vector<Text*> rows;
    panel->Find("Rows")->gameObject()->GetComponentsInChildren(rows);
    ASSERT_EQ(rows.size(), 10u);  // the best ten
    EXPECT_EQ(rows[0]->text, "#1  PLAYER12  120");
    EXPECT_EQ(rows[1]->text, "#2  PLAYER11  110");
    EXPECT_EQ(rows[9]->text, "#10  PLAYER3  30");

    Button* close = panel->Find("CloseButton")->gameObject()->GetComponent<Button>();
    ASSERT_NE(close, nullptr);
    close->Click();
    EXPECT_FALSE(GamesService::IsLeaderboardShowing());
    Frame();
    EXPECT_EQ(scene.Find("LeaderboardOverlay"), nullptr);

    // An empty board says so; a scene reload takes the overlay along.
    GamesService::ShowLeaderboard("empty");
    GameObject* shown = scene.Find("LeaderboardOverlay");
    ASSERT_NE(shown, nullptr);
    std::vector<Text*> texts;
    shown->transform()->Find("Panel")->Find("Rows")->gameObject()->GetComponentsInChildren(texts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, "NO SCORES YET");
    engine->LoadScene(0);
    EXPECT_FALSE(GamesService::IsLeaderboardShowing());
}

}  // namespace
}  // namespace vorx
