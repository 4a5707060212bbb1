/*
 * Extends each stored series with the recent points that lie beyond it, up to now.
 */
#include "ViewModels/PowerViewModel/EnergySeriesMerge.h"

#include <algorithm>
#include <optional>

namespace pelmox {

EnergySeries mergeRecentEnergy(EnergySeries stored, const EnergySeries& recent, WallTime from,
                               WallTime now) {
    for (const auto& [identifier, points] : recent) {
        std::vector<EnergySeriesPoint>& merged = stored[identifier];
        std::optional<WallTime> last;
        // Taken once, before appending, so recent points need not be in order. The last stored
        // point must be the newest.
        if (!merged.empty()) last = merged.back().first;
        const std::size_t storedCount = merged.size();
        for (const EnergySeriesPoint& point : points) {
            if (point.first > now) continue;
            if (last ? point.first > *last : point.first >= from) merged.push_back(point);
        }
        if (merged.size() == storedCount) {
            // Removes the entry that operator[] created for an identifier without usable points.
            if (merged.empty()) stored.erase(identifier);
            continue;
        }
        // Points with equal times keep their order.
        std::stable_sort(merged.begin(), merged.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return stored;
}

}  // namespace pelmox
