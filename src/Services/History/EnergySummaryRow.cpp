/*
 * Turns the statement's current row into a summary by fixed column position, so each summaries
 * query must select its eight columns in this order.
 */
#include "Services/History/EnergySummaryRow.h"

#include <algorithm>
#include <string>

#include "Services/History/SqliteRowReader.h"

namespace pelmox {

TrackedEnergySummary readEnergySummary(sqlite3_stmt* statement) {
    const SqliteRowReader row(statement);
    TrackedEnergySummary summary;
    summary.identifier = std::string(row.textView(0));
    summary.energyWh = row.real(1);  // NULL reads as 0
    summary.observedDuration = row.real(2);
    summary.missingDuration = row.real(3);
    summary.averageWatts = row.real(4);
    summary.peakWatts = row.real(5);
    const double covered = summary.observedDuration + summary.missingDuration;
    summary.coverageRatio = covered > 0 ? summary.observedDuration / covered : 0;
    // The lower ratio wins: 2700 s observed and 900 s missing give 0.75, which a stored 0.6
    // reduces to 0.6. Without the NULL test, an absent ratio would read as 0.
    if (!row.isNull(6)) summary.coverageRatio = std::min(summary.coverageRatio, row.real(6));
    summary.quality = row.quality(7);
    return summary;
}

}  // namespace pelmox
