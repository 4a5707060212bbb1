#pragma once

#include <span>
#include <vector>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// The horizontal axis of the history charts: time stamps to positions and back. With
// `collapseIdle`, each idle gap keeps at most `stub` seconds of axis (the typical sample
// interval), so recorded data fill the plot; otherwise the axis is linear in time.
//
// Times are seconds since the reference date (referenceDateSeconds). Positions are points or a
// unit fraction 0…1 of the axis. An immutable value; `x` and `dateAtUnit` are linear in the number
// of collapsed gaps and allocate nothing.
struct ChartTimeAxis {
    struct Gap {
        double start = 0;  // the stamp before the gap
        double end = 0;    // the stamp after it
        bool operator==(const Gap&) const = default;
    };

    bool collapseIdle = false;
    double t0 = 0;        // the first stamp; 0 without stamps
    double stub = 0;      // axis seconds a collapsed gap keeps at most; 0 when nothing collapses
    std::vector<Gap> gaps;  // ascending; empty unless collapsing
    double span = 1;      // axis seconds after collapsing, never below 1

    // `sortedTimestamps` ascending; gap index i names the gap between stamps i−1 and i (indices
    // outside 1…n−1 are ignored).
    static ChartTimeAxis withGapIndices(std::span<const double> sortedTimestamps,
                                        std::vector<int> gapIndices, bool collapseIdle);
    // One flag per stamp: flag i says a gap lies before stamp i; flag 0 is never used.
    static ChartTimeAxis withGapFlags(std::span<const WallTime> timestamps,
                                      const std::vector<bool>& gapFlags, bool collapseIdle);
    // Every interval strictly longer than `threshold` seconds is a gap.
    static ChartTimeAxis withThreshold(std::span<const double> sortedTimestamps, double threshold,
                                       bool collapseIdle);

    // Axis seconds since t0 of a time.
    double compressed(double seconds) const;
    // The fraction of the axis, clamped to 0…1.
    double unit(double seconds) const;
    double unit(WallTime date) const;
    double x(double seconds, double width) const { return width * unit(seconds); }
    double x(WallTime date, double width) const;
    // The inverse of `unit`; a position inside a collapsed stub snaps to the nearer side of the
    // gap, a tie to its end.
    double secondsAtUnit(double unit) const;
    WallTime dateAtUnit(double unit) const;
};

}  // namespace pelmox
