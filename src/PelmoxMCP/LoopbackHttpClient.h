#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "PelmoxMCP/EndpointURL.h"
#include "PelmoxMCP/ForwardOutcome.h"
#include "PelmoxMCP/ListenerOwner.h"

namespace pelmox {

// A small blocking HTTP/1.1 client for the application's loopback endpoint: one POST per
// connection, "Connection: close", no redirects followed, no Origin header. One deadline covers
// connect, send and receive, so a peer that trickles bytes cannot hold the caller past it. The
// token is sent only after `ownerCheck` has confirmed that the listener belongs to this user.
// Safe to use from one thread at a time; keeps no connection between calls.
class LoopbackHttpClient {
public:
    // No endpoint: Pelmox has not said where it listens, and nothing is posted anywhere.
    LoopbackHttpClient(std::optional<EndpointURL> endpoint, std::optional<std::string> authToken,
                       std::chrono::milliseconds timeout, ListenerOwnerCheck ownerCheck = {});

    // Posts `body` as "application/json". Any reply, whatever its status, is a response; no
    // reply within the deadline, a refused connection, a listener of another user, no endpoint
    // or a reply that is not HTTP give unreachable (the three middle ones marked
    // noListenerOfOurs).
    ForwardOutcome post(std::string_view body) const;

private:
    std::string requestBytes(std::string_view body) const;

    std::optional<EndpointURL> endpoint_;
    std::optional<std::string> authToken_;
    std::chrono::milliseconds timeout_;
    ListenerOwnerCheck ownerCheck_;
};

}  // namespace pelmox
