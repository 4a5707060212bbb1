#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/History/ForecastSeries.h"
#include "Platform/Values/Color.h"
#include "Services/History/EnergyHistorySnapshot.h"

namespace pelmox {

// The horizontal energy bars under the energy chart: the four consumers with the most energy
// in the chart's colours, and "Other" for the rest when it exceeds 0.1 Wh. Every text, colour
// and length of a row comes from here; derived afresh from the inputs (at most five rows).
class ProcessEnergyBarChartModel {
  public:
    static constexpr std::size_t maxNamedRows = 4;
    static constexpr double otherThresholdWh = 0.1;
    static constexpr double minimumBarMax = 0.001;
    static constexpr std::string_view otherName = "Other";
    static constexpr std::string_view accessibilityLabel = "Energy by app";
    static constexpr std::string_view placeholderText = "Collecting data…";
    static constexpr std::string_view placeholderAccessibilityValue = "Collecting data";

    struct Row {
        std::string name;
        double energyWh = 0;
        Color color;
        double colorOpacity = 1;  // "Other" is the secondary colour at 0.5
        bool operator==(const Row&) const = default;
    };
    struct Layout {
        std::vector<Row> rows;
        double barMax = 1;  // the energy that fills a whole bar
        bool operator==(const Layout&) const = default;
    };

    // The forecast change beside a name: "+12%" in orange, "−3%" (minus sign) or "0%" in green.
    struct DeltaPill {
        std::string text;
        Color tone;
        bool operator==(const DeltaPill&) const = default;
    };

    // What one row shows.
    struct RowContent {
        std::string label;  // the display label; "Other" for the rest
        std::string energy;  // "1.20 Wh"
        std::optional<std::string> headline;
        std::optional<DeltaPill> pill;
        double fraction = 0;  // of the bar's available width; the fill is at least 2 points
        bool hasAppTip = false;
        bool operator==(const RowContent&) const = default;
    };

    ProcessEnergyBarChartModel(EnergySeries data, EnergySummaries summaries,
                               std::optional<std::map<std::string, ForecastReadout>> forecast);

    // Consumers with at least 2 points; while summaries exist, only those with one, energy from
    // it; else the integrated series. Largest first, ties in the series' order (by name).
    static Layout computeLayout(const EnergySeries& data, const EnergySummaries& summaries);

    const Layout& layout() const { return layout_; }
    bool showsPlaceholder() const { return layout_.rows.empty(); }
    RowContent rowContent(const Row& row) const;
    static DeltaPill deltaPill(double pct);
    // "Safari 1.20 Wh, Other 300 mWh"; the placeholder's "Collecting data" without rows.
    std::string accessibilityValue() const;

  private:
    std::optional<std::map<std::string, ForecastReadout>> forecast_;
    Layout layout_;
};

}  // namespace pelmox
