/*
 * Reduces the capacity log to one entry per day and derives the axis, grid, labels and spoken text
 * of the battery health and cycle count charts. BatteryTrendDays keeps the reduced days and
 * rebuilds them only when the log's signature changes. BatteryTrendModel serves both charts and
 * picks its values, margins and wording by kind_. It does not sort: the first day is taken as the
 * oldest and the last as the newest, so it needs days in time order, as update returns them. A
 * separate present value, when given, takes precedence in several of the texts.
 */
#include "ViewModels/Charts/BatteryTrendModel.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Models/CachedFormatters.h"
#include "Platform/Values/NumberText.h"
#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

constexpr char kTrendNoValue[] = "—";

// "90%" for a whole value, else "89.9%".
std::string healthText(double value) {
    // Tests the value itself, not its rounded form, so 89.96 still gets one decimal.
    return formatFixed(value, value - std::trunc(value) == 0 ? 0 : 1) + "%";
}

// Halves round away from zero: 149.5 becomes 150.
std::string wholeText(double value) { return std::to_string(std::llround(value)); }

// Needs at least one day, since front() is read before the loop; accessibilitySummary returns
// early when there are none.
std::pair<double, double> valueExtent(const BatteryTrendModel& model) {
    double lo = model.value(model.days().front());
    double hi = lo;
    for (const auto& day : model.days()) {
        lo = std::min(lo, model.value(day));
        hi = std::max(hi, model.value(day));
    }
    return {lo, hi};
}

}  // namespace

std::vector<CapacityLogEntry> BatteryTrendDays::dedupByDay(const std::vector<CapacityLogEntry>& entries) {
    std::map<std::string, CapacityLogEntry> byDay;
    // The entry later in the log replaces an earlier one of the same day. Position decides, not
    // the time stamp: of readings at 9:00 and 18:00, the one logged last stays.
    for (const auto& entry : entries) byDay.insert_or_assign(CachedFormatters::dayKey(entry.timestamp), entry);
    std::vector<CapacityLogEntry> days;
    days.reserve(byDay.size());
    for (auto& [key, entry] : byDay) days.push_back(std::move(entry));
    // The map is ordered by the text of its keys. Sorting by time makes the result independent of
    // how a day key is written.
    std::stable_sort(days.begin(), days.end(),
                     [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
    return days;
}

// Made from the count and the two ends of the log, so its cost does not grow with the log. An
// appended entry, a trimmed start or new health, cycle or nominal values in the last entry changes
// it.
BatteryTrendDays::Signature BatteryTrendDays::signatureOf(const std::vector<CapacityLogEntry>& entries) {
    Signature signature;
    signature.count = entries.size();
    if (entries.empty()) return signature;
    const auto& last = entries.back();
    signature.first = entries.front().timestamp;
    signature.last = last.timestamp;
    signature.lastHealth = last.healthPct;
    signature.lastCycles = last.cycleCount;
    signature.lastNominal = last.nominalCapacity_mAh;
    return signature;
}

// Returns a reference to the kept days. A later call that rebuilds replaces their contents, so a
// caller that needs them for longer must copy them.
const std::vector<CapacityLogEntry>& BatteryTrendDays::update(const std::vector<CapacityLogEntry>& entries) {
    const Signature signature = signatureOf(entries);
    if (signature_ != signature) {
        signature_ = signature;
        days_ = dedupByDay(entries);
        ++rebuilds_;
    }
    return days_;
}

BatteryTrendModel::BatteryTrendModel(BatteryTrendKind kind, std::vector<CapacityLogEntry> days,
                                     std::optional<double> current,
                                     std::optional<ForecastSeries> forecast,
                                     std::optional<std::int64_t> designCycleCount)
    : kind_(kind), days_(std::move(days)), current_(current), forecast_(std::move(forecast)),
      designCycleCount_(designCycleCount) {}

double BatteryTrendModel::value(const CapacityLogEntry& entry) const {
    return kind_ == BatteryTrendKind::health ? entry.healthPct : static_cast<double>(entry.cycleCount);
}

bool BatteryTrendModel::placeholderHasValue() const { return current_ || !days_.empty(); }

std::string BatteryTrendModel::placeholderValueText() const {
    if (!placeholderHasValue()) return kTrendNoValue;
    // The present value wins over the log. front() is reached only without a present value, and
    // then the check above guarantees a day.
    const double shown = current_ ? *current_ : value(days_.front());
    return kind_ == BatteryTrendKind::health ? formatFixed(shown, 1) + "%" : wholeText(shown);
}

std::optional<std::string> BatteryTrendModel::placeholderDesignText() const {
    // The design count is a suffix to the placeholder's value, so it is left out when that value
    // is only a dash.
    if (kind_ != BatteryTrendKind::cycles || !designCycleCount_ || !placeholderHasValue()) return std::nullopt;
    return "/ " + std::to_string(*designCycleCount_);
}

// Adds at least 2 points of room on either side and rounds outwards to whole percentages. Days
// from 88.4 to 91.2 give floor(86.4) = 86 and ceil(93.2) = 94, a range of 8. Without days there is
// no axis.
std::optional<BatteryTrendAxis> BatteryTrendModel::healthBounds(const std::vector<CapacityLogEntry>& days) {
    if (days.empty()) return std::nullopt;
    const auto [low, high] = std::minmax_element(
        days.begin(), days.end(), [](const auto& a, const auto& b) { return a.healthPct < b.healthPct; });
    double lower = std::floor(low->healthPct - 2);
    if (lower <= 0) lower = 0;
    const double uncapped = std::ceil(high->healthPct + 2);
    double upper = std::min(uncapped, 100.0);
    // A new battery can read above 100 %: capping its axis at 100 would leave no room at all.
    if (upper <= lower) upper = uncapped;
    return BatteryTrendAxis{lower, upper, upper - lower};
}

// Like healthBounds, but with 5 cycles of room and no upper cap. Counts from 312 to 340 give 307
// to 345. A single day at 3 gives 0 to 8, as the lower bound of -2 is raised to 0.
std::optional<BatteryTrendAxis> BatteryTrendModel::cycleBounds(const std::vector<CapacityLogEntry>& days) {
    if (days.empty()) return std::nullopt;
    const auto [low, high] = std::minmax_element(
        days.begin(), days.end(), [](const auto& a, const auto& b) { return a.cycleCount < b.cycleCount; });
    double lower = std::floor(static_cast<double>(low->cycleCount) - 5);
    if (lower <= 0) lower = 0;
    const double upper = std::ceil(static_cast<double>(high->cycleCount) + 5);
    return BatteryTrendAxis{lower, upper, upper - lower};
}

std::optional<BatteryTrendAxis> BatteryTrendModel::axis() const {
    return kind_ == BatteryTrendKind::health ? healthBounds(days_) : cycleBounds(days_);
}

// The widest ranges are tested first and the limits are exclusive: a cycle range of 38 gets steps
// of 10, exactly 100 still gets 10, and 101 gets 50. A health range of exactly 10 gets 2.
double BatteryTrendModel::gridStep(double range) const {
    if (kind_ == BatteryTrendKind::health) return range > 10 ? 5 : 2;
    if (range > 500) return 200;
    if (range > 100) return 50;
    if (range > 20) return 10;
    return 5;
}

std::string BatteryTrendModel::axisUpperText() const {
    const auto bounds = axis();
    if (!bounds) return {};
    // The bounds are already whole numbers, so printing no decimals loses nothing.
    return kind_ == BatteryTrendKind::health ? formatFixed(bounds->upper, 0) + "%" : wholeText(bounds->upper);
}

std::string BatteryTrendModel::axisLowerText() const {
    const auto bounds = axis();
    if (!bounds) return {};
    return kind_ == BatteryTrendKind::health ? formatFixed(bounds->lower, 0) + "%" : wholeText(bounds->lower);
}

std::optional<std::string> BatteryTrendModel::currentValueText() const {
    if (kind_ == BatteryTrendKind::cycles) {
        // The chart labels its own last day; the present count goes to the spoken summary.
        if (days_.empty()) return std::nullopt;
        return std::to_string(days_.back().cycleCount);
    }
    // Health prefers the present reading and falls back to the last day, unlike the cycle branch
    // above.
    if (current_) return healthText(*current_);
    if (days_.empty()) return std::nullopt;
    return healthText(days_.back().healthPct);
}

const Color& BatteryTrendModel::color() const {
    return kind_ == BatteryTrendKind::health ? ThemeColors::green() : ThemeColors::blue();
}

// A forecast that ends on the last day's own time stamp does not count as forward. Its points must
// be in date order, since only the last one is compared.
bool BatteryTrendModel::hasForwardForecast() const {
    return !days_.empty() && forecast_ && !forecast_->points.empty() &&
           forecast_->points.back().date > days_.back().timestamp;
}

std::optional<std::string> BatteryTrendModel::forecastReadout() const {
    if (!forecast_) return std::nullopt;
    return forecast_->readout;
}

int BatteryTrendModel::xAxisTickCount(double rowWidth) {
    // A width of 0 or less gives no space to judge by, so a middle count of 3 is used.
    if (rowWidth <= 0) return 3;
    const double available = rowWidth - xAxisLeadingInset - xAxisTrailingInset;
    if (available >= 360) return 5;
    if (available >= 240) return 4;
    if (available >= 140) return 3;
    return 2;
}

// Spreads the ticks evenly and always ends on the newest day. Ten days with four ticks give 0, 3,
// 6, 9; twelve days give 0, 3, 6, 11, where the last interval takes up the remainder of the
// division.
std::vector<std::size_t> BatteryTrendModel::xAxisTickIndices(std::size_t count, int ticks) {
    std::vector<std::size_t> indices;
    // Clamped before it is used as an unsigned count, where a negative number would turn into a
    // huge one.
    const std::size_t wanted = static_cast<std::size_t>(std::max(ticks, 0));
    const std::size_t shown = count < 2 ? count : std::min(count, wanted);
    // Handles the cases that would make shown - 1 zero or wrap around below. One day, or one tick,
    // gives index 0; no days, or no ticks, gives an empty list.
    if (count < 2 || ticks < 2) {
        for (std::size_t index = 0; index < shown; ++index) indices.push_back(index);
        return indices;
    }
    // `shown` is between 2 and count here, so the divisor is at least 1 and so is the step, and no
    // index repeats.
    const std::size_t step = (count - 1) / (shown - 1);
    for (std::size_t index = 0; index + 1 < shown; ++index) indices.push_back(index * step);
    indices.push_back(count - 1);
    return indices;
}

std::vector<std::string> BatteryTrendModel::dateLabels(double rowWidth, const DateText& dateText) const {
    std::vector<std::string> labels;
    for (const std::size_t index : xAxisTickIndices(days_.size(), xAxisTickCount(rowWidth))) {
        const WallTime date = days_[index].timestamp;
        // An empty dateText selects the standard month and day text.
        labels.push_back(dateText ? dateText(date) : CachedFormatters::monthDay(date));
    }
    return labels;
}

double BatteryTrendModel::dateRowTrailingInset(double rowWidth) const {
    // One third of the space between the insets, as the constant the plot's split comes to.
    const double gap = hasForwardForecast()
                           ? std::max(0.0, rowWidth - xAxisLeadingInset - xAxisTrailingInset) * 0.33333333333333337
                           : 0;
    // With a forward forecast the dates keep to the left two thirds of the space: 300 between the
    // insets adds 100 to the trailing inset.
    return xAxisTrailingInset + gap;
}

std::string BatteryTrendModel::accessibilityLabel() const {
    return kind_ == BatteryTrendKind::health ? "Battery health trend" : "Battery cycle count trend";
}

std::string BatteryTrendModel::accessibilitySummary() const {
    if (days_.empty()) return "No data";
    // The range covers the logged days only, so a present value passed in separately can lie
    // outside it.
    const auto [lo, hi] = valueExtent(*this);
    const std::string samples = std::to_string(days_.size());
    if (kind_ == BatteryTrendKind::health) {
        const double delta = days_.back().healthPct - days_.front().healthPct;
        // Compares only the first and last day. From 90 to 89.2 is stable, and a change of exactly
        // 1 already counts: 90 to 89 is declining.
        const char* trend = std::abs(delta) < 1 ? "stable" : delta < 0 ? "declining" : "rising";
        const double current = current_.value_or(days_.back().healthPct);
        return "Current " + formatFixed(current, 0) + " percent, range " + formatFixed(lo, 0) + " to " +
               formatFixed(hi, 0) + " percent over " + samples + " samples, trend " + trend;
    }
    const std::int64_t delta = days_.back().cycleCount - days_.front().cycleCount;
    const std::string current = current_ ? wholeText(*current_) : std::to_string(days_.back().cycleCount);
    // One extra cycle is still "stable": 312 to 313 is stable and 312 to 314 is rising. A lower
    // last count also reads as stable.
    std::string text = "Current " + current + " cycles, range " + wholeText(lo) + " to " + wholeText(hi) +
                       " over " + samples + " samples, trend " + (delta > 1 ? "rising" : "stable");
    if (designCycleCount_) text += ", design target " + std::to_string(*designCycleCount_) + " cycles";
    return text;
}

std::string BatteryTrendModel::infoTip() const {
    if (kind_ == BatteryTrendKind::health) {
        return "Your battery's maximum capacity over time. A gradual decline is normal — all batteries "
               "degrade with use.";
    }
    return "Your battery's cycle count over time. One cycle equals a full discharge of total capacity "
           "(e.g., two 50% drains = 1 cycle).";
}

}  // namespace pelmox
