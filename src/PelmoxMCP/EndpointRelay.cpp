#include "PelmoxMCP/EndpointRelay.h"

namespace pelmox {
namespace {

constexpr std::int64_t kUnauthorized = 401;

// What the files may have changed since they were read.
bool mayBeOutdated(const ForwardOutcome& outcome) {
    if (outcome.kind == ForwardOutcome::Kind::unreachable) return outcome.noListenerOfOurs;
    return outcome.status == kUnauthorized;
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
    // The same files would get the same answer; a 401 is never retried with the same token.
    if (fresh.endpoint == settings_.endpoint && fresh.authToken == settings_.authToken) return outcome;
    settings_ = std::move(fresh);
    client_ = clientFor(settings_);
    return client_.post(line);
}

}  // namespace pelmox
