// The one connection to the helper: opening it with the peer requirement and the first pings,
// sharing concurrent attempts, reacting to invalidation and interruption, and tearing it down.

#include <cmath>

#include "Services/HelperClient/HelperIdentity.h"
#include "Services/HelperClient/HelperManager.h"

namespace pelmox {

// Callers that arrive while an attempt is running share its outcome, including its exception.
// Returning normally does not mean connected: an unanswered first ping also ends normally, with
// the result left in status, so callers have to read status.
Task<void> HelperManager::establishConnection() {
    auto self = shared_from_this();
    // A settled attempt is over, even before its first caller has cleared it.
    if (inFlightConnect_ && !inFlightConnect_->isSettled()) {
        // The copy matters, because the first caller may reset inFlightConnect_ while this one is
        // still suspended on the outcome.
        const SharedOutcome<bool> joined = *inFlightConnect_;
        co_await joined;
        co_return;
    }
    const SharedOutcome<bool> attempt(env_.mainQueue);
    // Stored before the work starts, so that a call made while performEstablishConnection() is
    // suspended finds it and joins instead of opening a second link.
    inFlightConnect_ = attempt;
    startDetached(performEstablishConnection(), [attempt](std::exception_ptr error) {
        if (error) {
            attempt.fail(error);
        } else {
            // The value carries nothing; it says only that the attempt ended without an exception.
            attempt.succeed(true);
        }
    });
    // The exception is held back so that the clean-up below runs on success and on failure alike.
    std::exception_ptr failure;
    try {
        co_await attempt;
    } catch (...) {
        failure = std::current_exception();
    }
    // The comparison is needed because a settled attempt no longer blocks new ones: another caller
    // may have started its own before this one resumed, and that newer attempt must stay in place.
    if (inFlightConnect_ && *inFlightConnect_ == attempt) inFlightConnect_.reset();
    if (failure) std::rethrow_exception(failure);
}

Task<void> HelperManager::performEstablishConnection() {
    auto self = shared_from_this();
    isConnecting.set(true);
    if (connection_) teardownConnection();
    // An address problem found by an earlier attempt would otherwise be reported by
    // handleFirstPingFailure() as the result of this one.
    unusableAddress_.reset();
    auto link = env_.makeConnection();

    std::string requirement;
    if (!options_.teamIdentifier.empty()) {
        try {
            requirement = HelperIdentity::strictRequirement(HelperIdentity::helperIdentifier, options_.teamIdentifier);
        } catch (const std::invalid_argument&) {
            // A team that cannot be quoted is as good as none.
        }
    }
    // Empty covers both a missing team and one that could not be quoted. Either way the attempt
    // stops here, before the link is resumed or stored.
    if (requirement.empty()) {
        log_.fault("Release build with unreadable Team ID — refusing XPC connection");
        status.set(HelperStatus::error(signatureUnreadableMessage));
        // The throw skips the reset at the end of the function, so the flag has to be cleared here
        // as well.
        isConnecting.set(false);
        throw EnableError::unknownStatus();
    }
    link->setPeerRequirement(requirement);

    const std::weak_ptr<HelperManager> weak = self;
    const std::weak_ptr<HelperLink> weakLink = link;
    const auto queue = env_.mainQueue;
    // A callback of a connection that is no longer the current one changes nothing. (A
    // std::function: a lambda's own type kept in the coroutine's frame has no linkage.)
    const std::function<std::function<void()>(void (HelperManager::*)())> onCurrentConnection =
        [weak, weakLink, queue](void (HelperManager::*react)()) -> std::function<void()> {
        // The link may report from elsewhere, so the reaction is posted to the main queue. Only
        // weak references are captured: a handler stored in the link would otherwise keep that
        // link alive.
        return [weak, weakLink, queue, react] {
            queue->post([weak, weakLink, react] {
                auto manager = weak.lock();
                auto current = weakLink.lock();
                if (!manager || !current || manager->connection_ != current) return;
                ((*manager).*react)();
            });
        };
    };
    // Both handlers are in place before resume(), so an early end of the link is not missed. Their
    // posted work compares against connection_, which is why the link is stored there before the
    // first suspension.
    link->setInvalidationHandler(onCurrentConnection(&HelperManager::handleInvalidation));
    link->setInterruptionHandler(onCurrentConnection(&HelperManager::handleInterruption));
    link->resume();
    connection_ = link;

    // Warm means that a helper has answered since the last resetHelper(), which clears the mark;
    // the first attempt after a re-registration therefore uses the cold budgets again.
    const bool warm = hasEverConnected_;
    const PingBudgets& budgets = options_.pingBudgets;
    bool answered = co_await pingWithBudget(warm ? budgets.warm : budgets.coldInitial, link);
    // A std::function, not a lambda: a local type kept across a suspension has no linkage.
    const std::function<bool()> interrupted = [this, &link] { return interruptedConnection_.lock() == link; };
    if (!answered && !warm && !interrupted()) {
        log_.notice("cold-start ping budget exhausted — short retry before auto-escalation");
        co_await sleepSeconds(budgets.retryPause);
        answered = co_await pingWithBudget(budgets.coldRetry, link);
    }
    if (answered) {
        hasEverConnected_ = true;
        reconnectAttempt_ = 0;
        // Enabled has to be published before refreshHelperState() below, which goes through the
        // public proxy and returns at once without one.
        status.set(HelperStatus::enabled());
        rawDaemonStatus.set(HelperServiceStatus::enabled);
        // An answered ping makes the one automatic reset available again for a later failure.
        hasAttemptedAutoReset_ = false;
        requiresFullBTMReset.set(false);
        launchdOverrideDetected.set(false);
        bundleNotInstalledDetected.set(false);
        stopApprovalPoll();
        startPingTimer();
        recordHealthyConnection();
        co_await refreshHelperState();
    } else if (interrupted()) {
        // The helper went away while it was being reached; the reconnect that the interruption
        // scheduled takes over, so this attempt neither repairs nor reports anything.
        log_.notice("connect attempt ended by an interruption — reconnect scheduled");
    } else {
        handleFirstPingFailure();
    }
    isConnecting.set(false);
}

// Decides what an unanswered attempt means. The order matters: an unusable address rules out any
// repair, a registered daemon gets one automatic reset, and only then is an error or a pending
// approval published.
void HelperManager::handleFirstPingFailure() {
    const HelperServiceStatus daemon = options_.serviceFactory()->status();
    rawDaemonStatus.set(daemon);
    if (unusableAddress_) {
        // Not a helper that did not answer: no helper can be reached there, and no reset helps.
        log_.error("helper unreachable: {}", *unusableAddress_);
        teardownConnection();
        status.set(HelperStatus::error(*unusableAddress_));
        return;
    }
    log_.fault("first-ping timeout — service.status={}", describe(daemon));
    teardownConnection();
    const bool registered =
        daemon == HelperServiceStatus::enabled || daemon == HelperServiceStatus::requiresApproval;
    if (registered && !hasAttemptedAutoReset_) {
        hasAttemptedAutoReset_ = true;
        log_.notice("first-ping timeout with BTM-reports-OK — auto-resetting helper to clear stale LWCR cache");
        // Spawned rather than awaited by the attempt, because the reset can end in
        // establishConnection(), which would join the attempt still in flight and leave it waiting
        // for itself.
        spawnOnMain(env_.mainQueue, automaticReset(shared_from_this()));
        return;
    }
    if (daemon == HelperServiceStatus::requiresApproval) {
        status.set(HelperStatus::requiresApproval());
        openLoginItems();
        return;
    }
    if (daemon == HelperServiceStatus::notRegistered || daemon == HelperServiceStatus::notFound) {
        status.set(HelperStatus::error(notInstalledMessage));
        return;
    }
    // What remains is mainly a daemon that counts as enabled, has already had its automatic reset
    // and still does not answer.
    status.set(HelperStatus::error(notRunningMessage()));
    openLoginItems();
}

// Works without a connection too, in which case it just stops the timer and clears what the helper
// reported. It does not touch status; publishing a new one is up to the caller.
void HelperManager::teardownConnection() {
    if (connection_) {
        // connection_ is emptied and the handlers removed before invalidate(), so ending the link
        // on purpose is not taken for a lost connection. A reaction already posted then fails its
        // comparison with connection_.
        const auto link = std::exchange(connection_, nullptr);
        link->setInvalidationHandler({});
        link->setInterruptionHandler({});
        link->invalidate();
    }
    stopPingTimer();
    helperState.set(std::nullopt);
    capabilities.set(std::nullopt);
    helperOutdated.set(false);
    staleRepair_.connectionEnded();
}

void HelperManager::handleInvalidation() {
    // The helper was asked to quit in this phase, so losing the link is expected and leads to the
    // delayed reconnect instead of a status change.
    if (staleHelperPhase.get() == StaleHelperPhase::restarting) {
        log_.notice("XPC invalidated during stale-helper restart — reconnecting");
        handleInterruption();
        return;
    }
    log_.notice("XPC invalidated — channel dead; refreshing status");
    // The reason has to be read before the teardown drops the link. handleFirstPingFailure() uses
    // it later if an attempt was still waiting for its ping.
    if (const auto ended = connection_ ? connection_->endedWith() : std::nullopt;
        ended && ended->kind == HelperLinkFailure::Kind::unusableAddress) {
        unusableAddress_ = ended->description;
    }
    teardownConnection();
    publishStatusForRegistration(options_.serviceFactory()->status());
}

void HelperManager::handleInterruption() {
    if (requiresFullBTMReset.get()) {
        log_.notice("XPC interrupted — suppressing reconnect (requiresFullBTMReset set)");
        teardownConnection();
        return;
    }
    // Remembered before the teardown clears connection_, so a connect attempt still pinging this
    // link can tell that it was interrupted and stop.
    interruptedConnection_ = connection_;
    teardownConnection();
    if (reconnectAttempt_ < 3) {
        const int attempt = reconnectAttempt_;
        reconnectAttempt_ = attempt + 1;
        log_.notice("XPC interrupted — helper crashed; scheduling reconnect (attempt {}/3)", attempt + 1);
        // The wait doubles with each try: attempts 0, 1 and 2 wait 11, 22 and 44 seconds. A
        // further interruption without an answered ping in between finds the counter at 3 and
        // reports the error below.
        const double delay = 11.0 * std::pow(2.0, attempt);
        // Each scheduled reconnect has its own flag. Setting the old one makes the earlier task
        // end when it wakes, so two reconnects do not compete.
        if (reconnectTask_) *reconnectTask_ = true;
        reconnectTask_ = std::make_shared<bool>(false);
        startDetached(reconnectAfter(weak_from_this(), delay, reconnectTask_));
        return;
    }
    log_.error("3 reconnect attempts exhausted — surfacing error");
    // Starting from zero lets a later interruption go through the whole series of delays again.
    reconnectAttempt_ = 0;
    status.set(HelperStatus::error(crashedRepeatedlyMessage));
}

HelperProxy HelperManager::makeProxy(const std::shared_ptr<HelperLink>& link) {
    const std::weak_ptr<HelperManager> weak = weak_from_this();
    const std::weak_ptr<HelperLink> weakLink = link;
    const auto queue = env_.mainQueue;
    return HelperProxy(link, [weak, weakLink, queue](const HelperLinkFailure& failure) {
        // An interruption reaches the manager through the link's own handler; a failure of a
        // link that was already replaced or torn down says nothing about the current one.
        if (failure.kind == HelperLinkFailure::Kind::interrupted) return;
        // The check is made when the posted work runs, not when the failure occurs, since the
        // connection may be replaced in between.
        queue->post([weak, weakLink, failure] {
            auto manager = weak.lock();
            auto current = weakLink.lock();
            if (!manager || !current || manager->connection_ != current) return;
            manager->log_.error("XPC proxy error: {}", failure.description);
            manager->handleInvalidation();
        });
    });
}

// Uses the public proxy, so it reports false without sending anything while that proxy is
// withheld. A missing reply counts as false after five seconds.
Task<bool> HelperManager::ping() {
    const auto helper = proxy();
    if (!helper) co_return false;
    std::function<void(std::function<void(std::uint64_t)>)> send = [helper](std::function<void(std::uint64_t)> done) {
        helper->ping(std::move(done));
    };
    auto reply = awaitReply<std::uint64_t>(env_.clock, env_.mainQueue, std::chrono::seconds(5), std::move(send));
    const auto answer = co_await reply;
    co_return answer.has_value();
}

}  // namespace pelmox
