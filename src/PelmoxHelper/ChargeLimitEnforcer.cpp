/*
 * Holds the battery at the stored limit with a repeating timer. Each tick reads the sensors, lets
 * ChargeGatePolicy choose an action and writes it through the charge-control keys, whose read-back
 * result lands in the store as lastWriteVerified. setLimit persists the limit, arms the timer and
 * then runs one tick itself, so that its reply can report that tick's result. While
 * forceDischargeActive is set, ticks go to the discharge callback and the policy is not consulted.
 */
#include "PelmoxHelper/ChargeLimitEnforcer.h"

#include "PelmoxHelper/ChargeGatePolicy.h"

namespace pelmox {

ChargeLimitEnforcer::ChargeLimitEnforcer(HelperContext& context, HelperStateStore& store, ChargeControlKeys& keys,
                                         const HelperSensors& sensors, LeftOverChargeBlock& leftOver,
                                         TopUpGeneration& topUps, std::function<void(std::int64_t)> dischargeTick)
    : context_(context),
      store_(store),
      keys_(keys),
      sensors_(sensors),
      leftOver_(leftOver),
      topUps_(topUps),
      dischargeTick_(std::move(dischargeTick)) {}

void ChargeLimitEnforcer::setLimit(std::int64_t percent, const HelperSuccessReply& reply) {
    if (!keys_.canControlCharging(keys_.capabilities())) {
        context_.log.error("setChargeLimit({}) refused — no charge-control keys and no system charge limit", percent);
        reply(false, helperError(PelmoxHelperError::codeUnsupportedCapability, unsupportedMessage));
        return;
    }
    topUps_.supersede();
    const HelperDate now = context_.nowDate();
    store_.mutate([&](HelperState& s) {
        s.chargeLimit = percent;
        s.chargeLimitSet = true;
        s.lastWriteAt = now;
        s.heatPauseActive = false;
        s.topUpActive = false;
    });
    store_.persist();
    // The timer has to exist before the tick below: at 100 % a verified tick calls stop(), which
    // must cancel this new timer. In the reverse order the loop would keep running after charging
    // went back to the system.
    start(percent, pollingInterval);  // this block runs the first tick itself
    const TickOutcome first = enforceOnce(percent);
    if (first.failure) {
        reply(false, first.failure->helperError());
        return;
    }
    // The flag counts only when this tick wrote something. A tick that holds, such as 77 % with
    // limit 80 and band 5, leaves the flag of an earlier write in the store, and that says nothing
    // about the new limit.
    if (first.wrote && !store_.snapshot().lastWriteVerified) {
        reply(false, helperError(PelmoxHelperError::codeSMCWriteFailed, unverifiedMessage));
        return;
    }
    reply(true, std::nullopt);
}

void ChargeLimitEnforcer::setSailingBand(std::int64_t band) {
    if (store_.snapshot().sailingBand == band) return;
    store_.mutate([band](HelperState& s) { s.sailingBand = band; });
    store_.persist();
}

// The target is captured by value, so a changed limit takes effect only through another start(),
// unlike the band, which each policy tick reads from the store. Stopping first keeps a single
// timer alive.
void ChargeLimitEnforcer::start(std::int64_t target, Duration firstTick) {
    stop();
    leftOver_.settle();  // the loop holds or releases charging from now on
    timer_ = context_.startTimer(firstTick, pollingInterval, [this, target] { enforceOnce(target); });
}

void ChargeLimitEnforcer::stop() {
    if (!timer_) return;
    timer_->cancel();
    timer_.reset();
}

ChargeLimitEnforcer::TickOutcome ChargeLimitEnforcer::enforceOnce(std::int64_t target) {
    if (target < 20 || target > 100) {
        context_.log.fault("pollOnce: target {} out of range — stopping loop", target);
        stop();
        return {};
    }
    // Checked before the policy, so no pause or resume is written in the middle of a discharge.
    if (store_.snapshot().forceDischargeActive) {
        dischargeTick_(target);
        return {};
    }

    const auto capacity = sensors_.batteryPercent();
    const std::int64_t band = store_.snapshot().sailingBand;
    const auto external = sensors_.externalPowerConnected();
    const HelperCapabilities caps = keys_.capabilities();
    switch (ChargeGatePolicy::action(target, capacity, band, external)) {
        case ChargeGatePolicy::Action::returnToSystem: {
            auto result = writeResume(caps);
            if (result) return {true, std::move(result)};  // the next tick tries again
            // A release that did not read back keeps the timer too, so it is written again at the
            // next tick. The loop ends only after a verified one.
            if (!store_.snapshot().lastWriteVerified) return {true, std::nullopt};
            stop();
            context_.log.notice("100% target — returned charging to macOS and stopped enforcement");
            return {true, std::nullopt};
        }
        case ChargeGatePolicy::Action::pause: {
            auto result = writePause(caps);
            // Reporting comes first because the return moves the result away.
            reportEnforcement("pause", result);
            return {true, std::move(result)};
        }
        case ChargeGatePolicy::Action::resume: {
            auto result = writeResume(caps);
            reportEnforcement("resume", result);
            return {true, std::move(result)};
        }
        case ChargeGatePolicy::Action::hold:
            return {};
    }
    return {};
}

// Sends the stored limit with the inhibit request, not the target the running loop captured;
// writeResume sends 100 instead.
ChargeLimitEnforcer::WriteResult ChargeLimitEnforcer::writePause(const HelperCapabilities& caps) {
    return keys_.writeCharging(caps, true, store_.snapshot().chargeLimit,
                               [this](bool verified) { recordWriteVerified(verified); });
}

ChargeLimitEnforcer::WriteResult ChargeLimitEnforcer::writeResume(const HelperCapabilities& caps) {
    return keys_.writeCharging(caps, false, 100, [this](bool verified) { recordWriteVerified(verified); });
}

// Leaves the timer alone, so a running loop still ticks afterwards. A failed write shows up in the
// log and in lastWriteVerified, since nothing is returned.
void ChargeLimitEnforcer::returnChargingToSystem(const HelperCapabilities& caps) {
    reportEnforcement("resume", writeResume(caps));
    leftOver_.settle();
    store_.mutate([](HelperState& s) {
        s.forceDischargeActive = false;
        s.heatPauseActive = false;
        s.topUpActive = false;
    });
    store_.persist();
}

// The state file is written only when the flag changes.
void ChargeLimitEnforcer::recordWriteVerified(bool verified) {
    if (store_.snapshot().lastWriteVerified == verified) return;
    store_.mutate([verified](HelperState& s) { s.lastWriteVerified = verified; });
    if (!verified) {
        context_.log.fault(
            "SMC write unverified — read-back disagreed; capability may be silently rejected by firmware");
    }
    store_.persist();
}

// The outcome text, such as "pause ok", doubles as the key for suppressing repeats: a pause that
// succeeds every 5 s logs once, until a resume or a failure changes the text. The first outcome is
// logged because lastOutcome_ starts out empty.
void ChargeLimitEnforcer::reportEnforcement(std::string_view action, const WriteResult& result) {
    std::string outcome(action);
    if (result) {
        outcome += ':';
        outcome += result->description();
        // Done before the repeat check below, so a failure that recurs with the same text still
        // marks the limit as unverified.
        recordWriteVerified(false);
    } else {
        outcome += " ok";
    }
    if (outcome == lastOutcome_) return;
    lastOutcome_ = outcome;
    if (result) {
        context_.log.error("charge enforcement {} — limit is NOT being applied", outcome);
    } else {
        context_.log.notice("charge enforcement {}", outcome);
    }
}

}  // namespace pelmox
