#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Models/History/ForecastSeries.h"
#include "Platform/Values/Color.h"
#include "ViewModels/Charts/ChartTimeAxis.h"
#include "ViewModels/PowerViewModel/PowerSampleList.h"
#include "ViewModels/Shared/BatteryLevelChartInputs.h"

namespace pelmox {

// The power phase a sample's line segment is coloured by.
enum class PhaseSegment { pluggedCharging, onBattery, pluggedNotCharging };

// Everything the battery level chart shows, derived afresh from its inputs: the display offset,
// the percentage scale and labels, the forward-forecast test, the time axis and labels, phase
// colours, forecast captions and the spoken summary. The plot geometry and its drawing live in
// BatteryLevelPlot. Non-finite percentages take no part in the scale and read "—".
class BatteryLevelChartModel {
  public:
    static constexpr double yAxisWidth = 40;
    static constexpr double valueColWidth = 44;
    static constexpr double maxDischargeRatePctPerMin = 2.5;
    static constexpr double maxChargeRatePctPerMin = 3.0;
    // Keeps the scale's height positive when every shifted percentage lies far above 100.
    static constexpr double highestYMin = 99;

    struct PercentLabels {
        std::string top;
        std::string middle;
        std::string bottom;
    };
    struct TimeLabels {
        std::string first;
        std::string middle;
        std::string last;
    };
    struct ForecastCaption {
        std::string text;  // "Pelmox · <readout>"
        Color color;
    };

    // `showIdleTime`: the setting of the same name; gaps are collapsed only when it is false.
    BatteryLevelChartModel(BatteryLevelChartInputs inputs, bool showIdleTime);

    const BatteryLevelChartInputs& inputs() const { return inputs_; }
    const PowerSampleList& samples() const { return inputs_.samples; }
    bool showIdleTime() const { return showIdleTime_; }
    // Fewer than two samples, or no battery: the placeholder stands in for the chart.
    bool showsPlaceholder() const { return !inputs_.batteryInstalled || inputs_.samples.size() < 2; }
    // "No battery" on a Mac without one, else "Collecting data…".
    std::string placeholderText() const;

    double displayOffset() const { return displayOffset_; }
    double adjustedPct(double pct) const { return pct + displayOffset_; }
    // The percentage on the plot's bottom edge; the top is always 100.
    double yMin() const { return yMin_; }
    // A forecast ends after the last sample: the history takes the left 0.8 of the plot.
    bool hasForwardForecast() const;
    // The time axis of the samples with their gap flags.
    ChartTimeAxis timeAxis() const;
    std::vector<bool> gapFlags() const;

    static std::string formatPct(double pct);
    PercentLabels percentLabels() const;
    // The adjusted last percentage and its phase colour.
    std::string currentValueText() const;
    Color currentValueColor() const;
    // Only when the last sample is later than the first. A label equal to the one drawn before it
    // (the first minutes of a window read one clock time three times) is empty: not drawn.
    std::optional<TimeLabels> timeLabels() const;
    // The widths are those of the percentage column and the value column as drawn: at least
    // yAxisWidth and valueColWidth, wider where the text scale makes their texts wider.
    double timeRowLeadingPadding(double axisWidth = yAxisWidth) const { return axisWidth + 4; }
    // Keeps the time labels over the history part of the plot, given the row's measured width.
    double timeRowTrailingPadding(double measuredRowWidth, double axisWidth = yAxisWidth,
                                  double valueWidth = valueColWidth) const;
    std::vector<ForecastCaption> forecastCaptions() const;

    std::string accessibilityLabel() const;
    std::string accessibilityValue() const;
    // "Currently 59 percent, range 40 to 80 percent over 120 minutes"; two samples or more.
    std::string accessibilitySummary() const;

    static PhaseSegment segmentPhase(const PowerSample& sample);
    static const Color& phaseColor(PhaseSegment phase);
    static const Color& axisColor();
    static const Color& pelmoxColor();
    static const Color& systemColor();

  private:
    BatteryLevelChartInputs inputs_;
    bool showIdleTime_;
    double displayOffset_ = 0;
    double yMin_ = 0;
};

}  // namespace pelmox
