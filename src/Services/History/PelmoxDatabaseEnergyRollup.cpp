// Hourly rollups of the energy rows: per identifier and UTC hour, the sums that the summaries and
// the series are made of. A long window then reads its whole hours from the rollup and only the
// hours it cuts through from the rows, so a year costs about what a day does.
//
// The rollup and the trigger that adds every inserted row to it are created, and filled from
// the rows, in one transaction, so an existing rollup always matches the rows inserted since,
// whoever inserts them. Rows are only ever deleted by retention, from the oldest on: the rollup
// then loses the hours before the oldest row, and that row's hour is summed anew.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "Models/History/UnixTime.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SqliteBinder.h"
#include "Services/History/SqliteRowReader.h"
#include "Services/History/SqliteTransaction.h"

namespace pelmox {
namespace {

constexpr double kHour = 3600;
// A bucket boundary this close after an hour's end still counts as cutting it: the rows of
// such an hour are read one by one, whatever rounding the bucket arithmetic does.
constexpr double kBoundaryMargin = 1;

// The rollup's columns after hour and identifier, and the same sums taken over rows.
constexpr const char* kSumColumns =
    "row_count, energy_wh, observed_s, missing_s, peak_watts, covered_weight, covered_observed_s, "
    "rejected, legacy, estimated, inferred, measured, time_sum, weighted_time_sum, watts_sum, "
    "weighted_watts_sum";
constexpr const char* kRowSums =
    "COUNT(*), SUM(energy_wh), SUM(observed_duration_s), SUM(missing_duration_s), "
    "MAX(peak_watts), SUM(COALESCE(coverage_ratio,0)*observed_duration_s), "
    "SUM(CASE WHEN coverage_ratio IS NOT NULL THEN observed_duration_s ELSE 0 END), "
    "SUM(quality='rejected'), SUM(quality='legacy'), SUM(quality='estimated'), "
    "SUM(quality='inferred'), SUM(quality='measured'), SUM(timestamp), "
    "SUM(timestamp*observed_duration_s), SUM(avg_watts), SUM(avg_watts*observed_duration_s)";

std::string name(const EnergyTable& table) { return historyTableName(table.table); }

std::string createRollupSql(const EnergyTable& t) {
    const std::string id = t.identifierColumn;
    return std::string("CREATE TABLE ") + t.rollupTable + " (hour REAL NOT NULL, " + id +
           " TEXT NOT NULL, row_count INTEGER NOT NULL, energy_wh REAL NOT NULL, "
           "observed_s REAL NOT NULL, missing_s REAL NOT NULL, peak_watts REAL, "
           "covered_weight REAL NOT NULL, covered_observed_s REAL NOT NULL, "
           "rejected INTEGER NOT NULL, legacy INTEGER NOT NULL, estimated INTEGER NOT NULL, "
           "inferred INTEGER NOT NULL, measured INTEGER NOT NULL, time_sum REAL NOT NULL, "
           "weighted_time_sum REAL NOT NULL, watts_sum REAL NOT NULL, "
           "weighted_watts_sum REAL NOT NULL, PRIMARY KEY (hour, " + id + ")) WITHOUT ROWID;"
           "CREATE INDEX idx_" + t.rollupTable + "_" + id + " ON " + t.rollupTable + " (" + id +
           ", hour);"
           "CREATE TRIGGER " + t.rollupTable + "_insert AFTER INSERT ON " + name(t) +
           " BEGIN INSERT INTO " + t.rollupTable + " (hour, " + id + ", " + kSumColumns +
           ") VALUES (floor(NEW.timestamp / 3600.0) * 3600.0, NEW." + id +
           ", 1, NEW.energy_wh, NEW.observed_duration_s, NEW.missing_duration_s, NEW.peak_watts, "
           "COALESCE(NEW.coverage_ratio,0)*NEW.observed_duration_s, "
           "CASE WHEN NEW.coverage_ratio IS NOT NULL THEN NEW.observed_duration_s ELSE 0 END, "
           "NEW.quality='rejected', NEW.quality='legacy', NEW.quality='estimated', "
           "NEW.quality='inferred', NEW.quality='measured', NEW.timestamp, "
           "NEW.timestamp*NEW.observed_duration_s, NEW.avg_watts, "
           "NEW.avg_watts*NEW.observed_duration_s) "
           "ON CONFLICT (hour, " + id + ") DO UPDATE SET row_count = row_count + 1, "
           "energy_wh = energy_wh + excluded.energy_wh, observed_s = observed_s + excluded.observed_s, "
           "missing_s = missing_s + excluded.missing_s, peak_watts = CASE WHEN peak_watts IS NULL "
           "OR excluded.peak_watts > peak_watts THEN excluded.peak_watts ELSE peak_watts END, "
           "covered_weight = covered_weight + excluded.covered_weight, "
           "covered_observed_s = covered_observed_s + excluded.covered_observed_s, "
           "rejected = rejected + excluded.rejected, legacy = legacy + excluded.legacy, "
           "estimated = estimated + excluded.estimated, inferred = inferred + excluded.inferred, "
           "measured = measured + excluded.measured, time_sum = time_sum + excluded.time_sum, "
           "weighted_time_sum = weighted_time_sum + excluded.weighted_time_sum, "
           "watts_sum = watts_sum + excluded.watts_sum, "
           "weighted_watts_sum = weighted_watts_sum + excluded.weighted_watts_sum; END;";
}

// Sums the rows that `where` selects into the rollup, one row per hour and identifier.
std::string fillRollupSql(const EnergyTable& t, const std::string& where) {
    const std::string id = t.identifierColumn;
    return std::string("INSERT INTO ") + t.rollupTable + " (hour, " + id + ", " + kSumColumns +
           ") SELECT floor(timestamp / 3600.0) * 3600.0, " + id + ", " + kRowSums + " FROM " +
           name(t) + where + " GROUP BY 1, 2";
}

// The per-identifier summaries over rows in two partial ranges and rollup hours between.
std::string rolledUpSummariesSql(const EnergyTable& t) {
    const std::string id = t.identifierColumn;
    return "SELECT " + id +
           ", SUM(e), SUM(o), SUM(m), CASE WHEN SUM(o)>0 THEN SUM(e)*3600.0/SUM(o) ELSE 0 END, "
           "MAX(p), CASE WHEN SUM(co)>0 THEN SUM(cw)/SUM(co) ELSE NULL END, CASE "
           "WHEN SUM(r)>0 THEN 'rejected' WHEN SUM(l)>0 THEN 'legacy' "
           "WHEN SUM(es)>0 THEN 'estimated' WHEN SUM(i)>0 THEN 'inferred' "
           "WHEN SUM(me)>0 THEN 'measured' ELSE 'unavailable' END FROM ("
           "SELECT " + id + ", energy_wh AS e, observed_duration_s AS o, missing_duration_s AS m, "
           "peak_watts AS p, COALESCE(coverage_ratio,0)*observed_duration_s AS cw, "
           "CASE WHEN coverage_ratio IS NOT NULL THEN observed_duration_s ELSE 0 END AS co, "
           "quality='rejected' AS r, quality='legacy' AS l, quality='estimated' AS es, "
           "quality='inferred' AS i, quality='measured' AS me FROM " + name(t) +
           " WHERE (timestamp >= ?1 AND timestamp < ?2) OR (timestamp >= ?3 AND timestamp <= ?4) "
           "UNION ALL SELECT " + id + ", energy_wh, observed_s, missing_s, peak_watts, "
           "covered_weight, covered_observed_s, rejected, legacy, estimated, inferred, measured "
           "FROM " + t.rollupTable + " WHERE hour >= ?2 AND hour < ?3) GROUP BY " + id +
           " ORDER BY SUM(e) DESC LIMIT ?5";
}

// The whole hours of [from, to]: [first, end), empty when first >= end.
struct WholeHours {
    double first;
    double end;
};
WholeHours wholeHoursOf(double from, double to) {
    return {std::ceil(from / kHour) * kHour, std::floor(to / kHour) * kHour};
}

// One point of a series in the making: the sums of its rows.
struct BucketSums {
    double count = 0;
    double observed = 0;
    double timeSum = 0;
    double weightedTimeSum = 0;
    double wattsSum = 0;
    double weightedWattsSum = 0;

    void add(const BucketSums& other) {
        count += other.count;
        observed += other.observed;
        timeSum += other.timeSum;
        weightedTimeSum += other.weightedTimeSum;
        wattsSum += other.wattsSum;
        weightedWattsSum += other.weightedWattsSum;
    }
    // Duration-weighted means, plain means where no row has observed time.
    double time() const { return observed > 0 ? weightedTimeSum / observed : timeSum / count; }
    double watts() const { return observed > 0 ? weightedWattsSum / observed : wattsSum / count; }
};

}  // namespace

bool PelmoxDatabase::rollupTableExists(const EnergyTable& table) {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(
        db_.get(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", rc);
    if (!statement) return false;
    SqliteBinder(statement.get()).text(table.rollupTable);
    return stepRow(statement.get(), "energy rollup lookup");
}

bool PelmoxDatabase::prepareEnergyRollups(std::optional<std::int32_t> version) {
    // An unreadable version means no schema work this start, and a newer version's file (or
    // one whose migration failed) keeps its shape.
    if (!db_ || !version || *version > kHistorySchemaVersion) return false;
    if (currentDBSchemaVersion() != kHistorySchemaVersion) return false;
    bool created = false;
    for (EnergyHistoryKind kind : {EnergyHistoryKind::processes, EnergyHistoryKind::agents}) {
        const EnergyTable& table = energyTable(kind);
        bool ready = false;
        if (rollupTableExists(table)) {
            ready = trimEnergyRollup(table);
        } else {
            ready = createEnergyRollup(table);
            created = created || ready;
        }
        rollupReady_[static_cast<std::size_t>(kind)] = ready;
    }
    return created;
}

bool PelmoxDatabase::createEnergyRollup(const EnergyTable& table) {
    SqliteTransaction transaction(db_.get(), "BEGIN IMMEDIATE TRANSACTION");
    if (!transaction.began().ok()) {
        logSqliteError(transaction.began().rc, "energy rollup BEGIN");
        return false;
    }
    for (const std::string& sql : {createRollupSql(table), fillRollupSql(table, "")}) {
        if (const auto result = executeSql(db_.get(), sql.c_str()); !result.ok()) {
            logSqliteError(result.rc, std::string("energy rollup create ") + table.rollupTable);
            rollBack(transaction, "energy rollup");
            return false;
        }
    }
    return commit(transaction, "energy rollup");
}

// Drops the hours before the oldest row and sums that row's hour anew: what retention (of this
// or an earlier build) deleted is gone from the rollup too. Inside the caller's transaction
// when it has one.
bool PelmoxDatabase::trimEnergyRollup(const EnergyTable& table) {
    const std::string oldestHour =
        "(SELECT floor(MIN(timestamp) / 3600.0) * 3600.0 FROM " + name(table) + ")";
    const std::string sql =
        std::string("DELETE FROM ") + table.rollupTable + " WHERE hour <= COALESCE(" + oldestHour +
        ", 1e300);" + fillRollupSql(table, " WHERE timestamp >= " + oldestHour +
                                                " AND timestamp < " + oldestHour + " + 3600.0");
    if (const auto result = executeSql(db_.get(), sql.c_str()); !result.ok()) {
        logSqliteError(result.rc, std::string("energy rollup trim ") + table.rollupTable);
        return false;
    }
    return true;
}

bool PelmoxDatabase::rollupCovers(EnergyHistoryKind kind, WallTime from, WallTime to) const {
    if (!rollupReady_[static_cast<std::size_t>(kind)]) return false;
    const WholeHours hours = wholeHoursOf(unixSeconds(from), unixSeconds(to));
    return hours.first < hours.end;
}

std::vector<TrackedEnergySummary> PelmoxDatabase::queryRolledUpSummaries(EnergyHistoryKind kind,
                                                                        WallTime from,
                                                                        WallTime to, int limit) {
    const EnergyTable& table = energyTable(kind);
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(db_.get(), rolledUpSummariesSql(table), rc);
    if (!statement) {
        logSqliteError(lastErrorCode(), "queryTrackedEnergySummaries prepare");
        return {};
    }
    const double fromSeconds = unixSeconds(from);
    const double toSeconds = unixSeconds(to);
    const WholeHours hours = wholeHoursOf(fromSeconds, toSeconds);
    SqliteBinder(statement.get())
        .real(fromSeconds)
        .real(hours.first)
        .real(hours.end)
        .real(toSeconds)
        .integer32(limit);
    std::vector<TrackedEnergySummary> summaries;
    forEachRow(statement.get(), "queryTrackedEnergySummaries", [&] {
        if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL) return;
        summaries.push_back(readEnergySummary(statement.get()));
    });
    return summaries;
}

EnergySeries PelmoxDatabase::queryRolledUpSeries(EnergyHistoryKind kind, WallTime from, WallTime to,
                                                 double width,
                                                 const std::vector<std::string>& identifiers) {
    const EnergyTable& table = energyTable(kind);
    const std::string id = table.identifierColumn;
    const double fromSeconds = unixSeconds(from);
    const double toSeconds = unixSeconds(to);
    const WholeHours hours = wholeHoursOf(fromSeconds, toSeconds);
    // Bucket of a time, as the series query computes it: CAST((t - from) / w AS INTEGER).
    const auto bucketOf = [&](double t) { return static_cast<std::int64_t>((t - fromSeconds) / width); };
    std::map<std::string, std::map<std::int64_t, BucketSums>> sums;

    // Whole hours inside one bucket come from the rollup; the others, and the partial hours at
    // both ends, are read as rows.
    std::set<double> cutHours;
    const std::string hourSql = "SELECT " + id + ", hour, row_count, observed_s, time_sum, "
                                "weighted_time_sum, watts_sum, weighted_watts_sum FROM " +
                                table.rollupTable + " WHERE " + id + " IN (" +
                                sqlPlaceholders(identifiers.size()) + ") AND hour >= ? AND hour < ?";
    int rc = SQLITE_OK;
    const auto hourRows = prepareStatement(db_.get(), hourSql, rc);
    const std::string rowSql = "SELECT " + id + ", timestamp, observed_duration_s, avg_watts FROM " +
                               name(table) + " WHERE " + id + " IN (" +
                               sqlPlaceholders(identifiers.size()) +
                               ") AND timestamp BETWEEN ? AND ?";
    const auto rows = hourRows ? prepareStatement(db_.get(), rowSql, rc) : nullptr;
    if (!hourRows || !rows) {
        logSqliteError(lastErrorCode(), std::string(table.queryName) + " series prepare");
        return {};
    }
    SqliteBinder binder(hourRows.get());
    for (const auto& identifier : identifiers) binder.text(identifier);
    binder.real(hours.first).real(hours.end);
    const SqliteRowReader hourRow(hourRows.get());
    forEachRow(hourRows.get(), std::string(table.queryName) + " series", [&] {
        const double hour = hourRow.real(1);
        const std::int64_t bucket = bucketOf(hour);
        const double nextBoundary = fromSeconds + static_cast<double>(bucket + 1) * width;
        if (nextBoundary < hour + kHour + kBoundaryMargin) {
            cutHours.insert(hour);
            return;
        }
        sums[std::string(hourRow.textView(0))][bucket].add(
            {hourRow.real(2), hourRow.real(3), hourRow.real(4), hourRow.real(5), hourRow.real(6),
             hourRow.real(7)});
    });

    // Each range [start, last] inclusive; consecutive cut hours read as one range.
    std::vector<std::pair<double, double>> rowRanges;
    const auto before = [](double end) { return std::nextafter(end, -HUGE_VAL); };
    if (fromSeconds < hours.first) rowRanges.emplace_back(fromSeconds, before(hours.first));
    for (double hour : cutHours) {
        if (!rowRanges.empty() && rowRanges.back().second == before(hour)) {
            rowRanges.back().second = before(hour + kHour);
        } else {
            rowRanges.emplace_back(hour, before(hour + kHour));
        }
    }
    rowRanges.emplace_back(hours.end, toSeconds);  // the last partial hour, `to` included
    const SqliteRowReader row(rows.get());
    for (const auto& [start, last] : rowRanges) {
        SqliteBinder rowBinder = SqliteBinder::reusing(rows.get());
        for (const auto& identifier : identifiers) rowBinder.text(identifier);
        rowBinder.real(start).real(last);
        forEachRow(rows.get(), std::string(table.queryName) + " series", [&] {
            const double t = row.real(1);
            const double observed = row.real(2);
            const double watts = row.real(3);
            sums[std::string(row.textView(0))][bucketOf(t)].add(
                {1, observed, t, t * observed, watts, watts * observed});
        });
    }

    EnergySeries series;
    for (const auto& [identifier, buckets] : sums) {
        auto& points = series[identifier];
        for (const auto& [bucket, point] : buckets) {
            if (const auto date = dateFromUnixSeconds(point.time())) {
                points.emplace_back(*date, point.watts());
            }
        }
    }
    return series;
}

}  // namespace pelmox
