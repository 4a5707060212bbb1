#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace pelmox {

// True when the socket table `procNetTcp` (the text of /proc/net/tcp) lists at least one
// listener that a connection to 127.0.0.1:`port` can reach (bound to 127.0.0.1 or 0.0.0.0) and
// every such listener belongs to `uid`. Rows that do not parse are skipped. The kernel lists the
// listeners first, so the search ends at the first row in another state; a listener listed
// after it is not looked at.
bool loopbackListenerOwnedBy(std::string_view procNetTcp, std::uint16_t port, uid_t uid);

// Whether the listener on 127.0.0.1:<port> belongs to the expected user, so the bearer token
// is never handed to another user's program that took the port. Runs for every message, so it
// reads the table only up to the end of its listeners. An unreadable table counts as "not
// ours". Both members are there for tests; the defaults are what the bridge uses.
struct ListenerOwnerCheck {
    std::filesystem::path table = "/proc/net/tcp";
    uid_t expectedUid = ::geteuid();

    bool operator()(std::uint16_t port) const;
};

}  // namespace pelmox
