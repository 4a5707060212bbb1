#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "PelmoxHelper/ChargeControlKeys.h"
#include "PelmoxHelper/HelperContext.h"
#include "PelmoxHelper/HelperReplies.h"
#include "PelmoxHelper/HelperSensors.h"
#include "PelmoxHelper/HelperStateStore.h"
#include "PelmoxHelper/LeftOverChargeBlock.h"
#include "PelmoxHelper/TopUpGeneration.h"

namespace pelmox {

// The charge-limit enforcement loop: a tick every 5 s pauses charging at the limit and resumes it
// below the sailing band, verifying each write; at a 100 % limit it hands charging back to the
// system and stops. While a discharge runs, the tick belongs to its watchdog. SMC queue only.
class ChargeLimitEnforcer {
public:
    using WriteResult = ChargeControlKeys::WriteResult;

    static constexpr std::chrono::seconds pollingInterval{5};
    // setLimit's answer on a Mac with neither charge-control keys nor a system limit.
    static constexpr const char* unsupportedMessage = "Charge limiting isn't supported on this Mac.";
    // setLimit's answer when the first write of the new limit did not read back equal.
    static constexpr const char* unverifiedMessage =
        "The charge controller didn't keep the new setting, so the limit isn't held yet. The helper keeps trying.";

    // `dischargeTick` runs the tick while a discharge is active.
    ChargeLimitEnforcer(HelperContext& context, HelperStateStore& store, ChargeControlKeys& keys,
                        const HelperSensors& sensors, LeftOverChargeBlock& leftOver, TopUpGeneration& topUps,
                        std::function<void(std::int64_t target)> dischargeTick);

    // Stores the limit and restarts the loop. The reply waits for the first tick, so a write the
    // controller refused or did not keep is a failure (the limit stays stored and the loop keeps
    // trying). A Mac on which nothing can hold the charge refuses the limit instead of storing
    // one it never applies.
    void setLimit(std::int64_t percent, const HelperSuccessReply& reply);
    // Stored and persisted; the loop reads it at its next tick.
    void setSailingBand(std::int64_t band);

    bool isRunning() const { return timer_ != nullptr; }
    // Replaces any running loop; the first tick follows after `firstTick` (at once by default).
    void start(std::int64_t target, Duration firstTick = Duration::zero());
    void stop();

    WriteResult writePause(const HelperCapabilities& caps);
    WriteResult writeResume(const HelperCapabilities& caps);
    // Charging back to the system: the resume write, and no discharge, heat pause or top-up.
    void returnChargingToSystem(const HelperCapabilities& caps);
    // One log line per change of outcome; a failure also counts as unverified.
    void reportEnforcement(std::string_view action, const WriteResult& result);

private:
    // What one tick did: whether it wrote the charging keys (or the native limit), and how.
    struct TickOutcome {
        bool wrote = false;
        WriteResult failure;
    };
    TickOutcome enforceOnce(std::int64_t target);
    void recordWriteVerified(bool verified);

    HelperContext& context_;
    HelperStateStore& store_;
    ChargeControlKeys& keys_;
    const HelperSensors& sensors_;
    LeftOverChargeBlock& leftOver_;
    TopUpGeneration& topUps_;
    std::function<void(std::int64_t)> dischargeTick_;
    std::unique_ptr<TimerSource> timer_;
    std::optional<std::string> lastOutcome_;
};

}  // namespace pelmox
