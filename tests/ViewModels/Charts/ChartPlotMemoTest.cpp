#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Support/PowerFlowSamples.h"
#include "ViewModels/Charts/ChartPlotMemo.h"
#include "ViewModels/Charts/PowerFlow/PowerFlowPlot.h"

namespace pelmox {
namespace {

using test::flowInputs;
using test::flowSample;

// Whether two plots draw the same: their samples' places, areas, outlines and lines.
bool samePlot(const PowerFlowPlot& a, const PowerFlowPlot& b) {
    if (a.size != b.size || a.xs != b.xs || a.gapBreaks != b.gapBreaks || a.hatchedGaps != b.hatchedGaps ||
        a.areas != b.areas || a.fills.size() != b.fills.size() || a.lines.size() != b.lines.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.fills.size(); ++i) {
        if (a.fills[i].state != b.fills[i].state || a.fills[i].pieces != b.fills[i].pieces) return false;
    }
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        if (a.lines[i].color != b.lines[i].color || a.lines[i].runs != b.lines[i].runs || !(a.lines[i].path == b.lines[i].path)) {
            return false;
        }
    }
    return true;
}

// Charging, then an idle hour, then draining: every setting changes the plot.
std::vector<PowerSample> windowOf(double net) {
    return {flowSample(0, net, 20), flowSample(60, net + 1, 21), flowSample(120, net + 3, 22),
            flowSample(3720, -net, 5, true), flowSample(3780, -net - 2, 4), flowSample(3840, -net, 5)};
}

// A repaint of the same series paints the kept plot; anything the plot is made of builds it
// again, including new samples handed to the model and not yet derived when the chart paints.
TEST(ChartPlotMemoTest, KeepsThePlotOnlyWhileSeriesSettingsAndSizeAreTheSame) {
    PowerFlowChartModel model;
    model.setInputs(flowInputs(windowOf(8)));
    ChartPlotMemo<PowerFlowChartModel, PowerFlowPlot> memo;
    CanvasSize size{300, 200};
    struct Step {
        const char* name;
        std::function<void()> change;
        bool builds;
    };
    const Step steps[] = {
        {"first paint", [] {}, true},
        {"repaint", [] {}, false},
        {"the same samples in a new list", [&] { model.setInputs(flowInputs(windowOf(8))); }, false},
        {"new samples", [&] { model.setInputs(flowInputs(windowOf(12))); }, true},
        {"straight lines", [&] { model.setSettings({true, false}); }, true},
        {"idle time hidden", [&] { model.setSettings({false, false}); }, true},
        {"resized", [&] { size = {420, 160}; }, true},
        {"repaint after all that", [] {}, false},
        {"a single sample", [&] { model.setInputs(flowInputs({flowSample(0, 5, 20)})); }, true},
        {"two samples again", [&] { model.setInputs(flowInputs(windowOf(12))); }, true},
    };
    std::size_t builds = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const auto& kept = memo.plot(model, size);
        builds += step.builds ? 1 : 0;
        EXPECT_EQ(memo.builds(), builds);
        EXPECT_TRUE(samePlot(kept, PowerFlowPlot::make(model, size)));
    }
}

}  // namespace
}  // namespace pelmox
