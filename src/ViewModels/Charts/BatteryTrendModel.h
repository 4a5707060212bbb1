#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Models/History/CapacityLogEntry.h"
#include "Models/History/ForecastSeries.h"
#include "Platform/Values/Color.h"

namespace pelmox {

// Which figure of the capacity log a trend chart follows.
enum class BatteryTrendKind { health, cycles };

// What a trend chart is given. `current` is the present health (percent) or cycle count; the
// design cycle count only matters to the cycle chart.
struct BatteryTrendInputs {
    std::vector<CapacityLogEntry> entries;
    std::optional<double> current;
    std::optional<ForecastSeries> forecast;
    std::optional<std::int64_t> designCycleCount;
};

// The value axis: the lower and upper bound and their distance.
struct BatteryTrendAxis {
    double lower = 0;
    double upper = 0;
    double range = 0;
    bool operator==(const BatteryTrendAxis&) const = default;
};

// The capacity log reduced to one entry per local calendar day, kept between paints: rebuilt
// only when the log differs from the one it was built from (its count, first or last stamp, or
// the last entry's figures), so today's row updated in place shows at once.
class BatteryTrendDays {
  public:
    // Of several entries of one day the one that comes last in `entries` survives; the result
    // runs oldest first.
    static std::vector<CapacityLogEntry> dedupByDay(const std::vector<CapacityLogEntry>& entries);

    // The days of `entries`, rebuilt when they differ from the last ones seen.
    const std::vector<CapacityLogEntry>& update(const std::vector<CapacityLogEntry>& entries);
    const std::vector<CapacityLogEntry>& days() const { return days_; }
    std::size_t rebuildCount() const { return rebuilds_; }

  private:
    struct Signature {
        std::size_t count = 0;
        WallTime first;
        WallTime last;
        double lastHealth = 0;
        std::int64_t lastCycles = 0;
        std::int64_t lastNominal = 0;
        bool operator==(const Signature&) const = default;
    };
    static Signature signatureOf(const std::vector<CapacityLogEntry>& entries);

    std::optional<Signature> signature_;
    std::vector<CapacityLogEntry> days_;
    std::size_t rebuilds_ = 0;
};

// Everything the health or cycle-count trend chart shows besides its plot, from the day-reduced
// log: the value axis and its labels, the current value, the placeholder, the date labels for a
// measured row width, the forecast readout and the spoken summary. No Qt.
class BatteryTrendModel {
  public:
    static constexpr double xAxisLeadingInset = 43;   // axis labels (40) + spacing (3)
    static constexpr double xAxisTrailingInset = 59;  // current value (56) + spacing (3)
    static constexpr double chartMinHeight = 70;
    static constexpr double axisLabelWidth = 40;
    static constexpr double currentValueMinWidth = 56;
    // Days up to which every point gets a dot.
    static constexpr std::size_t maxDottedDays = 60;
    static constexpr char placeholderNote[] = "Trend appears after a couple daily samples.";
    // On a Mac without a battery: in place of everything without history, and above the trend of
    // the battery that was removed.
    static constexpr char noBatteryNote[] = "No battery installed.";
    static constexpr char removedBatteryNote[] = "From the removed battery";

    // `days`: BatteryTrendDays' result for the inputs' entries.
    BatteryTrendModel(BatteryTrendKind kind, std::vector<CapacityLogEntry> days,
                      std::optional<double> current, std::optional<ForecastSeries> forecast,
                      std::optional<std::int64_t> designCycleCount = std::nullopt);

    BatteryTrendKind kind() const { return kind_; }
    const std::vector<CapacityLogEntry>& days() const { return days_; }
    const std::optional<double>& current() const { return current_; }
    const std::optional<ForecastSeries>& forecast() const { return forecast_; }
    const std::optional<std::int64_t>& designCycleCount() const { return designCycleCount_; }
    double value(const CapacityLogEntry& entry) const;

    // Fewer than two days.
    bool showsPlaceholder() const { return days_.size() < 2; }
    // The placeholder's large value ("91.2%", "312") or "—" without one.
    std::string placeholderValueText() const;
    bool placeholderHasValue() const;
    // "/ 1000" beside a cycle value; none otherwise.
    std::optional<std::string> placeholderDesignText() const;

    // None without days.
    std::optional<BatteryTrendAxis> axis() const;
    static std::optional<BatteryTrendAxis> healthBounds(const std::vector<CapacityLogEntry>& days);
    static std::optional<BatteryTrendAxis> cycleBounds(const std::vector<CapacityLogEntry>& days);
    // The spacing of the horizontal grid lines for an axis range.
    double gridStep(double range) const;
    std::string axisUpperText() const;
    std::string axisLowerText() const;
    std::optional<std::string> currentValueText() const;
    // Green for health, blue for cycles.
    const Color& color() const;

    // The forecast ends after the last day: the data take the left two thirds of the plot.
    bool hasForwardForecast() const;
    std::optional<std::string> forecastReadout() const;

    static int xAxisTickCount(double rowWidth);
    // Indices into `days` of the entries that get a date label.
    static std::vector<std::size_t> xAxisTickIndices(std::size_t count, int ticks);
    // The date labels for a measured row width (0: not measured yet), each written by `dateText`
    // ("MMM d"; empty: the shared English one).
    using DateText = std::function<std::string(WallTime)>;
    std::vector<std::string> dateLabels(double rowWidth, const DateText& dateText = {}) const;
    // Trailing inset of the date row: the value column plus, with a forward forecast, the
    // plot's right third.
    double dateRowTrailingInset(double rowWidth) const;

    std::string accessibilityLabel() const;
    std::string accessibilitySummary() const;
    std::string infoTip() const;

  private:
    BatteryTrendKind kind_;
    std::vector<CapacityLogEntry> days_;
    std::optional<double> current_;
    std::optional<ForecastSeries> forecast_;
    std::optional<std::int64_t> designCycleCount_;
};

}  // namespace pelmox
