/*
 * Plays effects and music through SDL2_mixer, with Impl holding the device, the clips and the
 * state of each channel. An effect goes from PlayAt through clip lookup, an audibility check and
 * the channel budget into a Voice, and its packed handle later leads IsPlaying and Stop back to
 * that Voice. FrameStep re-places the voices, moves the fades of the two music decks and releases
 * channels that have gone quiet. The budget and the voices must agree, so whatever ends a sound
 * also releases its channel. Of Impl's fields, only framesOut is written on the mixer's thread.
 */
#include "engine/audio/audio_system.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/audio/audio_listener.h"
#include "engine/audio/channel_budget.h"
#include "engine/audio/spatial.h"
#include "engine/core/assert.h"
#include "engine/core/debug.h"
#include "engine/core/format.h"
#include "engine/core/settings.h"
#include "engine/core/transform.h"

namespace vorx {
namespace {

AudioSystem* g_current = nullptr;
bool g_outputEnabled = false;

constexpr int kRate = 44100;
constexpr int kOutChannels = 2;
constexpr int kBytesPerFrame = kOutChannels * 2;             // signed 16-bit stereo
constexpr int kMusicChannel = AudioSystem::kEffectChannels;  // two decks from here
// A handle packs the channel into its low bits and the channel's start count above them.
constexpr uint32_t kChannelSlots = 64;
// A channel number has to stay below kChannelSlots, or it would spill into the start count of a
// handle.
static_assert(AudioSystem::kEffectChannels < static_cast<int>(kChannelSlots));
// The mixer drops a channel's pan effect when both sides are at 255; placed sounds keep it
// registered (and allocation-free to update) by never asking for more than this.
constexpr float kPanScale = 254.0f;

// A missing or empty setting gives the fallback silently. A non-finite number is refused like bad
// text, because clamping cannot repair a NaN; a finite one is clamped, so 1.5 becomes 1.
float ReadVolume(std::string_view key, float fallback) {
    const std::string text = Settings::Get(key, "");
    if (text.empty()) return fallback;
    const std::optional<float> v = fmt::ParseFloat(text);
    if (!v || !std::isfinite(*v)) {
        Debug::LogWarning("Audio: the setting " + std::string(key) + " = \"" + text +
                          "\" is not a number from 0 to 1; using " + fmt::F2(fallback));
        return fallback;
    }
    return std::clamp(*v, 0.0f, 1.0f);
}

// Maps 0..1 onto the mixer's integer steps, 0 to MIX_MAX_VOLUME (128): 0.4 gives 51.2 and so 51.
int MixerVolume(float v) {
    return std::clamp(static_cast<int>(std::lround(v * MIX_MAX_VOLUME)), 0, MIX_MAX_VOLUME);
}

// The extension is compared in lower case, so FIRE.WAV counts as well.
bool IsClipFile(const std::filesystem::path& p) {
    const std::string ext = fmt::ToLowerInvariant(p.extension().string());
    return ext == ".wav" || ext == ".ogg";
}

}  // namespace

// --- State --------------------------------------------------------------------------------------

struct AudioSystem::Impl {
    // A clip resampled to another pitch; made on first use, kept with its clip.
    struct Variant {
        int semitones = 0;
        // Owns the samples chunk points into, so it must outlive chunk. Moving a Variant keeps the
        // buffer's address, so variants may grow without breaking the pointer.
        std::vector<Uint8> pcm;
        Mix_Chunk* chunk = nullptr;
    };
    struct Clip {
        std::string name;
        Mix_Chunk* chunk = nullptr;
        std::vector<Variant> variants;
    };
    // What plays on one effect channel.
    struct Voice {
        uint32_t starts = 0;  // bumped at every start, so old handles stop matching
        bool spatial = false;
        bool loop = false;
        // Stays true after follow has gone null, which is how FrameStep tells a lost object from a
        // sound that never had one.
        bool follows = false;
        Ref<Transform> follow;
        Vec3 position;
        float volume = 1;
        float minDistance = 12;
        float maxDistance = 70;
        // What the mixer was last told, so unchanged frames make no calls.
        int mixVolume = -1;
        int left = -1;
        int right = -1;
    };
    // One of the two music channels.
    struct Deck {
        int clip = -1;
        float level = 0;   // 0..1 before the music volume
        float target = 0;  // where the fade goes
        float speed = 1;   // level per second
        int mixVolume = -1;
        bool playing = false;
    };

    bool open = false;
    // Kept apart from open because the subsystem comes up before the device, and each has to be
    // undone on its own.
    bool subsystem = false;
    std::string folder;
    std::vector<Clip> clips;  // sorted by name
    std::vector<std::string> warned;
    ChannelBudget budget{kEffectChannels};
    std::array<Voice, kEffectChannels> voices{};
    std::array<Deck, 2> decks{};
    int deck = 0;  // the deck playing or fading in
    bool volumesChanged = false;
    uint64_t started = 0;
    ListenerPose listener;
    // Written by the mixer's thread after every buffer it fills.
    std::atomic<int64_t> framesOut{0};

    // Runs for each mixed buffer: 4096 bytes at 4 bytes a frame add 1024 frames. Relaxed order is
    // enough, since the counter guards no other data.
    static void SDLCALL CountFrames(void* self, Uint8* /*stream*/, int len) {
        static_cast<Impl*>(self)->framesOut.fetch_add(len / kBytesPerFrame,
                                                      std::memory_order_relaxed);
    }

    bool Open();
    void Close();
    void LoadClips();
    int FindClip(std::string_view name);
    void WarnOnce(std::string_view name, const std::string& line);
    Mix_Chunk* ChunkFor(Clip& clip, int semitones);
    void UpdateListener();
    void Apply(int channel, Voice& v, float effectsVolume);
    void FreeFinished();
    void Halt(int channel);
};

// Brings up the subsystem, then the device, then the channels and clips. A failure undoes what
// came before it and leaves open false, which turns the playing calls into no-ops.
bool AudioSystem::Impl::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Debug::LogWarning(std::string("Audio: no sound device (") + SDL_GetError() +
                          "); the game plays silently");
        return false;
    }
    subsystem = true;
    const int buffer = std::clamp(Settings::GetInt("audio.buffer_frames", 1024), 256, 8192);
    // No format changes allowed: SDL converts for the device, so the mix is always 16-bit
    // stereo at kRate and the pitched variants can be made in that format.
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, kOutChannels, buffer, nullptr, 0) != 0) {
        Debug::LogWarning(std::string("Audio: the sound device could not be opened (") +
                          Mix_GetError() + "); the game plays silently");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem = false;
        return false;
    }
    open = true;
    // Effects use channels 0 to 23, and the two music decks 24 and 25.
    Mix_AllocateChannels(kEffectChannels + 2);
    // Channels start silent, so nothing is heard at the mixer's default full volume before Apply
    // or a deck sets a level.
    for (int c = 0; c < kEffectChannels + 2; ++c)
        Mix_Volume(c, 0);
    Mix_SetPostMix(&Impl::CountFrames, this);
    // Has to follow the opening of the device, because Mix_LoadWAV converts samples to the format
    // the device was opened with.
    LoadClips();
    const char* driver = SDL_GetCurrentAudioDriver();
    Debug::Log("Audio: " + std::string(driver ? driver : "?") + " output, " +
               fmt::Int(static_cast<long long>(clips.size())) + " clips from " + folder);
    return true;
}

// Undoes Open in reverse. The two flags make it work after a failed or skipped Open, and a second
// call does nothing.
void AudioSystem::Impl::Close() {
    if (open) {
        // Playback stops before any chunk is freed, since the mixer's thread reads the samples.
        // The post-mix hook goes too, because it holds a pointer to this Impl.
        Mix_HaltChannel(-1);
        Mix_SetPostMix(nullptr, nullptr);
        for (Clip& c : clips) {
            for (Variant& v : c.variants)
                Mix_FreeChunk(v.chunk);  // the samples are ours (v.pcm)
            Mix_FreeChunk(c.chunk);
        }
        clips.clear();
        Mix_CloseAudio();
        open = false;
    }
    if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem = false;
}

void AudioSystem::Impl::LoadClips() {
    namespace fs = std::filesystem;
    // The error_code overloads report a missing or unreadable folder through ec instead of
    // throwing.
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && IsClipFile(it->path())) files.push_back(it->path());
    if (ec || files.empty()) {
        Debug::LogWarning("Audio: no sounds in " + folder +
                          (ec ? " (" + ec.message() + ")" : std::string()) +
                          "; effects and music stay silent (run `make sounds`)");
        return;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        if (!chunk) {
            Debug::LogWarning("Audio: " + path.string() + " could not be read (" + Mix_GetError() +
                              "); it stays silent");
            // A file that fails gets no entry, so an index into clips refers to a chunk that
            // loaded.
            continue;
        }
        clips.push_back({path.stem().string(), chunk, {}});
    }
}

// Returns an index into clips, or -1 after a warning. The index stays good while the device is
// open, as clips is filled once by LoadClips and emptied in Close.
int AudioSystem::Impl::FindClip(std::string_view name) {
    auto it = std::lower_bound(clips.begin(), clips.end(), name,
                               [](const Clip& c, std::string_view n) { return c.name < n; });
    if (it != clips.end() && it->name == name) return static_cast<int>(it - clips.begin());
    WarnOnce(name, "Audio: no sound named \"" + std::string(name) + "\" in " + folder +
                       "; it stays silent");
    return -1;
}

// Remembers the name rather than the text, so a missing clip requested each frame fills neither
// the log nor the warned list.
void AudioSystem::Impl::WarnOnce(std::string_view name, const std::string& line) {
    if (std::find(warned.begin(), warned.end(), name) != warned.end()) return;
    warned.emplace_back(name);
    Debug::LogWarning(line);
}

// Returns the clip's chunk at the given pitch, building and caching the variant on first use.
// Twelve semitones up give a rate of 2, so 1000 source frames become 500; twelve down give 0.5 and
// 2000 frames.
Mix_Chunk* AudioSystem::Impl::ChunkFor(Clip& clip, int semitones) {
    if (semitones == 0) return clip.chunk;
    for (Variant& v : clip.variants)
        if (v.semitones == semitones) return v.chunk;
    // Linear resampling of the device-format samples: `rate` source frames per output frame.
    const double rate = std::exp2(semitones / 12.0);
    const auto* in = reinterpret_cast<const Sint16*>(clip.chunk->abuf);
    const size_t inFrames = clip.chunk->alen / kBytesPerFrame;
    const size_t outFrames = static_cast<size_t>(static_cast<double>(inFrames) / rate);
    // Interpolation needs two neighbouring frames, and at least one to write. Shorter clips play
    // at their own pitch.
    if (inFrames < 2 || outFrames < 1) return clip.chunk;
    Variant v;
    v.semitones = semitones;
    v.pcm.resize(outFrames * kBytesPerFrame);
    auto* out = reinterpret_cast<Sint16*>(v.pcm.data());
    for (size_t i = 0; i < outFrames; ++i) {
        const double at = static_cast<double>(i) * rate;
        // Keeps i0 + 1 inside the source. With 1000 frames at rate 0.5, output frame 1999 reads
        // position 999.5: i0 is held at 998 and f at 1, which yields the last source frame.
        const size_t i0 = std::min(static_cast<size_t>(at), inFrames - 2);
        const double f = std::min(at - static_cast<double>(i0), 1.0);
        for (int c = 0; c < kOutChannels; ++c) {
            const double a = in[i0 * kOutChannels + c];
            const double b = in[(i0 + 1) * kOutChannels + c];
            out[i * kOutChannels + c] = static_cast<Sint16>(std::lround(a + (b - a) * f));
        }
    }
    // The chunk borrows v.pcm without copying it, so the vector must not be resized from here on.
    v.chunk = Mix_QuickLoad_RAW(v.pcm.data(), static_cast<Uint32>(v.pcm.size()));
    // If the mixer cannot make the chunk, the sound falls back to its original pitch, and nothing
    // is cached.
    if (!v.chunk) return clip.chunk;
    clip.variants.push_back(std::move(v));
    return clip.variants.back().chunk;
}

void AudioSystem::Impl::UpdateListener() {
    if (const AudioListener* l = AudioListener::Active())
        listener = l->Pose();
    else
        listener = ListenerPose{};
}

// Sends a voice's volume and pan to its channel, but just the values whose rounded integers
// changed. Distance works through the volume and direction through the pan; a side at 0.5 becomes
// 127. A plain stereo voice keeps gain 1 and gets no panning.
void AudioSystem::Impl::Apply(int channel, Voice& v, float effectsVolume) {
    float gain = 1;
    if (v.spatial) {
        const SpatialMix mix = Spatialize(listener, v.position, v.minDistance, v.maxDistance);
        gain = mix.gain;
        const int left = static_cast<int>(std::lround(mix.left * kPanScale));
        const int right = static_cast<int>(std::lround(mix.right * kPanScale));
        if (left != v.left || right != v.right) {
            Mix_SetPanning(channel, static_cast<Uint8>(left), static_cast<Uint8>(right));
            v.left = left;
            v.right = right;
        }
    }
    const int volume = MixerVolume(v.volume * effectsVolume * gain);
    if (volume != v.mixVolume) {
        Mix_Volume(channel, volume);
        v.mixVolume = volume;
    }
}

// Mixer, budget and voice are cleared together; a channel left busy in the budget would keep its
// place without making a sound.
void AudioSystem::Impl::Halt(int channel) {
    Mix_HaltChannel(channel);
    budget.Release(channel);
    voices[static_cast<size_t>(channel)].follow = nullptr;
}

// Collects channels whose sound ended since the last FrameStep, so PlayAt need not steal or refuse
// while one of them is in fact idle.
void AudioSystem::Impl::FreeFinished() {
    for (int c = 0; c < kEffectChannels; ++c)
        if (budget.busy(c) && !Mix_Playing(c)) {
            budget.Release(c);
            voices[static_cast<size_t>(c)].follow = nullptr;
        }
}

// --- Lifetime -----------------------------------------------------------------------------------

void AudioSystem::EnableOutput(bool on) {
    g_outputEnabled = on;
}

bool AudioSystem::outputEnabled() {
    return g_outputEnabled;
}

AudioSystem::AudioSystem(Engine& engine, std::string clipFolder)
    : m_engine(&engine), m_impl(std::make_unique<Impl>()) {
    VORX_ASSERT(!g_current && "one AudioSystem at a time");
    g_current = this;
    // The folder must be set before Open, which loads the clips from it.
    m_impl->folder = std::move(clipFolder);
    m_musicVolume = ReadVolume("audio.music_volume", m_musicVolume);
    m_effectsVolume = ReadVolume("audio.effects_volume", m_effectsVolume);
    if (g_outputEnabled) m_impl->Open();
    m_engine->AddSystem(this);
}

// Leaves the engine's frame first, so no FrameStep can reach the system while its device is
// closing.
AudioSystem::~AudioSystem() {
    m_engine->RemoveSystem(this);
    m_impl->Close();
    if (g_current == this) g_current = nullptr;
}

AudioSystem* AudioSystem::Current() {
    return g_current;
}

bool AudioSystem::active() const {
    return m_impl->open;
}

// Frames over the sample rate: 88200 frames are 2 seconds. It counts what the mixer has produced,
// so it moves in steps of one buffer.
double AudioSystem::outputSeconds() const {
    return static_cast<double>(m_impl->framesOut.load(std::memory_order_relaxed)) / kRate;
}

// --- Effects ------------------------------------------------------------------------------------

SoundHandle AudioSystem::Play(std::string_view clip, const SoundParams& params) {
    return PlayAt(clip, params, nullptr);
}

// Does the work for both kinds of start. Each early return gives an empty handle, and those before
// Acquire leave the channels untouched.
SoundHandle AudioSystem::PlayAt(std::string_view clip, const SoundParams& params,
                                Transform* follow) {
    Impl& s = *m_impl;
    if (!s.open) return {};
    const int index = s.FindClip(clip);
    if (index < 0) return {};
    const bool spatial = params.spatial;
    const Vec3 position = follow ? follow->position() : params.position;
    // A distant loop is let through, because the listener may come into range while it runs.
    if (spatial && !params.loop) {
        // A one-shot too far away to be heard takes no channel.
        s.UpdateListener();
        if (Spatialize(s.listener, position, params.minDistance, params.maxDistance).gain <= 0)
            return {};
    }
    const int priority = std::clamp(params.priority, 0, 255);
    // Finished sounds normally wait for FrameStep; they are collected early just when the budget
    // looks full.
    if (s.budget.busyCount() == kEffectChannels) s.FreeFinished();
    const ChannelBudget::Grant grant = s.budget.Acquire(priority);
    if (grant.channel < 0) return {};
    const int channel = grant.channel;
    // Halted before the new sound's pan and volume are set: halting clears a channel's effects.
    if (grant.stolen || Mix_Playing(channel)) Mix_HaltChannel(channel);

    Impl::Voice& v = s.voices[static_cast<size_t>(channel)];
    // From here the handles of the channel's earlier sounds no longer match.
    ++v.starts;
    v.spatial = spatial;
    v.loop = params.loop;
    v.follows = follow != nullptr;
    v.follow = follow;
    v.position = position;
    v.volume = std::clamp(params.volume, 0.0f, 1.0f);
    v.minDistance = params.minDistance;
    v.maxDistance = params.maxDistance;
    // No real volume or pan is -1, so Apply sends them afresh. The old cached values describe a
    // pan that ended with the previous sound.
    v.mixVolume = v.left = v.right = -1;
    // A loop skipped the distance check above, so its listener pose may still be last frame's.
    if (spatial) s.UpdateListener();
    s.Apply(channel, v, m_effectsVolume);

    Mix_Chunk* chunk =
        s.ChunkFor(s.clips[static_cast<size_t>(index)], PitchToSemitones(params.pitch));
    // A loop count of -1 repeats without end, and 0 plays once. On failure the channel goes back
    // to the budget.
    if (Mix_PlayChannel(channel, chunk, params.loop ? -1 : 0) < 0) {
        s.budget.Release(channel);
        v.follow = nullptr;
        return {};
    }
    ++s.started;
    // The third start on channel 5 gives 3 * 64 + 5 + 1 = 198; taking 1 off again, 197 % 64 is 5
    // and 197 / 64 is 3. The added 1 sets ids apart from 0, the empty handle.
    return {v.starts * kChannelSlots + static_cast<uint32_t>(channel) + 1};
}

namespace {
// The channel a handle names, or -1.
int HandleChannel(SoundHandle h) {
    if (!h) return -1;
    return static_cast<int>((h.id - 1) % kChannelSlots);
}
// Meant for a non-empty handle; with id 0 the subtraction would wrap round.
uint32_t HandleStarts(SoundHandle h) {
    return (h.id - 1) / kChannelSlots;
}
}  // namespace

bool AudioSystem::IsPlaying(SoundHandle sound) const {
    const Impl& s = *m_impl;
    const int c = HandleChannel(sound);
    // The low bits can name slots up to 63, so the range is checked before voices is indexed. It
    // also keeps -1 from Mix_Playing, which would then count all channels.
    if (!s.open || c < 0 || c >= kEffectChannels) return false;
    return s.voices[static_cast<size_t>(c)].starts == HandleStarts(sound) && s.budget.busy(c) &&
           Mix_Playing(c);
}

void AudioSystem::Stop(SoundHandle sound) {
    // The IsPlaying test keeps a stale handle from halting a newer sound on the same channel.
    if (IsPlaying(sound)) m_impl->Halt(HandleChannel(sound));
}

void AudioSystem::StopAllEffects() {
    if (!m_impl->open) return;
    // Stops short of the two deck channels, so the music is not touched.
    for (int c = 0; c < kEffectChannels; ++c)
        if (m_impl->budget.busy(c)) m_impl->Halt(c);
}

int AudioSystem::effectsPlaying() const {
    // A sound that has just ended still counts until FrameStep or FreeFinished releases its
    // channel.
    return m_impl->budget.busyCount();
}

uint64_t AudioSystem::effectsStarted() const {
    return m_impl->started;
}

// --- Music --------------------------------------------------------------------------------------

void AudioSystem::PlayMusic(std::string_view clip, float fadeSeconds) {
    Impl& s = *m_impl;
    if (!s.open) return;
    Impl::Deck& current = s.decks[static_cast<size_t>(s.deck)];
    const int index = s.FindClip(clip);
    if (index < 0) return;
    // Only a loop that is playing and not fading out counts as already there. After StopMusic its
    // target is 0, so the same clip starts again on the other deck.
    if (current.playing && current.clip == index && current.target > 0) return;
    // Without a fade time the speed is so high that the next frame with any real length completes
    // the change.
    const float speed = fadeSeconds > 0 ? 1.0f / fadeSeconds : 1e9f;
    // The current loop fades out on its deck; the other deck (cut if still fading) takes the
    // new one from silence.
    current.target = 0;
    current.speed = speed;
    const int next = 1 - s.deck;
    Impl::Deck& d = s.decks[static_cast<size_t>(next)];
    const int channel = kMusicChannel + next;
    Mix_HaltChannel(channel);
    d = {};
    d.clip = index;
    d.target = 1;
    d.speed = speed;
    // Matches the Mix_Volume call below, so FrameStep sends nothing until the fade lifts the
    // rounded volume above 0.
    d.mixVolume = 0;
    Mix_Volume(channel, 0);
    if (Mix_PlayChannel(channel, s.clips[static_cast<size_t>(index)].chunk, -1) < 0) {
        Debug::LogWarning(std::string("Audio: the music could not start (") + Mix_GetError() + ")");
        return;
    }
    d.playing = true;
    s.deck = next;
}

// Just sets the goal; FrameStep lowers the level and halts the channel once it reaches 0.
void AudioSystem::StopMusic(float fadeSeconds) {
    Impl::Deck& d = m_impl->decks[static_cast<size_t>(m_impl->deck)];
    d.target = 0;
    d.speed = fadeSeconds > 0 ? 1.0f / fadeSeconds : 1e9f;
}

std::string_view AudioSystem::music() const {
    const Impl::Deck& d = m_impl->decks[static_cast<size_t>(m_impl->deck)];
    // A deck that is fading out reports no music, though it can still be heard.
    if (!m_impl->open || !d.playing || d.target <= 0 || d.clip < 0) return {};
    return m_impl->clips[static_cast<size_t>(d.clip)].name;
}

// --- Volumes and the frame ----------------------------------------------------------------------

void AudioSystem::SetMusicVolume(float volume) {
    // Clamping would let a NaN through, so a non-finite volume keeps the old one.
    m_musicVolume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : m_musicVolume;
    m_impl->volumesChanged = true;
}

void AudioSystem::SetEffectsVolume(float volume) {
    m_effectsVolume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : m_effectsVolume;
    m_impl->volumesChanged = true;
}

void AudioSystem::FrameStep(float /*dt*/, float unscaledDt) {
    Impl& s = *m_impl;
    if (!s.open) return;
    // Taken once before the loop, so all voices are placed from the same pose.
    s.UpdateListener();
    for (int c = 0; c < kEffectChannels; ++c) {
        if (!s.budget.busy(c)) continue;
        Impl::Voice& v = s.voices[static_cast<size_t>(c)];
        if (!Mix_Playing(c)) {
            s.budget.Release(c);
            v.follow = nullptr;
            continue;
        }
        if (v.follows) {
            if (Transform* t = v.follow.get()) {
                v.position = t->position();
            } else if (v.loop) {
                // A loop ends with the object it belonged to; a one-shot plays out where it was.
                s.Halt(c);
                continue;
            }
        }
        // Clearing the cached value makes Apply send the volume again, whatever it rounds to.
        if (s.volumesChanged) v.mixVolume = -1;
        s.Apply(c, v, m_effectsVolume);
    }
    for (int i = 0; i < 2; ++i) {
        Impl::Deck& d = s.decks[static_cast<size_t>(i)];
        if (!d.playing) continue;
        // A 1.5 second fade has speed 0.667, so a 0.03 second frame moves the level by 0.02. The
        // min and max below keep it from overshooting the target.
        const float step = d.speed * unscaledDt;
        d.level = d.level < d.target ? std::min(d.target, d.level + step)
                                     : std::max(d.target, d.level - step);
        const int channel = kMusicChannel + i;
        // Both must be 0: a deck that has only just started is also at level 0, but its target is
        // 1.
        if (d.level <= 0 && d.target <= 0) {
            Mix_HaltChannel(channel);
            d.playing = false;
            continue;
        }
        // The music volume is read each frame, so a change reaches the decks without
        // volumesChanged.
        const int volume = MixerVolume(d.level * m_musicVolume);
        if (volume != d.mixVolume) {
            Mix_Volume(channel, volume);
            d.mixVolume = volume;
        }
    }
    s.volumesChanged = false;
}

// Loops stop whether or not they follow an object, as nothing else would end them; one-shots are
// left to finish.
void AudioSystem::SceneUnloading() {
    Impl& s = *m_impl;
    if (!s.open) return;
    for (int c = 0; c < kEffectChannels; ++c)
        if (s.budget.busy(c) && s.voices[static_cast<size_t>(c)].loop) s.Halt(c);
}

}  // namespace vorx
