/*
 * Plays both sides that a helper client talks to: the service registration and the connection to
 * the daemon. Controllers and links hold references to the FakeService and FakeHelper that tests
 * script and inspect, so those must outlive them. A request sent on a link is recorded, kept as
 * pending and answered by a callback on the virtual clock, so delayed replies need the clock to
 * move. Ending a link fails what is still pending and then calls one of the two handlers.
 */
#include "Support/FakeHelper.h"

#include <algorithm>

namespace pelmox::test {
namespace {

class FakeController final : public HelperServiceController {
public:
    explicit FakeController(FakeService& service) : service_(service) {}

    HelperServiceStatus status() override { return service_.status; }

    void registerService() override {
        ++service_.registerCalls;
        // Recorded before an error can be thrown, so failed attempts have their times too.
        if (service_.clock) service_.registerTimes.push_back(service_.clock->monotonicNow());
        // Each call uses up one error and leaves the status as it was. With one error queued, the
        // first call throws and the second sets statusAfterRegister.
        if (!service_.registerErrors.empty()) {
            auto error = service_.registerErrors.front();
            service_.registerErrors.pop_front();
            std::rethrow_exception(error);
        }
        service_.status = service_.statusAfterRegister;
    }

    void unregisterService() override {
        ++service_.unregisterCalls;
        if (!service_.unregisterErrors.empty()) {
            auto error = service_.unregisterErrors.front();
            service_.unregisterErrors.pop_front();
            std::rethrow_exception(error);
        }
        service_.status = HelperServiceStatus::notRegistered;
    }

private:
    FakeService& service_;
};

}  // namespace

std::shared_ptr<HelperServiceController> FakeService::makeController() {
    ++controllersMade;
    return std::make_shared<FakeController>(*this);
}

HelperState FakeHelper::defaultState() {
    HelperState state;
    state.chargeLimit = 80;
    state.helperVersion = "2.0.7";
    return state;
}

std::shared_ptr<HelperLink> FakeHelper::makeLink() {
    ++linksMade;
    auto link = std::make_shared<FakeLink>(*this);
    // Only a weak reference is kept, so current() gives null once the link's owners have let it
    // go.
    current_ = link;
    return link;
}

std::size_t FakeHelper::count(HelperMethod method) const {
    return static_cast<std::size_t>(std::count(received.begin(), received.end(), method));
}

std::optional<Duration> FakeHelper::delayFor(HelperMethod method) const {
    // An entry without a value means that the method never answers; only a missing entry falls
    // back to the default delay.
    if (auto found = delays.find(method); found != delays.end()) return found->second;
    return defaultDelay;
}

HelperReply FakeHelper::replyFor(HelperMethod method, std::uint64_t id) const {
    // Refusals come before the normal answers, so a refused ping carries no pid. The reply starts
    // as a success and is then turned, because the error may be absent.
    if (auto refusal = refusals.find(method); refusal != refusals.end()) {
        HelperReply reply = HelperReply::succeeded(id);
        reply.success = false;
        reply.error = refusal->second;
        return reply;
    }
    switch (method) {
        case HelperMethod::ping: return HelperReply::pid(id, 4242);
        case HelperMethod::getState: return HelperReply::withData(id, state.wireJson());
        case HelperMethod::capabilities: return HelperReply::withData(id, caps.toJson());
        case HelperMethod::resetAllSMCKeys:
            return resetSucceeds ? HelperReply::succeeded(id) : HelperReply::failed(id, HelperErrorInfo{});
        default: return HelperReply::succeeded(id);
    }
}

void FakeHelper::crash() {
    if (auto link = current()) {
        link->end(link->answered() ? HelperLinkFailure::Kind::interrupted : HelperLinkFailure::Kind::invalidated);
    }
}

void FakeHelper::interruptCurrent() {
    if (auto link = current()) link->end(HelperLinkFailure::Kind::interrupted);
}

void FakeHelper::invalidateCurrent() {
    if (auto link = current()) link->end(HelperLinkFailure::Kind::invalidated);
}

void FakeLink::resume() {
    resumed_ = true;
    ++helper_.linksResumed;
    // A refusal ends the link inside this call, so the invalidation handler runs before resume
    // returns.
    if (helper_.refusesConnections) end(HelperLinkFailure::Kind::invalidated);
}

void FakeLink::send(HelperRequest request, ReplyHandler reply, FailureHandler failure) {
    // A request on an ended link fails at once, within the call, and is not counted as received.
    if (ended_) {
        if (failure) failure({HelperLinkFailure::Kind::invalidated, "ended"});
        return;
    }
    helper_.received.push_back(request.method);
    helper_.requests.push_back(request);
    if (request.method == HelperMethod::quit) {
        // The helper exits a moment later.
        std::weak_ptr<FakeLink> weak = weak_from_this();
        helper_.clock()->callAfter(std::chrono::milliseconds(100), [weak] {
            if (auto link = weak.lock()) link->end(HelperLinkFailure::Kind::interrupted);
        });
        // Neither callback of a quit request is kept or called; the sender learns of it through
        // the interruption handler.
        return;
    }
    const std::uint64_t id = nextID_++;
    pending_.emplace(id, Pending{request.method, std::move(reply), std::move(failure)});
    const auto delay = helper_.delayFor(request.method);
    // An unanswered request stays pending, so its failure handler still runs when the link ends.
    if (!delay) return;
    // The time of sending decides, not the time of the answer: a request sent exactly at
    // silentUntil is answered.
    if (helper_.silentUntil && helper_.clock()->monotonicNow() < *helper_.silentUntil) return;
    // The weak reference keeps a scheduled answer from prolonging the link's life or touching it
    // after destruction.
    std::weak_ptr<FakeLink> weak = weak_from_this();
    helper_.clock()->callAfter(*delay, [weak, id] {
        if (auto link = weak.lock()) link->answer(id);
    });
}

void FakeLink::answer(std::uint64_t id) {
    if (ended_) return;
    auto found = pending_.find(id);
    if (found == pending_.end()) return;
    // Taken out of the map before the reply runs, since the reply may send again or end the link,
    // which changes the map.
    Pending request = std::move(found->second);
    pending_.erase(found);
    answered_ = true;
    if (request.reply) request.reply(helper_.replyFor(request.method, id));
}

void FakeLink::end(HelperLinkFailure::Kind kind) {
    if (ended_) return;
    ended_ = true;
    // The link is marked ended and the map emptied before any callback, so a callback that ends
    // the link again or sends on it cannot disturb this loop. Ids grow with each request, so
    // failures arrive in sending order.
    auto waiting = std::exchange(pending_, {});
    for (auto& [id, request] : waiting) {
        if (request.failure) request.failure({kind, "ended"});
    }
    auto handler = kind == HelperLinkFailure::Kind::interrupted ? onInterruption_ : onInvalidation_;
    if (handler) handler();
}

}  // namespace pelmox::test
