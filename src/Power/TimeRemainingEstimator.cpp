/*
 * Turns a power reading into minutes until empty or full, and separately smooths the minutes the
 * battery reports itself. The estimate first settles on one average wattage, lets its sign choose
 * between the energy left and the energy still missing, and divides that energy by the average.
 * The moving average is the object's only state, and the estimate neither reads nor changes it.
 */
#include "Power/TimeRemainingEstimator.h"

#include <cmath>

#include "Models/Power/TimeEstimatePhase.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

constexpr std::size_t minimumRecentSamples = 3;
constexpr double sampleThresholdW = 0.3;
constexpr double deadBandW = 0.5;
constexpr std::int64_t maximumMinutes = 6000;  // 100 hours: beyond any real battery

// The mean of the recent samples in the direction of travel; the smoothed figure when fewer
// than three of them point that way.
double recentAverage(PowerPhase phase, double smoothedWattage, const std::vector<double>& recent) {
    // Negative watts mean discharge, so a smoothed figure below -0.5 W counts as draining even
    // when the phase says otherwise.
    const bool draining = phase == PowerPhase::draining || phase == PowerPhase::supplementing ||
                          smoothedWattage < -deadBandW;
    double sum = 0;
    std::size_t kept = 0;
    for (double watts : recent) {
        // Samples near zero or pointing the other way are left out: draining with -10, 0.1, -12
        // and -11 W keeps three and gives -11 W.
        if (draining ? watts < -sampleThresholdW : watts > sampleThresholdW) {
            sum += watts;
            ++kept;
        }
    }
    return kept >= minimumRecentSamples ? sum / static_cast<double>(kept) : smoothedWattage;
}

// Minutes for `wattHours` at `watts`, when within 1 … 5999.
std::optional<std::int64_t> boundedMinutes(double wattHours, double watts) {
    const auto minutes = truncatedInteger<std::int64_t>(wattHours / watts * 60);
    if (!minutes || *minutes < 1 || *minutes >= maximumMinutes) return std::nullopt;
    return minutes;
}

}  // namespace

void TimeRemainingEstimator::smoothBatteryMinutes(std::optional<std::int64_t>& minutes,
                                                  WallTime at, double maxDt) {
    // A missing or zero figure passes through unchanged and does not enter the average.
    if (!minutes || *minutes < 1) return;
    const double smoothed = batteryMinutesEMA_.update(static_cast<double>(*minutes), at, maxDt);
    minutes = truncatedInteger<std::int64_t>(smoothed);
}

std::optional<std::int64_t> TimeRemainingEstimator::estimate(
    const PowerSnapshot& snap, PowerPhase phase, double smoothedWattage,
    const std::vector<double>& recentSamples) {
    if (!snap.batteryInstalled || !timeEstimateIsMeaningful(phase)) return std::nullopt;
    if (recentSamples.size() < minimumRecentSamples) return std::nullopt;
    const double volts = static_cast<double>(snap.voltage_mV) / 1000;
    if (volts <= 0) return std::nullopt;

    // The sign of the average, not the phase, picks the formula.
    const double average = recentAverage(phase, smoothedWattage, recentSamples);
    // Volts times mAh over 1000 gives watt-hours: 12000 mV and 4000 mAh hold 48 Wh, which at -12 W
    // last 240 minutes, returned as -240.
    if (average < -deadBandW) {
        const auto minutes = boundedMinutes(
            volts * static_cast<double>(snap.currentCapacity_mAh) / 1000, std::fabs(average));
        if (!minutes) return std::nullopt;
        return -*minutes;
    }
    if (average > deadBandW) {
        const std::int64_t deficit = snap.maxCapacity_mAh - snap.currentCapacity_mAh;
        // A pack at or above its maximum capacity has nothing left to charge, so there is no time
        // to full.
        if (deficit < 1) return std::nullopt;
        return boundedMinutes(volts * static_cast<double>(deficit) / 1000, average);
    }
    return std::nullopt;
}

}  // namespace pelmox
