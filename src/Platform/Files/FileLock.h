#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace pelmox {

// An exclusive advisory lock (flock) on a lock file beside the data it guards; the data file
// itself is replaced atomically, so it cannot carry the lock. Released on destruction.
// Move-only.
class FileLock {
public:
    // Creates the lock file (0600, never through a symbolic link) when missing and waits up to
    // `timeout` for the lock. No value when the file cannot be opened or the lock is not had in
    // time; `error` then says why, beginning with "cannot open" or "cannot lock".
    static std::optional<FileLock> acquire(const std::filesystem::path& lockFile,
                                           std::chrono::milliseconds timeout, std::string* error = nullptr);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    void release();

    int fd_ = -1;
};

}  // namespace pelmox
