// Top-up to full: charging is released until the battery reads 100 % (or two hours pass), then
// the limit in force when the top-up began is enforced again. A generation counter lets any
// later command that changes the charging regime supersede a running watcher.

#include "PelmoxHelper/HelperImpl.h"

namespace pelmox {

// Runs a top-up as a chain of steps on the SMC queue. The start command stops limit enforcement
// and the discharge side, resumes charging, saves topUpActive, takes a new generation number,
// replies and arms a repeating timer. Each tick compares its generation with the current one, then
// the battery level, then its own count, and either waits or ends the top-up by restarting
// enforcement. Cancelling clears the same state and takes another generation, so the old watcher
// stops itself at its next tick.
void HelperImpl::releaseLimitUntilFullThenRestore(SuccessReply reply, const CallerIdentity& caller) {
    logCommand("releaseLimitUntilFullThenRestore", caller);
    enqueue(std::move(reply), [](HelperImpl& self, const SuccessReply& reply) { self.startTopUpOnQueue(reply); });
}

void HelperImpl::startTopUpOnQueue(const SuccessReply& reply) {
    // Enforcement stops before charging is resumed, or its next tick could act against the top-up.
    stopPollingLoop();
    const HelperCapabilities caps = currentCapabilities();
    writeDischargeOff(caps);
    disarmClamshellKeepAwake();
    releaseDischargeAssertion();
    if (currentStateSnapshot().forceDischargeActive) {
        mutateState([](HelperState& s) { s.forceDischargeActive = false; });  // no abort sentence
    }
    // A failed write is reported before topUpActive, the generation or the timer is changed here.
    if (const WriteResult failed = writeChargingResume(caps)) {
        reply(false, smcNSError(*failed));
        return;
    }
    settleLeftOverBlock();
    const HelperDate now = nowDate();
    mutateState([&](HelperState& s) {
        s.lastWriteAt = now;
        s.topUpActive = true;
    });
    persistCurrentState();
    const std::uint64_t generation = bumpTopOffGeneration();
    // Success means that charging has been released, not that the battery is full.
    reply(true, std::nullopt);
    scheduleTopOffRestoreLoop(generation);
}

void HelperImpl::scheduleTopOffRestoreLoop(std::uint64_t generation) {
    // The limit is captured once, so whatever changes it later must also take a new generation, or
    // this watcher would restore the old value.
    const std::int64_t restoreLimit = currentStateSnapshot().chargeLimit;
    cancelTopOffRestoreTimer();
    auto timer = std::make_unique<TimerSource>(smcQueue_, clock_);
    // The helper owns the timer, so a strong pointer in its callback would keep both alive.
    std::weak_ptr<HelperImpl> weak = weak_from_this();
    // The count sits behind a pointer because the lambda is not mutable; the first tick passes 1.
    auto ticks = std::make_shared<std::int64_t>(0);
    timer->schedule(pollingInterval, pollingInterval, [weak, generation, restoreLimit, ticks] {
        if (auto self = weak.lock()) self->topOffTick(generation, restoreLimit, ++*ticks);
    });
    timer->resume();
    topOffRestoreTimer_ = std::move(timer);
}

void HelperImpl::topOffTick(std::uint64_t generation, std::int64_t restoreLimit, std::int64_t tickCount) {
    if (currentTopOffGeneration() != generation) {
        log_.notice("top-off restore loop superseded — bailing");
        cancelTopOffRestoreTimer();
        return;
    }
    const auto capacity = currentBatteryCapacityPercent();
    // A missing reading counts as not full, and the tick limit still bounds the wait.
    if (capacity && *capacity >= 100) {
        finishTopUp(restoreLimit);
        log_.notice("top-off complete — restored limit {}", restoreLimit);
        return;
    }
    if (tickCount < topOffTickLimit) return;
    log_.error("top-off restore loop timed out without reaching 100% — restoring limit");
    finishTopUp(restoreLimit);
}

// Without a limit set there is nothing to restore: charging stays with the system.
void HelperImpl::finishTopUp(std::int64_t restoreLimit) {
    // restoreLimit arrives by value, so it stays valid although this drops the timer whose
    // callback supplied it.
    cancelTopOffRestoreTimer();
    mutateState([](HelperState& s) { s.topUpActive = false; });
    persistCurrentState();
    if (currentStateSnapshot().hasLimitSet()) startPollingLoop(restoreLimit);
}

void HelperImpl::cancelTopUp(SuccessReply reply, const CallerIdentity& caller) {
    logCommand("cancelTopUp", caller);
    enqueue(std::move(reply), [](HelperImpl& self, const SuccessReply& reply) {
        // Without a running top-up nothing changes and the reply is still success.
        if (self.currentStateSnapshot().topUpActive) {
            self.bumpTopOffGeneration();
            const std::int64_t limit = self.currentStateSnapshot().chargeLimit;
            const HelperDate now = self.nowDate();
            self.mutateState([&](HelperState& s) {
                s.topUpActive = false;
                s.lastWriteAt = now;
            });
            self.persistCurrentState();
            if (self.currentStateSnapshot().hasLimitSet()) self.startPollingLoop(limit);
        }
        reply(true, std::nullopt);
    });
}

std::uint64_t HelperImpl::currentTopOffGeneration() const {
    std::lock_guard lock(topOffGenerationLock_);
    return topOffGeneration_;
}

void HelperImpl::cancelTopOffRestoreTimer() {
    if (!topOffRestoreTimer_) return;
    topOffRestoreTimer_->cancel();
    topOffRestoreTimer_.reset();
}

}  // namespace pelmox
