#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "Platform/Files/PinnedDirectory.h"

namespace pelmox {

// The daemon's listening Unix-domain stream socket at a path. Owns the descriptor; on
// destruction closes it and removes the socket file, unless the file has since been replaced
// by someone else's.
class HelperListeningSocket {
public:
    static constexpr int backlog = 16;

    struct Options {
        // Runs right after bind (tests act there as a local user racing the daemon would).
        std::function<void()> afterBind;
    };

    // Binds and listens at `path` (non-blocking, close-on-exec). The parent directory is reached
    // without following a symbolic link on the way, every folder on it root's or `daemonUid`'s
    // (missing ones are created 0755), and the socket is made inside that very folder. A file already at `path` is replaced only when it is a stale socket: a
    // socket owned by `daemonUid` that nobody accepts on. The socket file is connectable by every
    // user (0666, given through the umask at bind; nothing is changed by path afterwards): who
    // may talk is decided per connection by the peer check. The umask is changed for the
    // duration, so call it before other threads create files. Throws std::runtime_error
    // describing what is in the way or which call failed.
    static HelperListeningSocket open(const std::filesystem::path& path, uid_t daemonUid,
                                      const Options& options = {});

    HelperListeningSocket(HelperListeningSocket&& other) noexcept;
    HelperListeningSocket& operator=(HelperListeningSocket&&) = delete;
    HelperListeningSocket(const HelperListeningSocket&) = delete;
    HelperListeningSocket& operator=(const HelperListeningSocket&) = delete;
    ~HelperListeningSocket();

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

private:
    HelperListeningSocket(int fd, std::filesystem::path path, PinnedDirectory folder, dev_t device, ino_t inode);

    int fd_ = -1;
    std::filesystem::path path_;
    std::optional<PinnedDirectory> folder_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace pelmox
