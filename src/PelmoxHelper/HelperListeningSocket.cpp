#include "PelmoxHelper/HelperListeningSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Platform/Files/ScopedUmask.h"

namespace pelmox {
namespace {

[[noreturn]] void failSystem(const std::string& what, int errorNumber) {
    throw std::runtime_error(what + ": " + std::strerror(errorNumber));
}

sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) {
        throw std::runtime_error("socket path " + path.string() + " is too long");
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    return address;
}

// True when a daemon accepts on the socket at `address`.
bool someoneListens(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) failSystem("socket", errno);
    int rc;
    do {
        rc = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    const int error = errno;
    ::close(probe);
    // A full backlog (EAGAIN) still means a live listener.
    return rc == 0 || error == EAGAIN;
}

// Removes what is at `name` in `folder` if it is our stale socket; throws if something else is
// there.
void clearStaleSocket(const PinnedDirectory& folder, const std::string& name, const std::filesystem::path& path,
                      const sockaddr_un& address, uid_t daemonUid) {
    struct stat info {};
    if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        failSystem("cannot examine " + path.string(), errno);
    }
    if (!S_ISSOCK(info.st_mode)) throw std::runtime_error(path.string() + " exists and is not a socket");
    if (info.st_uid != daemonUid) {
        throw std::runtime_error(path.string() + " is a socket owned by uid " + std::to_string(info.st_uid) +
                                 ", not by the daemon's user " + std::to_string(daemonUid));
    }
    if (someoneListens(address)) throw std::runtime_error("another daemon is listening on " + path.string());
    if (::unlinkat(folder.fd(), name.c_str(), 0) != 0 && errno != ENOENT) {
        failSystem("cannot remove stale " + path.string(), errno);
    }
}

// Created with its mode through the umask, never changed by path afterwards.
PinnedDirectory openParentDirectory(const std::filesystem::path& path, uid_t daemonUid) {
    const ScopedUmask mask(022);
    return PinnedDirectory::open(path.parent_path(), 0755, {daemonUid});
}

}  // namespace

HelperListeningSocket HelperListeningSocket::open(const std::filesystem::path& path, uid_t daemonUid,
                                                  const Options& options) {
    addressOf(path);  // refuses a path too long for an address before anything is created
    PinnedDirectory folder = openParentDirectory(path, daemonUid);
    const std::string name = path.filename().string();
    // Every call reaches the socket through the opened folder, not through the folders on the way.
    const sockaddr_un address = addressOf(folder.path() / name);
    clearStaleSocket(folder, name, path, address, daemonUid);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) failSystem("socket", errno);
    // Closes the socket and removes its file (once bound) before reporting the failed step.
    const auto fail = [&](const char* step, bool bound) {
        const int error = errno;
        if (bound) ::unlinkat(folder.fd(), name.c_str(), 0);
        ::close(fd);
        failSystem(std::string(step) + " " + path.string(), error);
    };
    // The socket file gets its mode as bind creates it: a mode set by path afterwards would follow
    // whatever someone put at the path meanwhile.
    int bound;
    {
        const ScopedUmask mask(0111);
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    if (bound != 0) fail("cannot bind", false);
    if (options.afterBind) options.afterBind();
    struct stat info {};
    if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) fail("cannot set up", true);
    if (::listen(fd, backlog) != 0) fail("cannot listen on", true);
    return HelperListeningSocket(fd, path, std::move(folder), info.st_dev, info.st_ino);
}

HelperListeningSocket::HelperListeningSocket(int fd, std::filesystem::path path, PinnedDirectory folder, dev_t device,
                                             ino_t inode)
    : fd_(fd), path_(std::move(path)), folder_(std::move(folder)), device_(device), inode_(inode) {}

HelperListeningSocket::HelperListeningSocket(HelperListeningSocket&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), device_(other.device_), inode_(other.inode_) {
    if (other.folder_) folder_.emplace(std::move(*other.folder_));
    other.fd_ = -1;
}

HelperListeningSocket::~HelperListeningSocket() {
    if (fd_ < 0) return;
    ::close(fd_);
    if (!folder_) return;
    const std::string name = path_.filename().string();
    struct stat info {};
    // Only our own socket file goes; a successor's stays.
    if (::fstatat(folder_->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == device_ &&
        info.st_ino == inode_) {
        ::unlinkat(folder_->fd(), name.c_str(), 0);
    }
}

}  // namespace pelmox
