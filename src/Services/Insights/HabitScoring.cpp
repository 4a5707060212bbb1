/*
 * Turns sessions and daily temperatures into four scores, a letter and a set of display texts.
 * calculate() runs the score functions independently, adds their results with fixed weights and
 * maps the total through scoreToGrade(); the confidence text is shown beside the grade but does
 * not change it. Two of the session scores share a minute-weighted mean, and the temperature score
 * and the confidence text share one filter for usable days. Nothing is kept between calls.
 */
#include "Services/Insights/HabitScoring.h"

#include <algorithm>
#include <vector>

#include "Models/LocalCalendar.h"
#include "Models/LocalCalendarDays.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox::HabitScoring {
namespace {

constexpr int kTemperatureWindowDays = 30;

// The floor of one minute lets very short sessions count and keeps the sum of weights above zero.
double sessionMinutes(const SessionRecord& session) {
    return std::max(session.duration() / 60, 1.0);
}

// A 60-minute session scoring 100 and a 20-minute one scoring 40 give (6000 + 800) / 80 = 85.
template <typename Score>
double minuteWeightedMean(std::span<const SessionRecord> sessions, Score score) {
    if (sessions.empty()) return kNeutralScore;
    double weighted = 0;
    double minutes = 0;
    for (const auto& session : sessions) {
        const double weight = sessionMinutes(session);
        weighted += score(session) * weight;
        minutes += weight;
    }
    return weighted / minutes;
}

// The pointers refer to the caller's span, so the result must not outlive the metrics behind it.
std::vector<const DailyBatteryMetric*> usableTemperatureDays(
    std::span<const DailyBatteryMetric> dailyMetrics, WallTime now) {
    // Starting at local midnight keeps the oldest day whole, so 30 days back plus today can give
    // 31 usable days; confidenceText() caps its coverage for that reason. If the date cannot be
    // computed, the window starts today.
    const WallTime windowStart =
        LocalCalendar::startOfDay(LocalCalendar::addingDays(now, -kTemperatureWindowDays).value_or(now));
    std::vector<const DailyBatteryMetric*> usable;
    for (const auto& day : dailyMetrics) {
        if (day.dayStart < windowStart) continue;
        if (day.quality == HistoricalValueQuality::rejected) continue;
        if (!day.averageTemperature_C) continue;
        usable.push_back(&day);
    }
    return usable;
}

// The fraction is cut off, not rounded: 87.9 reads as 87/100.
std::string scoreText(double score) {
    return std::to_string(truncatedInteger<long long>(score).value_or(0)) + "/100";
}

}  // namespace

double chargeDepthScore(std::span<const SessionRecord> sessions) {
    return minuteWeightedMean(sessions, [](const SessionRecord& session) {
        // Direction does not matter, just the two ends of the range. Going from 95 to 10 is 10
        // points too high and 10 too low, which costs 60 and leaves 40.
        const double top = std::max(session.startPct, session.endPct);
        const double bottom = std::min(session.startPct, session.endPct);
        return std::max(0.0, 100 - 3 * (std::max(0.0, top - 85) + std::max(0.0, 20 - bottom)));
    });
}

double highSocScore(std::span<const SessionRecord> sessions) {
    return minuteWeightedMean(sessions, [](const SessionRecord& session) {
        const double level = session.isCharging ? session.endPct : session.startPct;
        return std::max(0.0, 100 - 5 * std::max(0.0, level - 80));
    });
}

double cycleFrequencyScore(std::span<const SessionRecord> sessions) {
    if (sessions.size() < 2) return kNeutralScore;
    double swing = 0;
    double middle = 0;
    for (const auto& session : sessions) {
        // These are plain means: a short session counts as much as a long one, unlike in the two
        // scores above.
        swing += session.pctChange();
        middle += (session.startPct + session.endPct) / 2;
    }
    swing /= static_cast<double>(sessions.size());
    middle /= static_cast<double>(sessions.size());

    double swingScore = 100;
    // The two branches form one line: a mean swing of 70 gives 75, 80 gives 50, 90 gives 25 and
    // 100 gives 0.
    if (swing > 80) {
        swingScore = std::max(0.0, 50 - 2.5 * (swing - 80));
    } else if (swing > 60) {
        swingScore = 100 - 2.5 * (swing - 60);
    }
    double middleScore = 100;
    // A low middle costs half as much per point as a high one: 10 gives 80, while 90 gives 60.
    if (middle < 20) {
        middleScore = std::max(0.0, 100 - 2 * (20 - middle));
    } else if (middle > 80) {
        middleScore = std::max(0.0, 100 - 4 * (middle - 80));
    }
    return std::min(swingScore, middleScore);
}

double temperatureScore(std::span<const DailyBatteryMetric> dailyMetrics, WallTime now) {
    const auto usable = usableTemperatureDays(dailyMetrics, now);
    if (usable.empty()) return kNeutralScore;
    double sum = 0;
    for (const auto* day : usable) sum += *day->averageTemperature_C;
    const double mean = sum / static_cast<double>(usable.size());
    // Two slopes meet at 55 °C with 60 points, the second one steeper: 50 °C gives 80 and 60 °C
    // gives 30.
    double score = 0;
    if (mean <= 45) {
        score = 100;
    } else if (mean >= 65) {
        score = 0;
    } else if (mean <= 55) {
        score = 100 - 4 * (mean - 45);
    } else {
        score = 60 - 6 * (mean - 55);
    }
    return std::clamp(score, 0.0, 100.0);
}

std::string confidenceText(std::span<const SessionRecord> sessions,
                           std::span<const DailyBatteryMetric> dailyMetrics, WallTime now) {
    const std::size_t days = usableTemperatureDays(dailyMetrics, now).size();
    const double coverage = std::min(1.0, static_cast<double>(days) / kTemperatureWindowDays);
    double qualitySum = 0;
    std::size_t usableSessions = 0;
    for (const auto& session : sessions) {
        // Rejected sessions are left out of both the sum and the count, so they do not pull the
        // mean down.
        if (session.quality == HistoricalValueQuality::rejected) continue;
        const double covered = session.collectedDuration + session.missingDuration;
        const double ratio = covered > 0 ? session.collectedDuration / covered : 0;
        // The weight lowers the sum but not the count: one perfect measured and one perfect legacy
        // session average (1 + 0.25) / 2 = 0.625.
        const double weight = session.quality == HistoricalValueQuality::legacy ? 0.25 : 1;
        qualitySum += std::min(session.confidence, ratio) * weight;
        ++usableSessions;
    }
    const double sessionQuality = usableSessions > 0 ? qualitySum / static_cast<double>(usableSessions) : 0;
    // With 18 usable days (0.6) and a session quality of 0.64 this is 1.24 * 50 = 62.
    const long long percent = roundedInteger<long long>((coverage + sessionQuality) * 100 * 0.5).value_or(0);
    return std::to_string(percent) + "% \u00B7 " + std::to_string(days) + " temp days";
}

std::string scoreToGrade(double total) {
    struct Step {
        double from;
        const char* grade;
    };
    static constexpr Step steps[] = {
        {90, "A"}, {85, "A-"}, {80, "B+"}, {75, "B"}, {70, "B-"}, {65, "C+"},
        {60, "C"}, {55, "C-"}, {50, "D+"}, {45, "D"}, {40, "D-"},
    };
    // Handled apart because this band includes its upper end, while each step below excludes its
    // own: 94.9 is an A, 95 an A+.
    if (total >= 95 && total <= 100) return "A+";
    for (const auto& step : steps) {
        if (total >= step.from && total < step.from + 5) return step.grade;
    }
    return "F";
}

Result calculate(std::span<const SessionRecord> sessions, std::span<const DailyBatteryMetric> dailyMetrics,
                 WallTime now) {
    const double depth = chargeDepthScore(sessions);
    const double temperature = temperatureScore(dailyMetrics, now);
    const double highSoc = highSocScore(sessions);
    const double pattern = cycleFrequencyScore(sessions);
    // The weights add up to 1, which keeps the total on the 0 to 100 scale. Scores of 90, 100, 60
    // and 50 give 27 + 25 + 15 + 10 = 77, a B.
    const double total = depth * 0.3 + temperature * 0.25 + highSoc * 0.25 + pattern * 0.2;
    return Result{
        scoreToGrade(total),
        {
            {"Charge Depth", scoreText(depth)},
            {"Temperature", scoreText(temperature)},
            {"High SoC Exposure", scoreText(highSoc)},
            {"Cycle Pattern", scoreText(pattern)},
            {"Data Confidence", confidenceText(sessions, dailyMetrics, now)},
        },
    };
}

}  // namespace pelmox::HabitScoring
