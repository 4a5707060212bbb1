// Whether the helper is alive and current: budgeted and periodic pings, the state refresh with
// its reply limits, the version floor and the repair of a stale helper binary, and the bodies
// of the tasks the connection machinery starts (approval poll tick, reconnect, automatic reset).

#include <algorithm>

#include "Platform/System/HelperServiceController.h"
#include "Services/HelperClient/HelperManager.h"
#include "Services/HelperClient/HelperVersionPolicy.h"
#include "Services/HelperClient/LaunchdOverride.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

// The limit applies to each request. refreshHelperState() sends two in a row, so it can take up to
// about ten seconds.
constexpr auto replyLimit = std::chrono::seconds(5);
constexpr double pingPauseSeconds = 0.4;

double secondsBetween(MonotonicTime from, MonotonicTime to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

// The helper is taken by reference, so the caller must keep it alive until the task has ended.
// Seconds that cannot be converted become a zero timeout.
Task<bool> HelperManager::pingWithTimeout(const HelperProxy& helper, double seconds) {
    const Duration timeout = durationFromSeconds(seconds).value_or(Duration::zero());
    std::function<void(std::function<void(std::uint64_t)>)> send = [helper](std::function<void(std::uint64_t)> done) {
        helper.ping(std::move(done));
    };
    auto reply = awaitReply<std::uint64_t>(env_.clock, env_.mainQueue, timeout, std::move(send));
    const auto answer = co_await reply;
    co_return answer.has_value();
}

// Pings until one is answered, the budget is used up or this very link is interrupted. The link
// passed in serves only to recognise the interruption; the pings go to whatever connection_ holds
// at the time.
Task<bool> HelperManager::pingWithBudget(double totalSeconds, std::shared_ptr<HelperLink> attempt) {
    auto self = shared_from_this();
    // A std::function, not a lambda: a local type kept across a suspension has no linkage.
    const std::function<bool()> interrupted = [this, &attempt] {
        return attempt && interruptedConnection_.lock() == attempt;
    };
    const MonotonicTime start = env_.clock->monotonicNow();
    const MonotonicTime deadline = start + durationFromSeconds(totalSeconds).value_or(Duration::zero());
    // A budget of zero ends here without sending a ping.
    if (env_.clock->monotonicNow() >= deadline) co_return false;
    for (;;) {
        const double remaining = secondsBetween(env_.clock->monotonicNow(), deadline);
        // Read anew in each round, since an invalidation can clear it during a suspension. Without
        // a connection the loop only pauses until the deadline.
        if (connection_) {
            // The raw link, not the public proxy (withheld until enabled); its errors show only
            // as a missing reply.
            const HelperProxy helper(connection_, {});
            // Each ping waits between 0.5 and 2 seconds: with 10 seconds left it waits 2, with 1.3
            // left 1.3, and with 0.1 left still 0.5. The last ping can therefore run slightly past
            // the deadline.
            if (co_await pingWithTimeout(helper, std::clamp(remaining, 0.5, 2.0))) co_return true;
        }
        if (env_.clock->monotonicNow() >= deadline || interrupted()) co_return false;
        co_await sleepSeconds(pingPauseSeconds);
        // Checked again after the pause, because the deadline or an interruption may have come
        // while it slept.
        if (env_.clock->monotonicNow() >= deadline || interrupted()) co_return false;
    }
}

// Asks for state and capabilities separately, so a missing or unreadable reply to one does not
// hold back the other. What could not be read keeps its previous value.
Task<void> HelperManager::refreshHelperState() {
    auto self = shared_from_this();
    const auto helper = proxy();
    if (!helper) co_return;
    // Remembered to detect a replaced or closed connection after the two waits. Without the check
    // below, a late reply would refill the values that teardownConnection() had cleared.
    const auto link = connection_;
    using Data = std::optional<nlohmann::json>;
    std::function<void(std::function<void(Data)>)> askState = [helper](std::function<void(Data)> done) {
        helper->getState(std::move(done));
    };
    std::function<void(std::function<void(Data)>)> askCapabilities = [helper](std::function<void(Data)> done) {
        helper->capabilities(std::move(done));
    };
    auto stateReply = awaitReply<Data>(env_.clock, env_.mainQueue, replyLimit, std::move(askState));
    const auto stateData = co_await stateReply;
    auto capsReply = awaitReply<Data>(env_.clock, env_.mainQueue, replyLimit, std::move(askCapabilities));
    const auto capsData = co_await capsReply;
    // Replies that outlived their connection describe a helper that is gone.
    if (connection_ != link) co_return;
    // There are two levels of empty: no reply within the limit, and a reply without data. Both
    // leave the current state as it is.
    if (stateData && *stateData) {
        try {
            applyHelperState(HelperState::fromJson(**stateData, HelperState::DateForm::referenceSeconds));
        } catch (const std::invalid_argument&) {
        }
    }
    if (capsData && *capsData) {
        try {
            capabilities.set(HelperCapabilities::fromJson(**capsData));
        } catch (const std::invalid_argument&) {
        }
    }
}

void HelperManager::applyHelperState(const HelperState& state) {
    // Stored first because reconcileSailingBand() reads the helper's band from here.
    helperState.set(state);
    reconcileSailingBand();
    const bool current = versionAtLeast(state.helperVersion, helperVersionFloor);
    // Acting only on a change keeps the periodic refresh from logging the same outdated version
    // each time.
    if (helperOutdated.get() != !current) {
        helperOutdated.set(!current);
        if (!current) {
            log_.fault("helper version {} is below floor {} — stale binary still running after app update",
                       state.helperVersion.value_or("pre-handshake"), std::string(helperVersionFloor));
        }
    }
    // staleRepair_ chooses the next repair step from this result and the current time. No action
    // means there is nothing to do for this state.
    const auto action = staleRepair_.next(!current, env_.clock->monotonicNow());
    if (!action) return;
    switch (*action) {
        case StaleHelperAction::settle:
            if (staleHelperPhase.get() != StaleHelperPhase::none) {
                log_.notice("helper version {} satisfies floor — stale-helper refresh complete",
                            state.helperVersion.value_or("?"));
                staleHelperPhase.set(StaleHelperPhase::none);
            }
            break;
        case StaleHelperAction::restart:
            restartStaleHelper();
            break;
        case StaleHelperAction::reset:
            // Noted before the reset is spawned, so a state that arrives in the meantime is judged
            // with the reset already requested. The reset is spawned because it tears down the
            // connection this refresh is still using.
            staleRepair_.resetRequested();
            staleHelperPhase.set(StaleHelperPhase::resetting);
            log_.notice("helper still outdated after restart — re-registering the daemon");
            spawnOnMain(env_.mainQueue, reregisterStaleHelper(weak_from_this()));
            break;
        case StaleHelperAction::giveUp:
            // The phase marks the failure as already reported, so later refreshes do not log it
            // again.
            if (staleHelperPhase.get() == StaleHelperPhase::failed) break;
            log_.fault("helper still outdated after restart and reset — leaving warning in place");
            staleHelperPhase.set(StaleHelperPhase::failed);
            break;
    }
}

void HelperManager::reconcileSailingBand() {
    const auto state = helperState.get();
    if (!state || !connection_ || !controlAvailable()) return;
    // The clamped value is the one compared, sent and recorded, and the narrowing to eight bits
    // below relies on these limits.
    const std::int64_t wanted = std::clamp<std::int64_t>(env_.settings->settings.get().batteryControlSailingBand,
                                                         sailingBandLowest, sailingBandHighest);
    if (!sailingBand_.needsSending(wanted, state->sailingBand, connection_)) return;
    const auto helper = proxy();
    if (!helper) return;
    // Recorded together with the connection before the request goes out. A successful answer
    // triggers a refresh that leads back into this function, where needsSending() is asked again.
    sailingBand_.sent(wanted, connection_);
    log_.notice("sending sailing band {} (helper holds {})", wanted, state->sailingBand);
    const std::weak_ptr<HelperManager> weak = weak_from_this();
    const auto queue = env_.mainQueue;
    helper->setSailingBand(static_cast<std::uint8_t>(wanted), [weak, queue](bool success, std::optional<HelperErrorInfo> error) {
        queue->post([weak, success, error = std::move(error)] {
            auto manager = weak.lock();
            if (!manager) return;
            if (!success) {
                manager->log_.error("sailing band not taken: {}", error ? error->message : std::string("no answer"));
                return;
            }
            if (manager->hasProxy()) manager->refreshHelperStateNow();
        });
    });
}

// The phase must be set before the helper is asked to quit: handleInvalidation() reads it to
// choose a reconnect over a plain status refresh. With the counter at zero, that reconnect starts
// with the 11-second delay.
void HelperManager::restartStaleHelper() {
    staleRepair_.restartRequested(env_.clock->monotonicNow());
    staleHelperPhase.set(StaleHelperPhase::restarting);
    reconnectAttempt_ = 0;
    log_.notice("asking outdated helper to quit so launchd respawns the updated binary");
    options_.staleHelperQuitter(*this);
}

// Takes a weak reference so that waiting in the queue does not keep the manager alive; once
// running, the coroutine holds it until the end.
Task<void> HelperManager::reregisterStaleHelper(std::weak_ptr<HelperManager> weak) {
    auto manager = weak.lock();
    if (!manager) co_return;
    auto reset = failureOf(manager->resetHelper());
    if (const auto failure = co_await reset) {
        manager->log_.error("stale-helper reset failed: {}", *failure);
        co_return;
    }
    // Without approval there is no daemon to connect to yet, so the reconnect is left out.
    if (manager->status.get().kind == HelperStatus::Kind::requiresApproval) co_return;
    co_await manager->options_.staleHelperReconnector(manager);
}

Task<void> HelperManager::pingTick(std::weak_ptr<HelperManager> weak) {
    auto manager = weak.lock();
    if (!manager) co_return;
    if (co_await manager->ping()) {
        // Only misses in a row count: a miss, an answer and another miss leave the counter at 1
        // and the connection open.
        manager->pingMisses_ = 0;
        co_await manager->refreshHelperState();
        co_return;
    }
    manager->pingMisses_ += 1;
    if (manager->pingMisses_ >= 2) {
        manager->log_.notice("ping missed twice — tearing down connection");
        // Handled like a dead channel, so status falls back to what the service registration says.
        manager->handleInvalidation();
    }
}

Task<void> HelperManager::approvalPollTick(std::weak_ptr<HelperManager> weak) {
    auto manager = weak.lock();
    if (!manager) co_return;
    const HelperServiceStatus daemon = manager->options_.serviceFactory()->status();
    manager->rawDaemonStatus.set(daemon);
    if (daemon != HelperServiceStatus::enabled) co_return;
    manager->log_.notice("approval landed — establishing connection");
    // Stopped before connecting, because the attempt suspends and a further tick would see enabled
    // again and start the same work.
    manager->stopApprovalPoll();
    auto attempt = failureOf(manager->establishConnection());
    if (const auto failure = co_await attempt) manager->log_.error("post-approval connect failed: {}", *failure);
}

// Holds only the clock and the queue during the pause, not the manager, so a wait of up to 44
// seconds does not prolong its life.
Task<void> HelperManager::reconnectAfter(std::weak_ptr<HelperManager> weak, double delaySeconds,
                                         std::shared_ptr<bool> cancelled) {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<MainQueue> queue;
    if (auto manager = weak.lock()) {
        clock = manager->env_.clock;
        queue = manager->env_.mainQueue;
    } else {
        co_return;
    }
    MainThreadSleep pause(clock, queue, durationFromSeconds(delaySeconds).value_or(Duration::zero()));
    co_await pause;
    auto manager = weak.lock();
    // Everything is checked after the pause, since the manager may be gone, the reconnect
    // cancelled, or a connection made or begun by another path.
    if (!manager || *cancelled) co_return;
    const bool connecting = manager->inFlightConnect_ && !manager->inFlightConnect_->isSettled();
    if (manager->connection_ || connecting) co_return;
    auto attempt = failureOf(manager->establishConnection());
    if (const auto failure = co_await attempt) manager->log_.error("reconnect failed: {}", *failure);
}

// Runs the one reset that handleFirstPingFailure() allows, then either reconnects or sorts the
// failure into a refused registration, which stops further reconnects, and other errors, which are
// only reported.
Task<void> HelperManager::automaticReset(std::shared_ptr<HelperManager> self) {
    std::exception_ptr failure;
    try {
        co_await self->resetHelper();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The reset does not connect by itself; with the daemon allowed, connect once more. A
        // second failure then finds the reset already tried and reports it instead of looping.
        if (self->rawDaemonStatus.get() == HelperServiceStatus::enabled) {
            // Not interactive, so a launchd override met here ends in an error instead of a
            // request for elevation.
            auto reconnect = failureOf(self->enable(false));
            if (const auto reconnectFailure = co_await reconnect) {
                self->log_.error("reconnect after auto-reset failed: {}", *reconnectFailure);
            }
        }
        co_return;
    }
    std::string description = "unknown error";
    bool wedged = false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        description = error.what();
        wedged = ServiceManagementError::isOperationNotPermitted(error);
    } catch (...) {
    }
    self->log_.fault("auto-reset failed: {}", description);
    if (wedged) {
        const bool overrideFound = self->options_.launchdOverrideProbe && self->options_.launchdOverrideProbe();
        self->launchdOverrideDetected.set(overrideFound);
        self->log_.fault(
            "BTM wedge detected — SMAppService rejected re-register with 'Operation not permitted' (launchd "
            "disable override: {}). Halting reconnect loop.",
            overrideFound);
        // While this is set, handleInterruption() tears down without scheduling a reconnect.
        // performEstablishConnection() clears it once a ping is answered.
        self->requiresFullBTMReset.set(true);
        // The waiting task shares this flag, so it has to be set before the reference is dropped;
        // dropping alone would let the reconnect go ahead.
        if (self->reconnectTask_) *self->reconnectTask_ = true;
        self->reconnectTask_.reset();
        self->stopApprovalPoll();
        self->status.set(HelperStatus::error(overrideFound ? LaunchdOverride::errorMessage() : btmRejectedMessage));
        co_return;
    }
    self->status.set(HelperStatus::error(autoResetFailedMessage));
    self->openLoginItems();
}

}  // namespace pelmox
