#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Helper/HelperProtocol.h"

namespace pelmox {

// Why a request got no reply.
struct HelperLinkFailure {
    enum class Kind {
        interrupted,     // the helper went away after the link had worked (it crashed or quit)
        invalidated,     // the link could not be made, was refused, or was invalidated
        undecodable,     // the reply did not decode for its method
        unusableAddress, // the helper's address cannot be used at all (a socket path too long
                         // for a socket address): no attempt can succeed until it changes
    };
    Kind kind = Kind::invalidated;
    std::string description;
};

// The one connection to the helper daemon's service, as the system's connection object offers
// it: created idle, given its handlers and the requirement on its peer, then resumed. Requests
// sent before the link is up wait for it.
//
// The link ends once. Connecting failed, no socket, an address that cannot be used, a peer
// refused by either side, or invalidate(): the invalidation handler. The stream ended after at least one reply: the
// interruption handler. Either way every request still waiting gets its failure handler first,
// and later requests fail at once, with the failure that ended the link. Handlers run on the link's own thread (or on the caller's,
// for a link that never started); they must only hand work on.
//
// All members are safe from any thread.
class HelperLink {
public:
    using ReplyHandler = std::function<void(const HelperReply&)>;
    using FailureHandler = std::function<void(const HelperLinkFailure&)>;

    virtual ~HelperLink() = default;

    // Replaced handlers are never called again; an empty one clears.
    virtual void setInvalidationHandler(std::function<void()> handler) = 0;
    virtual void setInterruptionHandler(std::function<void()> handler) = 0;
    // The requirement text the helper's identity is held to (kept for the log; the identity
    // itself is checked by peer credentials before anything is sent).
    virtual void setPeerRequirement(std::string requirement) = 0;

    virtual void resume() = 0;
    // Ends the link (invalidation handler, if one is still set).
    virtual void invalidate() = 0;

    // Sends `request` under an id of the link's own. Exactly one of `reply` and `failure` runs;
    // quit, which has no reply, gets `failure` only when it cannot be sent.
    virtual void send(HelperRequest request, ReplyHandler reply, FailureHandler failure) = 0;

    // What ended the link, once it has ended; none while it runs (or when it does not say).
    virtual std::optional<HelperLinkFailure> endedWith() const { return std::nullopt; }
};

}  // namespace pelmox
