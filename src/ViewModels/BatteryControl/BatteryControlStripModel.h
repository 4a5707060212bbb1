#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Helper/HelperState.h"
#include "Services/Rules/BatteryControlHelper.h"
#include "ViewModels/BatteryControl/BatteryControlMode.h"
#include "ViewModels/BatteryControl/BatteryControlStripActions.h"
#include "ViewModels/BatteryControl/ChargeLimitFacts.h"

namespace pelmox {

// The battery-control strip's rules that follow from its inputs, the slider and the helper's
// state alone. Pure.
namespace BatteryControlStripRules {

inline constexpr double defaultSliderValue = 80;
inline constexpr int minimumLimit = 20;
inline constexpr int maximumLimit = 100;
// The sailing band when the helper's state is not known yet.
inline constexpr std::int64_t fallbackSailingBand = 5;
// A draw beyond this many watts either way counts as the battery being drained or charged.
inline constexpr double drawThresholdW = 0.5;
// While a stop of a forced discharge waits, a draw below this still counts as discharging.
inline constexpr double stopSettledBelowW = -3.0;
inline constexpr std::size_t drawSampleCapacity = 30;

// The slider's value rounded half away from zero.
int sliderLimit(double sliderValue);
// The limit a commit sends: the slider's limit within 20...100.
std::uint8_t commitTarget(double sliderValue);

// The capacity the host measured, else the application's own percent.
std::optional<int> displayPercent(const BatteryControlStripInputs& inputs);
bool isOnExternalPower(const BatteryControlStripInputs& inputs);

// The banner's mode for the readings and the slider's limit.
BatteryControlMode currentMode(const BatteryControlStripInputs& inputs, int limit);
// The same for what the helper holds: its limit, none (the battery charges to full: nothing
// suggests a hold), or a heat pause (charging held until the battery cools).
BatteryControlMode currentMode(const BatteryControlStripInputs& inputs, std::optional<int> limit, bool heatPause);

// "Charge ceiling · 3506 mAh" once the helper's limit is loaded and the full-charge capacity is
// known; it follows the slider before anything is sent.
std::optional<std::string> chargeCeilingText(const BatteryControlStripInputs& inputs, double sliderValue,
                                             bool hasLoadedHelperState);

// The percent below which charging resumes while the battery sails at the limit: only on
// external power with charging paused, no forced discharge, and the battery below the limit.
std::optional<int> sailingBandResumePercent(const BatteryControlStripInputs& inputs,
                                            const std::optional<HelperState>& helper, int limit);
std::string sailingBandText(int resumePercent);
std::string sailingBandAccessibleText(int resumePercent);

// "Charge limit set to 80 percent": what a person using assistive technology hears when the
// helper's limit reaches the slider; "No charge limit set" when it holds none.
std::string limitAnnouncement(std::int64_t limit);
std::string limitAnnouncement(std::optional<std::int64_t> limit);

// The limit that is the person's: during a heat pause the one it restores (the helper's is the
// pause's), else the helper's while one is set; none without either.
std::optional<std::int64_t> personLimit(const std::optional<HelperState>& helper,
                                        const std::optional<HeatPauseHold>& heatPause);

// The row under the action row while the helper's last charging write did not read back equal.
std::optional<std::string> writeWarning(const std::optional<HelperState>& helper);
inline constexpr const char* heatPauseNotice =
    "Charging is paused while the battery is hot — your limit comes back once it cools.";
// Why the gauge and the pills cannot act during a heat pause.
inline constexpr const char* heatPauseBlockedReason = "Paused while the battery is hot — try again once it cools.";

// The fixed sentence of a refused write that came without an error of its own.
inline constexpr const char* rejectedWriteMessage = "Couldn't apply the charge limit — the helper rejected the write.";

}  // namespace BatteryControlStripRules

// What the strip stacks, for one render: the mode banner above the slider, and below the action
// row the rows of the strip's state.
struct BatteryControlStripLayout {
    bool showsModeBanner = false;
    // The transient error of a failed command, while it shows (a regular strip only).
    std::optional<std::string> errorRow;
    // The lid is closed and a discharge could not keep the Mac awake.
    bool showsClamshellNotice = false;
    // The discharge status row with the helper's limit, while a forced discharge runs (regular only).
    std::optional<std::int64_t> dischargeStatusLimit;
    // The helper's reason for its last automatic discharge stop (regular only).
    std::optional<std::string> abortBanner;
    // The helper's last charging write did not take: the limit is not held (both layouts).
    std::optional<std::string> writeWarning;
    // A heat pause holds charging (both layouts).
    bool showsHeatPause = false;
    // Why the gauge and the pills cannot act now, a heat pause aside (both layouts).
    std::optional<std::string> blockedNotice;
    std::optional<BatteryControlStripEstimate> estimate;

    static BatteryControlStripLayout from(bool isCompact, bool isDischargeActive,
                                          const std::optional<std::string>& errorMessage);

    bool operator==(const BatteryControlStripLayout&) const = default;
};

}  // namespace pelmox
