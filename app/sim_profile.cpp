#include "app/sim_profile.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/settings.h"
#include "engine/io/prefs_store.h"
#include "game/match/global.h"
#include "game/storage/util_script.h"

namespace vorx {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsFile = "settings.json";
constexpr auto kLockWait = std::chrono::seconds(10);

std::string StoreFileName() {
    return fs::path(PrefsStore::Path()).filename().string();
}

// Where run folders go: TMPDIR when set, else the memory file system when there is one. The
// matches write their profile on every change with the store's full durability (an fsync per
// write), which a throwaway copy does not need and which, on a disk, workers would queue for.
fs::path RunFolderBase() {
    std::error_code ec;
    const char* tmpdir = std::getenv("TMPDIR");
    if (!(tmpdir && *tmpdir) && fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    fs::path base = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : base;
}

bool MakeTemporaryFolder(const fs::path& parent, const char* prefix, std::string& out,
                         std::string* error) {
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        if (error) *error = pattern + ": " + std::strerror(errno);
        return false;
    }
    out = pattern;
    return true;
}

// The store's files (the database and its write-ahead log) from one folder into another.
bool CopyStore(const fs::path& from, const fs::path& to, const std::string& name,
               std::string* error) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ec;
        fs::remove(to / (name + suffix), ec);
    }
    for (const char* suffix : {"", "-wal"}) {
        const fs::path source = from / (name + suffix);
        std::error_code ec;
        if (!fs::exists(source, ec)) continue;
        if (!fs::copy_file(source, to / (name + suffix), fs::copy_options::overwrite_existing,
                           ec)) {
            if (error) *error = "cannot copy " + source.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

}  // namespace

SimProfile::~SimProfile() {
    if (!m_original.empty()) {
        Global::DiscardPendingProfile();  // the scratch profile's changes are not kept
        PrefsStore::Close();
        Application::SetPersistentDataPath(m_original);
        UtilScript::ResetCacheFolder();
    }
    std::error_code ec;
    if (!m_scratch.empty()) fs::remove_all(m_scratch, ec);
    if (m_owner && !m_run.empty()) {
        fs::remove_all(m_run, ec);
    }
}

std::string SimProfile::profileFolder() const {
    return (fs::path(m_run) / "profile").string();
}

bool SimProfile::Create(std::string* error) {
    const std::string original = Application::persistentDataPath();
    // Settings are read once per process from the data folder: read them from this one.
    Settings::Get("prefs.read_only", "");

    std::vector<PrefsStore::Entry> entries;
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    PrefsStatus status;
    while ((status = PrefsStore::ReadAll(entries)) != PrefsStatus::Ok && PrefsStore::IsLocked() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PrefsStore::RetryNow();
    }
    if (status != PrefsStatus::Ok) {
        if (error)
            *error = "cannot read the profile " + PrefsStore::Path() +
                     (PrefsStore::IsLocked() ? " (another process keeps it locked)" : "");
        return false;
    }
    PrefsStore::Close();

    std::error_code ec;
    if (!MakeTemporaryFolder(RunFolderBase(), "vorx-sim-", m_run, error)) return false;
    m_owner = true;
    const fs::path copy = profileFolder();
    if (!fs::create_directory(copy, ec)) {
        if (error) *error = copy.string() + ": " + ec.message();
        return false;
    }
    // The settings go with it, for workers to read. One that cannot be read is ignored by every
    // process alike (the defaults apply; the settings reader says so once).
    if (fs::is_regular_file(fs::path(original) / kSettingsFile, ec))
        fs::copy_file(fs::path(original) / kSettingsFile, copy / kSettingsFile, ec);
    if (entries.empty()) return true;
    // The entries as stored (keys and values still encrypted) into the copy's own store.
    Application::SetPersistentDataPath(copy.string());
    bool ok = true;
    for (const PrefsStore::Entry& e : entries)
        if (PrefsStore::Write(e.key, e.value) != PrefsStatus::Ok) {
            if (error) *error = "cannot write the profile copy " + PrefsStore::Path();
            ok = false;
            break;
        }
    PrefsStore::Close();
    Application::SetPersistentDataPath(original);
    return ok;
}

bool SimProfile::Attach(const std::string& runFolder, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(fs::path(runFolder) / "profile", ec)) {
        if (error) *error = runFolder + " is not the folder of a run";
        return false;
    }
    m_run = runFolder;
    m_owner = false;
    Settings::Get("prefs.read_only", "");
    return true;
}

bool SimProfile::EnterScratch(std::string* error) {
    if (!MakeTemporaryFolder(m_run, "play-", m_scratch, error)) return false;
    m_original = Application::persistentDataPath();
    PrefsStore::Close();
    Application::SetPersistentDataPath(m_scratch);
    UtilScript::ResetCacheFolder();
    return true;
}

bool SimProfile::ResetProfile(std::string* error) {
    Global::DiscardPendingProfile();
    PrefsStore::Close();
    return CopyStore(profileFolder(), m_scratch, StoreFileName(), error);
}

}  // namespace vorx
