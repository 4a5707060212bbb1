/*
 * Identifies a connected client and decides whether it may stay. The kernel's socket credentials
 * give the pid, uid and gid, and the pid leads to the executable path. The check then tests the
 * blanket refusal, the uid and the executable in that order and returns the first reason that
 * applies.
 */
#include "PelmoxHelper/HelperPeerCheck.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace pelmox {
namespace {

std::filesystem::path executableOf(pid_t pid) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::array<char, 4096> target{};
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    // A full buffer may be a truncated path: treat it as unreadable rather than guess.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
    return std::filesystem::path(std::string(target.data(), static_cast<std::size_t>(length)));
}

}  // namespace

std::optional<HelperPeer> readHelperPeer(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
        return std::nullopt;
    }
    // The kernel reports pid 0 for a peer outside this process's pid namespace, which leaves no
    // /proc entry to look up.
    if (credentials.pid <= 0) return std::nullopt;
    HelperPeer peer;
    peer.pid = credentials.pid;
    peer.uid = credentials.uid;
    peer.gid = credentials.gid;
    peer.executable = executableOf(credentials.pid);
    return peer;
}

HelperPeerCheck HelperPeerCheck::refuseAll(std::string reason) {
    HelperPeerCheck check;
    check.refuseAllReason_ = std::move(reason);
    return check;
}

HelperPeerCheck HelperPeerCheck::allow(std::vector<uid_t> uids, std::vector<std::filesystem::path> executables) {
    HelperPeerCheck check;
    check.uids_ = std::move(uids);
    check.executables_ = std::move(executables);
    return check;
}

std::optional<std::string> HelperPeerCheck::refusal(const HelperPeer& peer) const {
    if (refuseAllReason_) return "no usable config (" + *refuseAllReason_ + ")";
    // An empty uid list admits nobody.
    if (std::find(uids_.begin(), uids_.end(), peer.uid) == uids_.end()) {
        return "uid " + std::to_string(peer.uid) + " is not allowed";
    }
    // The kernel gives a canonical path; " (deleted)" after a replaced binary never matches.
    if (peer.executable.empty()) return "executable of pid " + std::to_string(peer.pid) + " is unreadable";
    // Paths are compared as spelled, so an allowed entry that names a symbolic link does not match
    // the binary it points to.
    if (std::find(executables_.begin(), executables_.end(), peer.executable) == executables_.end()) {
        return "executable " + peer.executable.string() + " is not allowed";
    }
    return std::nullopt;
}

}  // namespace pelmox
