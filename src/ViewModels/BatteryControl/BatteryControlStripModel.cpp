/*
 * Turns one set of battery readings, the slider's position and the helper's state into what the
 * strip shows: a mode with its detail text, the charge ceiling, the sailing-band percent,
 * announcements and warnings. The functions keep no state. displayPercent and isOnExternalPower
 * feed both the mode and the sailing band. Missing readings travel as empty optionals and end as
 * shorter text or no row.
 */
#include "ViewModels/BatteryControl/BatteryControlStripModel.h"

#include <algorithm>
#include <cmath>

#include "Platform/Values/NumericConversion.h"

namespace pelmox::BatteryControlStripRules {
namespace {

std::string percent(std::optional<int> value) { return value ? std::to_string(*value) + "%" : std::string(); }

// Negative watts leave the battery and positive watts enter it. Both tests are strict and false
// without a reading, so -0.5, 0.3 and no reading are all neither drained nor charged.
bool drainedBeyond(const std::optional<double>& draw) { return draw && *draw < -drawThresholdW; }
bool chargedBeyond(const std::optional<double>& draw) { return draw && *draw > drawThresholdW; }

}  // namespace

int sliderLimit(double sliderValue) { return clampedRoundedInteger<int>(sliderValue, minimumLimit); }

// Clamps as an int before narrowing to a byte: a limit of 300 becomes 100, while narrowing first
// would wrap it to 44, which the clamp lets through.
std::uint8_t commitTarget(double sliderValue) {
    return static_cast<std::uint8_t>(std::clamp(sliderLimit(sliderValue), minimumLimit, maximumLimit));
}

std::optional<int> displayPercent(const BatteryControlStripInputs& inputs) {
    return inputs.currentCapacity ? inputs.currentCapacity : inputs.pelmoxPercent;
}

bool isOnExternalPower(const BatteryControlStripInputs& inputs) { return inputs.externalConnected.value_or(false); }

BatteryControlMode currentMode(const BatteryControlStripInputs& inputs, int limit) {
    return currentMode(inputs, std::optional<int>(limit), false);
}

// The first matching branch wins, so their order is the rule: external power, then a missing host
// capacity, then full, heat pause, no limit, and last the limit itself. Moving a test changes
// which state is reported when several hold.
BatteryControlMode currentMode(const BatteryControlStripInputs& inputs, std::optional<int> heldLimit, bool heatPause) {
    using Kind = BatteryControlMode::Kind;
    const auto& draw = inputs.currentDrawW;
    // The sign is dropped because the words beside it give the direction: -12.4 reads as "12W
    // out". The text is empty only without a draw, and each branch that prints it has already
    // passed drainedBeyond.
    const std::string watts =
        draw ? std::to_string(clampedRoundedInteger<std::int64_t>(std::fabs(*draw))) + "W" : std::string();
    const std::string p = percent(displayPercent(inputs));
    if (!isOnExternalPower(inputs)) {
        if (drainedBeyond(draw)) return {Kind::onBattery, p.empty() ? watts + " draw" : p + " · " + watts + " draw"};
        return {Kind::onBattery, p.empty() ? std::string() : "at " + p};
    }
    constexpr const char* paused = "paused for heat";
    constexpr const char* noLimit = "no limit set";
    // Only the host's own capacity counts here. With pelmoxPercent alone the mode follows the heat
    // pause and the limit, and the draw is not looked at.
    if (!inputs.currentCapacity) {
        if (heatPause) return {Kind::holding, paused};
        if (!heldLimit) return {Kind::charging, noLimit};
        return {Kind::holding, "limit " + std::to_string(*heldLimit) + "%"};
    }
    const int capacity = *inputs.currentCapacity;
    if (capacity >= 100) return {Kind::full, {}};
    if (heatPause) {
        if (drainedBeyond(draw)) return {Kind::supplementing, "battery " + watts + " out · now " + p};
        return {Kind::holding, std::string(paused) + " · now " + p};
    }
    if (!heldLimit) {
        if (drainedBeyond(draw)) return {Kind::supplementing, "battery " + watts + " out · now " + p};
        if (chargedBeyond(draw)) return {Kind::charging, std::string(noLimit) + " · now " + p};
        return {Kind::starting, "engaging charger · now " + p};
    }
    const int limit = *heldLimit;
    const std::string l = std::to_string(limit) + "%";
    // With a limit of 80 and a draw of -3.2 W, a capacity of 80 gives "battery 3W out · holding at
    // 80%", while 60 gives "trying to charge to 80% · battery 3W out · now 60%".
    if (drainedBeyond(draw)) {
        if (capacity >= limit) return {Kind::supplementing, "battery " + watts + " out · holding at " + p};
        return {Kind::supplementing, "trying to charge to " + l + " · battery " + watts + " out · now " + p};
    }
    if (capacity >= limit) {
        if (chargedBeyond(draw)) return {Kind::charging, "above limit · now " + p};
        return {Kind::holding, "at " + p + ", limit " + l};
    }
    if (chargedBeyond(draw)) return {Kind::charging, "to " + l + " · now " + p};
    return {Kind::starting, "engaging charger · now " + p};
}

std::optional<std::string> chargeCeilingText(const BatteryControlStripInputs& inputs, double sliderValue,
                                             bool hasLoadedHelperState) {
    if (!hasLoadedHelperState || !inputs.maxCapacityMah || *inputs.maxCapacityMah < 1) return std::nullopt;
    // Uses the slider's raw value, not the rounded limit: 79.6 of 5000 mAh gives 3980, where 80
    // would give 4000.
    const double ceiling = sliderValue / 100 * static_cast<double>(*inputs.maxCapacityMah);
    return "Charge ceiling · " + std::to_string(clampedRoundedInteger<std::int64_t>(ceiling)) + " mAh";
}

std::optional<int> sailingBandResumePercent(const BatteryControlStripInputs& inputs,
                                            const std::optional<HelperState>& helper, int limit) {
    const auto p = displayPercent(inputs);
    const bool dischargeActive = helper && helper->forceDischargeActive;
    if (!isOnExternalPower(inputs) || inputs.chargePaused != true || dischargeActive || !p || *p >= limit) {
        return std::nullopt;
    }
    const std::int64_t band = helper ? helper->sailingBand : fallbackSailingBand;
    // Subtracts and clamps in 64 bits before narrowing. A limit of 80 with a band of 5 gives 75; a
    // limit of 20 with a band of 30 gives 0 instead of -10.
    return static_cast<int>(std::clamp<std::int64_t>(limit - band, 0, maximumLimit));
}

std::string sailingBandText(int resumePercent) {
    return "Within sailing band · recharges below " + std::to_string(resumePercent) + "%";
}

std::string sailingBandAccessibleText(int resumePercent) {
    return "Within the sailing band. Charging resumes below " + std::to_string(resumePercent) + " percent.";
}

std::string limitAnnouncement(std::int64_t limit) {
    return "Charge limit set to " + std::to_string(limit) + " percent";
}

std::string limitAnnouncement(std::optional<std::int64_t> limit) {
    return limit ? limitAnnouncement(*limit) : std::string("No charge limit set");
}

std::optional<std::int64_t> personLimit(const std::optional<HelperState>& helper,
                                        const std::optional<HeatPauseHold>& heatPause) {
    if (heatPause) return heatPause->restoreLimit;
    if (helper && helper->hasLimitSet()) return helper->chargeLimit;
    return std::nullopt;
}

std::optional<std::string> writeWarning(const std::optional<HelperState>& helper) {
    if (!helper || helper->lastWriteVerified) return std::nullopt;
    if (!helper->hasLimitSet()) return "The charge controller didn't take the last change — charging may still be held back.";
    return "The charge controller didn't take the last change — the " + std::to_string(helper->chargeLimit) +
           "% limit isn't held. The helper keeps trying.";
}

}  // namespace pelmox::BatteryControlStripRules

namespace pelmox {

BatteryControlStripLayout BatteryControlStripLayout::from(bool isCompact, bool isDischargeActive,
                                                          const std::optional<std::string>& errorMessage) {
    // Fills only the banner flag and the error row; the other members keep their defaults.
    BatteryControlStripLayout layout;
    layout.showsModeBanner = !isCompact && !isDischargeActive;
    if (!isCompact) layout.errorRow = errorMessage;
    return layout;
}

}  // namespace pelmox
