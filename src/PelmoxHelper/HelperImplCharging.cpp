// The charge-limit enforcement loop of the helper's command object: the two commands that start
// and stop it, the 5-second tick, the pause and resume writers and their verification.

#include <string>

#include "Helper/BatteryRegistryReader.h"
#include "PelmoxHelper/ChargeGatePolicy.h"
#include "PelmoxHelper/HelperImpl.h"
#include "PelmoxHelper/SMCKeyTable.h"

namespace pelmox {

void HelperImpl::setChargeLimit(std::uint8_t percent, SuccessReply reply, const CallerIdentity& caller) {
    logCommand("setChargeLimit(" + std::to_string(percent) + ")", caller);
    try {
        SMCWriter::validateChargeLimitPercent(percent);
    } catch (const SMCWriterError&) {
        reply(false, makeError(PelmoxHelperError::codeOutOfRange,
                               "Charge limit must be between 20 and 100 (got " + std::to_string(percent) + ")."));
        return;
    }
    enqueue(std::move(reply), [percent](HelperImpl& self, const SuccessReply& reply) {
        self.setChargeLimitOnQueue(percent, reply);
    });
}

// The reply waits for the new loop's first tick, so a write the controller refused or did not
// keep is answered as a failure (the limit stays stored and the loop keeps trying). A Mac on
// which nothing can hold the charge refuses the limit instead of storing one it never applies.
void HelperImpl::setChargeLimitOnQueue(std::int64_t percent, const SuccessReply& reply) {
    if (!canControlCharging(currentCapabilities())) {
        log_.error("setChargeLimit({}) refused — no charge-control keys and no system charge limit", percent);
        reply(false, makeError(PelmoxHelperError::codeUnsupportedCapability, chargeLimitUnsupportedMessage));
        return;
    }
    bumpTopOffGeneration();
    const HelperDate now = nowDate();
    mutateState([&](HelperState& s) {
        s.chargeLimit = percent;
        s.chargeLimitSet = true;
        s.lastWriteAt = now;
        s.heatPauseActive = false;
        s.topUpActive = false;
    });
    persistCurrentState();
    startPollingLoop(percent, pollingInterval);  // this block runs the first tick itself
    const TickOutcome first = enforceOnce(percent);
    if (first.failure) {
        reply(false, smcNSError(*first.failure));
        return;
    }
    if (first.wrote && !currentStateSnapshot().lastWriteVerified) {
        reply(false, makeError(PelmoxHelperError::codeSMCWriteFailed, chargeLimitUnverifiedMessage));
        return;
    }
    reply(true, std::nullopt);
}

void HelperImpl::setSailingBand(std::uint8_t band, SuccessReply reply, const CallerIdentity& caller) {
    logCommand("setSailingBand(" + std::to_string(band) + ")", caller);
    if (band < 1 || band > 20) {
        reply(false, makeError(PelmoxHelperError::codeOutOfRange,
                               "Sailing band must be between 1 and 20 (got " + std::to_string(band) + ")."));
        return;
    }
    enqueue(std::move(reply), [band](HelperImpl& self, const SuccessReply& reply) {
        if (self.currentStateSnapshot().sailingBand != band) {
            self.mutateState([band](HelperState& s) { s.sailingBand = band; });
            self.persistCurrentState();
        }
        reply(true, std::nullopt);
    });
}

void HelperImpl::clearChargeLimit(SuccessReply reply, const CallerIdentity& caller) {
    logCommand("clearChargeLimit", caller);
    enqueue(std::move(reply), [](HelperImpl& self, const SuccessReply& reply) { self.clearChargeLimitOnQueue(reply); });
}

// Only the resume write is reported; clearing the discharge keys is best effort. The number
// stays stored, but no limit counts as set until a client sets one again, so no later connect
// arms it.
void HelperImpl::clearChargeLimitOnQueue(const SuccessReply& reply) {
    bumpTopOffGeneration();
    stopPollingLoop();
    disarmClamshellKeepAwake();
    const HelperCapabilities caps = currentCapabilities();
    const WriteResult resumed = writeChargingResume(caps);
    writeDischargeOff(caps);
    releaseDischargeAssertion();
    settleLeftOverBlock();
    const HelperDate now = nowDate();
    mutateState([&](HelperState& s) {
        s.chargeLimitSet = false;
        s.forceDischargeActive = false;
        s.heatPauseActive = false;
        s.lastWriteAt = now;
        s.topUpActive = false;
    });
    persistCurrentState();
    if (resumed) {
        reply(false, smcNSError(*resumed));
        return;
    }
    reply(true, std::nullopt);
}

// Replaces any running loop; the first tick follows as soon as the queue is free.
void HelperImpl::startPollingLoop(std::int64_t target, Duration firstTick) {
    stopPollingLoop();
    settleLeftOverBlock();  // the loop holds or releases charging from now on
    auto timer = std::make_unique<TimerSource>(smcQueue_, clock_);
    std::weak_ptr<HelperImpl> weak = weak_from_this();
    timer->schedule(firstTick, pollingInterval, [weak, target] {
        if (auto self = weak.lock()) self->pollOnce(target);
    });
    timer->resume();
    pollingTimer_ = std::move(timer);
}

void HelperImpl::pollOnce(std::int64_t target) { enforceOnce(target); }

HelperImpl::TickOutcome HelperImpl::enforceOnce(std::int64_t target) {
    if (target < 20 || target > 100) {
        log_.fault("pollOnce: target {} out of range — stopping loop", target);
        stopPollingLoop();
        return {};
    }
    // While a discharge runs, its watchdog owns the tick.
    if (currentStateSnapshot().forceDischargeActive) {
        dischargeWatchdogTick(target);
        return {};
    }

    const auto capacity = currentBatteryCapacityPercent();
    const std::int64_t band = currentSailingBand();
    const auto external = externalPowerConnected();
    const HelperCapabilities caps = currentCapabilities();
    switch (ChargeGatePolicy::action(target, capacity, band, external)) {
        case ChargeGatePolicy::Action::returnToSystem: {
            auto result = writeChargingResume(caps);
            if (result) return {true, std::move(result)};  // the next tick tries again
            if (!currentStateSnapshot().lastWriteVerified) return {true, std::nullopt};
            stopPollingLoop();
            log_.notice("100% target — returned charging to macOS and stopped enforcement");
            return {true, std::nullopt};
        }
        case ChargeGatePolicy::Action::pause: {
            auto result = writeChargingPause(caps);
            reportEnforcement("pause", result);
            return {true, std::move(result)};
        }
        case ChargeGatePolicy::Action::resume: {
            auto result = writeChargingResume(caps);
            reportEnforcement("resume", result);
            return {true, std::move(result)};
        }
        case ChargeGatePolicy::Action::hold:
            return {};
    }
    return {};
}

HelperImpl::WriteResult HelperImpl::writeChargingPause(const HelperCapabilities& caps) {
    return writeChargingKeys(caps, true);
}

HelperImpl::WriteResult HelperImpl::writeChargingResume(const HelperCapabilities& caps) {
    return writeChargingKeys(caps, false);
}

// A key that already holds the value is only read, so a battery held at its limit causes no
// write at all.
HelperImpl::WriteResult HelperImpl::writeChargingKeys(const HelperCapabilities& caps, bool pause) {
    const auto value = [pause](std::string_view key) -> const std::vector<std::uint8_t>& {
        return pause ? smcKeyValues(key).engage : smcKeyValues(key).release;
    };
    if (caps.tahoeCharging) {
        const auto written = writer_.writeKeyAndVerify("CHTE", value("CHTE"));
        recordWriteVerified(written.verified);
        return written.error;
    }
    if (caps.preTahoeCharging) {
        // Both keys always, also when the first fails; the first failure is the one reported.
        const auto first = writer_.writeKeyAndVerify("CH0B", value("CH0B"));
        const auto second = writer_.writeKeyAndVerify("CH0C", value("CH0C"));
        recordWriteVerified(first.verified && second.verified);
        return first.error ? first.error : second.error;
    }
    if (caps.nativeCharging && nativeChargeBackend_) {
        return writeNativeLimit(*nativeChargeBackend_, pause ? currentStateSnapshot().chargeLimit : 100);
    }
    return SMCWriterError::smcUnavailable();
}

bool HelperImpl::canControlCharging(const HelperCapabilities& caps) const {
    return caps.tahoeCharging || caps.preTahoeCharging || (caps.nativeCharging && nativeChargeBackend_);
}

// Like the SMC keys, a native limit that already holds the value is only read: setting it
// again on every tick would log a line every 5 s.
HelperImpl::WriteResult HelperImpl::writeNativeLimit(PowerUIChargeBackend& backend, std::int64_t target) {
    try {
        bool verified = false;
        try {
            verified = backend.readLimit() == backend.snapped(target);
        } catch (const PowerUIChargeBackend::BackendError&) {
            verified = false;  // unknown: set it
        }
        if (!verified) verified = backend.setLimit(target);
        recordWriteVerified(verified);
        return std::nullopt;
    } catch (const PowerUIChargeBackend::BackendError& error) {
        recordWriteVerified(false);
        log_.fault("PowerUI native charge write failed: {}", error.description());
        return SMCWriterError::nativeControlFailed(error.description());
    }
}

// The state file is written only when the flag changes.
void HelperImpl::recordWriteVerified(bool verified) {
    if (currentStateSnapshot().lastWriteVerified == verified) return;
    mutateState([verified](HelperState& s) { s.lastWriteVerified = verified; });
    if (!verified) {
        log_.fault("SMC write unverified — read-back disagreed; capability may be silently rejected by firmware");
    }
    persistCurrentState();
}

// One log line per change of outcome.
void HelperImpl::reportEnforcement(std::string_view action, const WriteResult& result) {
    std::string outcome(action);
    if (result) {
        outcome += ':';
        outcome += result->description();
        recordWriteVerified(false);
    } else {
        outcome += " ok";
    }
    if (outcome == lastEnforcementOutcome_) return;
    lastEnforcementOutcome_ = outcome;
    if (result) {
        log_.error("charge enforcement {} — limit is NOT being applied", outcome);
    } else {
        log_.notice("charge enforcement {}", outcome);
    }
}

std::optional<std::int64_t> HelperImpl::currentBatteryCapacityPercent() const {
    const auto sources = powerSources_->sourceDescriptions();
    if (!sources) return std::nullopt;
    for (const auto& description : *sources) {
        const PropertyDictionary* fields = description ? description->dictionary() : nullptr;
        if (!fields || stringProperty(*fields, "Type") != "InternalBattery") continue;
        if (auto capacity = integerProperty(*fields, "Current Capacity")) return capacity;
    }
    return std::nullopt;
}

std::optional<bool> HelperImpl::externalPowerConnected() const {
    const auto entry = registry_->firstMatchingService(BatteryRegistryReader::batteryClass);
    if (!entry) return std::nullopt;
    // The battery entry's own flag; the merged pack and bank data are not needed for it.
    const auto properties = registry_->properties(*entry);
    if (!properties) return std::nullopt;
    return boolProperty(*properties, "ExternalConnected");
}

std::int64_t HelperImpl::currentSailingBand() const { return currentStateSnapshot().sailingBand; }

}  // namespace pelmox
