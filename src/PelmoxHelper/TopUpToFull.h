#pragma once

#include <cstdint>
#include <memory>

#include "PelmoxHelper/ChargeControlKeys.h"
#include "PelmoxHelper/ChargeLimitEnforcer.h"
#include "PelmoxHelper/ClamshellKeepAwake.h"
#include "PelmoxHelper/ForceDischarge.h"
#include "PelmoxHelper/HelperContext.h"
#include "PelmoxHelper/HelperReplies.h"
#include "PelmoxHelper/HelperSensors.h"
#include "PelmoxHelper/HelperStateStore.h"
#include "PelmoxHelper/LeftOverChargeBlock.h"
#include "PelmoxHelper/TopUpGeneration.h"

namespace pelmox {

// Top-up to full: charging is released until the battery reads 100 % (or two hours pass), then
// the limit in force when the top-up began is enforced again. A watcher checks every 5 s; any
// later change of the charging regime supersedes it (TopUpGeneration). SMC queue only.
class TopUpToFull {
public:
    static constexpr std::int64_t tickLimit = 1440;  // two hours of 5 s ticks

    TopUpToFull(HelperContext& context, HelperStateStore& store, ChargeControlKeys& keys,
                const HelperSensors& sensors, ClamshellKeepAwake& clamshell, ForceDischarge& discharge,
                ChargeLimitEnforcer& charge, LeftOverChargeBlock& leftOver, TopUpGeneration& generation);

    // Ends a discharge (without an abort sentence) and enforcement, resumes charging, then
    // watches.
    void start(const HelperSuccessReply& reply);
    // Back to the stored limit at once; nothing to do without a running top-up.
    void cancel(const HelperSuccessReply& reply);
    void stopWatching();

private:
    void watch(std::uint64_t generation);
    void tick(std::uint64_t generation, std::int64_t restoreLimit, std::int64_t tickCount);
    // Without a limit set there is nothing to restore: charging stays with the system.
    void finish(std::int64_t restoreLimit);

    HelperContext& context_;
    HelperStateStore& store_;
    ChargeControlKeys& keys_;
    const HelperSensors& sensors_;
    ClamshellKeepAwake& clamshell_;
    ForceDischarge& discharge_;
    ChargeLimitEnforcer& charge_;
    LeftOverChargeBlock& leftOver_;
    TopUpGeneration& generation_;
    std::unique_ptr<TimerSource> watcher_;
};

}  // namespace pelmox
