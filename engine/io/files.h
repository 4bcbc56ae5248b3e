#pragma once
// Whole-file reads and writes for the game's own folders.
//
// WriteAtomic puts the bytes in a temporary file beside the target, flushes them to disk and
// renames it over the target, so a reader sees either the old file or the whole new one — never
// a file cut short by a full disk or a crash. Temporary files start with ".tmp-" and are the
// only files these functions leave behind on failure (RemoveStaleTemporaries tidies them).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorx {

class Files {
public:
    /// Writes `size` bytes to `path` as one step; creates the parent folder. False (and a reason
    /// in `error`) when anything failed, in which case `path` is as it was.
    static bool WriteAtomic(const std::string& path, const void* data, size_t size,
                            std::string* error = nullptr);
    static bool WriteAtomic(const std::string& path, const std::vector<uint8_t>& data,
                            std::string* error = nullptr) {
        return WriteAtomic(path, data.data(), data.size(), error);
    }
    /// The bytes of the regular file `path`, or nullopt when it is missing, unreadable, not a
    /// plain file or larger than `maxBytes`.
    static std::optional<std::vector<uint8_t>> ReadAll(const std::string& path, size_t maxBytes,
                                                       std::string* error = nullptr);
    /// Deletes the temporary files a failed or interrupted WriteAtomic left in `folder`.
    static void RemoveStaleTemporaries(const std::string& folder);
    /// True when `name` is a temporary file of WriteAtomic.
    static bool IsTemporaryName(std::string_view name) { return name.starts_with(".tmp-"); }
};

/// The names in a folder, read straight from the file system into a buffer of its own, so that
/// listing a folder takes no allocation ("." and ".." are left out). A folder that cannot be
/// opened lists nothing.
///
///   DirectoryNames names(folder);
///   for (std::string_view name; names.Next(name);) ...
class DirectoryNames {
public:
    explicit DirectoryNames(const std::string& folder);
    ~DirectoryNames();
    DirectoryNames(const DirectoryNames&) = delete;
    DirectoryNames& operator=(const DirectoryNames&) = delete;

    /// The next name, valid until the following call; false at the end or on a read error.
    bool Next(std::string_view& name);
    /// The open folder, for the *at() calls on its entries (-1 when it could not be opened).
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    size_t m_size = 0;
    size_t m_pos = 0;
    alignas(8) char m_buffer[4096];
};

}  // namespace vorx
