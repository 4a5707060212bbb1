#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Models/History/BatteryEpoch.h"
#include "Models/Power/PowerState.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Desktop/Alerts.h"

namespace pelmox {

// What the battery-health card shows besides its charts and cells, from one reading, the
// history's battery epoch and the health figure of the system's battery settings: the health
// passed to the trend, the breakdown of that figure against the raw capacity ratio, and the
// identity row of the pack the history follows with its "Got new battery" confirmation. No Qt.
struct BatteryHealthCardModel {
    static constexpr char breakdownTip[] =
        "Apple smooths the health number via NominalChargeCapacity (the value System Settings shows). "
        "The raw number is MaxCapacity / DesignCapacity — what the SMC actually meters.";
    static constexpr char replaceButton[] = "Got new battery";
    static constexpr char replaceHelp[] =
        "Reset health and cycle tracking to start fresh from today. Pelmox also detects swaps "
        "automatically when the battery serial changes.";
    static constexpr char confirmTitle[] = "Mark a new battery?";
    static constexpr char confirmMessage[] =
        "Health and cycle trends will re-baseline from today. Your existing history stays in the database.";

    std::optional<PowerState> state;
    std::optional<BatteryEpoch> epoch;
    // The maximum capacity the system's battery settings report (MacOSBatteryHealthProvider).
    std::optional<std::int64_t> systemHealthPercent;

    // The system's figure, else the reading's health rounded; none without either.
    std::optional<std::int64_t> appleHealthPercent() const;
    // Full-charge over design capacity, rounded; none without both capacities.
    std::optional<std::int64_t> rawHealthPercent() const;
    // "87% Apple · 85% raw", only when the two differ by 2 points or more, with a battery.
    std::optional<std::string> breakdownText() const;

    // False only when the reading says no battery is installed; the trends are then a removed
    // battery's, if any.
    bool batteryInstalled() const;
    // The health trend's present value and the cycle trend's present count; none without a
    // battery.
    std::optional<double> trendCurrentHealth() const;
    std::optional<std::int64_t> currentCycles() const;

    // Hidden only when the reading says no battery is installed.
    bool showsIdentityRow() const;
    // "Tracking since Jan 5, 2025"; `dateText` writes the epoch's first day.
    std::string identityTitle(const std::function<std::string(WallTime)>& dateText) const;
    // "312 cycles" or "1 cycle on this battery"; none without an epoch or a reading.
    std::optional<std::string> identitySubtitle() const;

    // Asks with "Got new battery" and "Cancel"; calls `markReplaced` once on confirmation only.
    static void confirmReplacement(Alerts& alerts, std::function<void()> markReplaced);
};

}  // namespace pelmox
