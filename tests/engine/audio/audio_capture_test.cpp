// What the audio system really plays: scripted sounds rendered through SDL's file-writing
// driver and measured in the file (timing, panning, attenuation, the music's cross-fade, bad
// clips), with tone clips made here so every expectation is exact.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/core/transform.h"
#include "fixtures/disk_audio.h"
#include "fixtures/game_fixture.h"

namespace vorx {
namespace {

namespace fs = std::filesystem;
using test::Capture;
using test::DiskAudio;

void Put(std::ofstream& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 16-bit mono PCM WAV of a sine at `hz`.
void WriteTone(const fs::path& path, double hz, double seconds, double amplitude) {
    constexpr int kRate = 22050;
    const uint32_t n = static_cast<uint32_t>(seconds * kRate);
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    Put(out, 36 + n * 2, 4);
    out.write("WAVEfmt ", 8);
    Put(out, 16, 4);
    Put(out, 1, 2);  // PCM
    Put(out, 1, 2);  // mono
    Put(out, kRate, 4);
    Put(out, kRate * 2, 4);
    Put(out, 2, 2);
    Put(out, 16, 2);
    out.write("data", 4);
    Put(out, n * 2, 4);
    for (uint32_t i = 0; i < n; ++i) {
        const double v = amplitude * std::sin(2 * 3.14159265358979 * hz * i / kRate);
        Put(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))), 2);
    }
}

class AudioCapture : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(clips);
        WriteTone(clips / "beep.wav", 440, 0.15, 0.5);
        WriteTone(clips / "low.wav", 220, 2.0, 0.5);
        WriteTone(clips / "high.wav", 660, 2.0, 0.5);
        std::ofstream(clips / "broken.wav") << "RIFF this is not a wave file at all";
    }
    void TearDown() override { fs::remove_all(clips); }

    // Builds the engine and the system, runs `script` and returns what the device played.
    template <class Script>
    Capture Render(double seconds, Script script) {
        // A run in which this thread was held up long enough for the file's times to drift
        // from the game's (a busy machine) measures nothing: it is played again.
        for (int attempt = 0;; ++attempt) {
            double ahead = 0;
            {
                Engine engine(std::make_unique<ManualClock>());
                AudioSystem audio(engine, clips.string());
                EXPECT_TRUE(audio.active());
                audio.SetEffectsVolume(1);
                audio.SetMusicVolume(1);
                // The ears: at the origin, right = +x, hearing from where they are.
                GameObject* ears = engine.scene().CreateGameObject("Ears");
                ears->AddComponent<AudioListener>()->hearOnGround = false;
                script(engine, audio);
                ahead = DiskAudio::RunInStep(engine, audio, seconds);
            }
            if (ahead <= 1.5 * DiskAudio::kBufferSeconds || attempt == 4) return disk.Read();
        }
    }

    test::TempDataDir data;
    DiskAudio disk;
    fs::path clips = fs::path(data.path()) / "clips";
};

// Plays `clip` when game time reaches `at` seconds.
class Cue : public Component {
public:
    double at = 0;
    std::string clip;
    SoundParams params;
    void Update() override {
        if (!done && Time::realtimeSinceStartup() >= at - 1e-6) {
            AudioSystem::Current()->Play(clip, params);
            done = true;
        }
    }

private:
    bool done = false;
};

void At(Engine& engine, double at, std::string clip, SoundParams params) {
    Cue* c = engine.scene().CreateGameObject("Cue")->AddComponent<Cue>();
    c->at = at;
    c->clip = std::move(clip);
    c->params = params;
}

SoundParams Placed(Vec3 where) {
    SoundParams p;
    p.spatial = true;
    p.position = where;
    p.minDistance = 10;
    p.maxDistance = 50;
    return p;
}

TEST_F(AudioCapture, EffectsPlayWhenAndWhereTheyAreCued) {
    const Capture c = Render(1.45, [](Engine& engine, AudioSystem&) {
        At(engine, 0.2, "beep", {});                   // plain stereo
        At(engine, 0.5, "beep", Placed({20, 0, 0}));   // to the right
        At(engine, 0.8, "beep", Placed({-20, 0, 0}));  // to the left
        At(engine, 1.1, "beep", Placed({0, 0, 30}));   // ahead, farther than minDistance
        At(engine, 1.3, "beep", Placed({0, 0, 200}));  // beyond maxDistance
    });
    ASSERT_GE(c.seconds(), 1.4);
    constexpr double kSilence = 0.002;
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_LT(c.Rms(ch, 0.0, 0.195), kSilence) << "nothing before the first cue";
        EXPECT_GT(c.Rms(ch, 0.22, 0.33), 0.3) << "the plain beep on both sides";
        EXPECT_LT(c.Rms(ch, 0.4, 0.495), kSilence) << "the first beep ended";
        EXPECT_LT(c.Rms(ch, 1.3, 1.45), kSilence) << "out of range is silent";
    }
    EXPECT_GT(c.Tone(0, 0.22, 0.33, 440), 0.4);
    // Right of the listener: the right channel only; left: the left one only; both 20 units
    // away, at DistanceGain(20, 10, 50) = 1/2 * 3/4 of the plain beep.
    const double plain = c.Rms(0, 0.22, 0.33);
    EXPECT_NEAR(c.Rms(1, 0.52, 0.63) / plain, 0.375, 0.02);
    EXPECT_LT(c.Rms(0, 0.52, 0.63), kSilence);
    EXPECT_NEAR(c.Rms(0, 0.82, 0.93) / plain, 0.375, 0.02);
    EXPECT_LT(c.Rms(1, 0.82, 0.93), kSilence);
    // 30 units ahead: centred, at DistanceGain(30, 10, 50) = 1/3 * 1/2.
    const double far = c.Rms(0, 1.12, 1.23);
    EXPECT_NEAR(c.Rms(1, 1.12, 1.23), far, 0.005);
    EXPECT_NEAR(far / plain, 1.0 / 6, 0.02);
}

TEST_F(AudioCapture, MusicCrossFadesFromOneLoopToTheNext) {
    const Capture c = Render(1.6, [](Engine& engine, AudioSystem& audio) {
        audio.PlayMusic("low", 0.05);
        // At 0.6 s the next loop comes in over 0.4 s.
        class Switch : public Component {
        public:
            bool done = false;
            void Update() override {
                if (done || Time::realtimeSinceStartup() < 0.6) return;
                AudioSystem::Current()->PlayMusic("high", 0.4);
                AudioSystem::Current()->PlayMusic("high", 0.4);  // already coming: no restart
                done = true;
            }
        };
        engine.scene().CreateGameObject("Switch")->AddComponent<Switch>();
    });
    const double low0 = c.Tone(0, 0.2, 0.55, 220), high0 = c.Tone(0, 0.2, 0.55, 660);
    const double lowMid = c.Tone(0, 0.75, 0.85, 220), highMid = c.Tone(0, 0.75, 0.85, 660);
    const double low1 = c.Tone(0, 1.15, 1.55, 220), high1 = c.Tone(0, 1.15, 1.55, 660);
    EXPECT_GT(low0, 0.3);
    EXPECT_LT(high0, 0.01);
    // Halfway through the fade both loops are heard, each below full level.
    EXPECT_GT(lowMid, 0.05);
    EXPECT_GT(highMid, 0.05);
    EXPECT_LT(lowMid, low0 * 0.9);
    EXPECT_LT(highMid, low0 * 0.9);
    EXPECT_LT(low1, 0.01);
    EXPECT_GT(high1, 0.3);
}

TEST_F(AudioCapture, BadClipsWarnOnceAndStaySilent) {
    LogCapture log;
    const Capture c = Render(0.5, [](Engine& engine, AudioSystem& audio) {
        EXPECT_FALSE(audio.Play("broken", {}));
        EXPECT_FALSE(audio.Play("missing", {}));
        EXPECT_FALSE(audio.Play("missing", {}));
        audio.PlayMusic("missing");
        EXPECT_TRUE(audio.music().empty());
        At(engine, 0.2, "beep", {});  // the good clips still play
    });
    int broken = 0, missing = 0;
    for (const LogCapture::Line& line : log.lines()) {
        if (line.level != LogLevel::Warning) continue;
        if (line.text.find("broken.wav") != std::string::npos) ++broken;
        if (line.text.find("\"missing\"") != std::string::npos) ++missing;
    }
    EXPECT_EQ(broken, 1);
    EXPECT_EQ(missing, 1);
    EXPECT_LT(c.Rms(0, 0.0, 0.19), 0.002);
    EXPECT_GT(c.Rms(0, 0.22, 0.33), 0.3);
}

TEST_F(AudioCapture, ASourceFollowsItsObjectAndStopsWithIt) {
    const Capture c = Render(1.0, [](Engine& engine, AudioSystem&) {
        // A looping source starting on the left and moving right at 80 units a second; its
        // object goes at 0.7 s.
        class Mover : public Component {
        public:
            void Update() override {
                const float t = Time::realtimeSinceStartup();
                transform()->SetPosition({-20 + 80 * (t - 0.2f), 0, 0});
                if (t >= 0.7f && !gameObject()->IsDestroying()) Destroy(gameObject());
            }
        };
        GameObject* go = engine.scene().CreateGameObject("Source");
        go->transform()->SetPosition({-20, 0, 0});
        go->AddComponent<Mover>();
        AudioSource* s = go->AddComponent<AudioSource>();
        s->clip = "low";
        s->loop = true;
        s->minDistance = 10;
        s->maxDistance = 50;
        s->Play();
        EXPECT_TRUE(s->isPlaying());
    });
    // Left at first, in the middle on its way, right once 10 units past the listener (from
    // 0.575 s), silent once the object is gone.
    EXPECT_GT(c.Rms(0, 0.05, 0.2), 0.05);
    EXPECT_LT(c.Rms(1, 0.05, 0.2), 0.002);
    EXPECT_NEAR(c.Rms(0, 0.43, 0.47), c.Rms(1, 0.43, 0.47), 0.05);
    EXPECT_GT(c.Rms(1, 0.6, 0.68), 0.05);
    EXPECT_LT(c.Rms(0, 0.6, 0.68), 0.002);
    EXPECT_LT(c.Rms(0, 0.8, 1.0) + c.Rms(1, 0.8, 1.0), 0.002);
}

TEST(AudioSystemSettings, VolumesComeFromTheSettingsWithinZeroToOne) {
    struct Case {
        const char* text;
        float music;
        bool warns;
    };
    const Case cases[] = {{"", 0.6f, false}, {"0.25", 0.25f, false}, {"1.5", 1, false},
                          {"-2", 0, false},  {"loud", 0.6f, true},   {"NaN", 0.6f, true}};
    for (const Case& c : cases) {
        Settings::Set("audio.music_volume", c.text);
        Settings::Set("audio.effects_volume", "0.5");
        LogCapture log;
        Engine engine(std::make_unique<ManualClock>());
        AudioSystem audio(engine, "/nonexistent");
        EXPECT_FLOAT_EQ(audio.musicVolume(), c.music) << c.text;
        EXPECT_FLOAT_EQ(audio.effectsVolume(), 0.5f) << c.text;
        EXPECT_EQ(log.lines().size(), c.warns ? 1u : 0u) << c.text;
    }
    Settings::Reset();
}

TEST(AudioSystemSilent, WithoutOutputNothingOpensAndEveryCallIsHarmless) {
    Engine engine(std::make_unique<ManualClock>());
    AudioSystem audio(engine, "/nonexistent");
    EXPECT_FALSE(audio.active());
    EXPECT_EQ(AudioSystem::Current(), &audio);
    EXPECT_FALSE(audio.Play("fire", {}));
    audio.PlayMusic("music_menu");
    EXPECT_TRUE(audio.music().empty());
    audio.SetMusicVolume(2);
    audio.SetEffectsVolume(-1);
    EXPECT_EQ(audio.musicVolume(), 1);
    EXPECT_EQ(audio.effectsVolume(), 0);
    AudioSource* s = engine.scene().CreateGameObject("S")->AddComponent<AudioSource>();
    s->clip = "fire";
    s->Play();
    EXPECT_FALSE(s->isPlaying());
    engine.Step(0.1);
    EXPECT_EQ(audio.outputSeconds(), 0);
}

}  // namespace
}  // namespace vorx
