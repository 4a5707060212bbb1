#pragma once

#include <string>
#include <vector>

#include "Models/Settings/PelmoxSettings.h"
#include "Platform/Values/Color.h"
#include "ViewModels/Charts/ChartScale.h"
#include "ViewModels/Charts/ChartTimeLabels.h"
#include "ViewModels/Charts/PowerFlow/FlowDerived.h"
#include "ViewModels/Charts/SampleFingerprint.h"
#include "ViewModels/Shared/PowerFlowChartInputs.h"

namespace pelmox {

// What the power flow chart shows, for one chart on screen: the memoised series of its samples,
// the symmetric watt scale, the net state and its colour, the axis labels and the spoken summary.
//
// The chart owns one model and hands it every refresh of its host; the series are derived again
// only when the samples' content or the idle-time setting changed (SampleFingerprint), so a
// popover and a dashboard chart over different windows never evict each other, and a redraw, a
// resize or a smoothing change derives nothing. Main thread only.
class PowerFlowChartModel {
  public:
    static constexpr double chartMinHeight = 180;
    static constexpr double yAxisWidth = 40;
    static constexpr double minHalfRange = 20;  // watts
    // Within ± this many watts the battery counts as holding.
    static constexpr double holdThreshold = 2;

    // The two settings the chart reads.
    struct Settings {
        bool showIdleTime = true;
        bool smoothed = true;
        static Settings of(const PelmoxSettings& settings);
        bool operator==(const Settings&) const = default;
    };
    // The memo's key: the samples and the idle-time setting the series were derived for.
    struct Key {
        SampleFingerprint samples;
        bool showIdleTime = true;
        bool operator==(const Key&) const = default;
    };
    // The state of a net value: charging from +2 W, draining from −2 W, holding between (and
    // for a value that is not a number).
    enum class FillState { charge, hold, drain };

    void setInputs(PowerFlowChartInputs inputs);
    void setSettings(Settings settings) { settings_ = settings; }

    const PowerFlowChartInputs& inputs() const { return inputs_; }
    const Settings& settings() const { return settings_; }
    // Two samples or more: the chart is drawn; fewer show the placeholder.
    bool hasPlot() const { return inputs_.samples.size() >= 2; }

    // The derived series of the current samples and idle-time setting, from the memo.
    const FlowDerived& derived() const;
    // How often the series were built since this model was made.
    std::size_t derivationCount() const { return memo_.derivations(); }

    double halfRange() const { return derived().halfRange; }
    double maxValue() const { return halfRange(); }
    double minValue() const { return -halfRange(); }
    double midValue() const { return 0; }
    // maxValue − minValue; 1 when that is 0.
    double range() const;

    static FillState fillState(double watts);
    // Green while charging, beige while holding, red while draining.
    static const Color& stateColor(FillState state);
    // The state colour of the last net value (of 0 without samples).
    const Color& netColor() const;

    // Top, middle and bottom of the watt column: "20 W", "0 W", "-20 W" for the smallest scale.
    ChartScale::WattLabels wattLabels() const;
    // The five labels under the plot; none with fewer than two stamps.
    std::vector<ChartTimeLabels::Label> timeLabels() const;
    // "Currently +12 watts, range −4 to +15 watts over 2 hours."
    std::string accessibilitySummary() const;

  private:
    PowerFlowChartInputs inputs_;
    SampleFingerprint fingerprint_;
    Settings settings_;
    mutable ChartMemo<Key, FlowDerived> memo_;
};

}  // namespace pelmox
