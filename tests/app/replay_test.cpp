// Recording a session and playing it back: a headless game on a manual clock, driven only by
// input the platform would feed (keys to press PLAY, steer and fire), replays to the very same
// state hash every second, and a replay whose steering was changed by one bit is caught.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/replay.h"
#include "engine/core/random.h"
#include "engine/io/replay_file.h"
#include "engine/ui/input.h"
#include "fixtures/game_fixture.h"
#include "game/tanks/player_base.h"
#include "scene/game_runtime.h"

namespace vorx {
namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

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
Recorded RecordSession(const std::string& path) {
    Recorded out;
    out.path = path;
    Random::InitState(11);
    ReplayRecorder recorder;
    std::string error;
    EXPECT_TRUE(recorder.Begin(path, 64u << 20, &error)) << error;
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

}  // namespace
}  // namespace vorx
