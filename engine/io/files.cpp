/*
 * Reads and writes whole files and lists folders directly on file descriptors. A write goes to a
 * temporary file beside the target, which takes the target's name only after its bytes are
 * flushed; a failure removes the temporary. Leftovers from an interrupted write are recognised by
 * their name prefix and removed through DirectoryNames, which walks a folder using a fixed buffer.
 */
#include "engine/io/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vorx {
namespace fs = std::filesystem;
namespace {

void SetError(std::string* error, const std::string& what) {
    // Reads errno, so call it straight after the failed call, before a close or other cleanup can
    // overwrite the reason.
    if (error) *error = what + ": " + std::strerror(errno);
}

}  // namespace

bool Files::WriteAtomic(const std::string& path, const void* data, size_t size,
                        std::string* error) {
    const fs::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            if (error)
                *error = "cannot create " + target.parent_path().string() + ": " + ec.message();
            return false;
        }
    }
    // The same folder means the same file system, which rename needs. For "/d/save.dat" the
    // template is "/d/.tmp-save.dat-XXXXXX"; mkostemp overwrites the six X in place, so temp then
    // holds the real name for the rename and unlink below.
    std::string temp =
        (target.parent_path() / (".tmp-" + target.filename().string() + "-XXXXXX")).string();
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot create a file in " + target.parent_path().string());
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t written = 0;
    bool ok = true;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. A size of
    // 0 skips it and produces an empty file.
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetError(error, "cannot write " + path);
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // The file keeps the usual permissions, not mkstemp's owner-only ones.
    if (ok) fchmod(fd, 0644);
    // The flush must precede the rename, or a crash could leave the target's name on data that
    // never reached the disk.
    if (ok && fsync(fd) != 0) {
        SetError(error, "cannot flush " + path);
        ok = false;
    }
    // close comes first in the condition so that it runs even after a failure; testing ok second
    // keeps the earlier error message.
    if (::close(fd) != 0 && ok) {
        SetError(error, "cannot close " + path);
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        SetError(error, "cannot replace " + path);
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

std::optional<std::vector<uint8_t>> Files::ReadAll(const std::string& path, size_t maxBytes,
                                                   std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot open " + path);
        return std::nullopt;
    }
    struct stat st {};
    // Checking the open descriptor rather than the path ensures that the file examined is the one
    // read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = path + " is not a plain file";
        ::close(fd);
        return std::nullopt;
    }
    // Checked before the buffer is allocated; a file of exactly maxBytes is accepted.
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        if (error) *error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        ::close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetError(error, "cannot read " + path);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;  // the file shrank meanwhile
        got += static_cast<size_t>(n);
    }
    // If 100 bytes were expected and the file ended after 60, this drops the 40 unread zeros.
    // Growth after the size check is not read.
    bytes.resize(got);
    ::close(fd);
    return bytes;
}

// Runs in the frame that sets up the media cache: no allocation, only calls on the open folder.
void Files::RemoveStaleTemporaries(const std::string& folder) {
    // Call this only while no WriteAtomic is under way in the folder: matching goes by name, so a
    // live temporary would be deleted and its rename would fail.
    DirectoryNames names(folder);
    for (std::string_view name; names.Next(name);) {
        if (!IsTemporaryName(name)) continue;
        // Names from getdents64 end in a NUL. A link to a plain file counts as one; the link
        // goes, not its target.
        struct stat st {};
        if (fstatat(names.fd(), name.data(), &st, 0) == 0 && S_ISREG(st.st_mode))
            unlinkat(names.fd(), name.data(), 0);
    }
}

DirectoryNames::DirectoryNames(const std::string& folder) {
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

DirectoryNames::~DirectoryNames() {
    if (m_fd >= 0) ::close(m_fd);
}

bool DirectoryNames::Next(std::string_view& name) {
    if (m_fd < 0) return false;
    for (;;) {
        if (m_pos >= m_size) {
            // Fills the buffer with whole records; 0 means the end and a negative value an error,
            // and both end the listing. A refill overwrites the names handed out earlier.
            const ssize_t n = getdents64(m_fd, m_buffer, sizeof m_buffer);
            if (n <= 0) return false;
            m_size = static_cast<size_t>(n);
            m_pos = 0;
        }
        const auto* entry = reinterpret_cast<const dirent64*>(m_buffer + m_pos);
        // Records vary in length: one of 24 bytes at position 0 puts the next at 24, until m_pos
        // reaches m_size.
        m_pos += entry->d_reclen;
        const std::string_view found(entry->d_name);
        if (found == "." || found == "..") continue;
        name = found;
        return true;
    }
}

}  // namespace vorx
