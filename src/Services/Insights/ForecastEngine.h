#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "Models/History/CapacityLogEntry.h"
#include "Models/History/ForecastSeries.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// Forecasts drawn by the charts, computed from recorded history: when the battery will be empty
// or full, when health falls to a target and the cycle count reaches its rating, and how much
// energy a period will have used. Pure functions, callable from any thread; none throws or logs.
// Every failure is an absent value, `InsufficientData` (fewer than 5 capacity entries) or
// `NoTrend` (no usable line, wrong direction, limit reached, or a target date not in the future or
// more than 30 × 365.25 days ahead).
namespace ForecastEngine {

struct InsufficientData {
    bool operator==(const InsufficientData&) const = default;
};
struct NoTrend {
    bool operator==(const NoTrend&) const = default;
};

// Equal when the case and the payload are equal.
using Result = std::variant<ForecastSeries, ForecastReadout, InsufficientData, NoTrend>;

// A change percent as shown on a badge: sign "+", "−" (U+2212) or empty, whole percent.
struct DeltaBadge {
    std::string sign;
    std::int64_t magnitude = 0;
    bool isIncrease = false;

    bool operator==(const DeltaBadge&) const = default;
};

// When the battery reaches `target` (100 while charging, else 0), from `currentPct`.
struct Depletion {
    WallTime date;
    double target = 0;
    double currentPct = 0;
};

// Two-point end-of-charge/discharge series from each time-remaining estimate (minutes; absent or
// below 1 leaves that series out). Needs at least 3 battery-percent points in time order.
BatteryLevelForecast batteryLevelDual(std::span<const ForecastPoint> soc, bool isCharging,
                                      std::optional<std::int64_t> pelmoxTimeRemaining_min,
                                      std::optional<std::int64_t> systemTimeRemaining_min,
                                      WallTime now);

// The known time remaining when it is at least 1 minute, else the least-squares line through the
// history where it crosses the target.
std::optional<Depletion> depletion(std::span<const ForecastPoint> soc, bool isCharging,
                                   std::optional<std::int64_t> knownTimeRemaining_min,
                                   WallTime now);

// When health falls to `targetHealthPct`, via health against cycles and cycles against time,
// over the entries of the current epoch (all entries without an epoch start).
Result degradationFit(std::span<const CapacityLogEntry> capacity,
                      std::optional<WallTime> epochStart, double targetHealthPct, WallTime now);

// When the cycle count reaches `ratedLimit` (1000 when unknown).
Result cycleProjection(std::span<const CapacityLogEntry> capacity,
                       std::optional<WallTime> epochStart, std::optional<std::int64_t> ratedLimit,
                       WallTime now);

// Wh of a watts series: trapezoids, pairs more than 300 s apart count as missing.
double energyWh(std::span<const ForecastPoint> samples);

// "%.0f Wh" below 1000 Wh, else "%.2f kWh" (threshold tested before rounding).
std::string formatWh(double wattHours);

// The whole period's energy at the observed pace (Wh). No value when fewer than 2 samples, any
// sample is negative or not finite, or less than max(0.5 h, period ÷ 48) has been observed.
std::optional<double> projectedPeriodTotal(std::span<const ForecastPoint> samples,
                                           WallTime periodStart, WallTime periodEnd,
                                           std::optional<double> observedEnergyWh, WallTime now);

// "<energy> projected" with "vs <prior> prior" and the change percent when a prior total is known.
// A readout needs at least 3 samples and a projection; otherwise InsufficientData.
Result paceProjection(std::span<const ForecastPoint> samples, WallTime periodStart,
                      WallTime periodEnd, std::optional<double> priorPeriodTotal,
                      std::optional<double> observedEnergyWh, WallTime now);

// (current − prior) ÷ prior × 100; no value when prior is not above 1e-6 or a value is not finite.
std::optional<double> deltaPct(double current, double prior);

// Rounded half away from zero and clamped to ±100000; 0 for a non-finite value.
std::int64_t badgeDeltaPct(double value);

DeltaBadge deltaBadge(double value);

// The two shared date texts, fixed English (US) rendering in the local time zone:
// the time in the short style ("3:05 PM") and the abbreviated month with the year ("Mar 2027").
std::string clock(WallTime date);
std::string monthYear(WallTime date);

}  // namespace ForecastEngine
}  // namespace pelmox
