/*
 * Derives the battery-health card's figures and texts from three optional inputs: a reading, a
 * battery epoch and the system's health figure. Two percentages are worked out separately, and the
 * breakdown line compares them, while the trend value uses the first. Whether a battery is
 * installed gates most of the results. The model is only read here, and the replacement dialog
 * acts solely through the callback it is given.
 */
#include "ViewModels/Dashboard/BatteryHealthCardModel.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <utility>

namespace pelmox {

std::optional<std::int64_t> BatteryHealthCardModel::appleHealthPercent() const {
    if (systemHealthPercent) return systemHealthPercent;
    // A health of 0 or below counts as missing, and NaN fails the comparison too. Infinity passes
    // it, so the finite check is needed before rounding to an integer.
    if (state && state->batteryHealth > 0 && std::isfinite(state->batteryHealth)) {
        return std::llround(state->batteryHealth);
    }
    return std::nullopt;
}

std::optional<std::int64_t> BatteryHealthCardModel::rawHealthPercent() const {
    // Capacities below 1 are refused, which also rules out a division by zero. 4350 of 5000 mAh
    // gives 87.
    if (!state || state->maxCapacity_mAh < 1 || state->designCapacity_mAh < 1) return std::nullopt;
    return std::llround(static_cast<double>(state->maxCapacity_mAh) /
                        static_cast<double>(state->designCapacity_mAh) * 100);
}

std::optional<std::string> BatteryHealthCardModel::breakdownText() const {
    if (!batteryInstalled()) return std::nullopt;
    const auto apple = appleHealthPercent();
    const auto raw = rawHealthPercent();
    // The gap is taken between the rounded figures: 87 and 85 are shown, 87 and 86 are not.
    if (!apple || !raw || std::llabs(*apple - *raw) < 2) return std::nullopt;
    return std::to_string(*apple) + "% Apple · " + std::to_string(*raw) + "% raw";
}

// Without a reading this is true, so callers that need the reading must still test `state`
// themselves, as currentCycles does.
bool BatteryHealthCardModel::batteryInstalled() const { return !state || state->batteryInstalled; }

std::optional<double> BatteryHealthCardModel::trendCurrentHealth() const {
    // A Mac without a battery reads a health of 0 that no battery has.
    if (!batteryInstalled()) return std::nullopt;
    if (const auto apple = appleHealthPercent()) return static_cast<double>(*apple);
    if (state) return state->batteryHealth;
    return std::nullopt;
}

std::optional<std::int64_t> BatteryHealthCardModel::currentCycles() const {
    if (!state || !batteryInstalled()) return std::nullopt;
    return state->cycleCount;
}

bool BatteryHealthCardModel::showsIdentityRow() const { return batteryInstalled(); }

std::string BatteryHealthCardModel::identityTitle(const std::function<std::string(WallTime)>& dateText) const {
    if (!epoch) return "Battery tracking";
    const std::string date = dateText(epoch->firstSeen);
    switch (epoch->source) {
    case BatteryEpochSource::initial: return "Tracking since " + date;
    case BatteryEpochSource::automatic: return "New battery detected " + date;
    case BatteryEpochSource::manual: return "New battery since " + date;
    }
    return "Battery tracking";
}

std::optional<std::string> BatteryHealthCardModel::identitySubtitle() const {
    if (!epoch || !state) return std::nullopt;
    const std::int64_t cycles = state->cycleCount;
    if (epoch->source == BatteryEpochSource::initial) return std::to_string(cycles) + " cycles";
    // Without a baseline the count starts from the present cycles and gives 0. With 312 cycles and
    // a baseline of 311 it reads "1 cycle on this battery"; a count below the baseline is shown as
    // 0.
    const std::int64_t since = cycles - epoch->baselineCycleCount.value_or(cycles);
    return std::to_string(std::max<std::int64_t>(since, 0)) + (since == 1 ? " cycle" : " cycles") +
           " on this battery";
}

void BatteryHealthCardModel::confirmReplacement(Alerts& alerts, std::function<void()> markReplaced) {
    Alert alert;
    alert.style = Alert::Style::warning;
    alert.message = confirmTitle;
    alert.informativeText = confirmMessage;
    // The order fixes the indices used below: 0 confirms and 1 is the cancel button.
    alert.buttons = {replaceButton, "Cancel"};
    alert.cancelButton = 1;
    // The closure takes ownership of the callback, so it does not depend on the caller's copy. An
    // empty callback is ignored rather than called, which would throw.
    alerts.show(std::move(alert), [markReplaced = std::move(markReplaced)](std::size_t button) {
        if (button == 0 && markReplaced) markReplaced();
    });
}

}  // namespace pelmox
