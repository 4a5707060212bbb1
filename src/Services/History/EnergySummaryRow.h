#pragma once

// Private to the history sources: the decoding that the energy summaries, from rows and from the
// hourly rollup, share.

#include <sqlite3.h>

#include "Models/History/TrackedEnergyRecord.h"

namespace pelmox {

// A summary from the current row of a summaries statement: identifier, energy, observed and
// missing seconds, mean and peak watts, the coverage-weighted ratio (NULL when no row had one)
// and the worst quality.
TrackedEnergySummary readEnergySummary(sqlite3_stmt* statement);

}  // namespace pelmox
