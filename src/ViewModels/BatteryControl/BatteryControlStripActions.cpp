/*
 * Derives the two action pills, the abort banner, the time estimate and the discharge row from a
 * snapshot of facts, without sending commands or keeping state. Small predicates on the helper's
 * report and the power readings settle whether a discharge or top-off is running, and both pills
 * build on them, so the two agree on what is under way. Enabled states come from
 * BatteryControlGuards plus local checks, while tooltips pick their reason in a separate chain of
 * tests. The estimate works apart from the pills, on the helper state and a list of recent draws.
 */
#include "ViewModels/BatteryControl/BatteryControlStripActions.h"

#include <chrono>
#include <cmath>
#include <numeric>

#include "Platform/Values/NumberText.h"
#include "Platform/Values/NumericConversion.h"
#include "Services/ChargeLimit/BatteryControlGuards.h"

namespace pelmox::BatteryControlStripActions {
namespace {

// Watts in either direction that a draw must exceed to count as real flow; exactly 0.5 does not
// count.
constexpr double drawThresholdW = 0.5;

bool helperTopUpActive(const BatteryControlStripActionFacts& facts) { return facts.helper && facts.helper->topUpActive; }

// Passes isTopUpInFlight to the guard, so a top-off stops counting there once the battery is seen
// taking more than 0.5 W.
bool forceDischargeAllowed(const BatteryControlStripActionFacts& facts) {
    if (facts.blockedReason) return false;
    // Stopping a running discharge needs no limit.
    if (!facts.limitSet && !isDischargeActive(facts)) return false;
    return BatteryControlGuards::canForceDischarge(isDischargeActive(facts), facts.isLidClosed, facts.onExternalPower,
                                                   isTopUpInFlight(facts), facts.capacity, facts.limit,
                                                   facts.externalDisplayConnected, facts.clamshellSwitchOn)
        .allowed;
}

bool topUpAllowed(const BatteryControlStripActionFacts& facts) {
    if (facts.blockedReason) return false;
    return BatteryControlGuards::canTopUp(isTopUpInFlight(facts), isTopUpAlreadyFilling(facts), facts.onExternalPower,
                                          isDischargeActive(facts), facts.capacity, facts.limit)
        .allowed;
}

// The first matching reason wins, so the order decides what the person reads: a blocked helper
// comes before everything, and a running discharge before a missing limit. The guard's verdict is
// not consulted, so a change to the guard's conditions may need a matching change here.
std::string forceDischargeHelp(const BatteryControlStripActionFacts& facts) {
    const std::string l = std::to_string(facts.limit);
    if (facts.blockedReason) return *facts.blockedReason;
    if (isDischargeActive(facts)) return "Stop the active discharge and hold the battery at its current level.";
    if (!facts.limitSet) return noLimitDischargeHelp;
    if (facts.isLidClosed && !clamshellDischargeAllowed(facts)) {
        return "Discharge unavailable when in clamshell mode. macOS sleeps a lid-closed Mac the moment AC inflow "
               "drops, so the helper can't drain the battery without the system going to sleep mid-discharge.";
    }
    if (!facts.onExternalPower) return "Connect AC to discharge — the battery is already draining naturally on battery power.";
    if (isTopUpInFlight(facts)) return "Top-up is in flight — wait for it to finish before discharging.";
    // Must stay ahead of the comparison below, which reads the capacity. With limit 80, a capacity
    // of 85 gives the drain text and 80 gives the already-at-limit text.
    if (!facts.capacity) return "Waiting for the first power sample…";
    if (facts.limit < *facts.capacity) return "Drain to " + l + "% by drawing from the battery while plugged in.";
    return "Battery is already at or below the " + l + "% limit.";
}

// Uses the same first-match scheme. The active mode is tested before the power and capacity
// reasons, so a running top-off explains how to stop it, while a requested one falls through to
// the idle reasons.
std::string topUpHelp(const BatteryControlStripActionFacts& facts) {
    if (facts.blockedReason) return *facts.blockedReason;
    if (topUpMode(facts) == TopUpMode::active) {
        return "Stop topping off and re-engage the " + std::to_string(facts.limit) + "% limit. Safe to use in clamshell.";
    }
    if (isDischargeActive(facts)) return "Stop the discharge and charge to 100%, then restore the limit.";
    if (!facts.onExternalPower) return "Connect AC to top up — charging requires external power.";
    if (facts.capacity && *facts.capacity >= 100) return "Battery is already full.";
    if (!facts.limitSet) return "No limit is set — the battery already charges all the way.";
    if (facts.limit >= 100) return "Limit is already at 100% — the battery will charge all the way.";
    return "Release the limit until the battery is full, then restore it.";
}

}  // namespace

bool isDischargeActive(const BatteryControlStripActionFacts& facts) {
    return facts.helper && facts.helper->forceDischargeActive;
}

bool clamshellDischargeAllowed(const BatteryControlStripActionFacts& facts) {
    return facts.clamshellSwitchOn && facts.externalDisplayConnected;
}

TopUpMode topUpMode(const BatteryControlStripActionFacts& facts) {
    // A full battery outranks both the helper's flag and a pending request, so the pill returns to
    // idle at 100 even if the helper still reports a top-off.
    if (facts.capacity && *facts.capacity >= 100) return TopUpMode::idle;
    if (helperTopUpActive(facts)) return TopUpMode::active;
    if (facts.topUpRequested) return TopUpMode::requested;
    return TopUpMode::idle;
}

bool isTopUpAlreadyFilling(const BatteryControlStripActionFacts& facts) {
    return helperTopUpActive(facts) && facts.drawW && *facts.drawW > drawThresholdW;
}

bool isTopUpInFlight(const BatteryControlStripActionFacts& facts) {
    // An unknown capacity counts as not full and an unknown draw as not yet filling, so a top-off
    // without readings is in flight.
    return helperTopUpActive(facts) && (!facts.capacity || *facts.capacity < 100) && !isTopUpAlreadyFilling(facts);
}

BatteryControlStripPill forceDischargePill(const BatteryControlStripActionFacts& facts) {
    BatteryControlStripPill pill;
    const bool active = isDischargeActive(facts);
    // Pending flags are tested before the helper's state, so the pill shows a requested change at
    // once. When both are set, the start text wins.
    if (facts.dischargePending) {
        pill = {"Starting discharge…", "bolt.badge.clock.fill", "Starting force discharge", {}};
    } else if (facts.dischargeStopPending) {
        pill = {"Stopping…", "bolt.badge.clock.fill", "Stopping force discharge", {}};
    } else if (active) {
        pill = {"Halt Discharge", "stop.fill", "Stop force discharge and hold at current battery level", {}};
    } else {
        pill = {"Force discharge", "arrow.down.to.line", "Force discharge to limit", {}};
    }
    pill.help = forceDischargeHelp(facts);
    // Computed after the assignments above, because each one replaces the whole pill and resets
    // its flags to their defaults.
    const bool busy = facts.dischargePending || facts.dischargeStopPending;
    pill.enabled = forceDischargeAllowed(facts) && !busy && topUpMode(facts) != TopUpMode::requested;
    pill.emphasized = active || busy;
    pill.loading = busy;
    return pill;
}

BatteryControlStripPill topUpPill(const BatteryControlStripActionFacts& facts) {
    BatteryControlStripPill pill;
    const TopUpMode mode = topUpMode(facts);
    switch (mode) {
        case TopUpMode::idle:
            pill = {"Top up to 100%", "bolt.fill", "Top up to one hundred percent", {}};
            pill.enabled = topUpAllowed(facts);
            break;
        case TopUpMode::requested:
            pill = {"Topping up to 100%…", "bolt.badge.clock.fill", "Topping up to one hundred percent", {}};
            pill.enabled = false;
            break;
        case TopUpMode::active:
            pill = {"Halt top-off", "stop.fill", "Halt top-off and re-engage charge limit", {}};
            // Halting skips the top-up guard: a running top-off can be stopped whatever the power
            // source or capacity, unless the helper is blocked.
            pill.enabled = !facts.blockedReason;
            break;
    }
    // Comes after the switch so that it overrides each mode, including the halt button, while a
    // discharge is starting or stopping.
    if (facts.dischargePending || facts.dischargeStopPending) pill.enabled = false;
    pill.help = topUpHelp(facts);
    pill.emphasized = mode != TopUpMode::idle;
    // A running top-off's pill is the way to halt it: it shows its stop glyph, not a spinner.
    pill.loading = mode == TopUpMode::requested;
    return pill;
}

std::optional<std::string> abortBannerCopy(const std::optional<HelperState>& helper, WallTime now) {
    if (!helper || !helper->lastDischargeAbortReason || !helper->lastDischargeAbortAt) return std::nullopt;
    if (helper->forceDischargeActive) return std::nullopt;
    const double age = HelperDate::fromWallTime(now).secondsSinceReferenceDate -
                       helper->lastDischargeAbortAt->secondsSinceReferenceDate;
    // A date in the future counts as fresh.
    if (!(age < abortBannerLifetimeSeconds)) return std::nullopt;
    return helper->lastDischargeAbortReason;
}

// Minutes are left out on a full hour: 120 gives "ETA 2h", 65 gives "ETA 1h 5m".
std::string estimateText(std::int64_t minutes) {
    if (minutes < 60) return "ETA " + std::to_string(minutes) + " min";
    std::string text = "ETA " + std::to_string(minutes / 60) + "h";
    if (minutes % 60 != 0) text += " " + std::to_string(minutes % 60) + "m";
    return text;
}

// Divides the energy still to move by the mean power. For a discharge from 85 to 80 with 5000 mAh
// and a mean of -12.4 W: 5000 * 12.4 / 1000 = 62 Wh, 5 % of it is 3.1 Wh, and 3.1 / 12.4 * 60
// gives "ETA 15 min" with "12W average".
std::optional<BatteryControlStripEstimate> estimate(const std::optional<HelperState>& helper,
                                                    std::optional<int> capacity,
                                                    std::optional<std::int64_t> maxCapacityMah,
                                                    const std::deque<double>& recentDrawSamples) {
    if (!helper || !(helper->forceDischargeActive || helper->topUpActive)) return std::nullopt;
    if (!capacity || !maxCapacityMah || *maxCapacityMah < 1) return std::nullopt;
    // If the helper reports both at once, the top-off decides the direction and the target.
    const bool topOff = helper->topUpActive;
    double sum = 0;
    std::size_t count = 0;
    for (const double draw : recentDrawSamples) {
        if (topOff ? draw > drawThresholdW : draw < -drawThresholdW) {
            sum += draw;
            ++count;
        }
    }
    // Also keeps the division below from running with a count of zero.
    if (count < estimateMinimumReadings) return std::nullopt;
    const double watts = std::fabs(sum / static_cast<double>(count));
    if (!(watts >= estimateMinimumPowerW)) return std::nullopt;
    // A discharge aims at the limit the helper holds, which may differ from the slider's. Zero or
    // less means the target is reached, so no estimate is given.
    const std::int64_t toGo = topOff ? 100 - *capacity : *capacity - helper->chargeLimit;
    if (toGo <= 0) return std::nullopt;
    const double energyWh = static_cast<double>(*maxCapacityMah) * nominalPackVoltage / 1000 *
                            (static_cast<double>(toGo) / 100);
    const auto minutes = clampedRoundedInteger<std::int64_t>(energyWh / watts * 60);
    // Drops a time that rounds to zero and one beyond 5999 minutes, which would read 99h 59m at
    // most.
    if (minutes < 1 || minutes > estimateLongestMinutes) return std::nullopt;
    return BatteryControlStripEstimate{topOff, estimateText(minutes), formatFixed(watts, 0) + "W average"};
}

std::string dischargeHeadline(std::int64_t limit, std::optional<int> capacity) {
    const std::string l = std::to_string(limit) + "%";
    if (!capacity) return "Discharging to " + l;
    return "Discharging — " + std::to_string(*capacity) + "% → " + l;
}

std::optional<std::string> dischargeDetail(std::optional<double> drawW) {
    if (!drawW) return std::nullopt;
    // The sign is dropped because the wording already gives the direction: -12.3 becomes "12.3 W
    // from battery".
    return formatFixed(std::fabs(*drawW), 1) + " W from battery";
}

std::string dischargeAccessibleLabel(std::int64_t limit) {
    return "Discharging now to " + std::to_string(limit) + " percent";
}

}  // namespace pelmox::BatteryControlStripActions
