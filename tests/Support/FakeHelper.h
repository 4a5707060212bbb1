#pragma once

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Helper/HelperCapabilities.h"
#include "Helper/HelperState.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/System/HelperServiceController.h"
#include "Services/HelperClient/HelperLink.h"

namespace pelmox::test {

// The service management, scripted: a status, the errors the next calls throw, and counts.
class FakeService {
public:
    HelperServiceStatus status = HelperServiceStatus::notRegistered;
    // What a successful register() leaves.
    HelperServiceStatus statusAfterRegister = HelperServiceStatus::enabled;
    std::deque<std::exception_ptr> registerErrors;
    std::deque<std::exception_ptr> unregisterErrors;
    int registerCalls = 0;
    int unregisterCalls = 0;
    int controllersMade = 0;
    std::vector<MonotonicTime> registerTimes;
    std::shared_ptr<VirtualClock> clock;

    // The manager's factory: a new controller over this service at each call.
    std::shared_ptr<HelperServiceController> makeController();
};

// One fake connection to the FakeHelper.
class FakeLink;

// A helper daemon behind fake links, answering on the virtual clock. Each method answers after
// its delay (none: it never answers); the link ends as the real one does when the helper
// crashes, refuses or quits.
class FakeHelper {
public:
    explicit FakeHelper(std::shared_ptr<VirtualClock> clock) : clock_(std::move(clock)) {}

    // The manager's connection factory.
    std::shared_ptr<HelperLink> makeLink();

    // How it answers.
    std::optional<Duration> defaultDelay = Duration::zero();
    std::map<HelperMethod, std::optional<Duration>> delays;
    bool refusesConnections = false;
    // Requests that arrive before this time are never answered.
    std::optional<MonotonicTime> silentUntil;
    bool resetSucceeds = true;
    // Commands answered with success false, with this error or (none) without any.
    std::map<HelperMethod, std::optional<HelperErrorInfo>> refusals;
    HelperState state = defaultState();
    HelperCapabilities caps{true, false, true, false, false};

    static HelperState defaultState();

    // What it saw.
    std::vector<HelperMethod> received;
    std::vector<HelperRequest> requests;  // with their arguments
    int linksMade = 0;
    int linksResumed = 0;
    std::size_t count(HelperMethod method) const;

    // The current link (the last one made), if any.
    std::shared_ptr<FakeLink> current() const { return current_.lock(); }
    // The helper process dies: the current link is interrupted (or invalidated, when it never
    // answered), as the socket link reports it.
    void crash();
    // The current link is refused or breaks: invalidation.
    void invalidateCurrent();
    // The current link ends as interrupted, whether or not it had answered.
    void interruptCurrent();

    const std::shared_ptr<VirtualClock>& clock() const { return clock_; }
    std::optional<Duration> delayFor(HelperMethod method) const;
    HelperReply replyFor(HelperMethod method, std::uint64_t id) const;

private:
    std::shared_ptr<VirtualClock> clock_;
    std::weak_ptr<FakeLink> current_;
};

class FakeLink final : public HelperLink, public std::enable_shared_from_this<FakeLink> {
public:
    explicit FakeLink(FakeHelper& helper) : helper_(helper) {}

    void setInvalidationHandler(std::function<void()> handler) override { onInvalidation_ = std::move(handler); }
    void setInterruptionHandler(std::function<void()> handler) override { onInterruption_ = std::move(handler); }
    void setPeerRequirement(std::string requirement) override { requirement_ = std::move(requirement); }
    void resume() override;
    void invalidate() override { end(HelperLinkFailure::Kind::invalidated); }
    void send(HelperRequest request, ReplyHandler reply, FailureHandler failure) override;

    void end(HelperLinkFailure::Kind kind);
    bool ended() const { return ended_; }
    bool resumed() const { return resumed_; }
    bool answered() const { return answered_; }
    const std::string& requirement() const { return requirement_; }

private:
    struct Pending {
        HelperMethod method;
        ReplyHandler reply;
        FailureHandler failure;
    };
    void answer(std::uint64_t id);

    FakeHelper& helper_;
    std::function<void()> onInvalidation_;
    std::function<void()> onInterruption_;
    std::string requirement_;
    std::map<std::uint64_t, Pending> pending_;
    std::uint64_t nextID_ = 1;
    bool resumed_ = false;
    bool ended_ = false;
    bool answered_ = false;
};

}  // namespace pelmox::test
