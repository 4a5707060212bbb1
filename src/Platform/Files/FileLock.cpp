/*
 * Ties an flock lock to the lifetime of an open descriptor. acquire opens the file and polls for
 * the lock, moves pass the descriptor on, and release unlocks and closes it. A descriptor of -1
 * means nothing is owned, which makes release harmless on a moved-from object.
 */
#include "Platform/Files/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace pelmox {

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& lockFile,
                                          std::chrono::milliseconds timeout, std::string* error) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = "cannot open " + lockFile.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // flock has no timed wait; poll the non-blocking form until the deadline.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The lock is tried before the deadline is checked, so a timeout of zero still makes one
    // attempt.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            if (error) *error = "cannot lock " + lockFile.string() + ": " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far is given up before the other's is taken over; without the self
        // check, self-assignment would drop the lock.
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace pelmox
