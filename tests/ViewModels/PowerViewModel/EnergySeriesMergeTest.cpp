#include <gtest/gtest.h>

#include "ViewModels/PowerViewModel/EnergySeriesMerge.h"

namespace pelmox {
namespace {

WallTime t(int seconds) {
    return WallTime(std::chrono::seconds(1'700'000'000 + seconds));
}

TEST(EnergySeriesMergeTest, AddsOnlyTheTrackersNewPointsInTimeOrder) {
    const EnergySeries stored = {
        {"Safari", {{t(0), 1.0}, {t(60), 2.0}}},
        {"Mail", {{t(30), 0.5}}},  // dropped out of the tracker: kept as stored
    };
    const EnergySeries recent = {
        // Same time as the last stored point, then newer ones; one later than now.
        {"Safari", {{t(60), 9.0}, {t(90), 3.0}, {t(75), 2.5}, {t(500), 7.0}}},
        // Nothing stored for it: only points inside the window count.
        {"Xcode", {{t(-10), 4.0}, {t(0), 4.5}, {t(120), 5.0}}},
        {"Old", {{t(-50), 1.0}}},
    };
    const EnergySeries merged = mergeRecentEnergy(stored, recent, t(0), t(300));
    const EnergySeries expected = {
        {"Mail", {{t(30), 0.5}}},
        {"Safari", {{t(0), 1.0}, {t(60), 2.0}, {t(75), 2.5}, {t(90), 3.0}}},
        {"Xcode", {{t(0), 4.5}, {t(120), 5.0}}},
    };
    EXPECT_EQ(merged, expected);
}

}  // namespace
}  // namespace pelmox
