#pragma once

#include <functional>

#include "Helper/HelperProtocol.h"
#include "PelmoxHelper/HelperPeerCheck.h"

namespace pelmox {

// What the socket listener serves: client counting and decoded requests. The daemon puts the
// command object behind it; listener tests put a fake.
class HelperRequestHandler {
public:
    using Reply = std::function<void(HelperReply reply)>;

    virtual ~HelperRequestHandler() = default;

    // Once per admitted connection, and once when it ends. Called on the listener thread; must
    // only queue work and return.
    virtual void clientDidConnect() = 0;
    virtual void clientDidDisconnect() = 0;

    // Runs `request` from `peer`. Called on the listener thread: slow work goes to a queue.
    // `reply` may be called from any thread, exactly once (never for quit); it never blocks.
    virtual void handle(const HelperRequest& request, const HelperPeer& peer, Reply reply) = 0;
};

}  // namespace pelmox
