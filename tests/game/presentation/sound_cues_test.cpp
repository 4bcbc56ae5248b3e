// The game's sounds as a player hears them: every cue has its clip, and the start of a real
// match, played through SDL's file-writing audio driver, puts the countdown, the start signal
// and the first shot into the file when they happen on screen, with silence in between.

#include "game/presentation/sound_cues.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/settings.h"
#include "fixtures/disk_audio.h"
#include "fixtures/game_fixture.h"
#include "game/match/global.h"
#include "game/match/level_manager.h"
#include "game/tanks/player_base.h"
#include "scene/arena_data.h"
#include "scene/game_runtime.h"

namespace vorx::test {
namespace {

namespace fs = std::filesystem;

TEST(SoundCues, EveryCueHasItsClip) {
    const fs::path folder = DefaultSoundsFolder();
    for (int i = 0; i < static_cast<int>(sound::Cue::Count); ++i) {
        const std::string clip(sound::ClipOf(static_cast<sound::Cue>(i)));
        EXPECT_TRUE(fs::is_regular_file(folder / (clip + ".wav"))) << "cue " << i << ": " << clip;
    }
    for (std::string_view music : {sound::kMenuMusic, sound::kMatchMusic})
        EXPECT_TRUE(fs::is_regular_file(folder / (std::string(music) + ".wav"))) << music;
    AudioSource flight;
    sound::SetUpMissileFlight(flight);
    EXPECT_TRUE(fs::is_regular_file(folder / (flight.clip + ".wav")));
    EXPECT_TRUE(flight.loop);
    EXPECT_EQ(sound::ClipOf(sound::Cue::Count), "");
}

TEST(SoundCues, HeadlessRunsStaySilent) {
    // No output enabled: the cues are no-ops, whatever is asked.
    TempDataDir data;
    GameRuntime runtime;
    ASSERT_NE(AudioSystem::Current(), nullptr);
    EXPECT_FALSE(AudioSystem::Current()->active());
    sound::Play(sound::Cue::Fire);
    sound::Headline("YOU WIN!");
    sound::MatchMusic();
    EXPECT_EQ(AudioSystem::Current()->effectsPlaying(), 0);
    EXPECT_TRUE(AudioSystem::Current()->music().empty());
}

// The cues that count or merge: how many sounds each sequence of events starts.
TEST(SoundCues, ClocksTickOncePerNumberAndRepeatsNearbyMerge) {
    TempDataDir data;
    DiskAudio disk;
    Engine engine(std::make_unique<ManualClock>());
    AudioSystem audio(engine, DefaultSoundsFolder());
    ASSERT_TRUE(audio.active());
    auto starts = [&](const auto& events) {
        const uint64_t before = audio.effectsStarted();
        events();
        return static_cast<int>(audio.effectsStarted() - before);
    };
    // The respawn countdown shows 5, 4, 3, 2, 1 and respawns at 1: four changes, four ticks.
    EXPECT_EQ(starts([] {
                  for (float t = 5; t > 1; t -= 0.02f)
                      sound::RespawnCountdown(t, 0.02f);
              }),
              4);
    EXPECT_EQ(starts([] {
                  for (int n = 3; n >= -1; --n)
                      sound::StartCountdown(n);
              }),
              4);  // 3, 2, 1 and the start
    EXPECT_EQ(starts([] {
                  for (int n = 10; n >= 0; --n)
                      sound::FinalSeconds(n);
              }),
              5);
    // The same cue at the same moment merges nearby, not across the arena.
    EXPECT_EQ(starts([] {
                  sound::PlayAt(sound::Cue::Crush, {0, 0, 0});
                  sound::PlayAt(sound::Cue::Crush, {1, 0, 0});
              }),
              1);
    EXPECT_EQ(starts([] { sound::PlayAt(sound::Cue::Crush, {30, 0, 0}); }), 1);
    EXPECT_EQ(starts([] {
                  sound::UiPress();
                  sound::UiPress();
              }),
              1);
    // Each end headline has its jingle, which the music makes way for; other text plays nothing.
    audio.PlayMusic(sound::kMatchMusic);
    EXPECT_EQ(starts([] { sound::Headline("Level 3"); }), 0);
    EXPECT_EQ(audio.music(), sound::kMatchMusic);
    for (std::string_view headline :
         {"YOU WIN!", "BLEW UP!", "YOU ARE THE BEST!", "NEW BEST SCORE!", "YOU CAN DO BETTER",
          "MAP DESTROYED!", "TIME OUT!"})
        EXPECT_EQ(starts([&] { sound::Headline(headline); }), 1) << headline;
    EXPECT_TRUE(audio.music().empty());
}

class SoundCapture : public ::testing::Test {
protected:
    void SetUp() override {
        // Effects only: the music is there (and checked) but muted, so silence can be measured.
        Settings::Set("audio.music_volume", "0");
        Settings::Set("audio.effects_volume", "1");
    }
    void TearDown() override { Settings::Reset(); }

    TempDataDir data;
    DiskAudio disk;
};

TEST_F(SoundCapture, TheStartOfAMatchSoundsWhenItHappens) {
    LogCapture log;
    bool flightNoise = false;
    {
        GameRuntime runtime;
        Engine& engine = runtime.engine();
        AudioSystem& audio = *AudioSystem::Current();
        ASSERT_TRUE(audio.active());
        EXPECT_EQ(audio.musicVolume(), 0);
        LevelManager& lm = *runtime.scene().levelManager();
        // Hardcore: no bots, so only the local tank makes a sound.
        Global::set_gameMode(static_cast<int>(GameMode::Hardcore));

        DiskAudio::RunInStep(engine, audio, 0.1);
        EXPECT_EQ(audio.music(), sound::kMenuMusic);
        lm.GameStart();  // the start countdown shows 3, then 2 at 1.1 s, 1 at 2.1 s, play at 3.1 s
        EXPECT_EQ(audio.music(), sound::kMatchMusic);
        DiskAudio::RunInStep(engine, audio, 3.6);
        ASSERT_FALSE(lm.isGameStarting);
        PlayerBase* tank = lm.playerLocal.get();
        tank->Fire();  // the missile leaves 0.2 s later, at 3.9 s
        DiskAudio::RunInStep(engine, audio, 0.25);
        GameObject* missile = tank->lastMissile();
        ASSERT_NE(missile, nullptr);
        flightNoise = missile->GetComponent<AudioSource>()->isPlaying();
        DiskAudio::RunInStep(engine, audio, 0.15);
    }
    const Capture c = disk.Read();
    ASSERT_GE(c.seconds(), 4.05);

    constexpr double kSilence = 0.002;
    constexpr double kHeard = 0.03;
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_LT(c.Rms(ch, 0.0, 0.095), kSilence) << "the menu, its music muted";
        EXPECT_GT(c.Rms(ch, 0.12, 0.24), kHeard) << "tick 3";
        EXPECT_LT(c.Rms(ch, 0.35, 1.095), kSilence);
        EXPECT_GT(c.Rms(ch, 1.12, 1.24), kHeard) << "tick 2";
        EXPECT_LT(c.Rms(ch, 1.35, 2.095), kSilence);
        EXPECT_GT(c.Rms(ch, 2.12, 2.24), kHeard) << "tick 1";
        EXPECT_LT(c.Rms(ch, 2.35, 3.095), kSilence);
        EXPECT_GT(c.Rms(ch, 3.12, 3.4), kHeard) << "the start signal";
        EXPECT_LT(c.Rms(ch, 3.65, 3.895), kSilence) << "the shot is not off yet";
        EXPECT_GT(c.Rms(ch, 3.91, 4.05), 3 * kHeard) << "the shot";
    }
    // The shot leaves the tank the camera looks at: centred.
    EXPECT_NEAR(c.Rms(0, 3.91, 4.05), c.Rms(1, 3.91, 4.05), 0.2 * c.Rms(0, 3.91, 4.05));
    EXPECT_TRUE(flightNoise);
    for (const LogCapture::Line& line : log.lines())
        EXPECT_NE(line.level, LogLevel::Warning) << line.text;
}

}  // namespace
}  // namespace vorx::test
