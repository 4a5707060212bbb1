#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmox {

// The process at the other end of an accepted connection, as the kernel reports it.
struct HelperPeer {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::filesystem::path executable;  // what /proc/<pid>/exe resolves to; empty when unreadable
};

// The peer of the connected Unix socket `fd` (SO_PEERCRED plus /proc/<pid>/exe), or no value
// when the credentials cannot be read. An unreadable executable leaves it empty.
std::optional<HelperPeer> readHelperPeer(int fd);

// Admission control at accept: a client must run as one of the allowed uids and be one of the
// allowed executables. Without a usable config nobody is admitted. Immutable after
// construction, so any thread may use it.
class HelperPeerCheck {
public:
    // Admits nobody; `reason` says why (e.g. the config's problem).
    static HelperPeerCheck refuseAll(std::string reason);
    static HelperPeerCheck allow(std::vector<uid_t> uids, std::vector<std::filesystem::path> executables);

    // Why `peer` is refused, or no value when it is admitted.
    std::optional<std::string> refusal(const HelperPeer& peer) const;

private:
    HelperPeerCheck() = default;

    std::optional<std::string> refuseAllReason_;
    std::vector<uid_t> uids_;
    std::vector<std::filesystem::path> executables_;
};

}  // namespace pelmox
