/*
 * Draws the battery's health and cycle history as two padded charts that share the popover's
 * capacity log. Each maker builds its chart, wraps it and registers an update with the context,
 * which passes in the log, a forecast computed from that same log and whether a battery is
 * present.
 */
#include "Views/Popover/PopoverTrendSections.h"

#include <QVBoxLayout>

#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Charts/BatteryTrendChartView.h"
#include "Views/Popover/PopoverSections.h"

namespace pelmox {
namespace {

// Takes over the chart: it becomes a child of the returned section and is deleted with it.
QWidget* paddedTrend(QWidget* chart) {
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(16, 0, 16, 0);
    chart->setParent(section);
    layout->addWidget(chart);
    return section;
}

// The log's figures are a removed battery's on a Mac without one.
bool hasBattery(PopoverSectionContext& context) { return context.displayState().phase != PowerPhase::noBattery; }

}  // namespace

// The chart, not the section, owns the follower, so the updates stop when the chart is deleted.
QWidget* makeHealthTrendSection(PopoverSectionContext& context) {
    auto* chart = new HealthTrendView;
    QWidget* section = paddedTrend(chart);
    // The forecast is asked for on every refresh; the view model answers from its memo.
    context.follow(*chart, [chart, &context] {
        const auto& log = context.state.capacityLog;
        // The log is read through a reference into the shared state, so entries loaded after the
        // section was built appear at the next refresh.
        chart->setInputs(log, std::nullopt, context.environment.viewModel.healthForecast(log));
        chart->setBatteryInstalled(hasBattery(context));
    });
    return section;
}

QWidget* makeCycleTrendSection(PopoverSectionContext& context) {
    auto* chart = new CycleTrendView;
    QWidget* section = paddedTrend(chart);
    context.follow(*chart, [chart, &context] {
        const auto& log = context.state.capacityLog;
        // The design cycle count is read from the display state each time, as it may change
        // between refreshes.
        chart->setInputs(log, context.displayState().designCycleCount, std::nullopt,
                         context.environment.viewModel.cycleForecast(log));
        chart->setBatteryInstalled(hasBattery(context));
    });
    return section;
}

}  // namespace pelmox
