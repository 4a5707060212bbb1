/*
 * Reads and replaces one configuration file with POSIX calls and an atomic writer. Reading and
 * writing both resolve the path through target() first, so links are followed before the file is
 * opened or renamed over. write() keeps a fixed order: read-only check, folders, mode, backup,
 * then the file itself. The path is the only state, and each call looks at the disk afresh.
 */
#include "Services/MCP/AssistantConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "Platform/Files/AtomicFile.h"

namespace pelmox {
namespace {

constexpr mode_t kNewFileMode = 0600;

std::string errnoMessage(int error) { return std::generic_category().message(error); }

// Reads an open regular file to its end; no value (with errno) on a read error.
std::optional<std::string> readAll(int fd, int& error) {
    std::string bytes;
    std::array<char, 16384> buffer{};
    while (true) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got == 0) return bytes;
        if (got < 0) {
            // A signal arrived before any byte was read; this is no failure, so the read is
            // repeated.
            if (errno == EINTR) continue;
            error = errno;
            return std::nullopt;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace

AssistantConfigFile::AssistantConfigFile(std::filesystem::path path) : path_(std::move(path)) {}

std::filesystem::path AssistantConfigFile::backupPath() const {
    auto backup = path_;
    backup += ".pelmox-backup";
    return backup;
}

std::filesystem::path AssistantConfigFile::target() const { return followSymlinks(path_); }

bool AssistantConfigFile::isReadOnly() const {
    struct stat status {};
    // Tests the owner's write bit, not what this process may do: a file with mode 0444 is
    // read-only even for root, while a missing file is not.
    return ::stat(target().c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

std::string_view AssistantConfigFile::lineEnd(std::string_view bytes) {
    const auto end = bytes.find('\n');
    // The test for end > 0 keeps end - 1 from wrapping when the text starts with a newline. For
    // "a\r\nb" the newline is at 2 and the carriage return at 1, giving "\r\n"; "\nb" gives "\n".
    return end != std::string_view::npos && end > 0 && bytes[end - 1] == '\r' ? "\r\n" : "\n";
}

AssistantConfigFile::Contents AssistantConfigFile::read() const {
    Contents contents;
    // Non-blocking, so a FIFO put in its place cannot hang the caller.
    const int fd = ::open(target().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // Only this error means a missing file. Others, such as a denied permission, report an
        // existing file with an error, so a caller can tell it from an empty one.
        if (error == ENOENT) return contents;
        contents.exists = true;
        contents.error = errnoMessage(error);
        return contents;
    }
    contents.exists = true;
    struct stat status {};
    // Asks the open descriptor, so the check applies to the very file that is read, whatever the
    // path names by then.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        contents.error = "not a regular file";
    } else {
        int error = 0;
        if (auto bytes = readAll(fd, error)) {
            contents.bytes = std::move(*bytes);
        } else {
            contents.error = errnoMessage(error);
        }
    }
    ::close(fd);
    return contents;
}

mode_t AssistantConfigFile::modeForWrite(const std::filesystem::path& target) const {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return kNewFileMode;
    // Drops the file-type bits and keeps the permission, setuid, setgid and sticky bits: 0100644
    // becomes 0644.
    return status.st_mode & 07777;
}

std::optional<std::string> AssistantConfigFile::write(std::string_view bytes, const std::string* backupOf) const {
    const auto file = target();
    // Its owner's "do not change": the atomic rename would replace it all the same.
    if (isReadOnly()) return "the file is read-only";
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return "cannot create " + file.parent_path().string() + ": " + ec.message();
    // Also used for the backup, so the copy of a private file is created with the same restricted
    // mode.
    const mode_t mode = modeForWrite(file);
    std::error_code noBackup;
    // symlink_status does not follow links, so even a dangling link at the backup path counts as a
    // backup and is left in place.
    if (backupOf != nullptr && !std::filesystem::exists(std::filesystem::symlink_status(backupPath(), noBackup))) {
        // A backup that cannot be made does not stop the change itself.
        (void)writeFileAtomically(backupPath(), *backupOf, mode);
    }
    return writeFileAtomically(file, bytes, mode);
}

void AssistantConfigFile::removeBackup() const {
    std::error_code ignored;
    std::filesystem::remove(backupPath(), ignored);
}

}  // namespace pelmox
