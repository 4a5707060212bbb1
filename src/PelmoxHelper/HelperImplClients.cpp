// Client tracking of the helper's command object: a limit is enforced only while a client is
// connected; 30 s after the last one leaves charging goes back to the system. Charging that an
// earlier run may have left held goes back 30 s after boot unless a client set or armed a limit
// by then, whatever connected meanwhile.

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
        if (!self || !self->leftOverBlock_) return;
        self->startLeftOverReleaseTimer(start + self->clientReleaseDelay_);
    });
}

void HelperImpl::noteLeftOverBlock() {
    const HelperState snapshot = currentStateSnapshot();
    // A stored limit says the run before may have held charging; so does an engaged inhibit
    // key, stored limit or not. Without a readable state file, a native limit below 100 is taken
    // for ours too.
    leftOverBlock_ = snapshot.hasLimitSet() || chargeInhibitEngaged() ||
                     (!stateFileLoadedAtBoot_ && nativeLimitBelowFull());
    if (leftOverBlock_) log_.notice("charging may be held by an earlier run — released unless a limit is enforced");
}

void HelperImpl::clientConnectedOnQueue() {
    ++activeClientCount_;
    cancelClientReleaseTimer();
    clientLines_.line(clock_->monotonicNow(), "client connected (count=" + std::to_string(activeClientCount_) + ")");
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
    clientLines_.line(clock_->monotonicNow(), "client disconnected (count=" + std::to_string(activeClientCount_) + ")");
    if (activeClientCount_ == 0) startClientReleaseTimer();
}

void HelperImpl::startClientReleaseTimer() {
    cancelClientReleaseTimer();
    std::weak_ptr<HelperImpl> weak = weak_from_this();
    clientReleaseTimer_ = startOneShot(clock_->monotonicNow() + clientReleaseDelay_, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->cancelClientReleaseTimer();
        if (self->activeClientCount_ == 0) self->suspendEnforcementForNoClient();
    });
}

void HelperImpl::cancelClientReleaseTimer() {
    if (!clientReleaseTimer_) return;
    clientReleaseTimer_->cancel();
    clientReleaseTimer_.reset();
}

// Clients come and go meanwhile: only a limit a client sets (or arms) takes the block over.
void HelperImpl::startLeftOverReleaseTimer(MonotonicTime deadline) {
    std::weak_ptr<HelperImpl> weak = weak_from_this();
    leftOverReleaseTimer_ = startOneShot(deadline, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->leftOverReleaseTimer_.reset();
        self->releaseLeftOverBlock();
    });
}

void HelperImpl::settleLeftOverBlock() {
    leftOverBlock_ = false;
    if (!leftOverReleaseTimer_) return;
    leftOverReleaseTimer_->cancel();
    leftOverReleaseTimer_.reset();
}

void HelperImpl::releaseLeftOverBlock() {
    if (!leftOverBlock_) return;
    const HelperState snapshot = currentStateSnapshot();
    // A loop, a discharge or a top-up holds charging in its own hands now.
    if (pollingTimer_ || snapshot.forceDischargeActive || snapshot.topUpActive) {
        settleLeftOverBlock();
        return;
    }
    log_.notice("no limit enforced since boot — returning charging held by an earlier run to the system");
    resumeNormalCharging(currentCapabilities());
}

// The stored limit, band and lastWriteAt stay, so a returning client re-arms the same limit.
void HelperImpl::suspendEnforcementForNoClient() {
    const HelperState snapshot = currentStateSnapshot();
    // A running top-up has stopped the loop but still holds charging in its own hands.
    const bool enforcing = pollingTimer_ != nullptr || snapshot.forceDischargeActive || snapshot.topUpActive;
    if (!enforcing && !leftOverBlock_) {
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
    resumeNormalCharging(caps);
}

void HelperImpl::resumeNormalCharging(const HelperCapabilities& caps) {
    reportEnforcement("resume", writeChargingResume(caps));
    settleLeftOverBlock();
    mutateState([](HelperState& s) {
        s.forceDischargeActive = false;
        s.heatPauseActive = false;
        s.topUpActive = false;
    });
    persistCurrentState();
}

std::unique_ptr<TimerSource> HelperImpl::startOneShot(MonotonicTime deadline, std::function<void()> fire) {
    auto timer = std::make_unique<TimerSource>(smcQueue_, clock_);
    const Duration delay = std::max(deadline - clock_->monotonicNow(), Duration::zero());
    timer->schedule(delay, Duration::zero(), std::move(fire));
    timer->resume();
    return timer;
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
