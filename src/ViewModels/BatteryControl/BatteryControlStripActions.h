#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "Helper/HelperState.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// The top-up pill's mode: nothing asked, asked and waiting, or the helper reports the top-off.
enum class TopUpMode { idle, requested, active };

// The sheet shown before a forced discharge may start.
enum class DischargePreflight { clamshellWithoutDisplay, dischargeDisplayResetWarning };

// What the strip's two action pills and the rows under them read, for one render.
struct BatteryControlStripActionFacts {
    std::optional<HelperState> helper;
    std::optional<int> capacity;  // the host's battery percent
    std::optional<double> drawW;  // signed battery power, negative while drained
    bool onExternalPower = false;
    int limit = 80;  // the slider's limit
    // The slider's limit is one the helper holds or the person is choosing: without one there is
    // nothing to discharge to, and a top-up has no limit to come back to.
    bool limitSet = true;
    // Why the helper cannot take commands now (not connected, being updated, paused for heat);
    // none when it can. Both pills are then disabled and say it.
    std::optional<std::string> blockedReason;
    bool topUpRequested = false;
    bool dischargePending = false;
    bool dischargeStopPending = false;
    bool isLidClosed = false;
    bool externalDisplayConnected = false;
    bool clamshellSwitchOn = false;  // the settings' experimental clamshell discharge
};

// One action pill as drawn: its texts and its states.
struct BatteryControlStripPill {
    std::string title;
    std::string icon;
    std::string accessibilityLabel;
    std::string help;  // the tooltip and the accessibility hint
    bool enabled = false;
    bool emphasized = false;
    bool loading = false;

    bool operator==(const BatteryControlStripPill&) const = default;
};

// The estimate under the action row while a forced discharge or a top-off runs.
struct BatteryControlStripEstimate {
    bool topOff = false;  // tinted blue, else orange
    std::string estimate;  // "ETA 1h 5m"
    std::string power;     // "12W average"

    std::string accessibleLabel() const { return estimate + ". " + power + "."; }
    bool operator==(const BatteryControlStripEstimate&) const = default;
};

// The strip's force-discharge and top-up pills, the abort banner, the time estimate and the
// discharge status row, from its facts alone. Pure.
namespace BatteryControlStripActions {

inline constexpr double abortBannerLifetimeSeconds = 300;
inline constexpr double nominalPackVoltage = 12.4;
inline constexpr std::int64_t estimateFallbackLimit = 80;
inline constexpr double estimateMinimumPowerW = 0.5;
inline constexpr std::size_t estimateMinimumReadings = 3;
inline constexpr std::int64_t estimateLongestMinutes = 5999;

inline constexpr const char* startRejectedMessage = "Couldn't start the discharge — the helper rejected the request.";
inline constexpr const char* stopRejectedMessage = "Couldn't stop the discharge — the helper rejected the request.";
inline constexpr const char* keepAwakeFailedMessage =
    "Couldn't keep the Mac awake for a clamshell discharge. Open the lid to drain, or reconnect the display.";
inline constexpr const char* topUpDidNotStartMessage = "Top-up didn't start — try again.";
inline constexpr const char* topUpCancelFailedMessage = "Couldn't stop the top-off — please try again.";
inline constexpr const char* controlUnavailableMessage = "Battery control isn't available right now.";
inline constexpr const char* clamshellNotice = "Discharge unavailable when in clamshell mode.";
inline constexpr const char* noLimitDischargeHelp = "Set a charge limit first — a discharge drains down to it.";

bool isDischargeActive(const BatteryControlStripActionFacts& facts);
bool clamshellDischargeAllowed(const BatteryControlStripActionFacts& facts);

TopUpMode topUpMode(const BatteryControlStripActionFacts& facts);
// The helper runs the top-off and the battery takes more than 0.5 W.
bool isTopUpAlreadyFilling(const BatteryControlStripActionFacts& facts);
// The helper runs the top-off, the battery is not full and no charge is seen yet.
bool isTopUpInFlight(const BatteryControlStripActionFacts& facts);

BatteryControlStripPill forceDischargePill(const BatteryControlStripActionFacts& facts);
BatteryControlStripPill topUpPill(const BatteryControlStripActionFacts& facts);

// The helper's reason for its last automatic discharge stop while it is under five minutes old
// and no discharge runs.
std::optional<std::string> abortBannerCopy(const std::optional<HelperState>& helper, WallTime now);

// Minutes to the end of the running discharge (down to the helper's limit) or top-off (up to
// 100 %), from the mean of the recent draws that went its way (drained for a discharge, charged
// for a top-off): a charge from before a discharge started says nothing of how fast it drains.
std::optional<BatteryControlStripEstimate> estimate(const std::optional<HelperState>& helper,
                                                    std::optional<int> capacity,
                                                    std::optional<std::int64_t> maxCapacityMah,
                                                    const std::deque<double>& recentDrawSamples);
// "ETA 45 min", "ETA 2h", "ETA 1h 5m".
std::string estimateText(std::int64_t minutes);

// The discharge status row: "Discharging — 85% → 80%", "12.3 W from battery", and what a
// screen reader says.
std::string dischargeHeadline(std::int64_t limit, std::optional<int> capacity);
std::optional<std::string> dischargeDetail(std::optional<double> drawW);
std::string dischargeAccessibleLabel(std::int64_t limit);

}  // namespace BatteryControlStripActions

}  // namespace pelmox
