#pragma once

#include <optional>
#include <vector>

#include "ViewModels/Charts/BatteryLevelChartModel.h"
#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// The battery level chart's plot area for one canvas size: reference lines, the charge-limit
// line, hatched idle gaps, the percentage history as runs of one power phase (line and faint
// area) and the two forecast slope lines. Computed afresh for every paint; draws no text.
struct BatteryLevelPlot {
    // The samples `first` … `end` joined by one line in one phase's colour. A run starts one
    // sample before its first segment, so neighbouring runs share their boundary point.
    struct Run {
        PhaseSegment phase = PhaseSegment::onBattery;
        int first = 0;
        int end = 0;
        bool operator==(const Run&) const = default;
    };
    struct ForecastLine {
        CanvasPoint from;
        CanvasPoint to;
        Color color;
    };

    CanvasSize size;
    double plotWidth = 0;  // the history's part of the width
    double yMin = 0;
    std::vector<CanvasPoint> points;  // one per sample
    // breaks[i]: no line joins sample i−1 to sample i.
    std::vector<bool> breaks;
    std::vector<CanvasRect> hatchedGaps;  // only while idle time is shown
    std::optional<double> chargeLimitY;
    std::vector<Run> runs;
    std::vector<ForecastLine> forecastLines;

    // Empty (nothing to draw) with fewer than two samples.
    static BatteryLevelPlot make(const BatteryLevelChartModel& model, CanvasSize size);

    double yForPct(double pct) const;
    // Paints in order: reference lines, top line, charge limit, gaps, runs, forecast lines.
    void draw(Canvas& canvas) const;
};

}  // namespace pelmox
