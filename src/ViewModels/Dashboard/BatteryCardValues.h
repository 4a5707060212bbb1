#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/Power/PowerState.h"
#include "ViewModels/Dashboard/MetricCardContent.h"

namespace pelmox {

struct DisplayState;
struct LifetimeStats;

// The texts of the dashboard's battery and lifetime-statistics cards and of the time-estimate
// rows the battery card shows on battery and the adapter card on external power. Derived afresh
// at each evaluation; nothing is stored. No Qt.
namespace BatteryCardValues {

// "—": a reading that exists but cannot be used.
inline constexpr std::string_view dash = "\u2014";
// A value whose source is absent.
inline constexpr std::string_view notAvailable = "N/A";
// Time at high charge from this many hours on is tinted.
inline constexpr std::int64_t highSocTintHours = 1001;

// `value` rounded to the nearest integer, halves away from zero; "—" for a value that is not
// finite or lies beyond the 64-bit integer range.
std::string roundedText(double value);

// "59m", "23h 59m", "1d 1h": the seconds truncated to whole minutes below an hour, hours and
// minutes below a day, else days and hours. "—" for a value that is not finite; negatives
// count as 0.
std::string formatUptime(double seconds);

// An estimate up to the first " until " (exact, case-sensitive); the whole text without one.
std::string shortenedEstimate(std::string_view estimate);

// A divider, then "Uptime", "macOS Estimate" and "Pelmox Estimate". An estimate that shortens
// to nothing shows "—"; an absent one "N/A".
std::vector<MetricCardItem> timeEstimateItems(const DisplayState& display, double uptimeSeconds);

// The subtitle of the battery and lifetime cards' "—" headline on a Mac without a battery.
inline constexpr std::string_view noBatterySubtitle = "no battery installed";

// The battery card: the display state's percent as headline and a divider; with a reading the
// eight rows follow, and on battery the time-estimate rows after them. On a Mac without a
// battery only the "—" headline saying so and the divider: no battery figure at all.
MetricCardContent batteryCard(const DisplayState& display, const std::optional<PowerState>& reading,
                              double uptimeSeconds);

// The lifetime-statistics card: the pack's figures, or "—" / "awaiting data" with "N/A" rows
// while the diagnostics hold none ("no battery installed" on a Mac without one).
MetricCardContent lifetimeCard(const DisplayState& display);

// "300h · 15%": the hours at high charge and their share of the operating hours, the share
// left out while either figure is below 1.
std::string timeAtHighSoc(const LifetimeStats& stats);

// `text` without leading and trailing space characters (Unicode Zs) and tabs.
std::string trimmedSpacesAndTabs(std::string_view text);

}  // namespace BatteryCardValues
}  // namespace pelmox
