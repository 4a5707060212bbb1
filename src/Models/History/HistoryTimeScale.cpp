/*
 * Maps each history time scale to its selector label, its window phrase and its window length in
 * seconds. The three functions are independent lookups, but phrase and length must agree for each
 * scale.
 */
#include "Models/History/HistoryTimeScale.h"

namespace pelmox {

std::string_view displayLabel(HistoryTimeScale scale) {
    // The raw value of this scale is its stored string "Today", so the shown label is replaced
    // here and the stored one stays readable.
    if (scale == HistoryTimeScale::today) return "24h";
    return rawValue(scale);
}

std::string_view windowLabel(HistoryTimeScale scale) {
    switch (scale) {
        case HistoryTimeScale::tenMinutes:
            return "last 10 min";
        case HistoryTimeScale::oneHour:
            return "last hour";
        case HistoryTimeScale::twelveHours:
            return "last 12 hours";
        case HistoryTimeScale::today:
            return "last 24 hours";
        case HistoryTimeScale::sevenDays:
            return "last 7 days";
        case HistoryTimeScale::thirtyDays:
            return "last 30 days";
    }
    // Reached only by a value outside the enumerators; the result is then an empty view.
    return {};
}

std::chrono::seconds window(HistoryTimeScale scale) {
    switch (scale) {
        case HistoryTimeScale::tenMinutes:
            return std::chrono::seconds(600);
        case HistoryTimeScale::oneHour:
            return std::chrono::seconds(3'600);
        case HistoryTimeScale::twelveHours:
            return std::chrono::seconds(43'200);
        case HistoryTimeScale::today:
            return std::chrono::seconds(86'400);
        case HistoryTimeScale::sevenDays:
            return std::chrono::seconds(604'800);
        case HistoryTimeScale::thirtyDays:
            return std::chrono::seconds(2'592'000);
    }
    // A value outside the enumerators gets the ten-minute window.
    return std::chrono::seconds(600);
}

}  // namespace pelmox
