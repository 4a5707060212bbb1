#pragma once

#include <cstdint>
#include <string>

namespace pelmox {

// The result of relaying one line to the endpoint.
struct ForwardOutcome {
    enum class Kind {
        response,     // an HTTP reply arrived, whatever its status
        unreachable,  // no reply: refused, timed out, listener not ours, broken reply, …
    };

    Kind kind = Kind::unreachable;
    std::int64_t status = 0;  // the reply's HTTP status code
    std::string body;         // the reply body, valid UTF-8 (ill-formed bytes replaced)
    // Unreachable because no listener of this user is at the address: the connection was
    // refused, another user's program holds the port, or no endpoint file names one. The
    // endpoint file may name an old port.
    bool noListenerOfOurs = false;
    // A response to a request that carried no token: none had been written for this user.
    bool sentWithoutToken = false;

    static ForwardOutcome unreachable() { return {}; }
    static ForwardOutcome noListener() {
        ForwardOutcome outcome;
        outcome.noListenerOfOurs = true;
        return outcome;
    }
    static ForwardOutcome response(std::int64_t status, std::string body) {
        return {Kind::response, status, std::move(body)};
    }
};

}  // namespace pelmox
