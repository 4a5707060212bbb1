#include "Services/History/CoverageStore.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "Models/History/UnixTime.h"
#include "Services/History/PelmoxDatabase_p.h"
#include "Services/History/SqliteBinder.h"
#include "Services/History/SqliteRowReader.h"
#include "Services/HistoryMath/HistoricalEnergyMath.h"

namespace pelmox {
namespace {

constexpr const char* kInsertIntervalSql =
    "INSERT INTO collection_intervals (start_time,end_time,status,reason) VALUES (?,?,?,?)";

constexpr const char* kIntervalsSql =
    "SELECT id,start_time,end_time,status,reason FROM collection_intervals "
    "WHERE end_time>=? AND start_time<=? ORDER BY start_time";

// The samples of a range in time order, with the three quality grades the verdicts look at.
constexpr const char* kSampleCoverageSql =
    "SELECT timestamp, observed_duration_s, component_quality, system_power_quality, "
    "wall_estimate_quality FROM power_samples WHERE timestamp BETWEEN ? AND ? "
    "ORDER BY timestamp";

bool isEstimate(HistoricalValueQuality quality) {
    return quality == HistoricalValueQuality::estimated ||
           quality == HistoricalValueQuality::inferred || quality == HistoricalValueQuality::legacy;
}

// Each sample counts its own observed time (at most one pause length), else the time since the
// previous sample of the range when that is no gap. Worked out while stepping, which costs a
// fifth of a window function over the same rows; the grades are compared here too, which costs
// less than SQLite evaluating the same comparisons per row.
struct CoverageWalk {
    double collectedSeconds = 0;
    std::int64_t rejectedCount = 0;
    std::int64_t estimatedCount = 0;
    std::optional<double> previous;

    void add(const SqliteRowReader& row) {
        const double timestamp = row.real(0);
        const std::optional<double> sincePrevious =
            previous ? std::optional<double>(timestamp - *previous) : std::nullopt;
        collectedSeconds += HistoricalEnergyMath::collectedSeconds(row.optionalReal(1), sincePrevious);
        previous = timestamp;
        const HistoricalValueQuality component = row.quality(2);
        rejectedCount += component == HistoricalValueQuality::rejected ||
                         row.quality(4) == HistoricalValueQuality::rejected;
        estimatedCount += isEstimate(component) || isEstimate(row.quality(3));
    }
};

// A row whose status is not one of the four texts gives no record.
std::optional<CollectionIntervalRecord> decodeInterval(const SqliteRowReader& row) {
    const auto status = fromRawValue<CollectionIntervalStatus>(row.textView(3));
    if (row.isNull(3) || !status) return std::nullopt;
    return CollectionIntervalRecord{row.integer(0), row.date(1), row.date(2), *status,
                                    row.optionalText(4)};
}

// Seconds of sleep inside [lo, hi]; overlapping intervals count twice, as they are stored.
double sleepInside(const std::vector<CollectionIntervalRecord>& intervals, double lo, double hi) {
    double sleep = 0;
    for (const auto& interval : intervals) {
        if (interval.status != CollectionIntervalStatus::sleep) continue;
        const double start = std::max(unixSeconds(interval.startTime), lo);
        const double end = std::min(unixSeconds(interval.endTime), hi);
        sleep += std::max(0.0, end - start);
    }
    return sleep;
}

std::vector<CollectionIntervalRecord> readCollectionIntervals(PelmoxDatabasePrivate& d, double from, double to) {
    std::vector<CollectionIntervalRecord> intervals;
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(d.db(), kIntervalsSql, rc);
    if (!statement) {
        d.logSqliteError(d.lastErrorCode(), "queryCollectionIntervals prepare");
        return intervals;
    }
    SqliteBinder(statement.get()).real(from).real(to);
    const SqliteRowReader row(statement.get());
    d.forEachRow(statement.get(), "queryCollectionIntervals", [&] {
        if (auto interval = decodeInterval(row)) intervals.push_back(std::move(*interval));
    });
    return intervals;
}

struct SampleCoverage {
    double collectedSeconds = 0;
    std::int64_t rejectedCount = 0;
    std::int64_t estimatedCount = 0;
};

SampleCoverage sampleCoverage(PelmoxDatabasePrivate& d, double lo, double hi) {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(d.db(), kSampleCoverageSql, rc);
    if (!statement) {
        d.logSqliteError(d.lastErrorCode(), "historicalCoverage prepare");
        return {};
    }
    SqliteBinder(statement.get()).real(lo).real(hi);
    const SqliteRowReader row(statement.get());
    CoverageWalk walk;
    // A failed step (reported) keeps what the rows before it gave.
    d.forEachRow(statement.get(), "historicalCoverage", [&] { walk.add(row); });
    return SampleCoverage{walk.collectedSeconds, walk.rejectedCount, walk.estimatedCount};
}

}  // namespace

void CoverageStore::insertCollectionInterval(WallTime from, WallTime to, CollectionIntervalStatus status,
                                             std::optional<std::string> reason) {
    if (to < from) return;
    d_.writeOnQueue([this, from, to, status, reason = std::move(reason)] {
        int rc = SQLITE_OK;
        const auto statement = prepareStatement(d_.db(), kInsertIntervalSql, rc);
        if (!statement) {
            d_.logSqliteError(d_.lastErrorCode(), "insertCollectionInterval prepare");
            return false;
        }
        SqliteBinder(statement.get()).date(from).date(to).text(rawValue(status)).optionalText(reason);
        rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE) return true;
        d_.logSqliteError(rc, "insertCollectionInterval step");
        return false;
    });
}

std::vector<CollectionIntervalRecord> CoverageStore::queryCollectionIntervals(WallTime from, WallTime to) {
    const double fromSeconds = unixSeconds(from);
    const double toSeconds = unixSeconds(to);
    return d_.readOnQueue(std::vector<CollectionIntervalRecord>{},
                          [&] { return readCollectionIntervals(d_, fromSeconds, toSeconds); });
}

HistoricalCoverageSummary CoverageStore::historicalCoverage(WallTime from, WallTime to) {
    const double lo = unixSeconds(std::min(from, to));
    const double hi = unixSeconds(std::max(from, to));
    const double span = hi - lo;
    if (!(span > 0)) return {};

    const SampleCoverage samples = d_.readOnQueue(SampleCoverage{}, [&] { return sampleCoverage(d_, lo, hi); });
    // A second trip: a write may land in between, and the summary combines what each saw.
    const double sleep = sleepInside(
        d_.readOnQueue(std::vector<CollectionIntervalRecord>{}, [&] { return readCollectionIntervals(d_, lo, hi); }),
        lo, hi);

    const double notSleeping = std::max(0.0, span - sleep);
    HistoricalCoverageSummary summary;
    summary.collectedSeconds = std::min(std::max(0.0, samples.collectedSeconds), notSleeping);
    summary.sleepingSeconds = std::min(sleep, span);
    summary.missingSeconds = std::max(0.0, notSleeping - summary.collectedSeconds);
    summary.rejectedCount = samples.rejectedCount;
    summary.estimatedCount = samples.estimatedCount;
    return summary;
}

}  // namespace pelmox
