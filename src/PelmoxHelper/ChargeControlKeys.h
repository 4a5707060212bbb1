#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Helper/HelperCapabilities.h"
#include "PelmoxHelper/PowerUIChargeBackend.h"
#include "PelmoxHelper/SMCWriter.h"
#include "Platform/Hardware/SmcConnection.h"
#include "Platform/Logging/Logger.h"
#include "Platform/PowerManagement/SmartChargeClient.h"

namespace pelmox {

// The charge-control hardware as the helper writes it: the SMC's charging and discharge keys and
// the system's native charge limit, and the capabilities they offer. Keys and values come from
// the helper's own key table, never from a request.
//
// Threads: the writes and reads on the SMC queue only; capabilities() from any thread.
class ChargeControlKeys {
public:
    using WriteResult = std::optional<SMCWriterError>;  // no value: success

    // `smartCharge` may be null: no native charge backend.
    ChargeControlKeys(const Logger& log, std::shared_ptr<SmcConnection> smc,
                      std::shared_ptr<SmartChargeFramework> smartCharge);

    // Probes the capabilities now and keeps them (boot, on the SMC queue).
    void probe();
    // The kept capabilities (probed at the first call when boot did not).
    HelperCapabilities capabilities();
    // Something can hold the charge: a charging key set or the native limit.
    bool canControlCharging(const HelperCapabilities& caps) const;

    // Pauses or resumes charging through the first mechanism `caps` offers: the newer key, both
    // older keys, or the native limit (`nativeLimit` to pause, 100 to resume). A key or limit
    // that already holds the value is only read. `recordVerified` hears whether what was asked
    // for reads back, before a failure is logged.
    WriteResult writeCharging(const HelperCapabilities& caps, bool pause, std::int64_t nativeLimit,
                              const std::function<void(bool verified)>& recordVerified);
    // On the older key set a failed second key undoes the first: a half-engaged discharge is
    // never reported as started.
    WriteResult writeDischargeOn(const HelperCapabilities& caps);
    // The result of the last write; success when no key applies.
    WriteResult writeDischargeOff(const HelperCapabilities& caps);
    // Writes the neutral value of every key of the reset table that this Mac has; returns the
    // first failure.
    WriteResult writeNeutralKeys(bool logFailures);
    // The native limit back to 100.
    WriteResult restoreNativeLimit(bool logFailure);

    // A charging key reads other than released.
    bool chargeInhibitEngaged();
    bool nativeLimitBelowFull();

private:
    HelperCapabilities composedCapabilities();
    WriteResult writeNativeLimit(std::int64_t target, const std::function<void(bool)>& recordVerified);

    const Logger& log_;
    SMCWriter writer_;
    std::unique_ptr<PowerUIChargeBackend> nativeBackend_;
    mutable std::mutex capabilitiesLock_;
    std::optional<HelperCapabilities> capabilities_;
};

}  // namespace pelmox
