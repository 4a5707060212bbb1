/*
 * Writes an export through POSIX descriptors into a temporary file and renames that over the
 * destination, with a text buffer in front that hands its contents on in chunks. The descriptor
 * doubles as state: -1 means closed, and writing, overwriting or committing then throws EBADF.
 * Only a commit that got through its rename keeps the destructor from unlinking the temporary. The
 * buffer stores a failure met in its noexcept path and rethrows it from flush(), so flush() has to
 * come before commit().
 */
#include "Services/History/HistoryExportFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "Models/UUID.h"

namespace pelmox {

namespace fs = std::filesystem;

std::unique_ptr<ExportTempFile> ExportTempFile::create(const fs::path& folder) {
    // An empty folder, as parent_path() gives for a bare file name, means the current directory.
    const fs::path path =
        (folder.empty() ? fs::path(".") : folder) / (".pelmox-export-" + UUID::random().uuidString() + ".tmp");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    return std::unique_ptr<ExportTempFile>(new ExportTempFile(path, fd));
}

ExportTempFile::~ExportTempFile() {
    closeQuietly();
    if (!committed_) ::unlink(path_.c_str());
}

void ExportTempFile::write(std::string_view bytes) {
    if (fd_ < 0) fail("write", EBADF);
    while (!bytes.empty()) {
        // A write may take only part of the bytes; the loop goes on with the rest, and size_
        // counts what was really taken.
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        size_ += static_cast<std::uint64_t>(written);
    }
}

void ExportTempFile::overwrite(std::uint64_t offset, std::string_view bytes) {
    if (fd_ < 0) fail("write", EBADF);
    while (!bytes.empty()) {
        // pwrite leaves the file position alone, so a later write() still appends at the end;
        // size_ stays as it is for the same reason.
        const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
}

void ExportTempFile::commit(const fs::path& destination) {
    if (fd_ < 0) fail("close", EBADF);
    // A write that the file system only refuses when flushing must not pass as a success.
    if (::fsync(fd_) != 0) fail("fsync", errno);
    closeQuietly();
    if (::rename(path_.c_str(), destination.c_str()) != 0) {
        // Saved first, because building the exception can allocate and change errno.
        const int error = errno;
        throw fs::filesystem_error("cannot move export into place", path_, destination,
                                   std::error_code(error, std::generic_category()));
    }
    committed_ = true;
}

void ExportTempFile::fail(const char* operation, int errorNumber) const {
    throw fs::filesystem_error(std::string("export ") + operation + " failed", path_,
                               std::error_code(errorNumber, std::generic_category()));
}

void ExportTempFile::closeQuietly() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

bool ExportChunkBuffer::flushIfFull() noexcept {
    if (failure_) return false;
    if (text_.size() < kChunkBytes) return true;
    try {
        write_(text_);
        text_.clear();
        return true;
    } catch (...) {
        // The unwritten text stays in the buffer, and from here on each call returns false without
        // trying again.
        failure_ = std::current_exception();
        return false;
    }
}

void ExportChunkBuffer::flush() {
    if (failure_) std::rethrow_exception(failure_);
    write_(text_);
    text_.clear();
}

}  // namespace pelmox
