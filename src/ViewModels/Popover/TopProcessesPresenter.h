#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Models/History/HistoryTimeScale.h"
#include "Services/History/EnergyHistorySnapshot.h"

namespace pelmox {

// The texts of the popover's top-processes list: the apps drawing the most power now (at most
// eight, EnergyConsumerRanking), each with its energy over the chosen window and its present
// draw, under a caption and a column header whose tips name the same window.
struct TopProcessesPresenter {
    static constexpr int maxRows = 8;
    static constexpr std::string_view processHeader = "Process";
    static constexpr std::string_view energyHeader = "Energy";
    static constexpr std::string_view nowHeader = "Now W";
    static constexpr std::string_view placeholder = "Collecting data\u2026";
    static constexpr std::string_view nowTip =
        "Power this app is drawing right now (averaged over roughly the last minute). The list "
        "is sorted by this.";

    struct Row {
        std::string label;   // the process's display label
        std::string energy;  // "1.20 Wh"
        std::string now;     // "2.4": watts with one decimal, no unit
        bool operator==(const Row&) const = default;
    };

    // "last 10 min" … "last 30 days".
    static std::string_view windowLabel(HistoryTimeScale scale);
    // "Sorted by current draw · energy over last hour".
    static std::string caption(HistoryTimeScale scale);
    static std::string energyTip(HistoryTimeScale scale);
    static std::vector<Row> rows(const EnergySeries& data, const EnergySummaries& summaries);
};

}  // namespace pelmox
