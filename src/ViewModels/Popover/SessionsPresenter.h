#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Models/History/SessionRecord.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Values/Color.h"

namespace pelmox {

// The texts of the recent-sessions list: at most three sessions of two lines each, or a
// placeholder sentence when there are none. Each row explains itself through one info tip and
// reads as one sentence to a screen reader.
struct SessionsPresenter {
    static constexpr std::size_t maxRows = 3;
    static constexpr std::string_view placeholder = "Charge and discharge sessions will appear here.";
    static constexpr std::string_view rowTip =
        "Battery energy is integrated only across collected intervals. Sleep and missing time "
        "are excluded and shown in the coverage label.";

    struct Row {
        std::string icon;            // "↓", "↑" or "="
        Color iconColor;
        std::string modeLabel;       // "Charging"
        std::string duration;        // "· 1h 5m"
        std::string percentages;     // "20% → 80%"
        std::string average;         // "battery avg 7.3W"
        std::string timeRange;       // "Today, 2:05 PM → 3:40 PM"
        std::string energy;          // "12.40 Wh"
        std::string quality;         // "Measured · 87% coverage"
        std::string accessibilityLabel;
    };

    // The rows of the first sessions, in the order given.
    static std::vector<Row> rows(const std::vector<SessionRecord>& sessions,
                                 WallTime now = std::chrono::system_clock::now());
    static Row row(const SessionRecord& session, WallTime now);

    static std::string_view modeIcon(const SessionRecord& session);
    static const Color& modeColor(const SessionRecord& session);
    static std::string modeLabel(const SessionRecord& session);
    static std::string qualityLabel(const SessionRecord& session);
};

}  // namespace pelmox
