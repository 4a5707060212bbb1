#pragma once

#include <string_view>

#include "Platform/Files/Paths.h"
#include "PelmoxMCP/BridgeSettings.h"
#include "PelmoxMCP/ForwardOutcome.h"
#include "PelmoxMCP/ListenerOwner.h"
#include "PelmoxMCP/LoopbackHttpClient.h"

namespace pelmox {

// Posts each line to the endpoint that the endpoint and token files name. Assistants start the
// bridge at their own launch, often before Pelmox, and Pelmox may come up on another port or
// with a new token, while another program may come to hold the old port: when a post gets no
// answer (refused, nobody of this user, the deadline) or an answer outside 2xx, both files are
// read again and, when they name another endpoint or token, the line is posted once more with
// them. One thread at a time.
class EndpointRelay {
public:
    EndpointRelay(Paths paths, Paths::Lookup getenv, ListenerOwnerCheck ownerCheck = {});

    ForwardOutcome post(std::string_view line);

    const BridgeSettings& settings() const { return settings_; }

private:
    LoopbackHttpClient clientFor(const BridgeSettings& settings) const;

    Paths paths_;
    Paths::Lookup getenv_;
    ListenerOwnerCheck ownerCheck_;
    BridgeSettings settings_;
    LoopbackHttpClient client_;
};

}  // namespace pelmox
