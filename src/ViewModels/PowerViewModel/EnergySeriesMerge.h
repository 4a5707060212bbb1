#pragma once

#include "Platform/Concurrency/Clock.h"
#include "Services/History/EnergyHistorySnapshot.h"

namespace pelmox {

// Adds a tracker's in-memory points to the series read from the history store: for each
// identifier, the points up to `now` that are newer than the stored series' last point (or, when
// nothing is stored for it, not older than `from`), keeping the result in time order.
// Identifiers known only to the tracker are added; the stored identifiers decide the rest.
EnergySeries mergeRecentEnergy(EnergySeries stored, const EnergySeries& recent, WallTime from,
                               WallTime now);

}  // namespace pelmox
