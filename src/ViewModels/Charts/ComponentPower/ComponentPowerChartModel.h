#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Models/Settings/PelmoxSettings.h"
#include "ViewModels/Charts/ChartScale.h"
#include "ViewModels/Charts/ChartTimeLabels.h"
#include "ViewModels/Charts/ComponentPower/ComponentDerived.h"
#include "ViewModels/Charts/SampleFingerprint.h"
#include "ViewModels/Shared/ComponentPowerChartInputs.h"

namespace pelmox {

// What the component power chart shows, for one chart on screen: the memoised series of its
// samples, the totals and rail cells of its strip, the series the plot draws (all but "other",
// or the isolated one alone) and the plot's watt scale and labels.
//
// The chart owns one model and hands it every refresh of its host; the derived series are built
// again only when the samples' content or the idle-time setting changed (SampleFingerprint), so
// redrawing, resizing, a new isolation or another stacking setting derives nothing. Main thread
// only.
class ComponentPowerChartModel {
  public:
    static constexpr double chartMinHeight = 180;
    static constexpr double yAxisWidth = 40;
    static constexpr double plotBottomInset = 8;
    static constexpr double minMaxValue = 4;  // floor of the raw scale maximum, watts

    // The three settings the chart reads.
    struct Settings {
        bool showIdleTime = true;
        bool stacked = false;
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
    // A cell of a measured power rail in the strip.
    struct RailCell {
        std::string id;
        std::string label;
        double value = 0;
        Color color;
        bool operator==(const RailCell&) const = default;
    };
    using WattLabels = ChartScale::WattLabels;

    void setInputs(ComponentPowerChartInputs inputs);
    void setSettings(Settings settings) { settings_ = settings; }
    // The id of the series shown alone; none shows every series but "other".
    void setIsolatedSeriesID(std::optional<std::string> id) { isolatedSeriesID_ = std::move(id); }

    const ComponentPowerChartInputs& inputs() const { return inputs_; }
    const Settings& settings() const { return settings_; }
    const std::optional<std::string>& isolatedSeriesID() const { return isolatedSeriesID_; }
    // Two samples or more: the plot is drawn.
    bool hasPlot() const { return inputs_.samples.size() >= 2; }

    // The derived data of the current samples and idle-time setting, from the memo.
    const ComponentDerived& derived() const;
    // How often the derived data were built since this model was made.
    std::size_t derivationCount() const { return memo_.derivations(); }
    const std::vector<ComponentSeries>& series() const { return derived().series; }
    std::optional<double> latestConsumptionW() const { return derived().latestConsumptionW; }

    // The latest values of cpu, gpu, ane and ram that are finite numbers, added up.
    double socSum() const;
    // The breakout rails (Thunderbolt left and right, backlight), absent ones as 0.
    double railBreakout() const;
    // socSum + railBreakout, raised to the rail total or else the latest consumption when that
    // is larger: never below the parts the strip shows.
    double systemTotal() const;
    // What the total leaves over, at least 0; absent while any of cpu, gpu, ane, ram lacks a
    // latest value.
    std::optional<double> otherCellValue() const;
    // "TB-L", "TB-R" (above 0.05 W) and "SCREEN" (above 0.01 W), for the rails read.
    std::vector<RailCell> railCells() const;

    // The series of `series` the plot draws: all but "other" in order, or only the isolated one
    // (none when no id matches). Pointers into `series`.
    std::vector<const ComponentSeries*> chartableSeries(
        const std::vector<ComponentSeries>& series) const;
    std::vector<const ComponentSeries*> chartableSeries() const { return chartableSeries(series()); }

    // The largest chartable value (outlines) or stack of chartable values at one sample
    // (stacked), at least minMaxValue; values that are not finite take no part.
    double rawMaxValue() const;
    // The top of the scale: rawMaxValue rounded up to its nice step.
    double maxValue() const;
    double midValue() const { return maxValue() * 0.5; }
    // The divisor of the vertical scale: maxValue, at least 0.0001.
    double range() const;
    // Top, middle and bottom (0 W) of the watt label column.
    WattLabels wattLabels() const;
    // The five labels under the plot; none with fewer than two stamps.
    std::vector<ChartTimeLabels::Label> timeLabels() const;

  private:
    ComponentPowerChartInputs inputs_;
    SampleFingerprint fingerprint_;
    Settings settings_;
    std::optional<std::string> isolatedSeriesID_;
    mutable ChartMemo<Key, ComponentDerived> memo_;
};

}  // namespace pelmox
