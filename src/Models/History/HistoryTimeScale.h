#pragma once

#include <chrono>
#include <string_view>

#include "Models/RawValueEnum.h"

namespace pelmox {

// Time scales of the history charts and queries. Every window ends now; `today` is a rolling
// 24 h window (not the calendar day), stored as "Today" but shown as "24h".
enum class HistoryTimeScale { tenMinutes, oneHour, twelveHours, today, sevenDays, thirtyDays };

// Short label of the scale selector ("10m", "24h").
std::string_view displayLabel(HistoryTimeScale scale);
// Phrase naming the window ("last 10 min", "last 24 hours").
std::string_view windowLabel(HistoryTimeScale scale);
// Length of the window its users query.
std::chrono::seconds window(HistoryTimeScale scale);

template <>
struct RawValues<HistoryTimeScale> {
    static constexpr std::array<std::pair<HistoryTimeScale, std::string_view>, 6> table{{
        {HistoryTimeScale::tenMinutes, "10m"},
        {HistoryTimeScale::oneHour, "1h"},
        {HistoryTimeScale::twelveHours, "12h"},
        {HistoryTimeScale::today, "Today"},
        {HistoryTimeScale::sevenDays, "7d"},
        {HistoryTimeScale::thirtyDays, "30d"},
    }};
};

}  // namespace pelmox
