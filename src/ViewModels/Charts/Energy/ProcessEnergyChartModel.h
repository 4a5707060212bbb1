#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/History/ForecastSeries.h"
#include "Models/History/HistoryTimeScale.h"
#include "Platform/Values/Color.h"
#include "Services/History/EnergyHistorySnapshot.h"
#include "ViewModels/Charts/Energy/ProcessEnergyDerived.h"

namespace pelmox {

// What the energy chart of processes (or AI agents) is given.
struct ProcessEnergyChartInputs {
    EnergySeries data;  // watts per consumer name
    HistoryTimeScale timeScale = HistoryTimeScale::tenMinutes;
    EnergySummaries summaries;
    bool compact = false;  // the popover's form: tilted time labels
    // Handed on to the energy bars only.
    std::optional<std::map<std::string, ForecastReadout>> forecast;

    bool operator==(const ProcessEnergyChartInputs&) const = default;
};

// Everything the energy chart shows around its plot, derived from its inputs: the value scale
// and its labels, the five time labels, the readout row at the latest or the hovered instant,
// the data-quality caption, the placeholder's window and the spoken summary. The plot itself is
// ProcessEnergyPlot. The derivation comes from the process-wide memo of ProcessEnergyDerived,
// so a model made again for unchanged inputs costs one comparison.
class ProcessEnergyChartModel {
  public:
    static constexpr double yAxisWidth = 50;
    static constexpr double xAxisHeight = 24;
    static constexpr double chartHeight = 160;
    // Space between the value labels and the plot's left edge.
    static constexpr double yLabelGap = 6;

    static constexpr std::string_view placeholderMessage = "Collecting data…";
    static constexpr std::string_view plotAccessibilityLabel = "Per-process energy chart";
    static constexpr std::string_view placeholderAccessibilityLabel =
        "Per-process energy chart, sampling in progress";
    static constexpr std::string_view qualityAccessibilityLabel = "Data quality";

    // A value label centred at `y` points below the top of the column.
    struct ValueLabel {
        std::string text;
        double y = 0;
        bool operator==(const ValueLabel&) const = default;
    };

    // The five time labels: label i names the instant at i / 4 of the axis; the first starts at
    // the row's left edge, the last ends at its right edge and the middle three are centred at
    // 30, 50 and 70 % of the row (the middles of its second to fourth fifths).
    enum class LabelAnchor { leading, center, trailing };
    struct TimeLabel {
        std::string text;
        double position = 0;  // fraction of the row's width the anchor sits at
        LabelAnchor anchor = LabelAnchor::center;
        bool operator==(const TimeLabel&) const = default;
    };

    struct ReadoutItem {
        std::size_t series = 0;  // index into the palette and the derived names
        std::string value;       // "2.4W"
        bool operator==(const ReadoutItem&) const = default;
    };
    // The row under the time labels: the instant and each series' value close to it.
    struct Readout {
        std::string time;  // "3:05 PM"
        bool hovering = false;
        std::vector<ReadoutItem> items;
        bool operator==(const Readout&) const = default;
    };

    struct Caption {
        std::string visible;
        std::string accessibilityValue;
        bool operator==(const Caption&) const = default;
    };

    // `showIdleTime`: the setting of the same name; `now` anchors the placeholder's window and
    // the time of a chart without any point.
    ProcessEnergyChartModel(ProcessEnergyChartInputs inputs, bool showIdleTime, WallTime now);

    const ProcessEnergyChartInputs& inputs() const { return inputs_; }
    const ProcessEnergyDerived& derived() const { return *derived_; }
    // Shared with every model made for the same inputs while the memo holds them.
    const std::shared_ptr<const ProcessEnergyDerived>& derivedRecord() const { return derived_; }
    bool showIdleTime() const { return showIdleTime_; }
    bool compact() const { return inputs_.compact; }
    // No consumer to chart: the placeholder stands in for the plot.
    bool showsPlaceholder() const { return derived_->sortedEntries.empty(); }

    double yAxisMax() const { return yAxisMax_; }
    std::vector<double> yTicks() const;
    // The y of `watts` in a plot `height` high.
    double yFor(double watts, double height) const;
    // The plot's value labels, or the placeholder's fixed 0, 0.5, 1 and 1.5 W.
    std::vector<ValueLabel> valueLabels() const;
    static std::vector<double> placeholderTicks();

    // Over the time range through the axis; the placeholder's from its window without one.
    std::vector<TimeLabel> timeLabels() const;
    // The placeholder's window: the time scale's length ending now.
    WallTime placeholderStart() const;
    WallTime placeholderEnd() const { return now_; }

    // The instant at `hoverX` of a plot `chartWidth` wide (clamped to the plot), or the latest.
    WallTime instant(std::optional<double> hoverX, double chartWidth) const;
    Readout readout(std::optional<double> hoverX, double chartWidth) const;

    // "Measured · 87% attribution coverage" and its spoken value.
    static Caption qualityCaption(const EnergySummaries& summaries);
    Caption qualityCaption() const { return qualityCaption(inputs_.summaries); }

    // "Top processes by energy: Safari 1.20 Wh, …", at most three entries.
    std::string accessibilitySummary() const;

    // White in the dark appearance and black in the light one, at opacity 0.65.
    static constexpr double axisLabelOpacity = 0.65;
    static const Color& axisLabelColor();

  private:
    ProcessEnergyChartInputs inputs_;
    bool showIdleTime_;
    WallTime now_;
    std::shared_ptr<const ProcessEnergyDerived> derived_;
    double yAxisMax_ = 1;
};

}  // namespace pelmox
