/*
 * Feeds two kinds of readings into one row per local day and reads those rows back as metrics or
 * as a capacity trend. A capacity entry is first stored as its own row and then folded into its
 * day; a sample's temperature is folded on behalf of SampleStore, which needs to know whether that
 * worked. Both folds find their day through dayIdentity and use cached statements, rebound on each
 * use, so they must run on the database queue. The queries prepare their own statements and read
 * only the daily table.
 */
#include "Services/History/DailyMetricsStore.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "Models/CachedFormatters.h"
#include "Models/History/UnixTime.h"
#include "Models/LocalCalendar.h"
#include "Platform/Values/NumericConversion.h"
#include "Services/History/PelmoxDatabase_p.h"
#include "Services/History/SqliteBinder.h"
#include "Services/History/SqliteRowReader.h"

namespace pelmox {
namespace {

// Days without a health figure, such as those that have only temperatures so far, are left out. A
// NULL design capacity fails the comparison too. The column order is the one decodeDailyMetric
// reads by index.
constexpr const char* kDailyMetricsSql =
    "SELECT day_start, nominal_capacity_mah, design_capacity_mah,\n"
    "       cycle_count, health_pct, avg_temperature_c,\n"
    "       max_temperature_c, capacity_sample_count,\n"
    "       temperature_observed_s, temperature_sample_count, quality\n"
    "FROM daily_battery_metrics\n"
    "WHERE health_pct IS NOT NULL AND design_capacity_mah > 0\n"
    "ORDER BY day_start ASC";

struct DayIdentity {
    std::string key;  // "yyyy-mm-dd" of the local day
    double start = 0;  // its start, seconds since 1970
};

DayIdentity dayIdentity(WallTime date) {
    // One reading of the local calendar serves both: it is the costly part.
    const LocalDateTime local = LocalCalendar::fields(date);
    return DayIdentity{CachedFormatters::dayKey(local),
                       unixSeconds(LocalCalendar::startOfDay(date, local))};
}

// The day's start moved to `day.start` when that is earlier; false when the step failed.
bool lowerDailyStart(PelmoxDatabasePrivate& d, const DayIdentity& day) {
    // A local date can begin at two instants when the time zone changes between samples: under
    // UTC+2 it starts 7200 s earlier than under UTC. The key stays the same and the earlier start
    // is kept.
    sqlite3_stmt* statement = d.cachedStatement(CachedStatement::lowerDailyStart);
    if (statement == nullptr) return false;
    SqliteBinder::reusing(statement).text(day.key).real(day.start);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return true;
    d.logSqliteError(rc, "lowerDailyStart step");
    return false;
}

// Running means are stored as REAL; the record holds whole mAh.
std::int64_t roundedCapacity(double mAh) { return roundedInteger<std::int64_t>(mAh).value_or(0); }

DailyBatteryMetric decodeDailyMetric(const SqliteRowReader& row) {
    DailyBatteryMetric metric;
    metric.dayStart = row.date(0);
    metric.nominalCapacity_mAh = roundedCapacity(row.real(1));
    metric.designCapacity_mAh = roundedCapacity(row.real(2));
    metric.cycleCount = row.integer(3);
    // Read as a plain number because the query has already excluded rows where health_pct is NULL;
    // the two temperatures have no such filter and stay optional.
    metric.healthPct = row.real(4);
    metric.averageTemperature_C = row.optionalReal(5);
    metric.maxObservedTemperature_C = row.optionalReal(6);
    metric.capacitySampleCount = row.integer(7);
    metric.temperatureObservedDuration = row.real(8);
    metric.temperatureSampleCount = row.integer(9);
    metric.quality = row.quality(10);
    return metric;
}

}  // namespace

void DailyMetricsStore::insertCapacityLog(const CapacityLogEntry& entry) {
    // The entry is captured by value, because the caller may have gone on before the queue runs
    // this.
    d_.writeOnQueue([this, entry] {
        sqlite3_stmt* statement = d_.cachedStatement(CachedStatement::insertCapacityLog);
        if (statement == nullptr) return false;
        SqliteBinder::reusing(statement)
            .date(entry.timestamp)
            .integer(entry.nominalCapacity_mAh)
            .integer(entry.designCapacity_mAh)
            .integer(entry.cycleCount)
            .real(entry.healthPct)
            .real(entry.maxTemperature_C);
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE) {
            d_.logSqliteError(rc, "insertCapacityLog step");
            return false;
        }
        // Runs only after the row was inserted, so a rejected entry does not reach the means. A
        // failure in the fold does not change the result: the capacity row stands without it.
        foldCapacity(entry);
        return true;
    });
}

std::vector<DailyBatteryMetric> DailyMetricsStore::queryDailyBatteryMetrics() {
    return d_.readOnQueue(std::vector<DailyBatteryMetric>{}, [&] {
        std::vector<DailyBatteryMetric> metrics;
        int rc = SQLITE_OK;
        const auto statement = prepareStatement(d_.db(), kDailyMetricsSql, rc);
        if (!statement) {
            d_.logSqliteError(d_.lastErrorCode(), "queryDailyBatteryMetrics prepare");
            return metrics;
        }
        const SqliteRowReader row(statement.get());
        d_.forEachRow(statement.get(), "queryDailyBatteryMetrics",
                      [&] { metrics.push_back(decodeDailyMetric(row)); });
        return metrics;
    });
}

std::vector<CapacityLogEntry> DailyMetricsStore::queryCapacityLog() {
    std::vector<CapacityLogEntry> entries;
    // The trend comes from the daily means, not from the single capacity rows, and so inherits the
    // order and the filter of that query.
    for (const DailyBatteryMetric& day : queryDailyBatteryMetrics()) {
        CapacityLogEntry entry;
        entry.timestamp = day.dayStart;
        entry.nominalCapacity_mAh = day.nominalCapacity_mAh;
        entry.designCapacity_mAh = day.designCapacity_mAh;
        entry.cycleCount = day.cycleCount;
        entry.healthPct = day.healthPct;
        // With no maximum and an average of 31.5 the entry gets 31.5; with neither it gets 0,
        // which foldTemperature does not accept as a reading and which therefore stands for no
        // temperature.
        entry.maxTemperature_C =
            day.maxObservedTemperature_C.value_or(day.averageTemperature_C.value_or(0));
        entries.push_back(entry);
    }
    return entries;
}

// A sample is never stored without its day: a statement that cannot be prepared fails both.
bool DailyMetricsStore::foldTemperature(const PowerSample& sample) {
    const auto& temperature = sample.temperatureC;
    // A missing, non-finite or non-positive temperature is no failure: true lets the sample itself
    // still be stored.
    if (!temperature || !std::isfinite(*temperature) || *temperature <= 0) return true;
    const double observed = nonNegativeColumn(sample.observedDurationS.value_or(0));
    // A reading observed for no time has no weight in the day's mean. The negated comparison also
    // catches NaN.
    if (!(observed > 0)) return true;
    sqlite3_stmt* statement = d_.cachedStatement(CachedStatement::upsertDailyTemperature);
    if (statement == nullptr) return false;
    const DayIdentity day = dayIdentity(sample.timestamp);
    // The temperature is bound twice because the statement has two placeholders for it. The order
    // here must match the SQL of upsertDailyTemperature.
    SqliteBinder::reusing(statement)
        .text(day.key)
        .real(day.start)
        .real(*temperature)
        .real(*temperature)
        .real(observed);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) {
        d_.logSqliteError(rc, "upsertDailyTemperature step");
        return false;
    }
    // Comes after the upsert, so that the day's row exists when its start is compared.
    return lowerDailyStart(d_, day);
}

void DailyMetricsStore::foldCapacity(const CapacityLogEntry& entry) {
    sqlite3_stmt* statement = d_.cachedStatement(CachedStatement::upsertDailyCapacity);
    if (statement == nullptr) return;
    const DayIdentity day = dayIdentity(entry.timestamp);
    SqliteBinder::reusing(statement)
        .text(day.key)
        .real(day.start)
        .real(static_cast<double>(entry.nominalCapacity_mAh))
        .real(static_cast<double>(entry.designCapacity_mAh))
        .integer(entry.cycleCount)
        .real(entry.healthPct);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) d_.logSqliteError(rc, "upsertDailyCapacity step");
}

}  // namespace pelmox
