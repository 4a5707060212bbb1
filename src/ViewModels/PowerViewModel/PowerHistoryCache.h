#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "Models/History/HistoryTimeScale.h"
#include "Models/History/PowerSample.h"
#include "Models/Power/ComponentPower.h"
#include "Models/Power/PowerState.h"
#include "ViewModels/PowerViewModel/PowerSampleList.h"

namespace pelmox {

// Downsampled stored samples per time scale with the live readings appended since the last load.
// The lists are never changed once published: a new reading makes new lists for the scales it
// reaches (sharing all but one chunk with the old), so readers keep what they took and one
// reading never copies the cache.
using PowerHistoryCache = std::map<HistoryTimeScale, PowerSampleList>;

// The pure steps behind the view model's history cache. Safe from any thread.
namespace PowerHistoryCaches {

// How many stored samples a load asks for per scale (the charts' point budget).
std::int64_t pointBudget(HistoryTimeScale scale);

// The least time between two live samples of a scale: 0 s for ten minutes up to 1800 s for
// thirty days.
std::chrono::seconds liveSpacing(HistoryTimeScale scale);

// A live reading as a history sample: CPU and DRAM watts only when measured, no rail figures,
// qualities unavailable, no gap mark.
PowerSample liveSample(const PowerState& state,
                       const std::optional<ComponentPower>& componentPower);

// Appends `sample` to every scale whose last sample is at least that scale's spacing older,
// after dropping the samples that left the scale's window (which ends at the sample). A scale in
// `gapPending` leaves the set and gets the sample marked as following a gap. Lists are replaced,
// never changed. True when some scale received the sample.
bool appendLive(PowerHistoryCache& cache, const PowerSample& sample,
                std::set<HistoryTimeScale>& gapPending);

// A scale's list after a load: the fetched samples followed by the cached ones newer than the
// last fetched one (live samples appended while the load ran), or the cached list when nothing
// was fetched.
PowerSampleList mergeFetched(const PowerSampleList& cached, std::vector<PowerSample> fetched);

}  // namespace PowerHistoryCaches
}  // namespace pelmox
