/*
 * Projects a period's energy from the pace observed so far and words the result for display. Watts
 * samples are integrated into Wh, scaled from the observed hours to the whole period, then
 * formatted, with a percent change against a prior total when one is given. Checks run before each
 * division, so unusable input ends as an absent value or InsufficientData instead of an infinite
 * or NaN figure. Badges are built separately from a percent that the caller passes in.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Models/History/UnixTime.h"
#include "Platform/Values/NumberText.h"
#include "Platform/Values/NumericConversion.h"
#include "Services/Insights/ForecastEngine.h"
#include "Services/HistoryMath/HistoricalEnergyMath.h"

// The energy half of the forecast engine: period projections, readouts and change badges.
namespace pelmox::ForecastEngine {
namespace {

// A prior at or below this gives no percentage, which keeps the division away from zero.
constexpr double kMinimumPrior = 1e-6;
constexpr double kBadgeLimit = 100'000;
constexpr const char* kMinusSign = "\u2212";  // U+2212 MINUS SIGN

bool usableWatts(const ForecastPoint& p) {
    return std::isfinite(p.value) && p.value >= 0;
}

}  // namespace

double energyWh(std::span<const ForecastPoint> samples) {
    std::vector<std::pair<WallTime, double>> points;
    points.reserve(samples.size());
    for (const ForecastPoint& p : samples) points.emplace_back(p.date, p.value);
    return HistoricalEnergyMath::integrate(points, kHistoryGapSeconds).wattHours;
}

std::string formatWh(double wattHours) {
    if (wattHours >= 1000) return formatFixed(wattHours / 1000, 2) + " kWh";
    return formatFixed(wattHours, 0) + " Wh";
}

std::optional<double> projectedPeriodTotal(std::span<const ForecastPoint> samples,
                                           WallTime periodStart, WallTime periodEnd,
                                           std::optional<double> observedEnergyWh, WallTime now) {
    if (samples.size() < 2 || !std::all_of(samples.begin(), samples.end(), usableWatts)) {
        return std::nullopt;
    }
    // Time before the first sample does not count as observed, or the pace would come out too low.
    const WallTime observationStart = std::max(samples.front().date, periodStart);
    const double elapsedHours = secondsBetween(observationStart, now) / 3600;
    const double periodHours = secondsBetween(periodStart, periodEnd) / 3600;
    // Written as negated comparisons so that NaN is rejected as well.
    if (!(elapsedHours > 0) || !(periodHours > 0)) return std::nullopt;
    // Half an hour of a day, 3.5 hours of a week: too early a pace says little.
    if (elapsedHours < std::max(0.5, periodHours / 48)) return std::nullopt;
    // A supplied energy replaces the integral, but the samples still set the observed time and
    // must still pass the checks above.
    const double observed = observedEnergyWh ? *observedEnergyWh : energyWh(samples);
    if (!std::isfinite(observed) || observed < 0) return std::nullopt;
    // For a 24 h period with 300 Wh over 6 observed hours, this gives 24 * 300 / 6 = 1200 Wh.
    const double projected = periodHours * observed / elapsedHours;
    if (!std::isfinite(projected)) return std::nullopt;
    return projected;
}

Result paceProjection(std::span<const ForecastPoint> samples, WallTime periodStart,
                      WallTime periodEnd, std::optional<double> priorPeriodTotal,
                      std::optional<double> observedEnergyWh, WallTime now) {
    if (samples.size() < 3) return InsufficientData{};
    const auto projected =
        projectedPeriodTotal(samples, periodStart, periodEnd, observedEnergyWh, now);
    if (!projected) return InsufficientData{};
    ForecastReadout readout;
    readout.headline = formatWh(*projected) + " projected";
    if (priorPeriodTotal) {
        readout.detail = "vs " + formatWh(*priorPeriodTotal) + " prior";
        readout.deltaPct = deltaPct(*projected, *priorPeriodTotal);
    }
    return readout;
}

std::optional<double> deltaPct(double current, double prior) {
    // The negated test also turns away a NaN prior.
    if (!(prior > kMinimumPrior) || !std::isfinite(current)) return std::nullopt;
    const double change = (current - prior) / prior * 100;
    if (!std::isfinite(change)) return std::nullopt;
    return change;
}

std::int64_t badgeDeltaPct(double value) {
    if (!std::isfinite(value)) return 0;
    // Clamping comes first, so the rounding only sees values that fit the integer.
    return roundedInteger<std::int64_t>(std::clamp(value, -kBadgeLimit, kBadgeLimit)).value_or(0);
}

DeltaBadge deltaBadge(double value) {
    // The sign is chosen from the rounded percent: 0.4 rounds to 0 and gets no sign, while -0.6
    // rounds to -1 and shows a minus with magnitude 1.
    const std::int64_t pct = badgeDeltaPct(value);
    const std::int64_t magnitude = pct < 0 ? -pct : pct;
    if (pct >= 1) return DeltaBadge{"+", magnitude, true};
    if (pct < 0) return DeltaBadge{kMinusSign, magnitude, false};
    return DeltaBadge{"", 0, false};
}

}  // namespace pelmox::ForecastEngine
