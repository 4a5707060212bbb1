// Client tracking of the helper's command object: a limit is enforced only while a client is
// connected; 30 s after the last one leaves (or after a boot that no client follows) charging
// goes back to the system.

#include <algorithm>

#include "PelmoxHelper/HelperImpl.h"
#include "PelmoxHelper/SMCKeyTable.h"

namespace pelmox {

void HelperImpl::clientDidConnect() {
    std::weak_ptr<HelperImpl> weak = weak_from_this();
    smcQueue_.async([weak] {
        if (auto self = weak.lock()) self->clientConnectedOnQueue();
    });
}

void HelperImpl::clientDidDisconnect() {
    std::weak_ptr<HelperImpl> weak = weak_from_this();
    smcQueue_.async([weak] {
        if (auto self = weak.lock()) self->clientDisconnectedOnQueue();
    });
}

void HelperImpl::noClientSince(MonotonicTime start) {
    std::weak_ptr<HelperImpl> weak = weak_from_this();
    smcQueue_.async([weak, start] {
        auto self = weak.lock();
        if (!self || self->activeClientCount_ > 0) return;
        self->startClientReleaseTimer(start + self->clientReleaseDelay_, true);
    });
}

void HelperImpl::clientConnectedOnQueue() {
    ++activeClientCount_;
    cancelClientReleaseTimer();
    log_.notice("client connected (count={})", activeClientCount_);
    if (pollingTimer_) return;
    const HelperState snapshot = currentStateSnapshot();
    if (!snapshot.hasLimitSet()) return;
    // A running top-up re-arms the loop itself when it ends.
    if (snapshot.topUpActive) return;
    log_.notice("client connect — arming polling loop at limit={}", snapshot.chargeLimit);
    startPollingLoop(snapshot.chargeLimit);
}

void HelperImpl::clientDisconnectedOnQueue() {
    activeClientCount_ = std::max<std::int64_t>(activeClientCount_ - 1, 0);
    log_.notice("client disconnected (count={})", activeClientCount_);
    if (activeClientCount_ == 0) startClientReleaseTimer(clock_->monotonicNow() + clientReleaseDelay_, false);
}

void HelperImpl::startClientReleaseTimer(MonotonicTime deadline, bool sinceBoot) {
    cancelClientReleaseTimer();
    auto timer = std::make_unique<TimerSource>(smcQueue_, clock_);
    const Duration delay = std::max(deadline - clock_->monotonicNow(), Duration::zero());
    std::weak_ptr<HelperImpl> weak = weak_from_this();
    timer->schedule(delay, Duration::zero(), [weak, sinceBoot] {
        auto self = weak.lock();
        if (!self) return;
        self->cancelClientReleaseTimer();
        if (self->activeClientCount_ == 0) self->suspendEnforcementForNoClient(sinceBoot);
    });
    timer->resume();
    clientReleaseTimer_ = std::move(timer);
}

void HelperImpl::cancelClientReleaseTimer() {
    if (!clientReleaseTimer_) return;
    clientReleaseTimer_->cancel();
    clientReleaseTimer_.reset();
}

// The stored limit, band and lastWriteAt stay, so a returning client re-arms the same limit.
void HelperImpl::suspendEnforcementForNoClient(bool sinceBoot) {
    const HelperState snapshot = currentStateSnapshot();
    // A running top-up has stopped the loop but still holds charging in its own hands.
    const bool enforcing = pollingTimer_ != nullptr || snapshot.forceDischargeActive || snapshot.topUpActive;
    // No loop has run since boot, but the run before may have left charging paused: a stored
    // limit says so, and so does an engaged inhibit key, stored limit or not. Without a readable
    // state file, a native limit below 100 is taken for ours too.
    const bool leftOverFromEarlierRun =
        sinceBoot && (snapshot.hasLimitSet() || chargeInhibitEngaged() ||
                      (!stateFileLoadedAtBoot_ && nativeLimitBelowFull()));
    if (!enforcing && !leftOverFromEarlierRun) {
        if (clamshellKeepAwakeArmed_) {
            log_.notice("client gone with keep-awake armed but nothing enforcing — disarming");
            disarmClamshellKeepAwake();
        }
        log_.notice("client gone — nothing to suspend (no active limit)");
        return;
    }
    if (snapshot.forceDischargeActive && clamshellKeepAwakeArmed_) {
        log_.notice("client gone but armed clamshell discharge active — keeping enforcement (bounded by "
                    "target/floor/max-duration)");
        return;
    }
    log_.notice("all clients gone — suspending enforcement, resuming normal charging (saved limit={} retained)",
                snapshot.chargeLimit);
    bumpTopOffGeneration();
    cancelTopOffRestoreTimer();
    stopPollingLoop();
    const HelperCapabilities caps = currentCapabilities();
    disarmClamshellKeepAwake();
    writeDischargeOff(caps);
    releaseDischargeAssertion();
    reportEnforcement("resume", writeChargingResume(caps));
    mutateState([](HelperState& s) {
        s.forceDischargeActive = false;
        s.heatPauseActive = false;
        s.topUpActive = false;
    });
    persistCurrentState();
}

bool HelperImpl::nativeLimitBelowFull() {
    if (!nativeChargeBackend_) return false;
    try {
        return nativeChargeBackend_->readLimit() < 100;
    } catch (const PowerUIChargeBackend::BackendError&) {
        return false;  // unreadable: setting it would fail as well
    }
}

bool HelperImpl::chargeInhibitEngaged() {
    for (const std::string_view key : {"CHTE", "CH0B", "CH0C"}) {
        const auto read = writer_.readKey(key);
        if (read.error) continue;  // not on this Mac, or unreadable
        if (!SMCWriter::matches(read.bytes, smcKeyValues(key).release)) return true;
    }
    return false;
}

}  // namespace pelmox
