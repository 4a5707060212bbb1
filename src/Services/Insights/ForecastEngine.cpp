/*
 * Fits straight lines through recorded history and extends them to the date where they meet a
 * target. Battery level uses a known time remaining or a line through its own points; cycle count
 * uses one line over time; health chains two lines, health against cycles and cycles against time.
 * Entries are first sorted and cut to the epoch, then fitted, then the target date is checked
 * against the horizon, and only then is a series drawn from now to that date. A step that fails
 * ends the forecast with an absent value, InsufficientData or NoTrend.
 */
#include "Services/Insights/ForecastEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Models/CachedFormatters.h"
#include "Models/History/UnixTime.h"
#include "Models/LocalCalendar.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox::ForecastEngine {
namespace {

// 30 × 365.25 days: a forecast further out than this is not a forecast.
constexpr double kHorizonSeconds = 946'728'000;
// Slopes no steeper than this count as flat; the fits are later divided by their slope to find a
// date.
constexpr double kMinimumSlope = 1e-12;
// Counted after the epoch filter, so entries from before the epoch do not help to reach it.
constexpr std::size_t kMinimumCapacityEntries = 5;
constexpr int kProjectedSteps = 12;

struct Fit {
    double slope = 0;
    double intercept = 0;
    double residualSE = 0;  // 0 when it cannot be estimated

    double at(double x) const { return intercept + slope * x; }
};

struct XY {
    double x;
    double y;
};

// Ordinary least squares around the means. For (0,1), (1,3), (2,5) the means are 1 and 3, sxy is 4
// and sxx is 2, so the slope is 2 and the intercept 3 - 1 * 2 = 1.
std::optional<Fit> linearFit(const std::vector<XY>& points) {
    if (points.size() < 2) return std::nullopt;
    const double n = static_cast<double>(points.size());
    double sumX = 0;
    double sumY = 0;
    for (const XY& p : points) {
        sumX += p.x;
        sumY += p.y;
    }
    const double meanX = sumX / n;
    const double meanY = sumY / n;
    double sxx = 0;
    double sxy = 0;
    for (const XY& p : points) {
        sxx += (p.x - meanX) * (p.x - meanX);
        sxy += (p.x - meanX) * (p.y - meanY);
    }
    // When all x are equal, such as entries that share one cycle count, sxx is 0 and no slope
    // exists.
    if (!(sxx > 0) || !std::isfinite(sxx)) return std::nullopt;
    Fit fit;
    fit.slope = sxy / sxx;
    fit.intercept = meanY - meanX * fit.slope;
    if (!std::isfinite(fit.slope) || !std::isfinite(fit.intercept)) return std::nullopt;
    if (points.size() > 2) {
        double squares = 0;
        for (const XY& p : points) squares += (p.y - fit.at(p.x)) * (p.y - fit.at(p.x));
        // Two degrees of freedom go to slope and intercept, hence n - 2. Two points lie exactly on
        // their line and leave nothing to estimate, so they keep 0.
        const double se = std::sqrt(squares / (n - 2));
        fit.residualSE = std::isfinite(se) ? se : 0;
    }
    return fit;
}

// Target dates must lie after now and within the horizon.
bool withinHorizon(WallTime date, WallTime now) {
    const double ahead = secondsBetween(now, date);
    return ahead > 0 && ahead <= kHorizonSeconds;
}

// Entries in time order (a stable sort only when they are out of order), from the epoch on.
std::vector<CapacityLogEntry> epochFiltered(std::span<const CapacityLogEntry> entries,
                                            std::optional<WallTime> epochStart) {
    std::vector<CapacityLogEntry> sorted(entries.begin(), entries.end());
    const auto earlier = [](const CapacityLogEntry& a, const CapacityLogEntry& b) {
        return a.timestamp < b.timestamp;
    };
    if (sorted.size() >= 2 && !std::is_sorted(sorted.begin(), sorted.end(), earlier)) {
        std::stable_sort(sorted.begin(), sorted.end(), earlier);
    }
    if (!epochStart) return sorted;
    // Erasing keeps the time order, so callers can take front() as the origin and back() as the
    // latest entry. The result may be empty; callers check the count before using either.
    std::erase_if(sorted, [&](const CapacityLogEntry& e) { return e.timestamp < *epochStart; });
    return sorted;
}

// Cycle count against seconds since the first entry.
std::vector<XY> cyclesOverTime(const std::vector<CapacityLogEntry>& entries) {
    std::vector<XY> points;
    points.reserve(entries.size());
    for (const CapacityLogEntry& e : entries) {
        points.push_back({secondsBetween(entries.front().timestamp, e.timestamp),
                          static_cast<double>(e.cycleCount)});
    }
    return points;
}

// Health falls with cycles, cycles rise with time; together they give health at a date.
struct DegradationModel {
    Fit healthFit;  // health percent against cycle count
    Fit cycleFit;   // cycle count against seconds since originTime
    double originTime = 0;

    double healthResidualSE() const { return healthFit.residualSE; }

    // Runs date to seconds to cycles to health, the reverse of dateForHealth().
    double health(WallTime date) const {
        return healthFit.at(cycleFit.at(unixSeconds(date) - originTime));
    }

    // Inverts both lines in turn. With health = 100 - 0.02 * cycles, a target of 80 means 1000
    // cycles; with 200 cycles at the origin and one more per day, that is 800 days after it. Both
    // slopes are nonzero because degradationModel() accepts no others.
    std::optional<WallTime> dateForHealth(double target) const {
        const double cycles = (target - healthFit.intercept) / healthFit.slope;
        if (!std::isfinite(cycles)) return std::nullopt;
        const double seconds = (cycles - cycleFit.intercept) / cycleFit.slope;
        if (!std::isfinite(seconds)) return std::nullopt;
        return dateFromUnixSeconds(originTime + seconds);
    }
};

// Gives a model only if health falls with cycles and cycles rise with time. The fits refuse fewer
// than two points, so front() is reached only with entries present.
std::optional<DegradationModel> degradationModel(const std::vector<CapacityLogEntry>& entries) {
    std::vector<XY> healthPoints;
    healthPoints.reserve(entries.size());
    for (const CapacityLogEntry& e : entries) {
        healthPoints.push_back({static_cast<double>(e.cycleCount), e.healthPct});
    }
    const auto healthFit = linearFit(healthPoints);
    if (!healthFit || !(healthFit->slope < -kMinimumSlope)) return std::nullopt;
    const auto cycleFit = linearFit(cyclesOverTime(entries));
    if (!cycleFit || !(cycleFit->slope > kMinimumSlope)) return std::nullopt;
    return DegradationModel{*healthFit, *cycleFit, unixSeconds(entries.front().timestamp)};
}

// 13 points from `from` to `to`; the band starts one standard error wide and widens to two.
ForecastSeries projectedSeries(WallTime from, WallTime to,
                               const std::function<double(WallTime)>& value, double se,
                               std::string readout) {
    ForecastSeries series;
    series.readout = std::move(readout);
    const double span = secondsBetween(from, to);
    for (int i = 0; i <= kProjectedSteps; ++i) {
        const double f = static_cast<double>(i) / kProjectedSteps;
        // If a step's date cannot be represented, the end date stands in for it.
        const WallTime date = addingSeconds(from, span * f).value_or(to);
        const double v = value(date);
        series.points.push_back({date, v});
        // Without an error estimate both bands stay empty. With se = 2 the band is 2 either side
        // at the start, 3 at the middle step and 4 at the end.
        if (se > 0) {
            series.bandUpper.push_back({date, v + se * (1 + f)});
            series.bandLower.push_back({date, v - se * (1 + f)});
        }
    }
    return series;
}

// "45m", "2h 5m"; negative durations read as 0m.
std::string durationText(double seconds) {
    // Truncates to whole minutes, so 7559 s is 125 minutes and reads "2h 5m". A value that does
    // not fit the integer also reads as 0m.
    const std::int64_t minutes =
        std::max<std::int64_t>(truncatedInteger<std::int64_t>(seconds / 60).value_or(0), 0);
    if (minutes < 60) return std::to_string(minutes) + "m";
    return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

ForecastSeries depletionSeries(bool isCharging, const Depletion& endpoint, WallTime now) {
    ForecastSeries series;
    series.points = {{now, endpoint.currentPct}, {endpoint.date, endpoint.target}};
    series.readout = isCharging ? "Full at " + clock(endpoint.date)
                                : "Empty in " + durationText(secondsBetween(now, endpoint.date));
    return series;
}

std::optional<ForecastSeries> levelSeries(std::span<const ForecastPoint> soc, bool isCharging,
                                          std::optional<std::int64_t> minutes, WallTime now) {
    // Rejected here because depletion() would otherwise fall back to its fitted line, and the
    // series would no longer stand for this estimate.
    if (!minutes || *minutes < 1) return std::nullopt;
    const auto endpoint = depletion(soc, isCharging, minutes, now);
    if (!endpoint) return std::nullopt;
    return depletionSeries(isCharging, *endpoint, now);
}

std::string roundedText(double value) {
    return std::to_string(clampedRoundedInteger<std::int64_t>(value));
}

}  // namespace

BatteryLevelForecast batteryLevelDual(std::span<const ForecastPoint> soc, bool isCharging,
                                      std::optional<std::int64_t> pelmoxTimeRemaining_min,
                                      std::optional<std::int64_t> systemTimeRemaining_min,
                                      WallTime now) {
    if (soc.size() < 3) return {};
    return BatteryLevelForecast{levelSeries(soc, isCharging, pelmoxTimeRemaining_min, now),
                                levelSeries(soc, isCharging, systemTimeRemaining_min, now)};
}

std::optional<Depletion> depletion(std::span<const ForecastPoint> soc, bool isCharging,
                                   std::optional<std::int64_t> knownTimeRemaining_min,
                                   WallTime now) {
    if (soc.empty()) return std::nullopt;
    const double target = isCharging ? 100 : 0;
    const double currentPct = soc.back().value;
    // A known estimate needs only the last point and skips both the fit and the horizon check.
    if (knownTimeRemaining_min && *knownTimeRemaining_min >= 1) {
        // Minutes far beyond any clock are not representable; such an estimate gives no result.
        const auto date = addingSeconds(now, static_cast<double>(*knownTimeRemaining_min) * 60);
        if (!date) return std::nullopt;
        return Depletion{*date, target, currentPct};
    }
    std::vector<XY> points;
    points.reserve(soc.size());
    for (const ForecastPoint& p : soc) {
        points.push_back({secondsBetween(soc.front().date, p.date), p.value});
    }
    const auto fit = linearFit(points);
    if (!fit || !(std::fabs(fit->slope) > kMinimumSlope)) return std::nullopt;
    // The line must head towards the target: a level that falls while charging, or rises while
    // discharging, gives no forecast.
    if (isCharging ? !(fit->slope > 0) : !(fit->slope < 0)) return std::nullopt;
    const double offset = (target - fit->intercept) / fit->slope;
    // The crossing must come after the last point. Charging from 50% at 0 s to 60% at 600 s gains
    // 1% a minute, so the line reaches 100% at 3000 s, which is accepted.
    if (!std::isfinite(offset) || !(offset > points.back().x)) return std::nullopt;
    const auto date = addingSeconds(soc.front().date, offset);
    if (!date || !withinHorizon(*date, now)) return std::nullopt;
    return Depletion{*date, target, currentPct};
}

Result degradationFit(std::span<const CapacityLogEntry> capacity,
                      std::optional<WallTime> epochStart, double targetHealthPct, WallTime now) {
    const auto entries = epochFiltered(capacity, epochStart);
    if (entries.size() < kMinimumCapacityEntries) return InsufficientData{};
    const auto model = degradationModel(entries);
    if (!model) return NoTrend{};
    const auto date = model->dateForHealth(targetHealthPct);
    // A health target that the line has already passed gives a date before now and ends here as
    // NoTrend.
    if (!date || !withinHorizon(*date, now)) return NoTrend{};
    const std::string readout =
        "Reaches " + roundedText(targetHealthPct) + "% health around " + monthYear(*date);
    // The lambda can refer to the local model because projectedSeries() makes its calls before
    // returning and stores only the values.
    return projectedSeries(
        now, *date, [&](WallTime d) { return model->health(d); }, model->healthResidualSE(),
        readout);
}

Result cycleProjection(std::span<const CapacityLogEntry> capacity,
                       std::optional<WallTime> epochStart, std::optional<std::int64_t> ratedLimit,
                       WallTime now) {
    const auto entries = epochFiltered(capacity, epochStart);
    if (entries.size() < kMinimumCapacityEntries) return InsufficientData{};
    const auto fit = linearFit(cyclesOverTime(entries));
    if (!fit || !(fit->slope > kMinimumSlope)) return NoTrend{};
    const std::int64_t limit = ratedLimit.value_or(1000);
    // Checked on the latest recorded count, since the fitted line can run below it and still put
    // the crossing in the future.
    if (entries.back().cycleCount >= limit) return NoTrend{};
    // Seconds from the first entry to the limit: a line starting at 400 cycles and gaining one a
    // day reaches 1000 after 600 days.
    const double offset = (static_cast<double>(limit) - fit->intercept) / fit->slope;
    if (!std::isfinite(offset)) return NoTrend{};
    const WallTime origin = entries.front().timestamp;
    const auto date = addingSeconds(origin, offset);
    if (!date || !withinHorizon(*date, now)) return NoTrend{};
    const std::string readout =
        "Reaches " + std::to_string(limit) + " cycles around " + monthYear(*date);
    return projectedSeries(
        now, *date, [&](WallTime d) { return fit->at(secondsBetween(origin, d)); }, fit->residualSE,
        readout);
}

std::string clock(WallTime date) {
    return CachedFormatters::clockTime(date);
}

std::string monthYear(WallTime date) {
    const LocalDateTime local = LocalCalendar::fields(date);
    return std::string(LocalCalendar::monthAbbreviation(local.month)) + " " +
           std::to_string(local.year);
}

}  // namespace pelmox::ForecastEngine
