#pragma once

#include <map>
#include <span>
#include <string>

#include "Models/History/DailyBatteryMetric.h"
#include "Models/History/SessionRecord.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// The battery habit grade: four scores from 0 to 100 for how deep the charge cycles go, how
// warm the battery runs, how long it sits at a high state of charge and how the cycles are
// placed, weighted into a school-style letter. Missing data gives the neutral score 75 for the
// factor concerned. Pure functions of their arguments; days are local calendar days.
namespace HabitScoring {

inline constexpr double kNeutralScore = 75;

struct Result {
    std::string grade;
    // "Charge Depth", "Temperature", "High SoC Exposure", "Cycle Pattern" ("87/100") and
    // "Data Confidence" ("62% · 18 temp days").
    std::map<std::string, std::string> factors;

    bool operator==(const Result&) const = default;
};

// `sessions` newest first as the history gives them (the order does not matter);
// `dailyMetrics` oldest day first.
Result calculate(std::span<const SessionRecord> sessions, std::span<const DailyBatteryMetric> dailyMetrics,
                 WallTime now);

// Each session scores 100 less 3 per percentage point above 85 or below 20 of its range;
// the mean is weighted by minutes, at least 1 per session.
double chargeDepthScore(std::span<const SessionRecord> sessions);
// A session's level is where a charge ended or a discharge started; 100 less 5 per point above
// 80; weighted as chargeDepthScore.
double highSocScore(std::span<const SessionRecord> sessions);
// The smaller of a score of the mean swing and one of the mean middle level; 75 below two
// sessions.
double cycleFrequencyScore(std::span<const SessionRecord> sessions);
// From the mean of the daily average temperatures of the last 30 days (rejected days and days
// without a temperature left out): 100 up to 45 °C, 0 from 65 °C.
double temperatureScore(std::span<const DailyBatteryMetric> dailyMetrics, WallTime now);
// "<percent>% · <usable days> temp days": half day coverage of 30 days, half mean session
// quality.
std::string confidenceText(std::span<const SessionRecord> sessions,
                           std::span<const DailyBatteryMetric> dailyMetrics, WallTime now);
// "A+" from 95 to 100, then a step down every 5 points to "D-" from 40; "F" below 40 and
// above 100.
std::string scoreToGrade(double total);

}  // namespace HabitScoring
}  // namespace pelmox
