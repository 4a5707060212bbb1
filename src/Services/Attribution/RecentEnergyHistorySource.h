#pragma once

#include "Services/History/EnergyHistorySnapshot.h"

namespace pelmox {

// The in-memory tail of an energy tracker: per identifier (process name or AI-agent id), the
// (time, watts) points of the last minutes that may not be in the history store yet.
class RecentEnergyHistorySource {
  public:
    virtual ~RecentEnergyHistorySource() = default;

    // A copy taken under the tracker's own lock, each series oldest first. Callable from any
    // thread.
    virtual EnergySeries recentHistory() const = 0;
};

}  // namespace pelmox
