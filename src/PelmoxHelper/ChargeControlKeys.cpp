/*
 * Maps charge and discharge requests onto the mechanism the machine offers, trying SMC keys before
 * the native limit. Capabilities are cached under a lock: probe replaces the cache, and
 * capabilities fills it when empty. The charging and discharge writes do not read that cache but
 * choose their branch from the capabilities passed in. The reset and check methods take none and
 * go to the keys or the backend directly. SMC values come from the key table, as an engage and a
 * release value for each key.
 */
#include "PelmoxHelper/ChargeControlKeys.h"

#include <string_view>
#include <vector>

#include "PelmoxHelper/SMCKeyTable.h"

namespace pelmox {

// The backend pointer stays null without a framework, and null is read elsewhere as having no
// native limit.
ChargeControlKeys::ChargeControlKeys(const Logger& log, std::shared_ptr<SmcConnection> smc,
                                     std::shared_ptr<SmartChargeFramework> smartCharge)
    : log_(log),
      writer_(std::move(smc)),
      nativeBackend_(smartCharge ? PowerUIChargeBackend::create(*smartCharge) : nullptr) {}

void ChargeControlKeys::probe() {
    std::lock_guard lock(capabilitiesLock_);
    capabilities_ = composedCapabilities();
}

HelperCapabilities ChargeControlKeys::capabilities() {
    std::lock_guard lock(capabilitiesLock_);
    // The lock is held through the probe, so two first callers cannot both probe; the second waits
    // and gets the stored result.
    if (!capabilities_) capabilities_ = composedCapabilities();
    return *capabilities_;
}

HelperCapabilities ChargeControlKeys::composedCapabilities() {
    HelperCapabilities capabilities = writer_.probeCapabilities();
    capabilities.nativeCharging = nativeBackend_ != nullptr;
    return capabilities;
}

bool ChargeControlKeys::canControlCharging(const HelperCapabilities& caps) const {
    // The native flag alone is not enough: caps comes from the caller, so the pointer is tested
    // too.
    return caps.tahoeCharging || caps.preTahoeCharging || (caps.nativeCharging && nativeBackend_);
}

ChargeControlKeys::WriteResult ChargeControlKeys::writeCharging(const HelperCapabilities& caps, bool pause,
                                                                std::int64_t nativeLimit,
                                                                const std::function<void(bool)>& recordVerified) {
    const auto value = [pause](std::string_view key) -> const std::vector<std::uint8_t>& {
        return pause ? smcKeyValues(key).engage : smcKeyValues(key).release;
    };
    if (caps.tahoeCharging) {
        const auto written = writer_.writeKeyAndVerify("CHTE", value("CHTE"));
        recordVerified(written.verified);
        return written.error;
    }
    if (caps.preTahoeCharging) {
        // Both keys always, also when the first fails; the first failure is the one reported.
        const auto first = writer_.writeKeyAndVerify("CH0B", value("CH0B"));
        const auto second = writer_.writeKeyAndVerify("CH0C", value("CH0C"));
        // The callback hears true only if both keys read back, while the return value carries
        // write errors separately.
        recordVerified(first.verified && second.verified);
        return first.error ? first.error : second.error;
    }
    if (caps.nativeCharging && nativeBackend_) return writeNativeLimit(pause ? nativeLimit : 100, recordVerified);
    return SMCWriterError::smcUnavailable();
}

// Like the SMC keys, a native limit that already holds the value is only read: setting it
// again on every tick would log a line every 5 s.
ChargeControlKeys::WriteResult ChargeControlKeys::writeNativeLimit(std::int64_t target,
                                                                   const std::function<void(bool)>& recordVerified) {
    // The inner try turns a failed read into a reason to set the limit; the outer one handles a
    // failed set. A set that returns false without throwing still returns no error, so only
    // recordVerified hears of it.
    try {
        bool verified = false;
        try {
            // Compared with the target after snapping: should snapping change the value, the raw
            // target would not match and the limit would be set again each time.
            verified = nativeBackend_->readLimit() == nativeBackend_->snapped(target);
        } catch (const PowerUIChargeBackend::BackendError&) {
            verified = false;  // unknown: set it
        }
        if (!verified) verified = nativeBackend_->setLimit(target);
        recordVerified(verified);
        return std::nullopt;
    } catch (const PowerUIChargeBackend::BackendError& error) {
        recordVerified(false);
        log_.fault("PowerUI native charge write failed: {}", error.description());
        return SMCWriterError::nativeControlFailed(error.description());
    }
}

ChargeControlKeys::WriteResult ChargeControlKeys::writeDischargeOn(const HelperCapabilities& caps) {
    if (caps.tahoeDischarge) return writer_.writeKey("CHIE", smcKeyValues("CHIE").engage);
    if (!caps.preTahoeDischarge) return SMCWriterError::smcUnavailable();
    if (auto failed = writer_.writeKey("CH0I", smcKeyValues("CH0I").engage)) return failed;
    auto failed = writer_.writeKey("CH0J", smcKeyValues("CH0J").engage);
    // The result of this undo is dropped; the caller gets the CH0J error that led here.
    if (failed) writer_.writeKey("CH0I", smcKeyValues("CH0I").release);
    return failed;
}

ChargeControlKeys::WriteResult ChargeControlKeys::writeDischargeOff(const HelperCapabilities& caps) {
    if (caps.tahoeDischarge) return writer_.writeKey("CHIE", smcKeyValues("CHIE").release);
    // With no discharge key there is nothing to release, so this is success, whereas switching on
    // reports smcUnavailable.
    if (!caps.preTahoeDischarge) return std::nullopt;
    // Released in the reverse order of engaging. This result is ignored so that CH0I is released
    // even when CH0J fails.
    writer_.writeKey("CH0J", smcKeyValues("CH0J").release);
    return writer_.writeKey("CH0I", smcKeyValues("CH0I").release);
}

ChargeControlKeys::WriteResult ChargeControlKeys::writeNeutralKeys(bool logFailures) {
    WriteResult first;
    for (const SMCKeyValues& entry : smcKeyTable()) {
        // A key that is not found is skipped, so its absence does not count as a failure.
        if (!writer_.readKeyExists(entry.key)) continue;
        WriteResult error = writer_.writeKey(entry.key, entry.release);
        if (!error) continue;
        if (logFailures) log_.error("resetAll: {} failed — {}", entry.key, error->description());
        // A failure does not end the loop, so later keys still get their release value. The move
        // comes last because the log line above still reads error.
        if (!first) first = std::move(error);
    }
    return first;
}

ChargeControlKeys::WriteResult ChargeControlKeys::restoreNativeLimit(bool logFailure) {
    if (!nativeBackend_) return std::nullopt;
    try {
        nativeBackend_->setLimit(100);
        return std::nullopt;
    } catch (const PowerUIChargeBackend::BackendError& error) {
        if (logFailure) log_.error("resetAll: native limit restore failed — {}", error.description());
        return SMCWriterError::nativeControlFailed(error.description());
    }
}

bool ChargeControlKeys::nativeLimitBelowFull() {
    if (!nativeBackend_) return false;
    try {
        return nativeBackend_->readLimit() < 100;
    } catch (const PowerUIChargeBackend::BackendError&) {
        return false;  // unreadable: setting it would fail as well
    }
}

bool ChargeControlKeys::chargeInhibitEngaged() {
    for (const std::string_view key : {"CHTE", "CH0B", "CH0C"}) {
        const auto read = writer_.readKey(key);
        if (read.error) continue;  // not on this Mac, or unreadable
        // Compared with the release value rather than the engage value, so an unexpected setting
        // counts as engaged too.
        if (!SMCWriter::matches(read.bytes, smcKeyValues(key).release)) return true;
    }
    return false;
}

}  // namespace pelmox
