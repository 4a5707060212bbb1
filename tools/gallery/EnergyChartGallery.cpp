/*
 * Builds the energy charts' gallery entries from synthetic readings. Each consumer is a sum of two
 * sine waves over one hour with a twenty-minute hole, and its summary is integrated from the same
 * points, so energies and curves agree. Three entries share that set of inputs and differ in
 * widget, width or compact form. Where idle time matters, the setting is written to the workspace
 * before the chart is created.
 */
#include "EnergyChartGallery.h"

#include <chrono>
#include <cmath>

#include <QVBoxLayout>

#include "GalleryFixtures.h"
#include "Models/History/UnixTime.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Views/Charts/HistoricalCoverageLabel.h"
#include "Views/Charts/ProcessEnergyBarChartView.h"
#include "Views/Charts/ProcessEnergyChartView.h"

namespace pelmox::gallery {
namespace {

constexpr int popoverWidth = 340;
constexpr int dashboardWidth = 460;

WallTime fixtureStart() { return galleryDay(14); }

// A consumer sampled every 10 s over an hour from 14:00, without readings from 14:25 to 14:45.
std::vector<EnergySeriesPoint> consumerSeries(double base, double swing, double period,
                                              double burstAt = -1) {
    std::vector<EnergySeriesPoint> points;
    for (int t = 0; t <= 3600; t += 10) {
        // Both edges of the gap keep their reading: 1500 and 2700 stay, 1510 to 2690 go. That
        // leaves one step of 1200 s, which fixtureSummary recognises by its length.
        if (t > 1500 && t < 2700) continue;
        // A slow wave of full swing plus a quick ripple of 15% of it. sin takes radians, so a
        // period of 300 repeats about every 1885 s, not every 300.
        double watts = base + swing * std::sin(t / period) + 0.15 * swing * std::sin(t / 7.0);
        // A burst lifts the readings less than 240 s from burstAt: for Xcode, 3000 and a swing of
        // 0.6 add 1.5 W from 2770 to 3230. The default of -1 means no burst.
        if (burstAt >= 0 && std::abs(t - burstAt) < 240) watts += 2.5 * swing;
        points.emplace_back(fixtureStart() + std::chrono::seconds(t), std::max(0.0, watts));
    }
    return points;
}

// Integrates by the trapezoid rule: a steady 3 W over the 2400 observed seconds yields 7200 Ws, so
// 2 Wh and an average of 3 W. With fewer than two points the loop does not run and the energy is
// 0.
TrackedEnergySummary fixtureSummary(const std::vector<EnergySeriesPoint>& points, double coverage,
                                    HistoricalValueQuality quality) {
    TrackedEnergySummary summary;
    double wattSeconds = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double step = secondsBetween(points[i - 1].first, points[i].first);
        // Longer steps count as missing data; otherwise the 1200 s gap would be bridged by a
        // straight line and add energy that has no readings behind it.
        if (step <= 300) wattSeconds += (points[i - 1].second + points[i].second) / 2 * step;
    }
    summary.energyWh = wattSeconds / 3600;
    // The hour less the gap: 1500 s before it and 900 s after. This value and the divisor of
    // averageWatts are fixed, so both must follow when the span or gap in consumerSeries changes.
    summary.observedDuration = 2400;
    summary.coverageRatio = coverage;
    summary.averageWatts = wattSeconds / 2400;
    summary.quality = quality;
    return summary;
}

}  // namespace

ProcessEnergyChartInputs fourConsumersWithGap() {
    ProcessEnergyChartInputs inputs;
    inputs.timeScale = HistoryTimeScale::oneHour;
    inputs.data = {
        {"Google Chrome Helper (Renderer)", consumerSeries(3.2, 1.2, 300)},
        {"Xcode", consumerSeries(1.8, 0.6, 500, 3000)},
        {"Safari", consumerSeries(1.1, 0.5, 200)},
        {"Music", consumerSeries(0.55, 0.1, 900)},
        {"mds_stores", consumerSeries(0.3, 0.1, 120)},
        {"WindowServer", consumerSeries(0.25, 0.05, 400)},
    };
    const auto quality = HistoricalValueQuality::estimated;
    for (const auto& [name, points] : inputs.data) {
        inputs.summaries[name] = fixtureSummary(points, 0.92, quality);
    }
    inputs.forecast = std::map<std::string, ForecastReadout>{
        {"Google Chrome Helper (Renderer)", {"~31 Wh by midnight", std::nullopt, 12.4}},
        {"Xcode", {"~15 Wh by midnight", std::nullopt, -3.2}},
        {"Safari", {"~9 Wh by midnight", std::nullopt, std::nullopt}},
    };
    return inputs;
}

namespace {

// Both pages that depend on this setting write it explicitly, so neither picture hinges on what an
// earlier page left in the workspace.
void useIdleTime(GalleryWorkspace& workspace, bool show) {
    workspace.settings().settings.modify(
        [show](PelmoxSettings& settings) { settings.setShowIdleTimeOnGraphs(show); });
}

// The chart on a fixed clock, in a frame of `width` points with a card's padding.
std::unique_ptr<QWidget> chartEntryWidget(GalleryWorkspace& workspace, ProcessEnergyChartInputs inputs,
                                          int width, WallTime now) {
    auto frame = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(12, 0, 12, 12);
    ProcessEnergyChartView::Options options{std::make_shared<VirtualClock>(now),
                                            [](std::string_view) { return std::string(); }};
    auto* chart = new ProcessEnergyChartView(workspace.settings(), options, frame.get());
    chart->setInputs(std::move(inputs));
    layout->addWidget(chart);
    frame->setFixedWidth(width);
    return frame;
}

std::unique_ptr<QWidget> coverageLabels() {
    auto frame = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(12, 12, 12, 12);
    // Given no summary, this label keeps its initial caption.
    layout->addWidget(new HistoricalCoverageLabel(frame.get()));
    HistoricalCoverageSummary summary;
    summary.collectedSeconds = 3 * 3600;
    summary.missingSeconds = 1500;
    summary.sleepingSeconds = 8 * 3600;
    auto* plain = new HistoricalCoverageLabel(frame.get());
    plain->setSummary(summary);
    layout->addWidget(plain);
    auto* noted = new HistoricalCoverageLabel(frame.get());
    noted->setSummary(summary, "rails estimated");
    layout->addWidget(noted);
    frame->setFixedWidth(popoverWidth);
    return frame;
}

}  // namespace

std::vector<GalleryEntry> energyChartEntries() {
    // The last reading falls exactly on this moment, so the hour the chart looks back on is the
    // hour of the fixture.
    const WallTime end = fixtureStart() + std::chrono::hours(1);
    return {
        {"process-energy-gap",
         "Energy by app: four consumers and Other over an hour with an idle gap, idle time shown", 2,
         [end](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
             useIdleTime(workspace, true);
             return chartEntryWidget(workspace, fourConsumersWithGap(), dashboardWidth, end);
         }},
        {"process-energy-compact", "The popover's compact form, idle time hidden", 2,
         [end](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
             useIdleTime(workspace, false);
             auto inputs = fourConsumersWithGap();
             inputs.compact = true;
             return chartEntryWidget(workspace, std::move(inputs), popoverWidth, end);
         }},
        {"process-energy-collecting", "Energy by app before any consumer has two readings", 2,
         [end](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
             // Only the time scale is set: without any data the chart shows its collecting state.
             ProcessEnergyChartInputs inputs;
             inputs.timeScale = HistoryTimeScale::tenMinutes;
             return chartEntryWidget(workspace, std::move(inputs), popoverWidth, end);
         }},
        {"process-energy-bars", "Energy bars: four consumers, Other and forecast pills", 2,
         [](GalleryWorkspace&) -> std::unique_ptr<QWidget> {
             auto inputs = fourConsumersWithGap();
             auto frame = std::make_unique<QWidget>();
             auto* layout = new QVBoxLayout(frame.get());
             layout->setContentsMargins(12, 6, 12, 6);
             auto* bars = new ProcessEnergyBarChartView({}, frame.get());
             bars->setInputs(inputs.data, inputs.summaries, inputs.forecast);
             layout->addWidget(bars);
             frame->setFixedWidth(dashboardWidth);
             return frame;
         }},
        {"historical-coverage", "Coverage captions: calculating, computed, with a note", 2,
         [](GalleryWorkspace&) -> std::unique_ptr<QWidget> { return coverageLabels(); }},
    };
}

}  // namespace pelmox::gallery
