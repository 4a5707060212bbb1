/*
 * Builds the battery-history pictures from made-up data: each builder generates a daily capacity
 * log, hands it to a chart or card, fixes the widget's size and returns it to the caller. The
 * chart pictures count time from a fixed start, so their rows stay the same from run to run, while
 * the card's log ends at the current time. The entries at the end store the builders as functions,
 * so a widget is made when its entry is called.
 */
#include "BatteryHistoryGallery.h"

#include "GalleryFixtures.h"
#include "Models/History/UnixTime.h"
#include "Views/Charts/BatteryTrendChartView.h"
#include "Views/Dashboard/BatteryHealthCardBody.h"

namespace pelmox::gallery {
namespace {

constexpr double kGalleryDay = 86400;
constexpr double kGalleryStart = 1736078400;  // 2025-01-05 12:00 UTC
constexpr int kChartWidth = 420;
constexpr int kChartHeight = 170;
constexpr int kCardWidth = 640;


// Two points are enough for a straight line. The span is cut to whole seconds, so fractional days
// work: 1.5 days become 129600 s. The other braces stay empty, which leaves just the line and its
// readout.
ForecastSeries straightForecast(WallTime from, double days, double start, double end, std::string readout) {
    const auto to = from + std::chrono::seconds(static_cast<long long>(days * kGalleryDay));
    return {{{from, start}, {to, end}}, {}, {}, std::move(readout)};
}

// The 29 days match the 30-row logs below: row 0 lands exactly on kGalleryStart and row 29 here.
// The optional is dereferenced unchecked, so the constants must stay within the range
// dateFromUnixSeconds accepts.
WallTime galleryEnd() { return *dateFromUnixSeconds(kGalleryStart + 29 * kGalleryDay); }

std::unique_ptr<QWidget> sized(std::unique_ptr<QWidget> widget, int width, int height) {
    widget->setFixedSize(width, height);
    return widget;
}

std::unique_ptr<QWidget> healthTrend(GalleryWorkspace&) {
    auto view = std::make_unique<HealthTrendView>();
    const auto log = capacityLog(galleryEnd(), 30, 412);
    // The forecast starts at the log's first row, not its last, so its slope lies over the
    // measured month. front() needs a log with at least one row.
    view->setInputs(log, 93.0,
                    straightForecast(log.front().timestamp, 130, 96.2, 80, "Reaches 80% health around May 2025"));
    return sized(std::move(view), kChartWidth, kChartHeight);
}

std::unique_ptr<QWidget> cycleTrend(GalleryWorkspace&) {
    auto view = std::make_unique<CycleTrendView>();
    const auto log = capacityLog(galleryEnd(), 30, 962);
    // The last row holds 962 + 29 * 13 / 10 = 999 cycles, one short of the 1000 passed here, so
    // the log stays below that count and the forecast line crosses it. Its slope, 78 cycles in 60
    // days, is the log's own 1.3 a day.
    view->setInputs(log, 1000, log.back().cycleCount,
                    straightForecast(log.front().timestamp, 60, 962, 1040, "Reaches 1000 cycles around Feb 5, 2025"));
    return sized(std::move(view), kChartWidth, kChartHeight);
}

std::unique_ptr<QWidget> placeholders(GalleryWorkspace&) {
    auto page = std::make_unique<QWidget>();
    // The page is the parent of both charts and deletes them, so the raw pointers need no cleanup.
    auto* health = new HealthTrendView(page.get());
    health->setInputs(capacityLog(galleryEnd(), 1, 312), 91.24);
    auto* cycles = new CycleTrendView(page.get());
    cycles->setInputs({}, 1000, 312);
    // Each half is 420 / 2 - 8 = 202 wide and the second starts at 218, which leaves a gap of 16
    // and ends at the page's edge.
    health->setGeometry(0, 0, kChartWidth / 2 - 8, 120);
    cycles->setGeometry(kChartWidth / 2 + 8, 0, kChartWidth / 2 - 8, 120);
    page->setFixedSize(kChartWidth, 120);
    return page;
}

// The card as the dashboard shows it: a reading with uneven cells, a manual epoch, a month of
// log ending now and the view model's own forecasts.
std::unique_ptr<QWidget> healthCard(GalleryWorkspace& workspace) {
    PowerViewModel& viewModel = workspace.viewModel();
    PowerState reading = drainingReading();
    reading.batteryInstalled = true;
    reading.batteryHealth = 91.6;
    reading.cycleCount = 1001;
    reading.maxCapacity_mAh = 3900;
    reading.designCapacity_mAh = 4382;
    viewModel.currentState.set(reading);
    DisplayState display = drainingState();
    display.diagnostics = BatteryDiagnostics{};
    display.diagnostics->cellHealth = CellHealth{{4.01, 4.02, 3.99}, {20, 20, 30}, {4410, 4395, 4380}};
    display.designCycleCount = 1000;
    viewModel.displayState.set(display);
    BatteryEpoch epoch;
    epoch.firstSeen = *dateFromUnixSeconds(kGalleryStart);
    epoch.source = BatteryEpochSource::manual;
    // Equals the first row's count in the log below, so epoch and log agree on where the battery's
    // history starts; the reading's 1001 lies 39 cycles above it.
    epoch.baselineCycleCount = 962;
    viewModel.batteryEpoch.set(epoch);

    BatteryHealthCardBody::Services services;
    // Ignores its argument, so the date text doesn't depend on time zone or locale.
    services.dateText = [](WallTime) { return std::string("Jan 5, 2025"); };
    auto card = std::make_unique<BatteryHealthCardBody>(viewModel, std::move(services));
    card->setCapacityLog(capacityLog(std::chrono::system_clock::now(), 30, 962));
    card->setFixedWidth(kCardWidth);
    card->setMinimumHeight(380);
    return card;
}

}  // namespace

// Zero or negative `days` give an empty log, on which front() and back() must not be called.
std::vector<CapacityLogEntry> capacityLog(WallTime end, int days, std::int64_t firstCycles) {
    std::vector<CapacityLogEntry> log;
    for (int day = 0; day < days; ++day) {
        CapacityLogEntry entry;
        // Counts back from the end, so the last row has offset 0 and falls exactly on `end`, with
        // the oldest row first.
        entry.timestamp = end - std::chrono::seconds(static_cast<long long>((days - 1 - day) * kGalleryDay));
        // The noise repeats every three days as -0.25, 0, +0.25: day 0 gives 95.95, day 1 gives
        // 96.09 and day 2 gives 96.23.
        entry.healthPct = 96.2 - day * 0.11 + ((day % 3) - 1) * 0.25;
        // Multiplying before the integer division keeps the fraction's effect: day 9 adds 117 / 10
        // = 11. With 13 / 10 worked out first it would add 9.
        entry.cycleCount = firstCycles + day * 13 / 10;
        entry.designCapacity_mAh = 4382;
        // 43.82 is one percent of the 4382 design capacity, so both capacities agree with the
        // health: 95.95 % gives 4204 after truncation.
        entry.nominalCapacity_mAh = static_cast<std::int64_t>(entry.healthPct * 43.82);
        log.push_back(entry);
    }
    return log;
}

std::vector<GalleryEntry> batteryHistoryEntries() {
    return {
        {"health-trend-forecast", "Health trend over a month with its forecast's slope", 2, healthTrend},
        {"cycle-trend-forecast", "Cycle count trend crossing the design count, with a forecast", 2, cycleTrend},
        {"battery-trend-placeholders", "Both trends with fewer than two days", 2, placeholders},
        {"battery-health-card", "The dashboard's battery-health card body", 2, healthCard, Appearance::dark},
    };
}

}  // namespace pelmox::gallery
