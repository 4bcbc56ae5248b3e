/*
 * Drives the remote configuration and the cross-promotion manager together, from a text listing
 * video ids and addresses to a panel that opens once those videos are in the cache. A test fills
 * the cache or the routes of a local server, builds a PromoStart, hands it a configuration, and
 * then steps the engine by hand. The text arrives through the remote settings, a direct call of
 * the setter, or the fallback that comes due at eight seconds of game time. Game time moves only
 * through the steps, while transfers need real time, so waiting for downloads is kept apart from
 * running frames. Settings, Global and Device hold static state, which the fixture resets around
 * each test.
 */
#include "game/services/manager_cross_promote.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/io/device.h"
#include "engine/io/web_request.h"
#include "engine/media/video_player.h"
#include "fixtures/alloc_counter.h"
#include "fixtures/game_fixture.h"
#include "fixtures/http_server.h"
#include "game/match/global.h"
#include "game/services/manager_remote_config.h"
#include "game/storage/util_script.h"
#include "sdk/remote/remote_settings.h"

namespace vorx::test {
namespace {

namespace fs = std::filesystem;

// One start of the game's service corner: the remote configuration, the cross-promotion manager,
// a hidden panel with a video player and a placeholder panel that closes when the videos are
// ready, on a manual clock with real web requests.
struct PromoStart {
    // Wires the objects by hand in the order the tests rely on: the panel is hidden before any
    // configuration can arrive, so finding it active later means that something opened it.
    explicit PromoStart(std::string hardCode) {
        Scene& s = engine.scene();
        panel = s.CreateGameObject("Panel");
        player = s.CreateGameObject("Video")->AddComponent<VideoPlayer>();
        player->transform()->SetParent(panel->transform());
        // This component shares the player's object, which is a child of the panel, so showing or
        // hiding the panel reaches both of them.
        player->gameObject()->AddComponent<CrossPromotePlayer>()->videoPlayer = player;
        panel->SetActive(false);
        placeholder = s.CreateGameObject("Placeholder");
        promote = s.CreateGameObject("ManagerCrossPromote")->AddComponent<ManagerCrossPromote>();
        promote->openingPanels = {panel};
        promote->closingPanels = {placeholder};
        promote->videoPlayer = player;
        config = s.CreateGameObject("Services")->AddComponent<ManagerRemoteConfig>();
        config->crossPromote = promote;
        config->crossPromoteHardCode = std::move(hardCode);
        // The callbacks capture this Ref by value and test it before use, so a value delivered
        // when it no longer holds a component is dropped.
        Ref<ManagerRemoteConfig> rc = config;
        remote::RemoteSettings::BindInt(rc, "rcAutoForward", [rc](int v) {
            if (rc) rc->set_rcAutoForward(v);
        });
        remote::RemoteSettings::BindString(rc, "rcCrossPromote", [rc](const std::string& v) {
            if (rc) rc->set_rcCrossPromote(v);
        });
    }

    /// Game time in frames of 20 ms.
    void Run(double seconds) {
        // Adding 0.5 before the cut to int rounds to the nearest frame, so a quotient just under a
        // whole number does not lose one. Run(7.9) is 395 frames and Run(0.2) is 10.
        for (int i = 0, n = static_cast<int>(seconds / 0.02 + 0.5); i < n; ++i)
            engine.Step(0.02);
    }
    /// Frames until no download is left (real time passes for the transfers).
    void AwaitDownloads() {
        // The limit is in real time and only ends the wait. It reports nothing itself, so callers
        // check the outcome afterwards.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((promote->downloadsInFlight() > 0 || promote->downloadsQueued() > 0) &&
               std::chrono::steady_clock::now() < until) {
            // A step of zero lets the engine handle finished transfers without moving game time,
            // so neither the eight-second fallback nor video playback advances during the wait.
            engine.Step(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // This frame runs even when there was nothing to wait for and the loop body was skipped.
        engine.Step(0);
    }
    // Looks at each object's own flag, so the answer does not depend on whether a parent is
    // hidden.
    bool panelOpen() const { return panel->activeSelf() && !placeholder->activeSelf(); }

    // Must stay ahead of the two systems below, which are built with a reference to it. Members
    // are destroyed in reverse order, so the engine also outlives them.
    Engine engine{std::make_unique<ManualClock>()};
    WebRequestSystem web{engine};
    remote::RemoteSettingsSystem remoteSettings{engine};
    GameObject* panel = nullptr;
    GameObject* placeholder = nullptr;
    VideoPlayer* player = nullptr;
    ManagerCrossPromote* promote = nullptr;
    ManagerRemoteConfig* config = nullptr;
};

class CrossPromoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what an earlier test may have set before this test's own values go in; tests add
        // further settings before they build a PromoStart.
        Settings::Reset();
        Settings::Set("crosspromote.allow_loopback_http", "1");
        // Selects which id list applies: Config writes its ids under "and", and a text with ids
        // only under "ios" is expected to be refused.
        Global::platform = "android";
        Global::rcCrossPromote.clear();
    }
    void TearDown() override {
        // Tests install spawners that capture their local variables by reference, so none may stay
        // in place once the test body has returned.
        Device::ResetSpawner();
        Settings::Reset();
    }

    // A configuration of `ids` whose videos are served by the test server at /v/<id>.
    std::string Config(const std::vector<std::string>& ids) const {
        std::string idList, urls;
        for (const std::string& id : ids) {
            idList += (idList.empty() ? "\"" : ",\"") + id + "\"";
            std::string clean = id;
            // The mark stays in the id list but is taken out of the address, so "abc!" is listed
            // as it stands and fetched from /v/abc.
            std::erase(clean, '!');
            urls += (urls.empty() ? "\"" : ",\"") + server.Url("/v/" + clean) + "\"";
        }
        // Ids and addresses are paired by position. For {"a", "b"} the result holds
        // "and":["a","b"] and, in the same order, the addresses ending in /v/a and /v/b; for no
        // ids both arrays are empty. Ids go in unescaped, so they must not contain quotes or
        // backslashes.
        return R"({"vids":{"ids":{"and":[)" + idList + R"(]},"urls":[)" + urls + "]}}";
    }
    // The body is the real clip whatever the status, so with 404 it is the status alone that makes
    // the download fail.
    void Serve(const std::string& id, int status = 200) {
        const std::vector<uint8_t> clip = HouseClip();
        server.SetRoute("/v/" + id, {status, std::string(clip.begin(), clip.end()), -1});
    }
    static bool Cached(const std::string& id) { return UtilScript::IsCached(id + ".mp4"); }
    static std::string CachedBytes(const std::string& id) {
        std::ifstream in(fs::path(UtilScript::CacheFolder()) / (id + ".mp4"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Takes the file name without folder and extension: a url ending in /a.mp4 gives "a", which
    // can be compared directly with a listed id.
    static std::string PlayingId(const VideoPlayer& p) { return fs::path(p.url).stem().string(); }
    // The bytes of a real 3-second clip.
    static std::vector<uint8_t> HouseClip() {
        std::ifstream in(std::string(VORX_DATA_SOURCE_DIR) + "/clips/TankRush.mp4",
                         std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Declared before the server, so the data folder is set up first and is removed only after the
    // server has gone. Each test gets a new fixture and with it a new folder.
    TempDataDir data;
    TestServer server;
};

TEST_F(CrossPromoteTest, WithoutRemoteValuesTheFallbackAppliesAtEightSeconds) {
    for (const char* id : {"a", "b"})
        Serve(id);
    LogCapture log;
    auto game = std::make_unique<PromoStart>(Config({"a", "b"}));
    // Stops at 395 frames, just short of the mark; the further 0.2 seconds lead to 8.1, so the
    // fallback has to fall within those ten frames.
    game->Run(7.9);
    EXPECT_FALSE(log.Contains("#Services: HardCodeDelayed"));
    EXPECT_FALSE(game->promote->hasSetup);
    game->Run(0.2);
    ASSERT_TRUE(log.Contains("#Services: HardCodeDelayed"));
    const auto& lines = log.lines();
    auto at = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(), [&](auto& l) { return l.text == text; });
    };
    // The fallback goes through the same path as a remote value, so the line for the retrieved key
    // has to come after the one announcing the fallback.
    EXPECT_LT(at("#Services: HardCodeDelayed"),
              at("#Services: Remote Config Retrieved. Key rcCrossPromote"));
    EXPECT_EQ(Global::rcCrossPromote, Config({"a", "b"}));
    EXPECT_TRUE(game->config->hasSet);

    game->AwaitDownloads();
    EXPECT_TRUE(log.Contains("#ManagerCrossPromote: Video Downloaded: a"));
    EXPECT_TRUE(log.Contains("#ManagerCrossPromote: Video Downloaded: b"));
    EXPECT_EQ(CachedBytes("b").size(), HouseClip().size());
    EXPECT_TRUE(game->panelOpen());
    // The first id in the list plays first; the order in which the transfers end must not matter.
    EXPECT_EQ(PlayingId(*game->player), "a");
    // A plain path into the cache, not an address built from remote text.
    EXPECT_EQ(fs::path(game->player->url).parent_path(), fs::path(UtilScript::CacheFolder()));
}

TEST_F(CrossPromoteTest, TheFallbackAppliedIsTheTextTheSceneHoldsAtEightSeconds) {
    struct Case {
        std::string atStart;
        std::string later;             // set after the start when not empty
        std::vector<std::string> ids;  // empty: not applied
    };
    // The cases cover a good text left alone, a good one replaced by another, a broken one left
    // alone, a broken one mended in time, and a good one broken in time. The replacements show
    // that the text is read when the fallback fires, not copied at the start.
    for (const Case& c :
         {Case{Config({"a"}), "", {"a"}}, Case{Config({"a"}), Config({"b"}), {"b"}},
          Case{"{", "", {}}, Case{"{", Config({"b"}), {"b"}}, Case{Config({"a"}), "{", {}}}) {
        SCOPED_TRACE(c.atStart + " then " + c.later);
        LogCapture log;
        PromoStart game(c.atStart);
        game.Run(1);
        if (!c.later.empty()) game.config->crossPromoteHardCode = c.later;
        // With the first second this makes 8.2, past the mark. The replacement above was made well
        // before it.
        game.Run(7.2);
        // The text is stored even when it cannot be applied; only hasSet and vidIds tell the two
        // outcomes apart.
        EXPECT_EQ(Global::rcCrossPromote, c.later.empty() ? c.atStart : c.later);
        EXPECT_EQ(game.config->hasSet, !c.ids.empty());
        EXPECT_EQ(game.promote->vidIds, c.ids);
        if (c.ids.empty()) {
            // Guards the calls to back() below, which are undefined on an empty list.
            ASSERT_FALSE(log.lines().empty());
            EXPECT_EQ(log.lines().back().level, LogLevel::Error);
            EXPECT_TRUE(log.lines().back().text.starts_with(
                "#Services: Cross-promotion configuration not applied: not JSON: "))
                << log.lines().back().text;
        }
    }
}

// The frame that applies the fallback on videos already in the cache, with a video that is no
// longer listed and a leftover temporary to tidy, takes no allocation. The panel sits in a menu
// that is hidden during a match, so nothing starts playing in it.
TEST_F(CrossPromoteTest, TheFallbackOnCachedVideosAppliesWithoutAllocating) {
    for (const char* name : {"a.mp4", "b.mp4", "gone.mp4"})
        UtilScript::CacheCreate(name, HouseClip());
    std::ofstream(fs::path(UtilScript::CacheFolder()) / ".tmp-b.mp4-x1y2z3") << "half";
    PromoStart game(Config({"a", "b"}));
    GameObject* menu = game.engine.scene().CreateGameObject("Menu");
    game.panel->transform()->SetParent(menu->transform());
    menu->SetActive(false);
    // Start-up and the first 395 frames may allocate, so they run before the counter exists. Only
    // the ten frames around the eight-second mark are measured.
    game.Run(7.9);
    ASSERT_FALSE(game.promote->hasSetup);

    {
        AllocationCounter count;
        game.Run(0.2);
        EXPECT_EQ(count.allocations(), 0);
    }
    // These checks stay outside the counted block because they build strings and paths, which can
    // allocate themselves.
    EXPECT_TRUE(game.promote->hasSetup);
    // The panel's own flag is set although its parent menu is inactive, so opening it does not
    // depend on being visible.
    EXPECT_TRUE(game.panel->activeSelf());
    EXPECT_FALSE(game.placeholder->activeSelf());
    EXPECT_EQ(PlayingId(*game.player), "a");
    EXPECT_TRUE(Cached("a"));
    EXPECT_TRUE(Cached("b"));
    EXPECT_FALSE(Cached("gone"));
    EXPECT_FALSE(fs::exists(fs::path(UtilScript::CacheFolder()) / ".tmp-b.mp4-x1y2z3"));
    EXPECT_EQ(server.Hits("/v/a") + server.Hits("/v/b"), 0);
}

TEST_F(CrossPromoteTest, ARemoteValueBeforeTheFallbackWinsAndTheFallbackDoesNothing) {
    Serve("r");
    LogCapture log;
    PromoStart game(Config({"fallback"}));
    game.Run(3);
    game.remoteSettings.Receive(R"({"rcCrossPromote":)" + std::string("\"") + [&] {
        std::string t = Config({"r"});
        std::string escaped;
        // Puts the configuration inside a JSON string, so each quote needs a backslash: {"vids"
        // becomes {\"vids\". Config writes no backslashes of its own, so quotes are the only
        // characters to escape.
        for (char c : t)
            escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
        return escaped;
    }() + "\"}");
    EXPECT_TRUE(log.Contains("#Services: Remote Config Retrieved. Key rcCrossPromote"));
    EXPECT_EQ(game.promote->vidIds, std::vector<std::string>{"r"});
    // Game time reaches 9 seconds here, so the fallback has had its moment and must have let it
    // pass. The count of one below shows that the value was not applied a second time.
    game.Run(6);
    EXPECT_FALSE(log.Contains("#Services: HardCodeDelayed"));
    EXPECT_EQ(log.Count("#Services: Remote Config Retrieved. Key rcCrossPromote"), 1);
    game.AwaitDownloads();
    EXPECT_TRUE(game.panelOpen());
    EXPECT_EQ(server.Hits("/v/fallback"), 0);
}

TEST_F(CrossPromoteTest, RemoteDocumentFetchedFromTheServerIsAssignedByKey) {
    // The document carries the list as an object rather than as text: it is taken as its text.
    server.SetRoute("/settings",
                    {200, R"({"rcAutoForward":1,"rcCrossPromote":)" + Config({"x"}) + "}", -1});
    Serve("x");
    // Has to be set before PromoStart builds the remote settings system, as the test itself never
    // asks for the document or calls Receive.
    Settings::Set("remote.url", server.Url("/settings"));
    LogCapture log;
    PromoStart game("");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Unlike AwaitDownloads, these frames carry game time, 0.02 seconds for at least 2 ms of real
    // time, while the limit of five seconds counts real time.
    while (!game.config->hasSet && std::chrono::steady_clock::now() < until) {
        game.engine.Step(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(log.Contains("#Services: Remote Config Retrieved. Key rcAutoForward"));
    EXPECT_EQ(Global::rcAutoForward, 1);
    EXPECT_EQ(game.promote->vidIds, std::vector<std::string>{"x"});
    game.AwaitDownloads();
    EXPECT_TRUE(game.panelOpen());
}

TEST_F(CrossPromoteTest, AutoForwardFromRemoteOutlivesARestart) {
    // Starts from 0 so that the 1 seen below can only come from the remote value.
    Global::set_autoForward(0);
    {
        PromoStart game("");
        game.remoteSettings.Receive(R"({"rcAutoForward":1})");
        EXPECT_EQ(Global::rcAutoForward, 1);
    }
    // Overwrites only the value in memory. If StartUp brings back 1, it must have read it from
    // what the first start stored.
    Global::rcAutoForward = 0;
    Global::StartUp();  // the next start reads the profile before any remote value
    EXPECT_EQ(Global::rcAutoForward, 1);
    // Global outlives the test, so the value is put back for whichever test runs next.
    Global::set_autoForward(0);
}

TEST_F(CrossPromoteTest, InvalidTextsAreStoredAndLoggedButNotApplied) {
    // Three different reasons for refusal: no ids for the current platform, an id that would step
    // out of the cache folder, and a text that is not JSON.
    for (const std::string& text :
         {std::string(R"({"vids":{"ids":{"ios":["a"]},"urls":["https://a.example/a"]}})"),
          Config({"../a"}), std::string("{")}) {
        LogCapture log;
        PromoStart game("");
        game.config->set_rcCrossPromote(text);
        EXPECT_EQ(Global::rcCrossPromote, text);
        EXPECT_FALSE(game.config->hasSet) << text;
        EXPECT_FALSE(game.promote->hasSetup) << text;
        EXPECT_TRUE(game.promote->vidIds.empty());
        EXPECT_EQ(log.lines().back().level, LogLevel::Error);
    }
}

TEST_F(CrossPromoteTest, AnEmptyListSetsUpWithNothingToFetch) {
    PromoStart game(Config({}));
    // Planted so that an empty list afterwards shows that it was replaced rather than never
    // touched.
    game.promote->vidIds = {"old"};
    game.config->set_rcCrossPromote(Config({}));
    // An empty list counts as applied, unlike an invalid text, but with no video to show the panel
    // stays hidden.
    EXPECT_TRUE(game.config->hasSet);
    EXPECT_TRUE(game.promote->hasSetup);
    EXPECT_TRUE(game.promote->vidIds.empty());
    EXPECT_EQ(game.promote->downloadsInFlight(), 0);
    EXPECT_FALSE(game.panel->activeSelf());
}

TEST_F(CrossPromoteTest, CachedVideosOpenThePanelInSetupWithoutTheNetwork) {
    for (const char* id : {"a", "b", "c"})
        UtilScript::CacheCreate(std::string(id) + ".mp4", HouseClip());
    PromoStart game("");
    game.engine.Step(0.02);
    // No frame runs between this call and the check below, so the panel has to open inside the
    // call itself.
    game.config->set_rcCrossPromote(Config({"a", "b", "c"}));
    EXPECT_TRUE(game.panelOpen());  // in Setup's own pass
    EXPECT_EQ(server.Hits("/v/a") + server.Hits("/v/b") + server.Hits("/v/c"), 0);

    // Three 3-second videos, played by the clock: after the third ends, the first plays again.
    std::vector<std::string> order{PlayingId(*game.player)};
    // 500 frames are 10 seconds. Three clips of 3 seconds end at about 9, so the first has begun
    // again but has not had time to end, and the order holds exactly four entries.
    for (int frame = 0; frame < 500; ++frame) {
        game.engine.Step(0.02);
        if (PlayingId(*game.player) != order.back()) order.push_back(PlayingId(*game.player));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "a"}));
    EXPECT_TRUE(game.player->isPlaying());

    // A second Setup does nothing.
    game.promote->vidIds = {"z"};
    game.promote->vidUrls = {server.Url("/v/z")};
    game.promote->Setup();
    EXPECT_EQ(game.promote->downloadsInFlight(), 0);
    // The count is still that of a, b and c, so the list planted above was not looked at.
    EXPECT_EQ(game.promote->checkCount, 3);
}

TEST_F(CrossPromoteTest, ADamagedCachedClipIsDroppedAndSkipped) {
    UtilScript::CacheCreate("good.mp4", HouseClip());
    UtilScript::CacheCreate("bad.mp4", {'n', 'o', 't', ' ', 'a', ' ', 'c', 'l', 'i', 'p'});
    PromoStart game("");
    game.engine.Step(0.02);
    game.config->set_rcCrossPromote(Config({"bad", "good"}));
    // The damaged file counts as cached during setup, so the panel opens; the damage only shows
    // once the player tries the file, within the next five frames.
    ASSERT_TRUE(game.panelOpen());
    game.Run(0.1);
    EXPECT_EQ(PlayingId(*game.player), "good");
    EXPECT_TRUE(game.player->isPlaying());
    EXPECT_FALSE(Cached("bad"));  // fetched again at the next start
    EXPECT_TRUE(Cached("good"));
}

TEST_F(CrossPromoteTest, AMarkedIdIsFetchedAfreshOnEveryStart) {
    Serve("abc");
    // An old file under the clean id, which would do as a cached video if the id were not marked.
    UtilScript::CacheCreate("abc.mp4", {'o', 'l', 'd'});
    for (int start = 1; start <= 2; ++start) {
        PromoStart game("");
        game.config->set_rcCrossPromote(Config({"abc!"}));
        EXPECT_EQ(game.promote->vidIds, std::vector<std::string>{"abc"});
        game.AwaitDownloads();
        // The server counts over both starts, so 1 is expected after the first and 2 after the
        // second, although by then a good clip is in the cache.
        EXPECT_EQ(server.Hits("/v/abc"), start);
        EXPECT_EQ(CachedBytes("abc").size(), HouseClip().size());
        EXPECT_TRUE(game.panelOpen());
        // The package of the game shown is the clean id's.
        std::vector<std::string> spawned;
        // Records the command instead of running it. It is replaced in each round, since it refers
        // to that round's own variable.
        Device::SetSpawner([&](const std::vector<std::string>& argv) {
            spawned = argv;
            return true;
        });
        game.promote->OpenCrossPromote();
        // The game is not among the installed ones here, so its store address is handed to the
        // desktop's opener.
        EXPECT_EQ(spawned,
                  (std::vector<std::string>{"xdg-open", "market://details?id=com.Quenby.abc"}));
    }
}

TEST_F(CrossPromoteTest, AFailedDownloadKeepsThePanelClosedUntilANextStartFetchesOnlyIt) {
    Serve("a");
    Serve("b", 404);
    Serve("c");
    {
        PromoStart game("");
        game.config->set_rcCrossPromote(Config({"a", "b", "c"}));
        game.AwaitDownloads();
        EXPECT_TRUE(Cached("a"));
        EXPECT_FALSE(Cached("b"));
        EXPECT_TRUE(Cached("c"));
        // Two of three videos are ready, and the panel waits for all of them.
        EXPECT_EQ(game.promote->checkCount, 2);
        EXPECT_FALSE(game.panel->activeSelf());
    }
    Serve("b");
    PromoStart game("");
    game.config->set_rcCrossPromote(Config({"a", "b", "c"}));
    game.AwaitDownloads();
    // Hits add up over both starts: a and c were fetched once and then found in the cache, while b
    // was asked for once with 404 and once with success.
    EXPECT_EQ(server.Hits("/v/a"), 1);
    EXPECT_EQ(server.Hits("/v/b"), 2);
    EXPECT_EQ(server.Hits("/v/c"), 1);
    EXPECT_TRUE(game.panelOpen());
}

TEST_F(CrossPromoteTest, CutShortAndOversizedBodiesNeverBecomeCacheFiles) {
    Settings::Set("crosspromote.max_bytes", "1000");
    server.SetRoute("/v/short", {200, "only part", 5000});
    // Four times the limit of 1000 bytes set above.
    server.SetRoute("/v/huge", {200, std::string(4000, 'h'), -1});
    PromoStart game("");
    game.config->set_rcCrossPromote(Config({"short", "huge"}));
    game.AwaitDownloads();
    EXPECT_FALSE(Cached("short"));
    EXPECT_FALSE(Cached("huge"));
    EXPECT_EQ(game.promote->checkCount, 0);
    // Nothing half-written is left behind in the folder either.
    std::error_code ec;
    // With the error code form, a folder that cannot be opened gives an empty range instead of
    // throwing, so a folder that was never created counts as having nothing left behind.
    for (const auto& entry : fs::directory_iterator(UtilScript::CacheFolder(), ec))
        ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(CrossPromoteTest, DownloadsRunAFewAtATime) {
    Settings::Set("crosspromote.parallel", "2");
    std::vector<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back("v" + std::to_string(i));
        Serve(ids.back());
    }
    PromoStart game("");
    game.config->set_rcCrossPromote(Config(ids));
    // Checked before any frame has run, so no transfer can have made room for the next: two
    // started and three waiting make up the five ids.
    EXPECT_EQ(game.promote->downloadsInFlight(), 2);
    EXPECT_EQ(game.promote->downloadsQueued(), 3);
    game.AwaitDownloads();
    EXPECT_EQ(game.promote->checkCount, 5);
    EXPECT_TRUE(game.panelOpen());
}

TEST_F(CrossPromoteTest, SetupPrunesVideosNoLongerListed) {
    // One byte is enough, because setup goes by file name here and no frame runs that would try to
    // play the clip.
    UtilScript::CacheCreate("gone.mp4", {1});
    UtilScript::CacheCreate("kept.mp4", {1});
    UtilScript::CacheCreate("notes.txt", {1});
    PromoStart game("");
    game.config->set_rcCrossPromote(Config({"kept"}));
    EXPECT_FALSE(Cached("gone"));
    EXPECT_TRUE(Cached("kept"));
    EXPECT_TRUE(UtilScript::IsCached("notes.txt"));  // only videos are the list's to prune
}

TEST_F(CrossPromoteTest, OpeningAnInstalledGameStartsItsProgram) {
    UtilScript::CacheCreate("a.mp4", {1});
    // Entries are separated by semicolons, each a package name and the program that starts it.
    Settings::Set("device.apps", "com.Quenby.a=/bin/true;com.Quenby.b=/no/such/program");
    std::vector<std::string> spawned;
    Device::SetSpawner([&](const std::vector<std::string>& argv) {
        spawned = argv;
        return true;
    });
    PromoStart game("");
    game.config->set_rcCrossPromote(Config({"a"}));
    game.promote->OpenCrossPromote();
    // The program is started directly, with no store address and no opener in front.
    EXPECT_EQ(spawned, std::vector<std::string>{"/bin/true"});
    EXPECT_TRUE(Device::IsAppInstalled("com.Quenby.a"));
    EXPECT_FALSE(Device::IsAppInstalled("com.Quenby.b"));  // its program is not there
    EXPECT_FALSE(Device::IsAppInstalled("com.Quenby.c"));
    EXPECT_FALSE(Device::OpenURL("javascript:alert(1)"));
    // Refused although the scheme is https, because of the line break within the address.
    EXPECT_FALSE(Device::OpenURL("https://a.example/x\n--help"));
}

TEST_F(CrossPromoteTest, ShowingThePanelAgainRestartsPlaybackOnlyWithASource) {
    PromoStart game("");
    game.Run(0.02);
    game.panel->SetActive(true);
    EXPECT_FALSE(game.player->isPlaying());  // no source yet
    // Hidden again so that the next SetActive(true) is a real change and reaches the player's
    // object once more, this time with a url set.
    game.panel->SetActive(false);
    game.player->url = std::string(VORX_DATA_SOURCE_DIR) + "/clips/TankRush.mp4";
    game.panel->SetActive(true);
    EXPECT_TRUE(game.player->isPlaying());
}

}  // namespace
}  // namespace vorx::test
