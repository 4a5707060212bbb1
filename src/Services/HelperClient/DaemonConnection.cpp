/*
 * Opens the link to the helper, keeps it as the current one and decides what happens when it ends.
 * Concurrent callers of establish() share one perform(), which installs the link, pings it and, on
 * an answer, publishes the enabled status and reads the helper's state. Link callbacks and late
 * replies are compared with link_, so those of a replaced connection are ignored. An invalidation
 * tears down and publishes the registration's status, while an interruption tears down and
 * schedules a reconnect that goes through establish() again.
 */
#include "Services/HelperClient/DaemonConnection.h"

#include <cmath>

#include "Services/HelperClient/HelperIdentity.h"
#include "Services/HelperClient/HelperManager.h"

namespace pelmox {
namespace {

constexpr auto stateReplyLimit = std::chrono::seconds(5);

}  // namespace

DaemonConnection::DaemonConnection(HelperManager& manager) : manager_(manager) {}

Task<void> DaemonConnection::establish() {
    // Keeps the manager, and with it this part of it, alive while the coroutine is suspended.
    auto self = manager_.shared_from_this();
    // A settled attempt is over, even before its first caller has cleared it.
    if (inFlight_ && !inFlight_->isSettled()) {
        const SharedOutcome<bool> joined = *inFlight_;
        co_await joined;
        co_return;
    }
    const SharedOutcome<bool> attempt(manager_.env_.mainQueue);
    inFlight_ = attempt;
    // The attempt runs detached and reports into the shared outcome, so its first caller waits for
    // it in the same way as those that join.
    startDetached(perform(), [attempt](std::exception_ptr error) {
        if (error) {
            attempt.fail(error);
        } else {
            attempt.succeed(true);
        }
    });
    std::exception_ptr failure;
    try {
        co_await attempt;
    } catch (...) {
        failure = std::current_exception();
    }
    // Once this attempt has settled, another caller may have started a newer one before this
    // coroutine resumes; only its own attempt is cleared.
    if (inFlight_ && *inFlight_ == attempt) inFlight_.reset();
    if (failure) std::rethrow_exception(failure);
}

Task<void> DaemonConnection::perform() {
    auto self = manager_.shared_from_this();
    HelperManager& m = manager_;
    m.isConnecting.set(true);
    if (link_) teardown();
    // Belongs to one attempt: handleInvalidation() may fill it while the pings run, and
    // handleUnansweredFirstPings() reads it afterwards.
    unusableAddress_.reset();
    auto link = m.env_.makeConnection();

    std::string requirement;
    if (!m.options_.teamIdentifier.empty()) {
        try {
            requirement = HelperIdentity::strictRequirement(HelperIdentity::helperIdentifier, m.options_.teamIdentifier);
        } catch (const std::invalid_argument&) {
            // A team that cannot be quoted is as good as none.
        }
    }
    // No requirement, no connection: at this point the link is neither resumed nor stored in
    // link_. The throw skips the end of the coroutine, so isConnecting is cleared here as well.
    if (requirement.empty()) {
        m.log_.fault("Release build with unreadable Team ID — refusing XPC connection");
        m.status.set(HelperStatus::error(HelperManager::signatureUnreadableMessage));
        m.isConnecting.set(false);
        throw EnableError::unknownStatus();
    }
    link->setPeerRequirement(requirement);

    const std::weak_ptr<HelperManager> weak = self;
    const std::weak_ptr<HelperLink> weakLink = link;
    const auto queue = m.env_.mainQueue;
    // A callback of a connection that is no longer the current one changes nothing. (A
    // std::function: a lambda's own type kept in the coroutine's frame has no linkage.)
    const std::function<std::function<void()>(void (DaemonConnection::*)())> onCurrentConnection =
        [weak, weakLink, queue](void (DaemonConnection::*react)()) -> std::function<void()> {
        return [weak, weakLink, queue, react] {
            queue->post([weak, weakLink, react] {
                auto manager = weak.lock();
                auto current = weakLink.lock();
                if (!manager || !current || manager->connection_.link_ != current) return;
                (manager->connection_.*react)();
            });
        };
    };
    // Requirement and handlers are in place before resume(). Setting link_ last loses no callback,
    // since the handlers only post to the main queue and nothing suspends before the assignment.
    link->setInvalidationHandler(onCurrentConnection(&DaemonConnection::handleInvalidation));
    link->setInterruptionHandler(onCurrentConnection(&DaemonConnection::handleInterruption));
    link->resume();
    link_ = link;

    const bool warm = hasEverConnected_;
    const PingBudgets& budgets = m.options_.pingBudgets;
    bool answered = co_await m.health_.pingWithBudget(warm ? budgets.warm : budgets.coldInitial, link);
    // Only a cold connection gets a pause and a second ping; a warm one that misses its single
    // budget goes straight on to the repair. After an interruption a second ping would be
    // pointless, because that link is already torn down.
    if (!answered && !warm && !wasInterrupted(link)) {
        m.log_.notice("cold-start ping budget exhausted — short retry before auto-escalation");
        co_await m.sleepSeconds(budgets.retryPause);
        answered = co_await m.health_.pingWithBudget(budgets.coldRetry, link);
    }
    if (answered) {
        hasEverConnected_ = true;
        reconnectAttempt_ = 0;
        m.status.set(HelperStatus::enabled());
        m.rawDaemonStatus.set(HelperServiceStatus::enabled);
        m.enabler_.connectionAnswered();
        m.requiresFullBTMReset.set(false);
        m.launchdOverrideDetected.set(false);
        m.bundleNotInstalledDetected.set(false);
        m.registration_.stopApprovalPoll();
        m.health_.startPingTimer();
        m.registration_.recordHealthyConnection();
        // isConnecting stays true until both reads have been answered or have timed out.
        co_await refreshState();
    } else if (wasInterrupted(link)) {
        // The helper went away while it was being reached; the reconnect that the interruption
        // scheduled takes over, so this attempt neither repairs nor reports anything.
        m.log_.notice("connect attempt ended by an interruption — reconnect scheduled");
    } else {
        m.enabler_.handleUnansweredFirstPings();
    }
    m.isConnecting.set(false);
}

void DaemonConnection::teardown() {
    if (link_) {
        // link_ is emptied and the handlers are removed before invalidate(), so that ending the
        // link on purpose does not come back as an invalidation to react to.
        const auto link = std::exchange(link_, nullptr);
        link->setInvalidationHandler({});
        link->setInterruptionHandler({});
        link->invalidate();
    }
    // Done without a link too, so that nothing known about an earlier helper stays published.
    manager_.health_.stopPingTimer();
    manager_.helperState.set(std::nullopt);
    manager_.capabilities.set(std::nullopt);
    manager_.helperOutdated.set(false);
    manager_.health_.connectionEnded();
}

void DaemonConnection::shutdown() {
    cancelReconnect();
    // Unlike teardown(), this publishes nothing and calls no other part of the manager.
    if (!link_) return;
    link_->setInvalidationHandler({});
    link_->setInterruptionHandler({});
    link_->invalidate();
}

void DaemonConnection::handleInvalidation() {
    HelperManager& m = manager_;
    // While a stale helper is being restarted the end of its link is expected, so it is handled as
    // an interruption, which reconnects, and not as a dead channel.
    if (m.staleHelperPhase.get() == StaleHelperPhase::restarting) {
        m.log_.notice("XPC invalidated during stale-helper restart — reconnecting");
        handleInterruption();
        return;
    }
    m.log_.notice("XPC invalidated — channel dead; refreshing status");
    // Must be read before teardown(), which drops the link and the reason with it.
    if (const auto ended = link_ ? link_->endedWith() : std::nullopt;
        ended && ended->kind == HelperLinkFailure::Kind::unusableAddress) {
        unusableAddress_ = ended->description;
    }
    teardown();
    m.registration_.publishStatusFor(m.options_.serviceFactory()->status());
}

void DaemonConnection::handleInterruption() {
    HelperManager& m = manager_;
    if (m.requiresFullBTMReset.get()) {
        m.log_.notice("XPC interrupted — suppressing reconnect (requiresFullBTMReset set)");
        teardown();
        return;
    }
    // Noted before teardown() empties link_: a perform() still waiting for this link's pings finds
    // out through wasInterrupted() that it must not start a repair.
    interrupted_ = link_;
    teardown();
    if (reconnectAttempt_ < 3) {
        const int attempt = reconnectAttempt_;
        reconnectAttempt_ = attempt + 1;
        m.log_.notice("XPC interrupted — helper crashed; scheduling reconnect (attempt {}/3)", attempt + 1);
        // The wait doubles each time: attempts 0, 1 and 2 give 11, 22 and 44 s. A fourth
        // interruption with no reset of the counter in between ends in the error below.
        const double delay = 11.0 * std::pow(2.0, attempt);
        cancelReconnect();
        reconnectTask_ = std::make_shared<bool>(false);
        startDetached(reconnectAfter(m.weak_from_this(), delay, reconnectTask_));
        return;
    }
    m.log_.error("3 reconnect attempts exhausted — surfacing error");
    // Counting starts over, so a later interruption gets three reconnects again.
    reconnectAttempt_ = 0;
    m.status.set(HelperStatus::error(HelperManager::crashedRepeatedlyMessage));
}

void DaemonConnection::cancelReconnect() {
    if (reconnectTask_) *reconnectTask_ = true;
    reconnectTask_.reset();
}

void DaemonConnection::forgetHistory() {
    hasEverConnected_ = false;
    reconnectAttempt_ = 0;
}

HelperProxy DaemonConnection::proxy() {
    const std::weak_ptr<HelperManager> weak = manager_.weak_from_this();
    const std::weak_ptr<HelperLink> weakLink = link_;
    const auto queue = manager_.env_.mainQueue;
    return HelperProxy(link_, [weak, weakLink, queue](const HelperLinkFailure& failure) {
        // An interruption reaches the manager through the link's own handler; a failure of a
        // link that was already replaced or torn down says nothing about the current one.
        if (failure.kind == HelperLinkFailure::Kind::interrupted) return;
        queue->post([weak, weakLink, failure] {
            auto manager = weak.lock();
            auto current = weakLink.lock();
            if (!manager || !current || manager->connection_.link_ != current) return;
            manager->log_.error("XPC proxy error: {}", failure.description);
            manager->connection_.handleInvalidation();
        });
    });
}

Task<void> DaemonConnection::refreshState() {
    auto self = manager_.shared_from_this();
    HelperManager& m = manager_;
    const auto helper = m.proxy();
    if (!helper) co_return;
    // Remembered so that, after the two waits, a changed connection can be noticed.
    const auto link = link_;
    using Data = std::optional<nlohmann::json>;
    std::function<void(std::function<void(Data)>)> askState = [helper](std::function<void(Data)> done) {
        helper->getState(std::move(done));
    };
    std::function<void(std::function<void(Data)>)> askCapabilities = [helper](std::function<void(Data)> done) {
        helper->capabilities(std::move(done));
    };
    // The two questions are asked one after the other, so a silent helper takes up to 10 s, twice
    // the limit.
    auto stateReply = awaitReply<Data>(m.env_.clock, m.env_.mainQueue, stateReplyLimit, std::move(askState));
    const auto stateData = co_await stateReply;
    auto capsReply = awaitReply<Data>(m.env_.clock, m.env_.mainQueue, stateReplyLimit, std::move(askCapabilities));
    const auto capsData = co_await capsReply;
    // Replies that outlived their connection describe a helper that is gone.
    if (link_ != link) co_return;
    // The outer optional is empty when no reply came in time, the inner one when the reply carried
    // no data. In both cases, and when fromJson() throws invalid_argument, the published value
    // stays as it was.
    if (stateData && *stateData) {
        try {
            m.health_.applyHelperState(HelperState::fromJson(**stateData, HelperState::DateForm::referenceSeconds));
        } catch (const std::invalid_argument&) {
        }
    }
    if (capsData && *capsData) {
        try {
            m.capabilities.set(HelperCapabilities::fromJson(**capsData));
        } catch (const std::invalid_argument&) {
        }
    }
}

Task<void> DaemonConnection::reconnectAfter(std::weak_ptr<HelperManager> weak, double delaySeconds,
                                            std::shared_ptr<bool> cancelled) {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<MainQueue> queue;
    // Only the clock and the queue are kept during the sleep, so a pending reconnect does not
    // prolong the manager's life.
    if (auto manager = weak.lock()) {
        clock = manager->env_.clock;
        queue = manager->env_.mainQueue;
    } else {
        co_return;
    }
    MainThreadSleep pause(clock, queue, durationFromSeconds(delaySeconds).value_or(Duration::zero()));
    co_await pause;
    auto manager = weak.lock();
    // Cancelling only sets the flag and does not wake the sleep, so it is checked here.
    if (!manager || *cancelled) co_return;
    DaemonConnection& connection = manager->connection_;
    // A link or an unsettled attempt means that something else connected during the sleep; this
    // reconnect then gives way.
    const bool connecting = connection.inFlight_ && !connection.inFlight_->isSettled();
    if (connection.link_ || connecting) co_return;
    auto attempt = failureOf(connection.establish());
    if (const auto failure = co_await attempt) manager->log_.error("reconnect failed: {}", *failure);
}

}  // namespace pelmox
