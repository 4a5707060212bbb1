/*
 * Turns the number of connected clients into starting and suspending charge enforcement. A connect
 * cancels a pending release and re-arms the loop from the stored limit; the disconnect that brings
 * the count to zero starts a one-shot timer, which suspends enforcement if the count is still zero
 * when it fires. A discharge that ends with no client and no timer pending takes the same suspend
 * path at once. A block left by an earlier run has its own due time and release path, independent
 * of the count.
 */
#include "PelmoxHelper/HelperClients.h"

#include <algorithm>
#include <string>

namespace pelmox {

HelperClients::HelperClients(HelperContext& context, HelperStateStore& store, ChargeControlKeys& keys,
                             ClamshellKeepAwake& clamshell, ChargeLimitEnforcer& charge, ForceDischarge& discharge,
                             TopUpToFull& topUp, TopUpGeneration& topUps, LeftOverChargeBlock& leftOver,
                             Duration releaseDelay)
    : context_(context),
      store_(store),
      keys_(keys),
      clamshell_(clamshell),
      charge_(charge),
      discharge_(discharge),
      topUp_(topUp),
      topUps_(topUps),
      leftOver_(leftOver),
      releaseDelay_(releaseDelay),
      lines_(context.log, HelperLogThrottle::connections()) {}

void HelperClients::connected() {
    ++count_;
    cancelReleaseTimer();
    lines_.line(context_.clock->monotonicNow(), "client connected (count=" + std::to_string(count_) + ")");
    // A client that returns before the release timer fires finds the loop still running, and it is
    // not started a second time.
    if (charge_.isRunning()) return;
    const HelperState snapshot = store_.snapshot();
    if (!snapshot.hasLimitSet()) return;
    // A running top-up re-arms the loop itself when it ends.
    if (snapshot.topUpActive) return;
    context_.log.notice("client connect — arming polling loop at limit={}", snapshot.chargeLimit);
    charge_.start(snapshot.chargeLimit);
}

void HelperClients::disconnected() {
    // An unmatched disconnect must not push the count to -1: the next connect would then bring it
    // only to 0, and dischargeStoppedByItself() would take that client for absent.
    count_ = std::max<std::int64_t>(count_ - 1, 0);
    lines_.line(context_.clock->monotonicNow(), "client disconnected (count=" + std::to_string(count_) + ")");
    if (count_ == 0) startReleaseTimer();
}

void HelperClients::noClientSince(MonotonicTime start) {
    if (!leftOver_.isHeld()) return;
    // Clients come and go meanwhile: only a limit a client sets (or arms) takes the block over.
    leftOver_.releaseAt(start + releaseDelay_, [this] { releaseLeftOverBlock(); });
}

void HelperClients::dischargeStoppedByItself() {
    // While the release timer is pending, its callback does the suspending, so a returning client
    // keeps the full delay. With no timer and no client, nothing else would hand charging back.
    if (count_ == 0 && !releaseTimer_) suspendEnforcement();
}

void HelperClients::startReleaseTimer() {
    cancelReleaseTimer();
    // A negative delay counts as zero, and the zero interval makes the timer fire once.
    releaseTimer_ = context_.startTimer(std::max(releaseDelay_, Duration::zero()), Duration::zero(), [this] {
        // A fired timer must not stay in releaseTimer_: dischargeStoppedByItself() reads a set
        // pointer as a release still to come and would do nothing.
        cancelReleaseTimer();
        if (count_ == 0) suspendEnforcement();
    });
}

void HelperClients::cancelReleaseTimer() {
    if (!releaseTimer_) return;
    releaseTimer_->cancel();
    releaseTimer_.reset();
}

// The stored limit, band and lastWriteAt stay, so a returning client re-arms the same limit.
void HelperClients::suspendEnforcement() {
    const HelperState snapshot = store_.snapshot();
    // A running top-up has stopped the loop but still holds charging in its own hands.
    const bool enforcing = charge_.isRunning() || snapshot.forceDischargeActive || snapshot.topUpActive;
    // A held left-over block is reason enough to go on: nothing enforces a limit, yet charging
    // still has to be returned.
    if (!enforcing && !leftOver_.isHeld()) {
        if (clamshell_.isArmed()) {
            context_.log.notice("client gone with keep-awake armed but nothing enforcing — disarming");
            clamshell_.disarm();
        }
        context_.log.notice("client gone — nothing to suspend (no active limit)");
        return;
    }
    // Such a discharge outlives its clients. When it ends by itself, dischargeStoppedByItself()
    // calls this method again to hand charging back.
    if (snapshot.forceDischargeActive && clamshell_.isArmed()) {
        context_.log.notice("client gone but armed clamshell discharge active — keeping enforcement (bounded by "
                            "target/floor/max-duration)");
        return;
    }
    context_.log.notice(
        "all clients gone — suspending enforcement, resuming normal charging (saved limit={} retained)",
        snapshot.chargeLimit);
    // The top-up and the loop end first, so neither is still at work on charging when the last
    // step gives it back to the system.
    topUps_.supersede();
    topUp_.stopWatching();
    charge_.stop();
    const HelperCapabilities caps = keys_.capabilities();
    clamshell_.disarm();
    keys_.writeDischargeOff(caps);
    discharge_.releaseAssertion();
    charge_.returnChargingToSystem(caps);
}

void HelperClients::releaseLeftOverBlock() {
    if (!leftOver_.isHeld()) return;
    const HelperState snapshot = store_.snapshot();
    // A loop, a discharge or a top-up holds charging in its own hands now.
    if (charge_.isRunning() || snapshot.forceDischargeActive || snapshot.topUpActive) {
        // Only the left-over block is settled here. Returning charging to the system would undo
        // the hold of whatever is enforcing now.
        leftOver_.settle();
        return;
    }
    context_.log.notice("no limit enforced since boot — returning charging held by an earlier run to the system");
    charge_.returnChargingToSystem(keys_.capabilities());
}

}  // namespace pelmox
