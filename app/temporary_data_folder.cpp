/*
 * Makes a uniquely named directory, points the application's data path at it and deletes it on
 * destruction; a non-empty m_path marks that there is a folder to delete.
 */
#include "app/temporary_data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/core/application.h"
#include "engine/io/prefs_store.h"

namespace vorx {

bool TemporaryDataFolder::Create(const std::string& prefix, std::string* error) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::string pattern =
        ((ec ? std::filesystem::path("/tmp") : base) / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the six X's in place, so prefix "sim" may give /tmp/sim-a1B2c3, and
    // pattern then holds the real path.
    if (!mkdtemp(pattern.data())) {
        if (error) *error = pattern + ": " + std::strerror(errno);
        return false;
    }
    m_path = pattern;
    Application::SetPersistentDataPath(m_path);
    return true;
}

TemporaryDataFolder::~TemporaryDataFolder() {
    if (m_path.empty()) return;
    PrefsStore::Close();  // the database file goes with the folder
    std::error_code ec;
    // With ec, a filesystem error is ignored rather than thrown, which in a destructor would
    // terminate the program.
    std::filesystem::remove_all(m_path, ec);
}

}  // namespace vorx
