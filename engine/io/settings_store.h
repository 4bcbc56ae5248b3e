#pragma once
// The device's own preferences: what the player chose on this machine — music and effects
// volume, quality level, full screen, vsync, and the window's size and place. They are neither
// the profile (per player, encrypted, prefs.db) nor the service settings (engine/core/settings.h):
// a small JSON object in the data folder, device.json, read once at start and written again
// after every change.
//
//   SettingsStore store(SettingsStore::DefaultPath());   // reads; becomes Current()
//   store.SetMusicVolume(0.4f);                          // at once in values(); saved soon
//
// Reading. A missing file gives the defaults quietly. A damaged one (larger than kMaxFileBytes,
// not JSON, not an object) gives the defaults and one warning, and is moved aside to
// device.json.damaged so nothing typed into it is lost. A value of the wrong type or outside its
// range is rejected on its own (its default stays); one warning names every rejected key.
// Unknown members are ignored.
//
// Writing. Setters run on the main thread and change values() at once; a value equal to the
// stored one changes nothing. A writer thread saves a copy kWriteDelay seconds after the last
// change, and never later than kMaxWriteDelay after the first unsaved one, so a dragged slider
// writes a few times, not once per frame, and no frame waits for the disk. Every write is atomic
// (Files::WriteAtomic): the file on disk is always a whole old or a whole new one. Flush() and
// the destructor save what is pending before they return. A failed write is retried at the next
// change or flush and reported once (on the main thread, by Poll()).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorx {

/// A window's size in window points.
struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

/// A window's top-left corner in desktop coordinates (window points).
struct WindowPosition {
    int x = 0;
    int y = 0;
    bool operator==(const WindowPosition&) const = default;
};

/// The preferences, as stored. An unset value leaves the choice to the game.
struct DeviceSettings {
    /// 0..1; unset: the settings audio.music_volume / audio.effects_volume decide.
    std::optional<float> musicVolume;
    std::optional<float> effectsVolume;
    /// 0 (lowest) .. 2; unset: the game picks one for the device.
    std::optional<int> qualityLevel;
    bool fullScreen = false;
    bool vsync = true;
    /// The windowed size and place (kept while full screen); unset: the default portrait window,
    /// centred.
    std::optional<WindowSize> windowSize;
    std::optional<WindowPosition> windowPosition;

    bool operator==(const DeviceSettings&) const = default;
};

class SettingsStore {
public:
    /// Largest file read; a bigger one counts as damaged.
    static constexpr size_t kMaxFileBytes = 64 * 1024;
    /// Seconds of quiet after a change before it is written, and the longest an unsaved change
    /// waits while changes keep coming.
    static constexpr double kWriteDelay = 0.5;
    static constexpr double kMaxWriteDelay = 2.0;
    /// Accepted window sides (window points) and corner coordinates.
    static constexpr int kMinWindowSide = 120;
    static constexpr int kMaxWindowSide = 16384;
    static constexpr int kMaxWindowCoordinate = 65536;

    /// <data folder>/device.json.
    static std::string DefaultPath();

    /// Reads `path` (see the header comment) and becomes Current(); one store at a time.
    /// `writeDelay` and `maxWriteDelay` in seconds (tests shorten or lengthen them).
    explicit SettingsStore(std::string path, double writeDelay = kWriteDelay,
                           double maxWriteDelay = kMaxWriteDelay);
    /// Saves what is pending, then stops the writer.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// The installed store, or nullptr (headless runs have none).
    static SettingsStore* Current();

    /// The current values (main thread).
    const DeviceSettings& values() const { return m_values; }
    const std::string& path() const { return m_path; }

    /// Setters: the value is range-checked (volumes clamped to 0..1, NaN ignored; a quality level
    /// clamped to 0..2; window sides and corners clamped to their bounds) and, when it differs
    /// from the current one, saved soon.
    void SetMusicVolume(float volume);
    void SetEffectsVolume(float volume);
    void SetQualityLevel(int level);
    void SetFullScreen(bool on);
    void SetVsync(bool on);
    void SetWindowSize(WindowSize size);
    void SetWindowPosition(WindowPosition position);

    /// Writes pending changes now and waits for the write; false (and the reason in `error`)
    /// when it failed. True at once when nothing is pending.
    bool Flush(std::string* error = nullptr);
    /// Logs a failed background write once per run of failures. Cheap: call once per frame.
    void Poll();
    /// Completed writes since the store opened (tests see the coalescing).
    int writeCount() const;

    /// `text` read as a device.json file: false when it is damaged (see the header comment);
    /// otherwise the good values go to `out` and the keys of rejected ones to `rejected`.
    static bool Parse(std::string_view text, DeviceSettings& out,
                      std::vector<std::string>* rejected = nullptr);
    /// `settings` as device.json text.
    static std::string Serialize(const DeviceSettings& settings);

private:
    struct Writer;

    void Load();
    void Changed();

    std::string m_path;
    DeviceSettings m_values;
    std::unique_ptr<Writer> m_writer;
};

}  // namespace vorx
