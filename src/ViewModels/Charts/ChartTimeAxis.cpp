/*
 * Builds a time axis that can shrink idle gaps, and maps times to axis fractions and back. Gap
 * flags and a threshold are both turned into gap indices first, and one builder makes the axis
 * from those. Both directions walk the same gap list with the same stub, so a change in how one
 * counts a gap has to be made in the other too.
 */
#include "ViewModels/Charts/ChartTimeAxis.h"

#include <algorithm>

#include "Models/History/UnixTime.h"

namespace pelmox {
namespace {

double clampedUnit(double value) {
    // Negated so that a NaN also gives 0.
    if (!(value > 0)) return 0;
    return std::min(value, 1.0);
}

// The interval at index ⌊(n−1)/2⌋ of the sorted intervals: the middle one, or the upper of the
// two middle ones.
double typicalInterval(std::span<const double> stamps) {
    // Needs at least two stamps, since with fewer there is no interval to pick; the caller returns
    // before this for none or one.
    std::vector<double> intervals;
    intervals.reserve(stamps.size() - 1);
    for (std::size_t i = 0; i + 1 < stamps.size(); ++i) intervals.push_back(stamps[i + 1] - stamps[i]);
    const auto middle = intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2);
    std::nth_element(intervals.begin(), middle, intervals.end());
    return *middle;
}

}  // namespace

ChartTimeAxis ChartTimeAxis::withGapIndices(std::span<const double> stamps,
                                            std::vector<int> gapIndices, bool collapseIdle) {
    ChartTimeAxis axis;
    axis.collapseIdle = collapseIdle;
    if (stamps.empty()) return axis;
    axis.t0 = stamps.front();
    const double elapsed = stamps.back() - stamps.front();
    if (!collapseIdle || stamps.size() == 1) {
        axis.span = std::max(1.0, elapsed);
        return axis;
    }
    // Stamps 0, 10, 20, 620, 630 have a typical interval of 10, so with a gap at index 3 the stub
    // is 10, the excess 590 and the span 40.
    axis.stub = std::max(1.0, typicalInterval(stamps));
    // secondsAtUnit walks the gaps in time order and relies on this sort. Each index is expected
    // once, as a repeat would take its excess off twice.
    std::sort(gapIndices.begin(), gapIndices.end());
    double excess = 0;
    for (int index : gapIndices) {
        if (index < 1 || static_cast<std::size_t>(index) >= stamps.size()) continue;
        const Gap gap{stamps[index - 1], stamps[index]};
        axis.gaps.push_back(gap);
        excess += std::max(0.0, (gap.end - gap.start) - axis.stub);
    }
    axis.span = std::max(1.0, elapsed - excess);
    return axis;
}

ChartTimeAxis ChartTimeAxis::withGapFlags(std::span<const WallTime> timestamps,
                                          const std::vector<bool>& gapFlags, bool collapseIdle) {
    std::vector<double> seconds;
    seconds.reserve(timestamps.size());
    for (const auto& date : timestamps) seconds.push_back(referenceDateSeconds(date));
    std::vector<int> indices;
    // Stamps beyond a shorter flag list count as having no gap before them.
    const std::size_t flagged = std::min(gapFlags.size(), timestamps.size());
    for (std::size_t i = 1; i < flagged; ++i) {
        if (gapFlags[i]) indices.push_back(static_cast<int>(i));
    }
    return withGapIndices(seconds, std::move(indices), collapseIdle);
}

ChartTimeAxis ChartTimeAxis::withThreshold(std::span<const double> stamps, double threshold,
                                           bool collapseIdle) {
    std::vector<int> indices;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        if (stamps[i] - stamps[i - 1] > threshold) indices.push_back(static_cast<int>(i));
    }
    return withGapIndices(stamps, std::move(indices), collapseIdle);
}

double ChartTimeAxis::compressed(double seconds) const {
    double axisSeconds = seconds - t0;
    for (const auto& gap : gaps) {
        // A time inside a gap moves on the axis until the stub is used up, then stays there: with
        // the gap 20 to 620 and stub 10, 25 gives 25, while 320 and 620 both give 30.
        if (gap.start < seconds) {
            axisSeconds -= std::max(0.0, (std::min(gap.end, seconds) - gap.start) - stub);
        }
    }
    return axisSeconds;
}

double ChartTimeAxis::unit(double seconds) const { return clampedUnit(compressed(seconds) / span); }

double ChartTimeAxis::unit(WallTime date) const { return unit(referenceDateSeconds(date)); }

double ChartTimeAxis::x(WallTime date, double width) const { return width * unit(date); }

double ChartTimeAxis::secondsAtUnit(double unitPosition) const {
    const double target = clampedUnit(unitPosition) * span;
    double previous = t0;
    double used = 0;  // axis seconds up to `previous`
    for (const auto& gap : gaps) {
        const double gapStart = used + (gap.start - previous);
        if (target <= gapStart) return previous + (target - used);
        const double kept = std::min(stub, gap.end - gap.start);
        const double gapEnd = gapStart + kept;
        // With span 40 and that gap, unit 0.6 is target 24, 0.4 into the stub, and snaps to 20;
        // 0.625 is the tie and snaps to 620; 0.9 passes the gap and gives 620 + 6 = 626.
        if (target < gapEnd) {
            return kept > 0 && (target - gapStart) / kept >= 0.5 ? gap.end : gap.start;
        }
        previous = gap.end;
        used = gapEnd;
    }
    return previous + (target - used);
}

WallTime ChartTimeAxis::dateAtUnit(double unitPosition) const {
    return dateFromReferenceDateSeconds(secondsAtUnit(unitPosition)).value_or(WallTime{});
}

}  // namespace pelmox
