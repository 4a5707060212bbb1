#pragma once

#include <string>
#include <string_view>

namespace pelmox {

// Why a discharge stopped by itself.
enum class DischargeStopReason {
    floorReached,
    targetReached,
    lidClosed,
    systemWillSleep,
    clamshellTimeout,
    clamshellOverheated,
    clamshellDisarmed,
    chargeInhibitLost,
};

// The name the stop log line prints.
std::string_view reasonName(DischargeStopReason reason);
// The user-facing sentence stored in lastDischargeAbortReason.
std::string bannerCopy(DischargeStopReason reason);

}  // namespace pelmox
