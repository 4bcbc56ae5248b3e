// Recording a session and playing it back: a headless game on a manual clock, driven only by
// input the platform would feed (keys to press PLAY, steer and fire), replays to the very same
// state hash every second, and a replay whose steering was changed by one bit is caught.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/replay.h"
#include "engine/core/debug.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/io/replay_file.h"
#include "engine/ui/input.h"
#include "fixtures/file_bytes.h"
#include "fixtures/game_fixture.h"
#include "fixtures/http_server.h"
#include "fixtures/run_command.h"
#include "game/tanks/player_base.h"
#include "scene/game_runtime.h"

namespace vorx {
namespace {

using test::ReadBytes;

/// Puts the checksum right again after a change, so the file parses and only the replay's
/// hashes can tell.
void FixChecksum(std::vector<uint8_t>& bytes) {
    const uint64_t sum = Fnv1a(bytes.data(), bytes.size() - 8);
    for (int i = 0; i < 8; ++i)
        bytes[bytes.size() - 8 + static_cast<size_t>(i)] = static_cast<uint8_t>(sum >> (8 * i));
}

struct Recorded {
    std::string path;
    long hashes = 0;
    double steerSecond = 0;  // game time when the right turn was pressed
    Vec3 startPosition, endPosition;
};

/// Plays menu -> PLAY (from the keyboard) -> a few seconds of steering and firing on uneven
/// frame times, recording it into `path`.
Recorded RecordSession(const std::string& path, size_t maxBytes = 64u << 20) {
    Recorded out;
    out.path = path;
    Random::InitState(11);
    ReplayRecorder recorder;
    std::string error;
    EXPECT_TRUE(recorder.Begin(path, maxBytes, &error)) << error;
    auto runtime = std::make_unique<GameRuntime>();
    recorder.Attach();
    Engine& engine = runtime->engine();
    auto& clock = dynamic_cast<ManualClock&>(engine.clock());
    // Frame times as a window sees them, a stall (capped by the engine) among them.
    const int64_t frameNs[] = {16'600'000, 17'100'000, 15'900'000,  33'400'000,
                               16'700'000, 16'000'000, 450'000'000, 16'700'000};
    long frame = 0;
    auto run = [&](double seconds, auto inject) {
        const double until = Time::realtimeSinceStartup() + seconds;
        bool first = true;
        while (Time::realtimeSinceStartup() < until) {
            recorder.BeginPlatformEvents();
            if (first) inject();
            first = false;
            recorder.EndPlatformEvents();
            clock.AdvanceNs(frameNs[frame++ % std::size(frameNs)]);
            recorder.Frame(clock.NowNs());
            engine.Tick();
            recorder.AfterFrame(engine.scene());
        }
    };
    auto key = [](KeyCode k, bool down) { return [=] { Input::InjectKey(k, down); }; };
    auto none = [] {};
    run(1.0, none);
    // The first arrow push lands on PLAY; Enter presses it.
    run(0.1, key(KeyCode::DownArrow, true));
    run(0.1, key(KeyCode::DownArrow, false));
    run(0.1, key(KeyCode::Return, true));
    run(4.0, key(KeyCode::Return, false));  // the countdown
    PlayerBase* tank = runtime->scene().localTank();
    EXPECT_NE(tank, nullptr);
    if (tank) out.startPosition = tank->transform()->position();
    run(1.5, key(KeyCode::W, true));
    out.steerSecond = Time::time();
    run(0.8, key(KeyCode::D, true));
    run(0.1, key(KeyCode::D, false));
    run(0.1, key(KeyCode::Space, true));
    run(2.5, key(KeyCode::Space, false));
    run(0.1, key(KeyCode::W, false));
    if (tank) out.endPosition = tank->transform()->position();
    recorder.End();
    out.hashes = recorder.hashes();
    runtime.reset();
    return out;
}

ReplayOutcome Replay(std::vector<uint8_t> bytes, bool* loaded) {
    test::TempDataDir fresh;
    ReplayPlayer player;
    std::string error;
    *loaded = player.Parse(std::move(bytes), &error);
    EXPECT_TRUE(*loaded) << error;
    if (!*loaded) return {};
    // The replay starts from what was recorded, not from what this process has now.
    Random::InitState(999);
    EXPECT_TRUE(player.Prepare(&error)) << error;
    ReplayOutcome outcome = PlayHeadless(player, true);
    ReplayPlayer::Finish();
    return outcome;
}

class ReplayRecording : public ::testing::Test {
protected:
    void SetUp() override {
        recorded = RecordSession((std::filesystem::path(data.path()) / "run.vorxreplay").string());
    }
    test::TempDataDir data;
    Recorded recorded;
};

TEST_F(ReplayRecording, ARecordedSessionReplaysToIdenticalHashes) {
    // The input really played: the tank drove.
    EXPECT_GT(Vec3::Distance(recorded.startPosition, recorded.endPosition), 3.0f);
    ASSERT_GE(recorded.hashes, 9);

    bool loaded = false;
    const ReplayOutcome outcome = Replay(ReadBytes(recorded.path), &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(outcome.mismatchSecond) << outcome.mismatch;
    EXPECT_EQ(outcome.hashes, recorded.hashes);
    EXPECT_EQ(outcome.seconds, recorded.hashes);
}

TEST_F(ReplayRecording, OneBitFlippedInTheSteeringIsCaughtByTheHashes) {
    // The press of D (steer right) as the recorder wrote it: an input record of a key going
    // down, key code D, at no position.
    std::vector<uint8_t> bytes = ReadBytes(recorded.path);
    const uint8_t press[] = {static_cast<uint8_t>(ReplayTag::Input),
                             static_cast<uint8_t>(InputEvent::Kind::Key),
                             0,
                             1,
                             static_cast<uint8_t>(static_cast<int>(KeyCode::D) * 2),
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(press), std::end(press));
    ASSERT_NE(at, bytes.end());
    ASSERT_EQ(std::search(at + 1, bytes.end(), std::begin(press), std::end(press)), bytes.end());
    at[3] ^= 1;  // the press becomes a release: the tank never turns right
    FixChecksum(bytes);

    bool loaded = false;
    const ReplayOutcome outcome = Replay(bytes, &loaded);
    ASSERT_TRUE(loaded) << "the checksum was fixed, so the file itself is fine";
    ASSERT_TRUE(outcome.mismatchSecond);
    // Every second before the turn still matches; one of the next seconds differs.
    EXPECT_GE(*outcome.mismatchSecond, static_cast<long>(recorded.steerSecond));
    EXPECT_LE(*outcome.mismatchSecond, static_cast<long>(recorded.steerSecond) + 2);
    EXPECT_EQ(outcome.hashes, *outcome.mismatchSecond - 1);
}

TEST_F(ReplayRecording, DamagedRecordsAreAClearErrorNotACrash) {
    const std::vector<uint8_t> good = ReadBytes(recorded.path);
    struct Case {
        const char* what;
        size_t offset;  // from the start of the records (after the 12-byte header)
        uint8_t value;
        const char* error;  // expected in the message of Parse, or null when Parse succeeds
    };
    const Case cases[] = {
        {"no start record first", 0, 0x55, "no start record"},
        {"a start record cut by a huge length", 1, 0xFF, "damaged"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        bytes[12 + c.offset] = c.value;
        FixChecksum(bytes);
        ReplayPlayer player;
        std::string error;
        EXPECT_FALSE(player.Parse(bytes, &error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }

    // An unknown record among the frames (right after the press of D) stops the replay there
    // with a clear word; the frames before it played.
    std::vector<uint8_t> bytes = good;
    const uint8_t press[] = {static_cast<uint8_t>(ReplayTag::Input),
                             static_cast<uint8_t>(InputEvent::Kind::Key), 0, 1,
                             static_cast<uint8_t>(static_cast<int>(KeyCode::D) * 2)};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(press), std::end(press));
    ASSERT_NE(at, bytes.end());
    at[13] = 0x66;
    FixChecksum(bytes);
    test::TempDataDir fresh;
    ReplayPlayer player;
    std::string error;
    ASSERT_TRUE(player.Parse(bytes, &error)) << error;
    ASSERT_TRUE(player.Prepare(&error)) << error;
    const ReplayOutcome outcome = PlayHeadless(player, true);
    ReplayPlayer::Finish();
    EXPECT_TRUE(player.damaged());
    EXPECT_NE(player.damage().find("unknown record 102"), std::string::npos) << player.damage();
    EXPECT_FALSE(outcome.mismatchSecond) << outcome.mismatch;
    EXPECT_GE(outcome.hashes, static_cast<long>(recorded.steerSecond) - 1);
}

TEST_F(ReplayRecording, ARecordingCutAtItsSizeCapVerifiesUpToTheCut) {
    const size_t full = ReadBytes(recorded.path).size();
    const Recorded capped = RecordSession(
        (std::filesystem::path(data.path()) / "capped.vorxreplay").string(), full / 2);
    EXPECT_LE(ReadBytes(capped.path).size(), full / 2);
    ASSERT_GT(capped.hashes, 0);
    ASSERT_LT(capped.hashes, recorded.hashes);

    bool loaded = false;
    const ReplayOutcome outcome = Replay(ReadBytes(capped.path), &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(outcome.mismatchSecond) << outcome.mismatch;
    EXPECT_EQ(outcome.hashes, capped.hashes);
}

TEST_F(ReplayRecording, TheCommandSaysWhatItFoundAndExitsByIt) {
    std::vector<uint8_t> changed = ReadBytes(recorded.path);
    const uint8_t press[] = {static_cast<uint8_t>(ReplayTag::Input),
                             static_cast<uint8_t>(InputEvent::Kind::Key), 0, 1,
                             static_cast<uint8_t>(static_cast<int>(KeyCode::D) * 2)};
    auto at = std::search(changed.begin(), changed.end(), std::begin(press), std::end(press));
    ASSERT_NE(at, changed.end());
    at[3] ^= 1;
    FixChecksum(changed);
    const std::string dir = data.path() + "/";
    std::ofstream(dir + "changed.vorxreplay", std::ios::binary)
        .write(reinterpret_cast<const char*>(changed.data()),
               static_cast<std::streamsize>(changed.size()));
    std::ofstream(dir + "text.vorxreplay") << "hello";

    struct Case {
        std::string args;
        int code;
        const char* out;  // expected on stdout, or on stderr when exiting 2
    };
    const std::string file = "'" + recorded.path + "'";
    const Case cases[] = {
        {file + " --headless --verify", 0, "replay verified: "},
        {file + " --headless", 0, "replay played: "},
        {"'" + dir + "changed.vorxreplay' --headless --verify", 1, "replay differs at second "},
        {"'" + dir + "text.vorxreplay' --headless --verify", 2, "not a recording"},
        {"'" + dir + "missing.vorxreplay' --headless --verify", 2, "cannot open"},
        {"--headless --verify", 2, "FILE is required"},
        {file + " --headless --fast", 2, "--fast"},
    };
    for (const Case& c : cases) {
        const test::CommandResult r =
            test::RunCommand(std::string("'") + VORX_BINARY + "' replay " + c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out << r.err;
        EXPECT_NE((c.code == 2 ? r.err : r.out).find(c.out), std::string::npos) << c.args << "\n"
                                                                                << r.out << r.err;
    }
    const test::CommandResult verified = test::RunCommand(
        std::string("'") + VORX_BINARY + "' replay " + file + " --headless --verify");
    EXPECT_NE(verified.out.find(std::to_string(recorded.hashes) + " hashes"), std::string::npos)
        << verified.out;
}

TEST(ReplayWeb, RemoteSettingsTakenInTheRunAreTakenInTheReplayAtTheSameFrame) {
    test::TestServer server;
    server.SetRoute("/rc", {200, R"({"rcAutoForward": 1})", -1});
    const std::string localFile =
        (std::filesystem::temp_directory_path() / ("vorx-rc-" + std::to_string(getpid()) + ".json"))
            .string();
    // Fetched from a server (a recorded response) or read from a local file (kept with the
    // recording); after the run the server answers otherwise and the file is gone.
    for (const std::string& url : {server.Url("/rc"), "file://" + localFile}) {
        SCOPED_TRACE(url);
        test::TempDataDir data;
        std::ofstream(localFile) << R"({"rcAutoForward": 1})";
        const bool fetched = url.starts_with("http");
        const int hitsBefore = server.Hits("/rc");
        setenv("VORX_SETTING_REMOTE_URL", url.c_str(), 1);
        // The frames at which the game took the remote values, as its log says.
        std::vector<std::pair<uint64_t, std::string>> taken;
        const Debug::Sink previous = Debug::SetSink([&](LogLevel, std::string_view line) {
            if (line.find("Remote Config Retrieved") != std::string_view::npos)
                taken.emplace_back(Time::frameCount(), std::string(line));
        });
        const std::string path = data.path() + "/web.vorxreplay";
        {
            ReplayRecorder recorder;
            std::string error;
            ASSERT_TRUE(recorder.Begin(path, 1u << 20, &error)) << error;
            GameRuntime runtime;
            recorder.Attach();
            Engine& engine = runtime.engine();
            auto& clock = dynamic_cast<ManualClock&>(engine.clock());
            // Ten seconds of game time, and on until the remote values were taken (a fetch
            // takes wall time).
            for (int frame = 0; frame < 3000 && (frame < 600 || taken.empty()); ++frame) {
                clock.Advance(1.0 / 60);
                recorder.Frame(clock.NowNs());
                engine.Tick();
                recorder.AfterFrame(engine.scene());
                if (fetched) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            recorder.End();
        }
        const auto recorded = taken;
        ASSERT_FALSE(recorded.empty());
        EXPECT_NE(recorded.front().second.find("rcAutoForward"), std::string::npos)
            << recorded.front().second << " at frame " << recorded.front().first;
        const int hits = server.Hits("/rc");
        server.SetRoute("/rc", {500, "", -1});
        std::filesystem::remove(localFile);

        taken.clear();
        {
            test::TempDataDir fresh;
            ReplayPlayer player;
            std::string error;
            ASSERT_TRUE(player.Parse(ReadBytes(path), &error)) << error;
            ASSERT_TRUE(player.Prepare(&error)) << error;
            const ReplayOutcome outcome = PlayHeadless(player, true);
            ReplayPlayer::Finish();
            EXPECT_FALSE(outcome.mismatchSecond) << outcome.mismatch;
            EXPECT_GT(outcome.hashes, 0);
        }
        Debug::SetSink(previous);
        unsetenv("VORX_SETTING_REMOTE_URL");
        EXPECT_EQ(taken, recorded);
        EXPECT_EQ(server.Hits("/rc"), hits) << "the replay asks no server";
        EXPECT_EQ(hits - hitsBefore, fetched ? 1 : 0);
    }
}

TEST(ReplayFolder, KeepsTheNewestRecordingsAndAFolderItCannotUseCostsOneWarning) {
    test::TempDataDir data;
    const std::filesystem::path folder = std::filesystem::path(data.path()) / "replays";
    std::filesystem::create_directories(folder);
    for (int i = 1; i <= 5; ++i)
        std::ofstream(folder / ("vorx-20260101-00000" + std::to_string(i) + ".vorxreplay"));
    std::ofstream(folder / "notes.txt");
    Settings::Set("replay.keep_files", "3");
    {
        ReplayRecorder recorder;
        ASSERT_TRUE(recorder.BeginInDataFolder());
        recorder.End();
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names.size(), 4u);
        EXPECT_EQ(names[0], "notes.txt");
        EXPECT_EQ(names[1], "vorx-20260101-000004.vorxreplay");
        EXPECT_EQ(names[2], "vorx-20260101-000005.vorxreplay");
        EXPECT_EQ(names[3], recorder.path().substr(recorder.path().rfind('/') + 1));
    }
    Settings::Reset();

    // A data folder where replays/ cannot be made: no recording, one warning, and play goes on.
    std::filesystem::remove_all(folder);
    std::ofstream(folder.string()) << "a file in the way";
    int warnings = 0;
    const Debug::Sink previous = Debug::SetSink([&](LogLevel level, std::string_view) {
        if (level == LogLevel::Warning) ++warnings;
    });
    ReplayRecorder recorder;
    EXPECT_FALSE(recorder.BeginInDataFolder());
    EXPECT_FALSE(recorder.recording());
    recorder.BeginPlatformEvents();
    Input::InjectKey(KeyCode::W, true);  // nothing is tapped
    recorder.EndPlatformEvents();
    recorder.Frame(1000);
    recorder.End();
    Debug::SetSink(previous);
    EXPECT_EQ(warnings, 1);
    Input::Reset();
}

}  // namespace
}  // namespace vorx
