#pragma once
// Recordings of windowed runs and their playback.
//
// A recording covers one window run, from the moment the game is built to the moment the window
// closes (menus, matches and every return to the menu in between): a scene reload keeps state
// that lives across it (the profile as the run changed it, fetched remote values, the media
// cache, game time), so only the start of the run is a point a replay can begin from. It holds:
//   - what the run started from: the random generator's state, the profile's stored entries,
//     settings.json and the VORX_SETTING_* variables, device.json, a local remote-settings file,
//     the screen size, the quality level, the device memory, whether a network was reachable
//     (pinned for the run) and a vibrator present;
//   - per frame, before it ran: the platform's input as the Input facade was fed it (mouse,
//     touch, keys — the gamepad arrives as keys — text, composition, resets on focus loss),
//     screen size changes, application pause changes and low-memory signals, then the clock
//     reading the engine was given;
//   - per frame, while it ran: every web response, with its address, at the frame it was
//     delivered (connectivity checks, remote settings, downloads);
//   - after each frame that crossed a whole second of game time: that second and the hash of
//     the game's state (scene/state_hash.h).
// Files go to <data folder>/replays/ as vorx-<UTC time>.vorxreplay; at most `replay.keep_files`
// (default 20) are kept, the oldest removed first, and one file stops growing at
// `replay.max_mb` (default 64) MiB. `replay.record=0` records nothing. A recording that cannot be
// written costs one warning and never disturbs play.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/time.h"
#include "engine/io/replay_file.h"
#include "engine/io/web_request.h"
#include "engine/ui/input.h"

namespace vorx {

class Engine;
class Scene;

/// Record tags of the stream (see the header comment of engine/io/replay_file.h).
enum class ReplayTag : uint8_t {
    Start = 1,      // what the run started from (first record)
    Input = 2,      // one fed input event
    Screen = 3,     // screen size and full screen
    Pause = 4,      // application paused or resumed
    LowMemory = 5,  // the system's low-memory signal
    TouchMode = 6,  // Input::simulateTouchWithMouse
    Frame = 7,      // the clock reading a frame ran with (a delta from the previous one)
    Web = 8,        // a web response delivered in the frame before it
    Hash = 9,       // a whole second of game time and the state hash after it
    Cut = 10,       // the size cap was reached inside the frame before: playback ends there
};

/// What a run started from.
struct ReplayStart {
    std::string version;  // of the game that recorded
    uint32_t random[4] = {};
    int memoryMb = 0;
    bool reachable = false;
    bool vibrator = false;
    int qualityLevel = 0;
    int screenWidth = 0, screenHeight = 0;
    bool fullScreen = false;
    bool simulateTouch = true;
    std::vector<std::pair<std::string, std::string>> profile;      // stored entries, as stored
    std::vector<std::pair<std::string, std::string>> environment;  // VORX_SETTING_* = value
    std::optional<std::string> settingsJson;
    std::optional<std::string> deviceJson;
    std::optional<std::string> remoteFile;  // the remote settings, when read from a local file
};

/// Writes a run down as it plays (the window loop; tests drive it the same way).
class ReplayRecorder final : public InputTap, public WebArrivalTap {
public:
    ReplayRecorder() = default;
    ~ReplayRecorder() override;
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    /// Starts a recording of the run about to begin into `path` (records at most `maxBytes`):
    /// takes what the run starts from and taps the input. Call before the game is built.
    /// False (nothing recorded, `error` set) when the file cannot be written.
    bool Begin(const std::string& path, size_t maxBytes, std::string* error);
    /// Starts a recording in <data folder>/replays/ as the settings say (see the header
    /// comment), removing the oldest files beyond the number kept; logs the file's path, or
    /// one warning when it cannot. False when nothing is recorded.
    bool BeginInDataFolder();
    /// After the game was built: taps the web responses.
    void Attach();

    /// Input fed between these two calls is the platform's and is written down; input the game
    /// feeds itself (while it is built or runs a frame) is not.
    void BeginPlatformEvents() { m_platform = true; }
    void EndPlatformEvents() { m_platform = false; }
    /// The application was paused or resumed (right before the engine is told).
    void Pause(bool paused);
    /// Right before the engine runs a frame on the clock reading `clockNs`.
    void Frame(int64_t clockNs);
    /// Right after the frame: the state hash when it crossed a whole second of game time.
    void AfterFrame(const Scene& scene);
    /// Writes the trailer and closes the file (also done by the destructor); logs the summary.
    void End();

    bool recording() const { return m_writer.isOpen(); }
    const std::string& path() const { return m_path; }
    long frames() const { return m_frames; }
    long hashes() const { return m_hashes; }

    bool Take(const InputEvent& event) override;
    void Arrived(const std::string& url, const WebResponse& response) override;

private:
    void WriteStart(const ReplayStart& start);
    /// False (and the recording stopped at the cap) when `bytes` more do not fit.
    bool Room(size_t bytes);
    /// Stops after a failed write: one warning, the broken file removed.
    bool CheckWrite();

    ReplayWriter m_writer;
    std::string m_path;
    int64_t m_lastClockNs = 0;
    int64_t m_nextHashSecond = 1;
    int m_screenW = -1, m_screenH = -1;
    bool m_fullScreen = false;
    bool m_simulateTouch = true;
    bool m_platform = false;
    bool m_cut = false;
    bool m_pinnedNetwork = false;  // Network's answer is held for the run
    int m_lowMemoryToken = -1;
    long m_frames = 0;
    long m_hashes = 0;
};

/// The outcome of playing a recording.
struct ReplayOutcome {
    long frames = 0;
    long seconds = 0;  // whole seconds of game time played
    long hashes = 0;   // hashes compared and equal
    /// The first whole second whose hash differs (or that one side has and the other not).
    std::optional<long> mismatchSecond;
    std::string mismatch;  // what differed, one line
};

/// Plays a recording into a game: sets up what the run started from, then, frame by frame, feeds
/// the recorded input and responses and clock readings and compares the state hashes.
class ReplayPlayer final : public InputTap {
public:
    /// Reads and checks `path` and its first record. False, with one line in `error`.
    bool Load(const std::string& path, std::string* error);
    /// Same over bytes in memory (tests).
    bool Parse(std::vector<uint8_t> bytes, std::string* error);
    const ReplayStart& start() const { return m_start; }

    /// Makes the process look as the recorded run did when it started: writes the profile,
    /// settings.json and device.json into the current data folder (which should be fresh),
    /// sets the VORX_SETTING_* variables (and clears others), the random generator, the screen,
    /// the quality level, the device answers, and turns web requests into recorded responses.
    /// Call before the game is built; false with `error` when the data folder cannot be written.
    bool Prepare(std::string* error);
    /// Undoes what Prepare did to the process that outlives the replay (web playback, device
    /// answers, settings set in code); tests call it.
    static void Finish();

    /// Feeds the next frame's input and responses and sets `clock` to its reading; false at the
    /// end of the recording (or where it was cut). Then the caller runs the frame and calls
    /// AfterFrame.
    bool NextFrame(Engine& engine, FedClock& clock);
    /// Checks the state hash when the frame crossed a whole second; false at the first
    /// difference (outcome().mismatchSecond says where).
    bool AfterFrame(const Scene& scene);
    /// Nanoseconds from the first recorded frame to the one just fed (pacing a window).
    int64_t elapsedNs() const { return m_clockNs - m_firstClockNs; }
    const ReplayOutcome& outcome() const { return m_outcome; }
    /// True when the stream was damaged in a way the checksum could not see.
    bool damaged() const { return m_damaged; }
    const std::string& damage() const { return m_damage; }

    /// While a window plays a recording, live input is dropped (this tap); Esc toggles
    /// `viewPaused`, which the window loop reads.
    bool Take(const InputEvent& event) override;
    bool viewPaused = false;

private:
    bool ReadStart();
    bool Damaged(const std::string& what);

    ReplayReader m_reader;
    ReplayStart m_start;
    ReplayOutcome m_outcome;
    int64_t m_clockNs = 0;
    int64_t m_firstClockNs = -1;
    int64_t m_nextHashSecond = 1;
    bool m_damaged = false;
    std::string m_damage;
    std::string m_text;  // scratch for text payloads
};

struct ReplayOptions {
    std::string file;
    bool headless = false;
    bool verify = false;
};

/// `vorx replay`: plays `options.file` in the window, or headless on a fed clock; with verify,
/// checks every per-second hash and prints the first second that differs (exit 1) or
/// "replay verified: N seconds, N hashes" (exit 0). A file that cannot be read exits 2. The
/// replay runs in a temporary data folder, so it never touches the player's profile.
int RunReplay(const ReplayOptions& options);

/// The headless loop: plays every frame of `player` into a fresh game and checks the hashes
/// when `verify`. Prepare must have been called.
ReplayOutcome PlayHeadless(ReplayPlayer& player, bool verify);

}  // namespace vorx
