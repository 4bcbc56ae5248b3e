/*
 * Writes a run down as a stream of tagged records and later plays that stream into a fresh game.
 * The recorder takes a snapshot of the starting state, then appends input, screen and pause
 * changes, clock readings, web responses and state hashes as its callbacks fire. The player
 * restores the snapshot in Prepare, then alternates NextFrame, which applies records up to the
 * next runnable frame, with AfterFrame, which compares hashes. Both sides depend on the same field
 * order and on the same place of each record relative to its Frame record, so a change to one
 * needs the matching change to the other.
 */
#include "app/replay.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/temporary_data_folder.h"
#include "app/window.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/io/device.h"
#include "engine/io/network.h"
#include "engine/io/prefs_store.h"
#include "engine/io/settings_store.h"
#include "game/frontend/device_preferences.h"
#include "game/storage/util_script.h"
#include "scene/game_runtime.h"
#include "scene/state_hash.h"

// The process environment as a null-terminated array of NAME=value strings; Begin and Prepare both
// walk it.
extern char** environ;

namespace vorx {
namespace {

namespace fs = std::filesystem;

constexpr const char* kExtension = ".vorxreplay";
constexpr const char* kSettingPrefix = "VORX_SETTING_";
// ReadStart applies the same limit to each profile and environment string and to the remote
// settings file.
constexpr size_t kMaxFileBytes = 1u << 20;       // settings.json, device.json
constexpr size_t kMaxTextBytes = 16u << 20;      // one text field of a record
constexpr size_t kMaxRecordingBytes = 1u << 30;  // what the player reads at most
constexpr int64_t kSecondNs = 1000000000;

std::optional<std::string> ReadSmallFile(const fs::path& path) {
    std::error_code ec;
    // On an error file_size returns the largest value of its type, so a file that disappears
    // between the two calls fails the size test too.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxFileBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteSmallFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing here brings out errors of buffered data, which the destructor could not report. A
    // failed open leaves the stream bad, so it gives false as well.
    return static_cast<bool>(out.flush());
}

/// `vorx-<UTC date and time>[-n].vorxreplay` in `folder`, not taken yet: names sort by age.
fs::path NewRecordingPath(const fs::path& folder) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    // Every field from year to second has a fixed width, so plain string order puts names from
    // different seconds in time order.
    std::strftime(stamp, sizeof stamp, "vorx-%Y%m%d-%H%M%S", &utc);
    // The first name tried has no number; further recordings begun in the same second get -2, -3
    // and so on.
    for (int n = 1;; ++n) {
        const std::string name =
            std::string(stamp) + (n > 1 ? "-" + std::to_string(n) : std::string()) + kExtension;
        std::error_code ec;
        if (!fs::exists(folder / name, ec)) return folder / name;
    }
}

/// Removes the oldest recordings of `folder` until `keep` remain.
void PruneRecordings(const fs::path& folder, size_t keep) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == kExtension && e.is_regular_file(ec)) files.push_back(e.path());
    if (files.size() <= keep) return;
    std::sort(files.begin(), files.end());
    // Written as a sum because the sizes are unsigned. With 22 files and keep 19, i runs over 0, 1
    // and 2, and 19 files remain.
    for (size_t i = 0; i + keep < files.size(); ++i)
        fs::remove(files[i], ec);
}

// The field order is the one NextFrame reads. Text follows for the two text kinds alone, so the
// reader must decide by kind whether to expect it.
void WriteInput(ReplayWriter& w, const InputEvent& e) {
    w.U8(static_cast<uint8_t>(ReplayTag::Input));
    w.U8(static_cast<uint8_t>(e.kind));
    w.U8(static_cast<uint8_t>(e.phase));
    w.U8(e.down ? 1 : 0);
    w.Int(e.id);
    w.F32(e.position.x);
    w.F32(e.position.y);
    if (e.kind == InputEvent::Kind::Text || e.kind == InputEvent::Kind::Composition) w.Text(e.text);
}

/// Bytes an input record takes at most.
size_t InputRecordBytes(const InputEvent& e) {
    // Tag, kind, phase and down take 4 bytes and the two floats 8, which leaves 12 for the id and
    // the text length.
    return 24 + e.text.size();
}

}  // namespace

// --- Recording -----------------------------------------------------------------------------------

ReplayRecorder::~ReplayRecorder() {
    // The input and web taps and the low-memory listener hold this object's address, so they must
    // be released before it goes away.
    End();
}

bool ReplayRecorder::Begin(const std::string& path, size_t maxBytes, std::string* error) {
    // Finishes a recording still in progress and lifts its network pin, so that IsReachable below
    // is asked afresh.
    End();
    if (!m_writer.Open(path, maxBytes, error)) return false;
    m_path = path;
    // Deltas start from zero, so the first Frame record carries the whole first clock reading.
    m_lastClockNs = 0;
    m_nextHashSecond = 1;
    m_frames = m_hashes = 0;
    m_cut = false;

    // What the device answers is taken down once; whether a network is reachable is also pinned
    // for the run (the game asks again on every reward), so a replay gets the same answers.
    ReplayStart start;
    start.version = VORX_VERSION;
    const Random::State r = Random::state();
    start.random[0] = r.s0;
    start.random[1] = r.s1;
    start.random[2] = r.s2;
    start.random[3] = r.s3;
    start.memoryMb = SystemInfo::systemMemorySize();
    start.reachable = Network::IsReachable();
    Network::SetReachableForTesting(start.reachable);
    m_pinnedNetwork = true;
    start.vibrator = Device::HasVibrator();
    start.qualityLevel = QualitySettings::GetQualityLevel();
    // The members keep the same values as the baseline for Frame, which writes a Screen or
    // TouchMode record when something differs from them.
    start.screenWidth = m_screenW = Screen::width();
    start.screenHeight = m_screenH = Screen::height();
    start.fullScreen = m_fullScreen = Screen::fullScreen();
    start.simulateTouch = m_simulateTouch = Input::simulateTouchWithMouse;
    std::vector<PrefsStore::Entry> entries;
    // A profile that cannot be read costs a warning, and the recording goes on with the entries at
    // hand.
    if (PrefsStore::ReadAll(entries) != PrefsStatus::Ok)
        Debug::LogWarning("Replay: the profile could not be read; " + path +
                          " may not replay the same");
    for (PrefsStore::Entry& e : entries)
        start.profile.emplace_back(std::move(e.key), std::move(e.value));
    for (char** env = environ; env && *env; ++env) {
        const std::string_view entry(*env);
        // Splits at the first equals sign, so VORX_SETTING_A=b=c gives the name VORX_SETTING_A and
        // the value b=c.
        const size_t eq = entry.find('=');
        if (entry.starts_with(kSettingPrefix) && eq != std::string_view::npos)
            start.environment.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    const fs::path data = Application::persistentDataPath();
    start.settingsJson = ReadSmallFile(data / "settings.json");
    start.deviceJson = ReadSmallFile(data / "device.json");
    if (const std::string url = Settings::Get("remote.url", ""); url.starts_with("file://"))
        start.remoteFile = ReadSmallFile(url.substr(7));
    WriteStart(start);
    // By the time this is false, CheckWrite has already closed and removed the file.
    if (!CheckWrite()) {
        if (error) *error = path + ": cannot write";
        return false;
    }

    // Tapped after the start record is written, because ReadStart insists on that record being
    // first in the stream.
    Input::SetTap(this);
    m_lowMemoryToken = Application::AddLowMemoryListener([this] {
        // Signals raised outside the platform event phase are skipped, by the same rule as input
        // in Take.
        if (!m_platform || !Room(1)) return;
        m_writer.U8(static_cast<uint8_t>(ReplayTag::LowMemory));
        CheckWrite();
    });
    return true;
}

bool ReplayRecorder::BeginInDataFolder() {
    if (!Settings::GetBool("replay.record", true)) return false;
    // At least 1, so that keep - 1 below cannot turn negative and become a huge size_t. With the
    // default 20, pruning leaves 19 files and the new one is the twentieth.
    const int keep = std::max(1, Settings::GetInt("replay.keep_files", 20));
    // The upper end, 1024 MiB, equals kMaxRecordingBytes, the limit Load passes to the reader;
    // raising one calls for raising the other.
    const int maxMb = std::clamp(Settings::GetInt("replay.max_mb", 64), 1, 1024);
    std::error_code ec;
    const fs::path folder = fs::path(Application::persistentDataPath()) / "replays";
    fs::create_directories(folder, ec);
    if (ec) {
        Debug::LogWarning("Replay: cannot create " + folder.string() + " (" + ec.message() +
                          "); this run is not recorded");
        return false;
    }
    // Room for the new one among the files kept.
    PruneRecordings(folder, static_cast<size_t>(keep - 1));
    const fs::path path = NewRecordingPath(folder);
    std::string error;
    if (!Begin(path.string(), static_cast<size_t>(maxMb) << 20, &error)) {
        Debug::LogWarning("Replay: " + error + "; this run is not recorded");
        // Begin may fail after the file was created, so whatever is left at the path is removed.
        std::error_code removeError;
        fs::remove(path, removeError);
        return false;
    }
    Debug::Log("#Replay: recording " + path.string());
    return true;
}

void ReplayRecorder::Attach() {
    // The web system comes into being with the game, which is why this is apart from Begin.
    // Without one, or without an open recording, nothing happens.
    if (WebRequestSystem* web = WebRequestSystem::Current(); web && recording()) web->SetTap(this);
}

// The order of these writes is the format of the start record; ReadStart must read the same fields
// in the same order.
void ReplayRecorder::WriteStart(const ReplayStart& s) {
    ReplayWriter& w = m_writer;
    w.U8(static_cast<uint8_t>(ReplayTag::Start));
    w.Text(s.version);
    for (uint32_t v : s.random)
        w.U32(v);
    w.Int(s.memoryMb);
    w.U8(s.reachable);
    w.U8(s.vibrator);
    w.Int(s.qualityLevel);
    w.Int(s.screenWidth);
    w.Int(s.screenHeight);
    w.U8(s.fullScreen);
    w.U8(s.simulateTouch);
    auto pairs = [&w](const std::vector<std::pair<std::string, std::string>>& list) {
        // The count goes first, because the reader has no other way to know where the list ends.
        w.Uint(list.size());
        for (const auto& [key, value] : list) {
            w.Text(key);
            w.Text(value);
        }
    };
    pairs(s.profile);
    pairs(s.environment);
    for (const std::optional<std::string>* file : {&s.settingsJson, &s.deviceJson, &s.remoteFile}) {
        // Both the flag and the text are written even for a missing file. An absent file is 0 with
        // an empty text, an empty one is 1 with an empty text, so the two stay distinct.
        w.U8(file->has_value());
        w.Text(file->value_or(std::string()));
    }
}

// Asked before each record after the start, with an upper estimate of its size. Once the cap is
// hit the file stays open for End to finish, but m_cut makes every later request fail.
bool ReplayRecorder::Room(size_t bytes) {
    if (!recording() || m_cut) return false;
    // The extra byte is kept back for the Cut tag, so there is still space for it when a record
    // does not fit.
    if (m_writer.Fits(bytes + 1)) return true;
    m_writer.U8(static_cast<uint8_t>(ReplayTag::Cut));
    m_cut = true;
    Debug::LogWarning("Replay: " + m_path + " reached its size cap; the rest of the run is not " +
                      "recorded");
    return false;
}

// Called after records are written. On failure the writer is closed, so recording() turns false
// and Room refuses later records; the low-memory listener and the network pin are left for End to
// release.
bool ReplayRecorder::CheckWrite() {
    if (!m_writer.failed()) return true;
    Debug::LogWarning("Replay: could not write " + m_path +
                      "; the rest of the run is not recorded");
    m_writer.Close();
    std::error_code ec;
    fs::remove(m_path, ec);
    Input::SetTap(nullptr);
    if (WebRequestSystem* web = WebRequestSystem::Current()) web->SetTap(nullptr);
    return false;
}

bool ReplayRecorder::Take(const InputEvent& e) {
    if (m_platform && Room(InputRecordBytes(e))) {
        WriteInput(m_writer, e);
        CheckWrite();
    }
    // True lets the event go on to the game whether or not it was recorded; the player's tap
    // returns false to drop it.
    return true;
}

void ReplayRecorder::Pause(bool paused) {
    if (!Room(2)) return;
    m_writer.U8(static_cast<uint8_t>(ReplayTag::Pause));
    m_writer.U8(paused);
    CheckWrite();
}

void ReplayRecorder::Frame(int64_t clockNs) {
    // One estimate covers the up to three records written below: Screen, TouchMode and Frame.
    // Asking once keeps a cut from falling between them.
    if (!Room(40)) return;
    ReplayWriter& w = m_writer;
    // Changes are written ahead of the Frame record because NextFrame applies what it meets until
    // it reaches a Frame, then lets the engine run.
    if (Screen::width() != m_screenW || Screen::height() != m_screenH ||
        Screen::fullScreen() != m_fullScreen) {
        m_screenW = Screen::width();
        m_screenH = Screen::height();
        m_fullScreen = Screen::fullScreen();
        w.U8(static_cast<uint8_t>(ReplayTag::Screen));
        w.Int(m_screenW);
        w.Int(m_screenH);
        w.U8(m_fullScreen);
    }
    if (Input::simulateTouchWithMouse != m_simulateTouch) {
        m_simulateTouch = Input::simulateTouchWithMouse;
        w.U8(static_cast<uint8_t>(ReplayTag::TouchMode));
        w.U8(m_simulateTouch);
    }
    w.U8(static_cast<uint8_t>(ReplayTag::Frame));
    // Readings of 5000000000 and then 5016666667 ns store 16666667 for the second frame. The
    // player adds the deltas up again, so it gets the exact readings back.
    w.Int(clockNs - m_lastClockNs);
    m_lastClockNs = clockNs;
    ++m_frames;
    CheckWrite();
}

void ReplayRecorder::Arrived(const std::string& url, const WebResponse& r) {
    // If the response does not fit, the Cut tag lands right after this frame's records, and the
    // player then leaves the frame out, since it would lack the response.
    if (!Room(40 + url.size() + r.error.size() + r.body.size())) return;
    ReplayWriter& w = m_writer;
    w.U8(static_cast<uint8_t>(ReplayTag::Web));
    w.Text(url);
    w.Int(r.status);
    w.Text(r.error);
    // A length followed by the raw bytes is what the player reads back with Text.
    w.Uint(r.body.size());
    w.Bytes(r.body.data(), r.body.size());
    CheckWrite();
}

void ReplayRecorder::AfterFrame(const Scene& scene) {
    // Room is asked last, so a frame with no hash due cannot trigger the cut.
    if (Time::gameNs() < m_nextHashSecond * kSecondNs || !Room(20)) return;
    const int64_t second = Time::gameNs() / kSecondNs;
    // One hash is written however many seconds a frame crosses. Going from 2.9 s to 5.2 s writes
    // second 5 and makes 6 the next; the player advances its own counter in the same way.
    m_nextHashSecond = second + 1;
    m_writer.U8(static_cast<uint8_t>(ReplayTag::Hash));
    m_writer.Uint(static_cast<uint64_t>(second));
    m_writer.U64(GameStateHash(scene));
    ++m_hashes;
    CheckWrite();
}

void ReplayRecorder::End() {
    // The listener and the network pin are released before the check for an open file, because
    // CheckWrite may have closed the writer earlier and left both in place. Calling End again is
    // harmless, as each step resets its own marker.
    if (m_lowMemoryToken >= 0) {
        Application::RemoveLowMemoryListener(m_lowMemoryToken);
        m_lowMemoryToken = -1;
    }
    if (m_pinnedNetwork) Network::SetReachableForTesting(std::nullopt);
    m_pinnedNetwork = false;
    if (!m_writer.isOpen()) return;
    Input::SetTap(nullptr);
    if (WebRequestSystem* web = WebRequestSystem::Current()) web->SetTap(nullptr);
    // A recording that could not be finished properly is removed rather than left among the
    // playable ones.
    if (!m_writer.Close()) {
        Debug::LogWarning("Replay: could not finish " + m_path);
        std::error_code ec;
        fs::remove(m_path, ec);
        return;
    }
    Debug::Log("#Replay: wrote " + m_path + " (" + std::to_string(m_frames) + " frames, " +
               std::to_string(m_hashes) + " hashes)");
}

// --- Playback ------------------------------------------------------------------------------------

bool ReplayPlayer::Load(const std::string& path, std::string* error) {
    // Here the reader fills `error` itself; a bad start record is described by m_damage and gets
    // the path put in front.
    if (!m_reader.Load(path, kMaxRecordingBytes, error)) return false;
    if (!ReadStart()) {
        if (error) *error = path + ": " + m_damage;
        return false;
    }
    return true;
}

bool ReplayPlayer::Parse(std::vector<uint8_t> bytes, std::string* error) {
    if (!m_reader.Parse(std::move(bytes), error)) return false;
    if (!ReadStart()) {
        if (error) *error = m_damage;
        return false;
    }
    return true;
}

// Keeps the first damage found and returns false, so callers can report and leave in one
// statement. The offset is where reading stood, which can be past the start of the bad field.
bool ReplayPlayer::Damaged(const std::string& what) {
    if (!m_damaged) {
        m_damaged = true;
        m_damage = "damaged (" + what + " at byte " + std::to_string(m_reader.offset()) + ")";
    }
    return false;
}

bool ReplayPlayer::ReadStart() {
    ReplayReader& r = m_reader;
    ReplayStart& s = m_start;
    uint8_t tag = 0;
    if (!r.U8(tag) || tag != static_cast<uint8_t>(ReplayTag::Start))
        return Damaged("no start record");
    int64_t memory = 0, quality = 0, width = 0, height = 0;
    uint8_t reachable = 0, vibrator = 0, full = 0, touch = 0;
    // From here `ok` short-circuits: after one failed read no further field is read, and the
    // single check below reports it.
    bool ok = r.Text(s.version, 64);
    for (uint32_t& v : s.random)
        ok = ok && r.U32(v);
    ok = ok && r.Int(memory) && r.U8(reachable) && r.U8(vibrator) && r.Int(quality) &&
         r.Int(width) && r.Int(height) && r.U8(full) && r.U8(touch);
    auto pairs = [&r](std::vector<std::pair<std::string, std::string>>& list) {
        uint64_t n = 0;
        // The count comes from the file, so it is bounded before the list grows by it.
        if (!r.Uint(n) || n > 100000) return false;
        for (uint64_t i = 0; i < n; ++i) {
            std::string key, value;
            if (!r.Text(key, kMaxFileBytes) || !r.Text(value, kMaxFileBytes)) return false;
            list.emplace_back(std::move(key), std::move(value));
        }
        return true;
    };
    ok = ok && pairs(s.profile) && pairs(s.environment);
    for (std::optional<std::string>* file : {&s.settingsJson, &s.deviceJson, &s.remoteFile}) {
        uint8_t has = 0;
        std::string text;
        ok = ok && r.U8(has) && r.Text(text, kMaxFileBytes);
        if (ok && has) *file = std::move(text);
    }
    constexpr int64_t kMaxSide = 1 << 16;
    // The ranges are checked on the 64-bit values, before the casts to int below could change
    // them. The quality level must also be an existing one, and a side may be at most 65536.
    if (!ok || memory < 0 || memory > (1 << 30) || quality < 0 ||
        quality >= QualitySettings::kLevelCount || width < 0 || width > kMaxSide || height < 0 ||
        height > kMaxSide)
        return Damaged("a bad start record");
    s.memoryMb = static_cast<int>(memory);
    s.reachable = reachable != 0;
    s.vibrator = vibrator != 0;
    s.qualityLevel = static_cast<int>(quality);
    s.screenWidth = static_cast<int>(width);
    s.screenHeight = static_cast<int>(height);
    s.fullScreen = full != 0;
    s.simulateTouch = touch != 0;
    return true;
}

bool ReplayPlayer::Prepare(std::string* error) {
    const ReplayStart& s = m_start;
    const fs::path data = Application::persistentDataPath();
    std::error_code ec;
    fs::create_directories(data, ec);
    auto fail = [error](std::string line) {
        if (error) *error = std::move(line);
        return false;
    };
    // A file the recorded run did not have is not written, and one already in the folder is not
    // removed, hence the need for a fresh data folder.
    for (const auto& [file, text] :
         {std::pair{"settings.json", &s.settingsJson}, std::pair{"device.json", &s.deviceJson}})
        if (*text && !WriteSmallFile(data / file, **text))
            return fail("cannot write " + (data / file).string());
    // The settings the recorded run saw, and none of this process's own.
    std::vector<std::string> own;
    // Names are collected first and unset afterwards, because unsetenv changes the very array this
    // loop walks.
    for (char** env = environ; env && *env; ++env) {
        const std::string_view entry(*env);
        if (entry.starts_with(kSettingPrefix)) own.emplace_back(entry.substr(0, entry.find('=')));
    }
    for (const std::string& name : own)
        unsetenv(name.c_str());
    // Names without the prefix are skipped, so a recording cannot replace other variables such as
    // PATH. A name containing an equals sign is one setenv would refuse.
    for (const auto& [name, value] : s.environment)
        if (name.starts_with(kSettingPrefix) && name.find('=') == std::string::npos)
            setenv(name.c_str(), value.c_str(), 1);
    // Comes after the files and variables are in place, and before the remote address is set in
    // code, which a later Reset would drop.
    Settings::Reset();
    // The remote settings the run read from a local file, as they were then.
    if (s.remoteFile) {
        const fs::path remote = data / "remote-settings.json";
        if (!WriteSmallFile(remote, *s.remoteFile)) return fail("cannot write " + remote.string());
        Settings::Set("remote.url", "file://" + remote.string());
    }
    UtilScript::ResetCacheFolder();
    // Closed before the recorded entries are written, so that a store opened earlier is not
    // carried over. Keys and values go back in their stored form, as ReadAll gave them to the
    // recorder.
    PrefsStore::Close();
    for (const auto& [key, value] : s.profile)
        if (PrefsStore::Write(key, value) != PrefsStatus::Ok)
            return fail("cannot write the recorded profile into " + PrefsStore::Path());

    Random::SetState({s.random[0], s.random[1], s.random[2], s.random[3]});
    SystemInfo::SetSystemMemorySize(s.memoryMb);
    Network::SetReachableForTesting(s.reachable);
    // An empty callback stands for a vibrator that is present but does nothing; null stands for
    // none.
    if (s.vibrator)
        Device::SetVibrator([](int) {});
    else
        Device::SetVibrator(nullptr);
    QualitySettings::SetQualityLevel(s.qualityLevel);
    Screen::SetFullScreenState(s.fullScreen);
    Screen::SetSize(s.screenWidth, s.screenHeight);
    Input::simulateTouchWithMouse = s.simulateTouch;
    // From here web requests are answered by the responses NextFrame delivers.
    WebRequestSystem::SetPlayback(true);
    return true;
}

// Static because it touches process-wide state alone and needs no player. The environment
// variables and the random generator are left as Prepare set them.
void ReplayPlayer::Finish() {
    WebRequestSystem::SetPlayback(false);
    Settings::Reset();  // the replay's own remote-settings address
    Network::SetReachableForTesting(std::nullopt);
    SystemInfo::SetSystemMemorySize(0);
    Device::ResetVibrator();
    Input::simulateTouchWithMouse = true;
}

// Applies records in stream order until a Frame record gives the engine something to run. False
// means the end, a cut or damage; damaged() tells the last one apart.
bool ReplayPlayer::NextFrame(Engine& engine, FedClock& clock) {
    ReplayReader& r = m_reader;
    uint8_t tag = 0;
    while (r.more()) {
        if (!r.U8(tag)) return Damaged("a cut-off record");
        switch (static_cast<ReplayTag>(tag)) {
            case ReplayTag::Input: {
                uint8_t kind = 0, phase = 0, down = 0;
                int64_t id = 0;
                InputEvent e;
                // Everything is range-checked before the casts to enums and int. Reset and
                // Canceled are the highest values accepted, so a new enumerator placed after them
                // would be refused here.
                if (!r.U8(kind) || !r.U8(phase) || !r.U8(down) || !r.Int(id) ||
                    !r.F32(e.position.x) || !r.F32(e.position.y) ||
                    kind > static_cast<uint8_t>(InputEvent::Kind::Reset) ||
                    phase > static_cast<uint8_t>(TouchPhase::Canceled) || id < -(1 << 20) ||
                    id > (1 << 20))
                    return Damaged("a bad input record");
                e.kind = static_cast<InputEvent::Kind>(kind);
                e.phase = static_cast<TouchPhase>(phase);
                e.down = down != 0;
                e.id = static_cast<int>(id);
                if (e.kind == InputEvent::Kind::Text || e.kind == InputEvent::Kind::Composition) {
                    if (!r.Text(m_text, kMaxTextBytes)) return Damaged("a bad text record");
                    e.text = m_text;
                }
                Input::Feed(e);
                break;
            }
            case ReplayTag::Screen: {
                int64_t w = 0, h = 0;
                uint8_t full = 0;
                if (!r.Int(w) || !r.Int(h) || !r.U8(full) || w < 0 || h < 0 || w > (1 << 16) ||
                    h > (1 << 16))
                    return Damaged("a bad screen record");
                Screen::SetFullScreenState(full != 0);
                Screen::SetSize(static_cast<int>(w), static_cast<int>(h));
                break;
            }
            case ReplayTag::Pause: {
                uint8_t paused = 0;
                if (!r.U8(paused)) return Damaged("a bad pause record");
                engine.SetApplicationPaused(paused != 0);
                break;
            }
            case ReplayTag::LowMemory:
                Application::RaiseLowMemory();
                break;
            case ReplayTag::TouchMode: {
                uint8_t on = 0;
                if (!r.U8(on)) return Damaged("a bad touch record");
                Input::simulateTouchWithMouse = on != 0;
                break;
            }
            case ReplayTag::Frame: {
                int64_t delta = 0;
                // A frame is at most an hour long: readings stay far from overflowing.
                if (!r.Int(delta) || delta < 0 || delta > 3600 * kSecondNs)
                    return Damaged("a bad frame record");
                m_clockNs += delta;
                // The first frame sets the base, so elapsedNs starts at 0 whatever the first clock
                // reading was.
                if (m_firstClockNs < 0) m_firstClockNs = m_clockNs;
                // The responses delivered while this frame ran come right after it.
                WebRequestSystem* web = WebRequestSystem::Current();
                // The recorder wrote these after the Frame record, as they arrived during the
                // frame. They are read ahead and delivered before the engine ticks, so that the
                // same frame can see them.
                while (r.Peek(tag) && tag == static_cast<uint8_t>(ReplayTag::Web)) {
                    std::string url;
                    int64_t status = 0;
                    WebResponse response;
                    std::string body;
                    // Peek left the tag in the stream; this consumes it.
                    r.U8(tag);
                    if (!r.Text(url, kMaxTextBytes) || !r.Int(status) ||
                        !r.Text(response.error, kMaxTextBytes) || !r.Text(body, kMaxRecordingBytes))
                        return Damaged("a bad web record");
                    response.status = static_cast<int>(status);
                    response.body.assign(body.begin(), body.end());
                    // Without a web system the response is still read in full, to keep the stream
                    // position right, and then dropped.
                    if (web) web->Deliver(std::move(url), std::move(response));
                }
                // A frame cut short by the size cap is not played.
                if (r.Peek(tag) && tag == static_cast<uint8_t>(ReplayTag::Cut)) return false;
                // The clock gets the summed reading, not the delta, and only once the frame is
                // known to be complete.
                clock.Set(m_clockNs);
                ++m_outcome.frames;
                return true;
            }
            case ReplayTag::Cut:
                return false;
            case ReplayTag::Hash: {
                // A hash the replay did not reach: the game time diverged.
                uint64_t second = 0, hash = 0;
                if (!r.Uint(second) || !r.U64(hash)) return Damaged("a bad hash record");
                // AfterFrame normally consumes the hash that follows its frame. Once a mismatch is
                // set it stops reading, so when playback continues the later hashes land here and
                // are passed over, and the first difference stays on record.
                if (!m_outcome.mismatchSecond) {
                    m_outcome.mismatchSecond = static_cast<long>(second);
                    m_outcome.mismatch = "the recording has a hash for second " +
                                         std::to_string(second) + " where the replay has none";
                }
                break;
            }
            // A second Start also ends here, and so does a Web record that does not directly
            // follow a Frame or another Web record.
            default:
                return Damaged("an unknown record " + std::to_string(tag));
        }
    }
    return false;
}

bool ReplayPlayer::AfterFrame(const Scene& scene) {
    // After the first difference nothing more is compared.
    if (m_outcome.mismatchSecond) return false;
    // `due` says the replay crossed a second and `recorded` that the recording did after the same
    // frame. Neither is fine, both leads to a comparison, and just one of them means the game
    // times have parted.
    const bool due = Time::gameNs() >= m_nextHashSecond * kSecondNs;
    const int64_t second = Time::gameNs() / kSecondNs;
    uint8_t tag = 0;
    const bool recorded = m_reader.Peek(tag) && tag == static_cast<uint8_t>(ReplayTag::Hash);
    if (!due && !recorded) return true;
    if (due) {
        m_nextHashSecond = second + 1;
        m_outcome.seconds = second;
    }
    // Peek has stored the next tag even when it is not a hash, which lets the check below
    // recognise a cut.
    if (!recorded) {
        // The recording ends (or was cut) right after this frame: nothing to compare.
        if (!m_reader.more() || tag == static_cast<uint8_t>(ReplayTag::Cut)) return true;
        m_outcome.mismatchSecond = static_cast<long>(second);
        m_outcome.mismatch = "the replay reached second " + std::to_string(second) +
                             " where the recording has no hash";
        return false;
    }
    uint64_t recordedSecond = 0, recordedHash = 0;
    m_reader.U8(tag);
    if (!m_reader.Uint(recordedSecond) || !m_reader.U64(recordedHash))
        return Damaged("a bad hash record");
    const uint64_t hash = GameStateHash(scene);
    // Second and hash must both agree, since the same state reached at another game time is a
    // difference too.
    if (!due || recordedSecond != static_cast<uint64_t>(second) || recordedHash != hash) {
        // Names the earlier of the two seconds: recorded 4 against replayed 5 reports 4. When the
        // replay had no second due, the recorded one is all there is.
        const long at = static_cast<long>(
            due ? std::min<uint64_t>(recordedSecond, static_cast<uint64_t>(second))
                : recordedSecond);
        m_outcome.mismatchSecond = at;
        char line[160];
        // A replayed second of -1 in this line means that the replay had not crossed a second.
        std::snprintf(line, sizeof line,
                      "recorded second %llu hash %016llx, replayed second %lld hash %016llx",
                      static_cast<unsigned long long>(recordedSecond),
                      static_cast<unsigned long long>(recordedHash),
                      static_cast<long long>(due ? second : -1),
                      static_cast<unsigned long long>(hash));
        m_outcome.mismatch = line;
        return false;
    }
    ++m_outcome.hashes;
    return true;
}

bool ReplayPlayer::Take(const InputEvent& e) {
    // Acts on the press and not the release, so one stroke of Esc toggles once.
    if (e.kind == InputEvent::Kind::Key && e.down && e.id == static_cast<int>(KeyCode::Escape))
        viewPaused = !viewPaused;
    // False keeps live input from reaching the game, Esc included.
    return false;
}

// --- The command ---------------------------------------------------------------------------------

ReplayOutcome PlayHeadless(ReplayPlayer& player, bool verify) {
    // The window's device preferences, read from the recorded device.json.
    SettingsStore devicePrefs(SettingsStore::DefaultPath());
    auto clock = std::make_unique<FedClock>();
    // The runtime takes ownership of the clock, so this plain pointer is kept to set its reading;
    // it is valid for as long as `runtime` lives.
    FedClock* fed = clock.get();
    GameRuntime runtime(std::move(clock));
    DevicePreferences::ApplyStored();
    Engine& engine = runtime.engine();
    while (player.NextFrame(engine, *fed)) {
        engine.Tick();
        // AfterFrame must run even without `verify`, because it consumes the hash records and
        // counts the seconds. `verify` decides just whether a difference stops the loop, so the
        // order of the operands matters.
        if (!player.AfterFrame(engine.scene()) && verify) break;
    }
    return player.outcome();
}

int RunReplay(const ReplayOptions& options) {
    ReplayPlayer player;
    std::string error;
    // Loaded before anything in the process is changed, so a file that cannot be read exits with 2
    // and leaves no traces.
    if (!player.Load(options.file, &error)) {
        std::fprintf(stderr, "vorx replay: %s\n", error.c_str());
        return 2;
    }
    // The player's own data folder keeps screenshots taken while watching.
    const std::string home = Application::persistentDataPath();
    TemporaryDataFolder folder;
    if (!folder.Create("vorx-replay", &error)) {
        std::fprintf(stderr, "vorx replay: cannot make a temporary data folder (%s)\n",
                     error.c_str());
        return 1;
    }
    if (!player.Prepare(&error)) {
        std::fprintf(stderr, "vorx replay: %s\n", error.c_str());
        return 1;
    }
    // Another version is a warning and not a refusal; with `verify` the hashes show whether it
    // matters.
    if (player.start().version != VORX_VERSION)
        std::fprintf(stderr,
                     "vorx replay: recorded by vorx %s, played by vorx %s; it may not replay "
                     "the same\n",
                     player.start().version.c_str(), VORX_VERSION);
    // The game's own log lines would bury the verdict.
    const Debug::Sink sink = Debug::SetSink({});
    ReplayOutcome outcome;
    int windowResult = 0;
    if (options.headless)
        outcome = PlayHeadless(player, options.verify);
    else
        windowResult = RunWindowReplay(player, options.verify, home, outcome);
    // The sink is put back and Finish undoes the overrides before any result is looked at, so each
    // return below leaves the process restored.
    Debug::SetSink(sink);
    ReplayPlayer::Finish();
    if (windowResult != 0) return windowResult;
    // Damage met in the middle of playback exits with 2, like a file that failed to load, and goes
    // before the hash verdict, which would cover just the part played.
    if (player.damaged()) {
        std::fprintf(stderr, "vorx replay: %s: %s\n", options.file.c_str(),
                     player.damage().c_str());
        return 2;
    }
    // Without `verify` a difference is not reported, and the run counts as played.
    if (options.verify && outcome.mismatchSecond) {
        std::printf("replay differs at second %ld: %s\n", *outcome.mismatchSecond,
                    outcome.mismatch.c_str());
        return 1;
    }
    if (options.verify)
        std::printf("replay verified: %ld seconds, %ld hashes\n", outcome.seconds, outcome.hashes);
    else
        std::printf("replay played: %ld frames, %ld seconds\n", outcome.frames, outcome.seconds);
    return 0;
}

}  // namespace vorx
