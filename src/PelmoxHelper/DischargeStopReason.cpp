/*
 * Gives each stop reason two texts: a short name for the log and a full sentence for the user.
 * ForceDischarge::stopByItself uses both, logging the name and storing the sentence in the helper
 * state. A new enumerator needs a case in both switches; they have no default, so a compiler that
 * checks enum switches can point out the one forgotten.
 */
#include "PelmoxHelper/DischargeStopReason.h"

namespace pelmox {

std::string_view reasonName(DischargeStopReason reason) {
    switch (reason) {
        case DischargeStopReason::floorReached: return "floorReached";
        case DischargeStopReason::targetReached: return "targetReached";
        case DischargeStopReason::lidClosed: return "lidClosed";
        case DischargeStopReason::systemWillSleep: return "systemWillSleep";
        case DischargeStopReason::clamshellTimeout: return "clamshellTimeout";
        case DischargeStopReason::clamshellOverheated: return "clamshellOverheated";
        case DischargeStopReason::clamshellDisarmed: return "clamshellDisarmed";
        case DischargeStopReason::chargeInhibitLost: return "chargeInhibitLost";
    }
    // Reached only by a value outside the enumerators.
    return "floorReached";
}

std::string bannerCopy(DischargeStopReason reason) {
    switch (reason) {
        // Also shown when the battery level stayed unreadable for too many ticks in a row, because
        // watchdogTick stops with the same reason.
        case DischargeStopReason::floorReached: return "Discharge stopped — battery reached the safety floor.";
        case DischargeStopReason::targetReached: return "Discharge complete — battery is at the configured limit.";
        case DischargeStopReason::lidClosed:
            return "Discharge stopped — closing the lid is unsafe with the adapter inflow disabled. Reopen the lid "
                   "and restart if you still want to drain.";
        case DischargeStopReason::systemWillSleep:
            return "Discharge stopped — system was about to sleep. Restart the discharge once you're back.";
        case DischargeStopReason::clamshellTimeout:
            return "Clamshell discharge stopped — reached its safety time limit to avoid heat build-up with the lid "
                   "closed. Restart it if you still want to drain.";
        case DischargeStopReason::clamshellOverheated:
            return "Clamshell discharge stopped — the battery got too warm with the lid closed. Let it cool down, "
                   "then restart if you still want to drain.";
        // Comes from ForceDischarge::disarmKeepAwake, when keep-awake is withdrawn while a
        // discharge runs under a closed lid.
        case DischargeStopReason::clamshellDisarmed:
            return "Clamshell discharge stopped — the external display was disconnected (or the experimental option "
                   "was turned off). Reopen the lid or reconnect a display to drain again.";
        // Chosen when the level climbs reboundPoints above the lowest one seen during the
        // discharge.
        case DischargeStopReason::chargeInhibitLost:
            return "Discharge stopped — the battery started charging again (the power adapter re-negotiated). "
                   "Restart discharge if you still want to drain to the limit.";
    }
    return {};
}

}  // namespace pelmox
