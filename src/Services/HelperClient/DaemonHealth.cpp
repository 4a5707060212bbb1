/*
 * Judges whether the connected helper still answers and is new enough, and acts when it is not. A
 * repeating ping feeds a miss counter: an answer leads to a state refresh, while a second miss in
 * a row invalidates the connection. Decoded states enter through applyHelperState, which publishes
 * them, sends the sailing band if the helper holds another one, and asks the stale-helper repair
 * for its next step. That step can be a restart, a re-registration or giving up, with the progress
 * shown in staleHelperPhase. Work started from timers or spawned later takes the manager weakly
 * and locks it for its own run.
 */
#include "Services/HelperClient/DaemonHealth.h"

#include <algorithm>

#include "Services/HelperClient/HelperManager.h"
#include "Services/HelperClient/HelperVersionPolicy.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

constexpr double pingPauseSeconds = 0.4;

double secondsBetween(MonotonicTime from, MonotonicTime to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

DaemonHealth::DaemonHealth(HelperManager& manager)
    : manager_(manager),
      pingTimer_(manager.env_.clock, manager.env_.mainQueue),
      staleRepair_(manager.options_.staleRestartTimeout, manager.log_) {}

// A number of seconds that cannot be converted becomes a zero timeout. Only the arrival of a reply
// counts; the number it carries is dropped.
Task<bool> DaemonHealth::pingWithTimeout(const HelperProxy& helper, double seconds) {
    const Duration timeout = durationFromSeconds(seconds).value_or(Duration::zero());
    std::function<void(std::function<void(std::uint64_t)>)> send = [helper](std::function<void(std::uint64_t)> done) {
        helper.ping(std::move(done));
    };
    auto reply = awaitReply<std::uint64_t>(manager_.env_.clock, manager_.env_.mainQueue, timeout, std::move(send));
    const auto answer = co_await reply;
    co_return answer.has_value();
}

Task<bool> DaemonHealth::pingWithBudget(double totalSeconds, std::shared_ptr<HelperLink> attempt) {
    // Keeps the manager alive across the pings and pauses below.
    auto self = manager_.shared_from_this();
    const auto& clock = manager_.env_.clock;
    const MonotonicTime start = clock->monotonicNow();
    const MonotonicTime deadline = start + durationFromSeconds(totalSeconds).value_or(Duration::zero());
    // A zero or unconvertible budget ends here, before any ping is sent.
    if (clock->monotonicNow() >= deadline) co_return false;
    for (;;) {
        const double remaining = secondsBetween(clock->monotonicNow(), deadline);
        if (const auto link = manager_.connection_.link()) {
            // The raw link, not the public proxy (withheld until enabled); its errors show only
            // as a missing reply.
            const HelperProxy helper(link, {});
            // One ping waits between 0.5 and 2 seconds. With 10 seconds left it gets 2, with 1.2
            // left it gets 1.2, and with 0.1 left it still gets 0.5, so the last ping may end
            // shortly after the deadline.
            if (co_await pingWithTimeout(helper, std::clamp(remaining, 0.5, 2.0))) co_return true;
        }
        // Tested both before and after the pause, because the budget can run out or the attempt be
        // interrupted during either wait. While there is no link, the loop only sleeps and looks
        // again.
        if (clock->monotonicNow() >= deadline || manager_.connection_.wasInterrupted(attempt)) co_return false;
        co_await manager_.sleepSeconds(pingPauseSeconds);
        if (clock->monotonicNow() >= deadline || manager_.connection_.wasInterrupted(attempt)) co_return false;
    }
}

Task<bool> DaemonHealth::ping() {
    const auto helper = manager_.proxy();
    if (!helper) co_return false;
    co_return co_await pingWithTimeout(*helper, 5.0);
}

void DaemonHealth::startPingTimer() {
    stopPingTimer();
    pingMisses_ = 0;
    // An inactive application gets no new timer, but the earlier one is already stopped and the
    // miss count cleared. setApplicationActive only stores the flag, which is read here.
    if (!applicationActive_) return;
    const std::weak_ptr<HelperManager> weak = manager_.weak_from_this();
    const auto queue = manager_.env_.mainQueue;
    pingTimer_.start(30.0, [weak, queue] { spawnOnMain(queue, pingTick(weak)); });
}

Task<void> DaemonHealth::pingTick(std::weak_ptr<HelperManager> weak) {
    auto manager = weak.lock();
    if (!manager) co_return;
    // The locked manager owns this object, so the reference stays valid across the awaits.
    DaemonHealth& health = manager->health_;
    if (co_await health.ping()) {
        health.pingMisses_ = 0;
        co_await manager->connection_.refreshState();
        co_return;
    }
    health.pingMisses_ += 1;
    // A single miss is forgiven, and the next answer clears the count. A tick that finds no proxy
    // counts as a miss too, since ping returns false for it.
    if (health.pingMisses_ >= 2) {
        manager->log_.notice("ping missed twice — tearing down connection");
        manager->connection_.handleInvalidation();
    }
}

void DaemonHealth::applyHelperState(const HelperState& state) {
    HelperManager& m = manager_;
    // Published first because reconcileSailingBand reads the band back from helperState.
    m.helperState.set(state);
    reconcileSailingBand();
    const bool current = versionAtLeast(state.helperVersion, helperVersionFloor);
    // Set only on a change, so the fault is logged when the helper is first found outdated and not
    // again with each refreshed state.
    if (m.helperOutdated.get() != !current) {
        m.helperOutdated.set(!current);
        if (!current) {
            m.log_.fault("helper version {} is below floor {} — stale binary still running after app update",
                         state.helperVersion.value_or("pre-handshake"), std::string(helperVersionFloor));
        }
    }
    const auto action = staleRepair_.next(!current, m.env_.clock->monotonicNow());
    if (!action) return;
    switch (*action) {
        case StaleHelperAction::settle:
            if (m.staleHelperPhase.get() != StaleHelperPhase::none) {
                m.log_.notice("helper version {} satisfies floor — stale-helper refresh complete",
                              state.helperVersion.value_or("?"));
                m.staleHelperPhase.set(StaleHelperPhase::none);
            }
            break;
        case StaleHelperAction::restart:
            restartStaleHelper();
            break;
        case StaleHelperAction::reset:
            // Noted before the task is spawned, so the repair knows of the reset before another
            // state is applied.
            staleRepair_.resetRequested();
            m.staleHelperPhase.set(StaleHelperPhase::resetting);
            m.log_.notice("helper still outdated after restart — re-registering the daemon");
            spawnOnMain(m.env_.mainQueue, reregisterStaleHelper(m.weak_from_this()));
            break;
        case StaleHelperAction::giveUp:
            // Once the phase is failed, later outdated states do not log the fault again.
            if (m.staleHelperPhase.get() == StaleHelperPhase::failed) break;
            m.log_.fault("helper still outdated after restart and reset — leaving warning in place");
            m.staleHelperPhase.set(StaleHelperPhase::failed);
            break;
    }
}

void DaemonHealth::reconcileSailingBand() {
    HelperManager& m = manager_;
    const auto state = m.helperState.get();
    const auto link = m.connection_.link();
    if (!state || !link || !m.controlAvailable()) return;
    // Clamped before the comparison, so a setting outside the bounds is compared and sent as the
    // nearest bound.
    const std::int64_t wanted =
        std::clamp<std::int64_t>(m.env_.settings->settings.snapshot()->batteryControlSailingBand,
                                 HelperManager::sailingBandLowest, HelperManager::sailingBandHighest);
    if (!sailingBand_.needsSending(wanted, state->sailingBand, link)) return;
    const auto helper = m.proxy();
    if (!helper) return;
    // Recorded before the call goes out, so a state that arrives while the reply is pending does
    // not send the same value over the same link again.
    sailingBand_.sent(wanted, link);
    m.log_.notice("sending sailing band {} (helper holds {})", wanted, state->sailingBand);
    const std::weak_ptr<HelperManager> weak = m.weak_from_this();
    const auto queue = m.env_.mainQueue;
    helper->setSailingBand(static_cast<std::uint8_t>(wanted), [weak, queue](bool success, std::optional<HelperErrorInfo> error) {
        // The reply hops to the main queue before touching the manager, which belongs to the main
        // thread, and the weak pointer is locked there because the manager may be gone by then.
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

void DaemonHealth::restartStaleHelper() {
    HelperManager& m = manager_;
    // The request is noted with its time before the helper is asked to quit, since quitting ends
    // the connection and the repair is told of that as well.
    staleRepair_.restartRequested(m.env_.clock->monotonicNow());
    m.staleHelperPhase.set(StaleHelperPhase::restarting);
    m.connection_.resetReconnectAttempts();
    m.log_.notice("asking outdated helper to quit so launchd respawns the updated binary");
    m.options_.staleHelperQuitter(m);
}

Task<void> DaemonHealth::reregisterStaleHelper(std::weak_ptr<HelperManager> weak) {
    auto manager = weak.lock();
    if (!manager) co_return;
    auto reset = failureOf(manager->resetHelper());
    if (const auto failure = co_await reset) {
        manager->log_.error("stale-helper reset failed: {}", *failure);
        co_return;
    }
    // A registration that waits for approval cannot be connected to yet; approvalPollTick connects
    // once it turns enabled.
    if (manager->status.get().kind == HelperStatus::Kind::requiresApproval) co_return;
    co_await manager->options_.staleHelperReconnector(manager);
}

}  // namespace pelmox
