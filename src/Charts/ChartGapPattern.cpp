/*
 * Turns gap flags into pairs of neighbouring point indices.
 */
#include "Charts/ChartGapPattern.h"

namespace pelmox::ChartGapPattern {

std::vector<GapRange> gapRanges(const std::vector<bool>& gapFlags) {
    std::vector<GapRange> ranges;
    // Starts at 1 because index 0 has no predecessor. Flags {false, true, true} give {0, 1} and
    // {1, 2}, not one joined range.
    for (std::size_t i = 1; i < gapFlags.size(); ++i) {
        if (gapFlags[i]) ranges.push_back({static_cast<int>(i - 1), static_cast<int>(i)});
    }
    return ranges;
}

}  // namespace pelmox::ChartGapPattern
