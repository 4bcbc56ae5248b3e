#pragma once
// A fresh data folder for one headless run (sim, screenshot, replay), removed with everything in
// it when the run ends: such runs never bank coins or best scores into the player's profile.

#include <string>

namespace vorx {

class TemporaryDataFolder {
public:
    TemporaryDataFolder() = default;
    ~TemporaryDataFolder();
    TemporaryDataFolder(const TemporaryDataFolder&) = delete;
    TemporaryDataFolder& operator=(const TemporaryDataFolder&) = delete;

    /// Creates `<system temporary folder>/<prefix>-XXXXXX` and makes it the data folder; false
    /// and the reason in `error` (if not null) when it cannot be made.
    bool Create(const std::string& prefix, std::string* error);
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace vorx
