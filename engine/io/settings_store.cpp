/*
 * Holds the device preferences in memory and saves them as JSON from a background thread. The
 * constructor loads the file and then starts the thread; a setter normalises its value and, if it
 * differs, calls Changed, which copies m_values into the Writer and bumps its generation. Run
 * waits out the delay, writes a snapshot with the mutex released and records the generation it
 * tried, which is what Flush waits for. m_values itself has no lock, so setters and Flush belong
 * on one thread; the writer works from the copy in pending.
 */
#include "engine/io/settings_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/assert.h"
#include "engine/core/debug.h"
#include "engine/io/files.h"

namespace vorx {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

SettingsStore* g_current = nullptr;

// Volumes are kept in steps of 1/1000 (finer than anyone hears), so the text written reads
// back as exactly the same float.
constexpr double kVolumeSteps = 1000;

float QuantizeVolume(float v) {
    return static_cast<float>(std::round(static_cast<double>(v) * kVolumeSteps) / kVolumeSteps);
}

// Stays in double because the JSON text is printed from a double: 0.4f widened directly would come
// out as 0.4000000059604645, while this gives 0.4.
double VolumeText(float v) {
    return std::round(static_cast<double>(v) * kVolumeSteps) / kVolumeSteps;
}

Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

/// A whole number in [lo, hi].
bool IntIn(const Json& v, int lo, int hi, int& out) {
    if (!v.is_number_integer()) return false;
    // Values above INT64_MAX are capped before the cast. Otherwise 18446744073709551615 would turn
    // into -1 and pass as a window coordinate.
    const int64_t n = v.is_number_unsigned()
                          ? static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX))
                          : v.get<int64_t>();
    if (n < lo || n > hi) return false;
    out = static_cast<int>(n);
    return true;
}

}  // namespace

// The writer thread and what it shares with the main thread (all under `mutex`).
struct SettingsStore::Writer {
    std::mutex mutex;
    std::condition_variable wake;  // a change, a flush or the stop
    std::condition_variable done;  // an attempt finished
    DeviceSettings pending;
    // attempted never exceeds generation, and when they are equal nothing waits to be written. A
    // failed attempt also catches up, so a failure is not retried in a tight loop.
    uint64_t generation = 0;  // bumped by every change
    uint64_t attempted = 0;   // the generation last written (or tried)
    bool lastOk = true;
    bool flush = false;
    bool stop = false;
    Clock::time_point lastChange{};
    Clock::time_point firstUnsaved{};
    std::string error;                      // of the last failed attempt
    std::atomic<bool> errorPending{false};  // a failure Poll has not reported yet
    int writes = 0;
    std::string path;
    Clock::duration delay{};
    Clock::duration maxDelay{};
    std::thread thread;

    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // The condition is tested before sleeping, so a change made during the last write
            // needs no second notify. A pending change also outranks stop: it is written before
            // the thread leaves.
            wake.wait(lock, [&] { return stop || generation > attempted; });
            if (generation <= attempted) return;  // stopping with nothing left
            // Wait for quiet, unless a flush or the stop wants it now.
            while (!stop && !flush) {
                // Recomputed after each wake, since Changed moves lastChange. With delays of 0.5 s
                // and 2 s and a change every 0.1 s from time 0, the first term keeps moving ahead
                // and the second ends the wait at 2 s.
                const Clock::time_point due = std::min(lastChange + delay, firstUnsaved + maxDelay);
                if (Clock::now() >= due) break;
                wake.wait_until(lock, due);
            }
            const DeviceSettings snapshot = pending;
            const uint64_t target = generation;
            flush = false;
            // The disk is touched without the mutex, so setters are not held up. path needs no
            // lock because it is set before the thread starts and not changed afterwards.
            lock.unlock();
            std::string why;
            const std::string text = Serialize(snapshot);
            const bool ok = Files::WriteAtomic(path, text.data(), text.size(), &why);
            lock.lock();
            // Set to the generation of the snapshot, not the current one: if 8 arrived while 7 was
            // being written, 8 > 7 sends the loop round again.
            attempted = target;
            if (ok) {
                ++writes;
            } else {
                // One report per run of failures.
                if (lastOk) errorPending = true;
                error = why;
            }
            lastOk = ok;
            done.notify_all();
        }
    }
};

std::string SettingsStore::DefaultPath() {
    return (fs::path(Application::persistentDataPath()) / "device.json").string();
}

SettingsStore::SettingsStore(std::string path, double writeDelay, double maxWriteDelay)
    : m_path(std::move(path)), m_writer(std::make_unique<Writer>()) {
    VORX_ASSERT(!g_current && "one SettingsStore at a time");
    g_current = this;
    Load();
    Writer& w = *m_writer;
    w.path = m_path;
    w.pending = m_values;
    w.delay = Seconds(std::max(0.0, writeDelay));
    w.maxDelay = Seconds(std::max(0.0, maxWriteDelay));
    // Started last, because the fields above are set without the mutex. The lambda holds a
    // reference to the Writer, so the destructor must join before m_writer goes.
    w.thread = std::thread([&w] { w.Run(); });
}

SettingsStore::~SettingsStore() {
    std::string error;
    if (!Flush(&error))
        Debug::LogWarning("Device settings: could not save " + m_path + " (" + error +
                          "); this run's choices are not kept");
    {
        // Setting stop under the mutex keeps it from slipping in between the writer's test and its
        // sleep, where the notify would be lost and join would hang.
        std::lock_guard<std::mutex> lock(m_writer->mutex);
        m_writer->stop = true;
    }
    m_writer->wake.notify_all();
    m_writer->thread.join();
    if (g_current == this) g_current = nullptr;
}

SettingsStore* SettingsStore::Current() {
    return g_current;
}

void SettingsStore::Load() {
    std::error_code ec;
    const fs::file_status status = fs::status(m_path, ec);
    if (!fs::exists(status)) return;  // first start: the defaults, quietly
    std::string why;
    std::optional<std::vector<uint8_t>> bytes = Files::ReadAll(m_path, kMaxFileBytes, &why);
    const std::string_view text =
        bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())
              : std::string_view();
    std::vector<std::string> rejected;
    DeviceSettings read;
    if (bytes && Parse(text, read, &rejected)) {
        m_values = read;
        if (!rejected.empty()) {
            std::string keys;
            for (const std::string& k : rejected)
                keys += (keys.empty() ? "" : ", ") + k;
            Debug::LogWarning("Device settings: " + m_path + " has bad values (" + keys +
                              "); their defaults apply");
        }
        return;
    }
    if (!bytes) {
        why = fs::is_regular_file(status)
                  ? "larger than " + std::to_string(kMaxFileBytes) + " bytes or unreadable"
                  : "not a plain file";
    } else {
        why = "not a JSON object";
    }
    // Kept beside, so whatever was typed into it survives the next save.
    std::string aside;
    // Something other than a plain file, such as a directory, is left where it is. The rename
    // replaces an older .damaged file, so the latest one is kept.
    if (fs::is_regular_file(status)) {
        fs::rename(m_path, m_path + ".damaged", ec);
        if (!ec) aside = "; it is kept as " + m_path + ".damaged";
    }
    Debug::LogWarning("Device settings: " + m_path + " is damaged (" + why +
                      "); using the defaults" + aside);
}

void SettingsStore::Changed() {
    Writer& w = *m_writer;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        const Clock::time_point now = Clock::now();
        // Starts the maxDelay clock when nothing was waiting. Later changes leave it alone, or a
        // steady stream of them would postpone the write without end.
        if (w.generation == w.attempted) w.firstUnsaved = now;
        w.lastChange = now;
        w.pending = m_values;
        ++w.generation;
    }
    w.wake.notify_one();
}

void SettingsStore::SetMusicVolume(float volume) {
    if (!std::isfinite(volume)) return;
    // Rounded before the comparison, so a move from 0.4 to 0.4004 counts as no change and causes
    // no write. An unset volume differs from any number, so the first valid call always stores
    // one.
    const float v = QuantizeVolume(std::clamp(volume, 0.0f, 1.0f));
    if (m_values.musicVolume == v) return;
    m_values.musicVolume = v;
    Changed();
}

void SettingsStore::SetEffectsVolume(float volume) {
    if (!std::isfinite(volume)) return;
    const float v = QuantizeVolume(std::clamp(volume, 0.0f, 1.0f));
    if (m_values.effectsVolume == v) return;
    m_values.effectsVolume = v;
    Changed();
}

void SettingsStore::SetQualityLevel(int level) {
    const int v = std::clamp(level, 0, QualitySettings::kLevelCount - 1);
    if (m_values.qualityLevel == v) return;
    m_values.qualityLevel = v;
    Changed();
}

void SettingsStore::SetFullScreen(bool on) {
    if (m_values.fullScreen == on) return;
    m_values.fullScreen = on;
    Changed();
}

void SettingsStore::SetVsync(bool on) {
    if (m_values.vsync == on) return;
    m_values.vsync = on;
    Changed();
}

void SettingsStore::SetWindowSize(WindowSize size) {
    // Each side is clamped by itself, so 100 x 20000 becomes 120 x 16384. Parse accepts the same
    // limits, which lets a stored size read back.
    const WindowSize v{std::clamp(size.width, kMinWindowSide, kMaxWindowSide),
                       std::clamp(size.height, kMinWindowSide, kMaxWindowSide)};
    if (m_values.windowSize == v) return;
    m_values.windowSize = v;
    Changed();
}

void SettingsStore::SetWindowPosition(WindowPosition position) {
    const WindowPosition v{std::clamp(position.x, -kMaxWindowCoordinate, kMaxWindowCoordinate),
                           std::clamp(position.y, -kMaxWindowCoordinate, kMaxWindowCoordinate)};
    if (m_values.windowPosition == v) return;
    m_values.windowPosition = v;
    Changed();
}

bool SettingsStore::Flush(std::string* error) {
    Writer& w = *m_writer;
    std::unique_lock<std::mutex> lock(w.mutex);
    // After a failed last attempt the generation is bumped without a new change, because the
    // writer looks for work by comparing it with attempted.
    if (w.generation == w.attempted) {
        if (w.lastOk) return true;
        ++w.generation;  // the last attempt failed: try again now
        w.pending = m_values;
    }
    const uint64_t target = w.generation;
    w.flush = true;
    w.wake.notify_one();
    // The wait releases the mutex so the writer can run. With generation 7 and attempted 5 it ends
    // once attempted reaches 7, whether that write worked or not; lastOk tells which.
    w.done.wait(lock, [&] { return w.attempted >= target; });
    if (!w.lastOk && error) *error = w.error;
    return w.lastOk;
}

void SettingsStore::Poll() {
    Writer& w = *m_writer;
    // Read without the mutex to keep the per-frame call cheap. Relaxed order is enough because the
    // message itself is read under the mutex.
    if (!w.errorPending.load(std::memory_order_relaxed)) return;
    std::string error;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.errorPending = false;
        error = w.error;
    }
    Debug::LogWarning("Device settings: could not save " + m_path + " (" + error +
                      "); trying again at the next change");
}

int SettingsStore::writeCount() const {
    std::lock_guard<std::mutex> lock(m_writer->mutex);
    return m_writer->writes;
}

bool SettingsStore::Parse(std::string_view text, DeviceSettings& out,
                          std::vector<std::string>* rejected) {
    const Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    DeviceSettings s;
    auto reject = [&](const char* key) {
        if (rejected) rejected->push_back(key);
    };
    auto volume = [&](const char* key, std::optional<float>& to) {
        const auto it = j.find(key);
        if (it == j.end()) return;
        // The range is tested in double, before narrowing: 1.00000001 is rejected here but would
        // round to 1 as a float.
        if (it->is_number() && it->get<double>() >= 0 && it->get<double>() <= 1)
            to = QuantizeVolume(static_cast<float>(it->get<double>()));
        else
            reject(key);
    };
    auto flag = [&](const char* key, bool& to) {
        const auto it = j.find(key);
        if (it == j.end()) return;
        if (it->is_boolean())
            to = it->get<bool>();
        else
            reject(key);
    };
    volume("music_volume", s.musicVolume);
    volume("effects_volume", s.effectsVolume);
    if (const auto it = j.find("quality"); it != j.end()) {
        int level = 0;
        if (IntIn(*it, 0, QualitySettings::kLevelCount - 1, level))
            s.qualityLevel = level;
        else
            reject("quality");
    }
    flag("full_screen", s.fullScreen);
    flag("vsync", s.vsync);
    if (const auto it = j.find("window"); it != j.end()) {
        if (!it->is_object()) {
            reject("window");
        } else {
            const Json& win = *it;
            const bool hasSize = win.contains("width") || win.contains("height");
            WindowSize size;
            if (hasSize) {
                // Width and height stand or fall together: a width alone rejects the pair, while
                // the position below is judged separately. contains must come before [], since
                // looking up a missing key in a const Json is undefined.
                if (win.contains("width") && win.contains("height") &&
                    IntIn(win["width"], kMinWindowSide, kMaxWindowSide, size.width) &&
                    IntIn(win["height"], kMinWindowSide, kMaxWindowSide, size.height))
                    s.windowSize = size;
                else
                    reject("window.width/height");
            }
            const bool hasPosition = win.contains("x") || win.contains("y");
            WindowPosition position;
            if (hasPosition) {
                if (win.contains("x") && win.contains("y") &&
                    IntIn(win["x"], -kMaxWindowCoordinate, kMaxWindowCoordinate, position.x) &&
                    IntIn(win["y"], -kMaxWindowCoordinate, kMaxWindowCoordinate, position.y))
                    s.windowPosition = position;
                else
                    reject("window.x/y");
            }
        }
    }
    // Assigned at the very end, so a false return leaves the caller's object untouched.
    out = s;
    return true;
}

std::string SettingsStore::Serialize(const DeviceSettings& s) {
    OrderedJson j;
    j["version"] = 1;
    // An unset value is left out rather than written as a default, so it is still unset after the
    // next load.
    if (s.musicVolume) j["music_volume"] = VolumeText(*s.musicVolume);
    if (s.effectsVolume) j["effects_volume"] = VolumeText(*s.effectsVolume);
    if (s.qualityLevel) j["quality"] = *s.qualityLevel;
    j["full_screen"] = s.fullScreen;
    j["vsync"] = s.vsync;
    if (s.windowSize || s.windowPosition) {
        OrderedJson win = OrderedJson::object();
        if (s.windowSize) {
            win["width"] = s.windowSize->width;
            win["height"] = s.windowSize->height;
        }
        if (s.windowPosition) {
            win["x"] = s.windowPosition->x;
            win["y"] = s.windowPosition->y;
        }
        j["window"] = win;
    }
    return j.dump(2) + "\n";
}

}  // namespace vorx
