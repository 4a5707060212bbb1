#include "PelmoxMCP/EndpointRelay.h"

namespace pelmox {
namespace {

// Whether the files may name another endpoint or token by now: any failure may come from an old
// port that another program of this user holds (404s, or silence until the deadline) or from a
// renewed token (401), as well as from Pelmox not running.
bool mayBeOutdated(const ForwardOutcome& outcome) {
    if (outcome.kind == ForwardOutcome::Kind::unreachable) return true;
    return outcome.status < 200 || outcome.status > 299;
}

}  // namespace

EndpointRelay::EndpointRelay(Paths paths, Paths::Lookup getenv, ListenerOwnerCheck ownerCheck)
    : paths_(std::move(paths)),
      getenv_(std::move(getenv)),
      ownerCheck_(std::move(ownerCheck)),
      settings_(BridgeSettings::load(paths_, getenv_)),
      client_(clientFor(settings_)) {}

LoopbackHttpClient EndpointRelay::clientFor(const BridgeSettings& settings) const {
    return LoopbackHttpClient(settings.endpoint, settings.authToken, settings.requestTimeout, ownerCheck_);
}

ForwardOutcome EndpointRelay::post(std::string_view line) {
    ForwardOutcome outcome = client_.post(line);
    if (!mayBeOutdated(outcome)) return outcome;
    BridgeSettings fresh = BridgeSettings::load(paths_, getenv_);
    // The same files would get the same answer: nothing is posted twice to the same endpoint
    // with the same token.
    if (fresh.endpoint == settings_.endpoint && fresh.authToken == settings_.authToken) return outcome;
    settings_ = std::move(fresh);
    client_ = clientFor(settings_);
    return client_.post(line);
}

}  // namespace pelmox
