// The read side of the history: samples, sessions, daily metrics, the capacity trend and the
// size figures.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <utility>
#include <limits>
#include <span>
#include <system_error>
#include <vector>

#include "Models/History/UnixTime.h"
#include "Platform/Values/NumericConversion.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SqliteBinder.h"
#include "Services/History/SqliteRowReader.h"
#include "Services/History/SqliteTransaction.h"
#include "Services/Insights/HistoricalPowerDownsampler.h"
#include "Services/Insights/SampleRunBounds.h"

namespace pelmox {
namespace {

// The columns of a power sample, after a leading column that decoding skips.
#define PELMOX_POWER_SAMPLE_COLUMNS                                      \
    " timestamp, wattage, battery_pct,\n"                                \
    "       ecpu_w, pcpu_w, gpu_w, ane_w, dram_w,\n"                     \
    "       system_load_w, power_in_w, wall_power_w,\n"                  \
    "       thermal_state, is_charging, external_connected,\n"           \
    "       temperature_c, observed_duration_s,\n"                       \
    "       component_quality, system_power_quality, wall_estimate_quality,\n" \
    "       component_rejection_reason,\n"                               \
    "       system_total_w, battery_rail_w, dc_in_w,\n"                  \
    "       thunderbolt_left_w, thunderbolt_right_w, pd_brightness_w\n"  \
    "FROM power_samples\n"

// The same rows with their row ids, for the one pass that thins while stepping; then the kept
// rows are read again by id.
constexpr const char* kPowerSampleIdsSql =
    "SELECT id," PELMOX_POWER_SAMPLE_COLUMNS
    "WHERE timestamp BETWEEN ? AND ?\n"
    "ORDER BY timestamp ASC";
// The constant 0 stands where the id query has its row id, so the columns keep the same numbers
// and one decoder fits all three sample queries.
constexpr const char* kPowerSampleByIdSql = "SELECT 0," PELMOX_POWER_SAMPLE_COLUMNS "WHERE id = ?";

// BETWEEN includes both ends, so a sample taken exactly at either bound is returned. The window
// must stay the same as in the id and count queries, which are used together with this one.
constexpr const char* kPowerSamplesSql =
    "SELECT 0," PELMOX_POWER_SAMPLE_COLUMNS
    "WHERE timestamp BETWEEN ? AND ?\n"
    "ORDER BY timestamp ASC";
#undef PELMOX_POWER_SAMPLE_COLUMNS

// Sessions are read for small lists; the bound keeps a careless caller from reading them all.
constexpr std::int32_t kMaxSessionLimit = 10000;

// Uses the same inclusive window as the sample queries. The thinning pass is sized with this
// count, so a different condition here would make the pass come up short and discard its work.
constexpr const char* kCountPowerSamplesSql =
    "SELECT COUNT(*) FROM power_samples WHERE timestamp BETWEEN ? AND ?";

// A day with a NULL health, or with a NULL or zero design capacity, is left out, since a
// comparison with NULL is not true in SQL. The oldest day comes first, and the capacity trend
// relies on that order.
constexpr const char* kDailyMetricsSql =
    "SELECT day_start, nominal_capacity_mah, design_capacity_mah,\n"
    "       cycle_count, health_pct, avg_temperature_c,\n"
    "       max_temperature_c, capacity_sample_count,\n"
    "       temperature_observed_s, temperature_sample_count, quality\n"
    "FROM daily_battery_metrics\n"
    "WHERE health_pct IS NOT NULL AND design_capacity_mah > 0\n"
    "ORDER BY day_start ASC";

// Column 0 of the sample query is a constant placeholder (or the row id). The rejection
// reason, a text, is read only `withReason`.
void decodePowerSampleInto(const SqliteRowReader& row, PowerSample& sample, bool withReason) {
    // The numbers follow the column list of the queries, shifted by one for the leading column:
    // timestamp is 1 and pd_brightness_w is 26. A column added in the middle of the list moves
    // every number after it, so new ones are easiest to add at the end.
    sample.timestamp = row.date(1);
    sample.wattage = row.real(2);
    sample.batteryPct = row.real(3);
    sample.ecpuW = row.optionalReal(4);
    sample.pcpuW = row.optionalReal(5);
    sample.gpuW = row.optionalReal(6);
    sample.aneW = row.optionalReal(7);
    sample.dramW = row.optionalReal(8);
    sample.systemLoadW = row.optionalReal(9);
    sample.powerInW = row.optionalReal(10);
    sample.wallPowerW = row.optionalReal(11);
    sample.thermalState = row.integer32(12);
    sample.isCharging = row.flag(13);
    sample.externalConnected = row.flag(14);
    sample.temperatureC = row.optionalReal(15);
    sample.observedDurationS = row.optionalReal(16);
    sample.componentQuality = row.quality(17);
    sample.systemPowerQuality = row.quality(18);
    sample.wallEstimateQuality = row.quality(19);
    // The thinning pass steps every row of the range and passes false, which spares it a text per
    // row; the field then stays as it was. Kept rows are decoded again with the reason.
    if (withReason) sample.componentRejectionReason = row.optionalText(20);
    sample.systemTotalW = row.optionalReal(21);
    sample.batteryRailW = row.optionalReal(22);
    sample.dcInW = row.optionalReal(23);
    sample.thunderboltLeftW = row.optionalReal(24);
    sample.thunderboltRightW = row.optionalReal(25);
    sample.pdBrightnessW = row.optionalReal(26);
}

// The full decoding, used for rows that go back to the caller.
PowerSample decodePowerSample(const SqliteRowReader& row) {
    PowerSample sample;
    decodePowerSampleInto(row, sample, true);
    return sample;
}

// Row ids of the rows in reading order, as runs of consecutive ids: samples are recorded in
// time order, so a whole history is usually one run.
class RowIdRuns {
public:
    // Rows must be added in rising index order, one call for each row. With ids 100, 101, 102 and
    // 110 at indexes 0 to 3, the first three share the run (0, 100) and the fourth opens the run
    // (3, 110).
    void add(std::size_t index, std::int64_t id) {
        // A row continues the run when its distance from the start of the run is the same in ids
        // as in indexes. For id 110 at index 3 the distances are 10 and 3, so a new run begins.
        if (!runs_.empty() && id - runs_.back().second ==
                                  static_cast<std::int64_t>(index - runs_.back().first)) {
            return;
        }
        runs_.emplace_back(index, id);
    }
    // Finds the last run that starts at or before the index and counts on from its first id. With
    // the runs (0, 100) and (3, 110), index 4 gives 110 + 1 = 111. The index must have been added
    // before: with no run at or before it, there would be nothing for std::prev to step back to.
    std::int64_t idOf(std::size_t index) const {
        const auto run = std::prev(std::upper_bound(
            runs_.begin(), runs_.end(), index,
            [](std::size_t i, const std::pair<std::size_t, std::int64_t>& r) { return i < r.first; }));
        return run->second + static_cast<std::int64_t>(index - run->first);
    }

private:
    // Each pair is the first index and the first id of a run. The pairs are sorted by index
    // because rows are added in order, and the binary search depends on that.
    std::vector<std::pair<std::size_t, std::int64_t>> runs_;
};

// A NULL id or one that is not a UUID gives no record.
std::optional<SessionRecord> decodeSession(const SqliteRowReader& row) {
    if (row.isNull(0)) return std::nullopt;
    const auto id = UUID::fromString(row.textView(0));
    if (!id) return std::nullopt;
    SessionRecord record;
    record.id = *id;
    // The positions are those of the table itself, because the query selects * from sessions. They
    // match the order in which insertSession binds its values, from the id at 0 to the confidence
    // at 12.
    record.startTime = row.date(1);
    record.endTime = row.date(2);
    record.startPct = row.real(3);
    record.endPct = row.real(4);
    record.isCharging = row.flag(5);
    record.avgWattage = row.real(6);
    record.totalWh = row.real(7);
    record.mode = row.sessionMode(8);
    record.collectedDuration = row.real(9);
    record.missingDuration = row.real(10);
    record.quality = row.quality(11);
    record.confidence = row.real(12);
    return record;
}

// Running means are stored as REAL; the record holds whole mAh.
std::int64_t roundedCapacity(double mAh) { return roundedInteger<std::int64_t>(mAh).value_or(0); }

// The positions follow the column list of kDailyMetricsSql, where day_start is column 0; there is
// no leading placeholder as in the sample queries.
DailyBatteryMetric decodeDailyMetric(const SqliteRowReader& row) {
    DailyBatteryMetric metric;
    metric.dayStart = row.date(0);
    // A value that cannot be converted to a whole number becomes 0, and the day itself is still
    // returned.
    metric.nominalCapacity_mAh = roundedCapacity(row.real(1));
    metric.designCapacity_mAh = roundedCapacity(row.real(2));
    metric.cycleCount = row.integer(3);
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

// Returns the samples between the two times, thinned to the point budget when there are more. The
// database work runs on the queue in readPowerSamples; what is left to do with the rows in memory
// is done here, so that it does not hold up other database work.
std::vector<PowerSample> PelmoxDatabase::queryPowerSamples(WallTime from, WallTime to,
                                                           std::int64_t maxPoints) {
    const double fromSeconds = unixSeconds(from);
    const double toSeconds = unixSeconds(to);
    // A budget of 0, 1 or a negative number becomes 2. This also keeps the later casts to unsigned
    // from turning a negative limit into a huge one.
    const std::int64_t limit = std::max<std::int64_t>(maxPoints, 2);
    auto read = readOnQueue(SampleRead{},
                            [&] { return readPowerSamples(fromSeconds, toSeconds, limit); });
    // These rows already carry their gap marks from the pass, which saw the dropped neighbours
    // too, so they go back untouched.
    if (read.thinned) return std::move(read.samples);
    // Rows within the budget all come back: they are gap-marked in place rather than copied.
    // A budget too large for thinning while stepping is thinned here, off the queue.
    if (read.samples.size() <= static_cast<std::uint64_t>(limit)) {
        return HistoricalPowerDownsampler::markingGaps(std::move(read.samples));
    }
    // Also reached when the thinned read gave up or the count failed: the whole range was then
    // loaded, and is cut down only here.
    return HistoricalPowerDownsampler::downsample(read.samples, limit);
}

// A long range is thinned as its rows are stepped, so that memory stays that of the budget
// whatever the length of the history; the count, the pass and the reading of the kept rows
// share one read transaction, so they see the same rows.
PelmoxDatabase::SampleRead PelmoxDatabase::readPowerSamples(double from, double to,
                                                            std::int64_t limit) {
    // A deferred transaction takes its view of the data at the first read, which is the count
    // below. There is nothing to commit, since only reads follow.
    SqliteTransaction snapshot(db_.get(), "BEGIN DEFERRED TRANSACTION");
    // A failed BEGIN is logged and the reads go on without a shared view. If fewer rows then
    // arrive than were counted, the pass returns no picks and the full read takes over.
    if (!snapshot.began().ok()) logSqliteError(snapshot.began().rc, "queryPowerSamples BEGIN");
    // A failed count comes back as 0, which leads to the full read below; queryPowerSamples then
    // thins the result if it is over the budget.
    const std::size_t count = countPowerSamples(from, to);
    if (count > static_cast<std::uint64_t>(limit)) {
        HistoricalPowerDownsampler::OnePassSelection pass(count, limit);
        if (pass.available()) {
            // An empty optional is not an error for the caller: control falls through to the full
            // read, still inside the same transaction.
            if (auto thinned = readThinnedPowerSamples(from, to, pass)) return {std::move(*thinned), true};
        }
    }
    return {readAllPowerSamples(from, to, count), false};
}

// Works in two steps: the first statement runs over the whole range and feeds the pass, which
// picks row positions; the second fetches just the picked rows by id. Any failure gives nullopt
// rather than a partial series, so that the caller can read the range in full.
std::optional<std::vector<PowerSample>> PelmoxDatabase::readThinnedPowerSamples(
    double from, double to, HistoricalPowerDownsampler::OnePassSelection& pass) {
    int rc = SQLITE_OK;
    const auto rows = prepareStatement(db_.get(), kPowerSampleIdsSql, rc);
    const auto byId = rows ? prepareStatement(db_.get(), kPowerSampleByIdSql, rc) : nullptr;
    if (!rows || !byId) {
        logSqliteError(lastErrorCode(), "queryPowerSamples prepare");
        return std::nullopt;
    }
    SqliteBinder(rows.get()).real(from).real(to);
    // The reader looks at whichever row the statement currently stands on, so one reader serves
    // the whole loop.
    const SqliteRowReader row(rows.get());
    RowIdRuns ids;
    // Rows go to the pass in runs, which it bounds together; the buffer is reused and the pass
    // keeps nothing of it.
    std::vector<PowerSample> run(HistoricalPowerDownsampler::kRunLength);
    // The number of decoded rows in the buffer that the pass has not received yet.
    std::size_t filled = 0;
    const bool read = forEachRow(rows.get(), "queryPowerSamples", [&] {
        // Rows already handed over plus rows still waiting give the position of this row in
        // reading order: with 500 handed over and 3 waiting it is 503. This has to come before the
        // next line, which raises the waiting count.
        ids.add(pass.added() + filled, row.integer(0));
        decodePowerSampleInto(row, run[filled++], false);
        if (filled == run.size()) {
            pass.add(std::span(run));
            filled = 0;
        }
    });
    // Hands over the last, partly filled run, which is empty when the rows ended exactly on a full
    // buffer. It must come before finish, or the pass would miss the newest rows.
    pass.add(std::span(run).first(filled));
    const auto picks = pass.finish();  // empty unless every counted row came
    if (!read || picks.empty()) return std::nullopt;

    std::vector<PowerSample> samples;
    samples.reserve(picks.size());
    const SqliteRowReader kept(byId.get());
    for (const auto& pick : picks) {
        // A pick names a position in reading order, which is turned back into a row id here. The
        // same prepared statement is bound anew for each pick.
        SqliteBinder::reusing(byId.get()).integer(ids.idOf(pick.index));
        // One picked row that cannot be fetched discards the whole result, so the series never has
        // a hole that looks like real data.
        if (!stepRow(byId.get(), "queryPowerSamples fetch")) return std::nullopt;
        samples.push_back(decodePowerSample(kept));
        // The gap mark is not a column of the table; it comes from the pass and has to be copied
        // onto the freshly read row.
        samples.back().precededByGap = pick.precededByGap;
    }
    return samples;
}

// Returns 0 on failure as well as for an empty range. Both callers' uses tolerate that: the range
// is then read in full without a size known beforehand.
std::size_t PelmoxDatabase::countPowerSamples(double from, double to) {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(db_.get(), kCountPowerSamplesSql, rc);
    if (!statement) return 0;
    SqliteBinder(statement.get()).real(from).real(to);
    if (!stepRow(statement.get(), "countPowerSamples")) return 0;
    return static_cast<std::size_t>(std::max<std::int64_t>(SqliteRowReader(statement.get()).integer(0), 0));
}

// The count only sizes the allocation. If it is wrong, the vector grows as usual and no row is
// lost.
std::vector<PowerSample> PelmoxDatabase::readAllPowerSamples(double from, double to,
                                                             std::size_t count) {
    std::vector<PowerSample> samples;
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(db_.get(), kPowerSamplesSql, rc);
    if (!statement) {
        logSqliteError(lastErrorCode(), "queryPowerSamples prepare");
        return samples;
    }
    // One allocation of the right size instead of a doubling series.
    samples.reserve(count);
    SqliteBinder(statement.get()).real(from).real(to);
    const SqliteRowReader row(statement.get());
    forEachRow(statement.get(), "queryPowerSamples",
               [&] { samples.push_back(decodePowerSample(row)); });
    return samples;
}

std::optional<WallTime> PelmoxDatabase::oldestPowerSampleDate() {
    return readOnQueue(std::optional<WallTime>{}, [&]() -> std::optional<WallTime> {
        int rc = SQLITE_OK;
        const auto statement = prepareStatement(db_.get(), "SELECT MIN(timestamp) FROM power_samples", rc);
        if (!statement || !stepRow(statement.get(), "oldestPowerSampleDate")) return std::nullopt;
        const SqliteRowReader row(statement.get());
        // MIN over an empty table still yields one row, holding NULL. A successful step therefore
        // does not mean that there is a sample.
        if (row.isNull(0)) return std::nullopt;
        return row.date(0);
    });
}

// Both ends come from one statement, so they describe the same state of the table even while
// samples are being written.
std::optional<PelmoxDatabase::PowerSampleDateRange> PelmoxDatabase::powerSampleDateRange() {
    using Range = std::optional<PowerSampleDateRange>;
    return readOnQueue(Range{}, [&]() -> Range {
        int rc = SQLITE_OK;
        const auto statement = prepareStatement(
            db_.get(), "SELECT MIN(timestamp), MAX(timestamp) FROM power_samples", rc);
        if (!statement) {
            logSqliteError(lastErrorCode(), "powerSampleDateRange prepare");
            return std::nullopt;
        }
        if (!stepRow(statement.get(), "powerSampleDateRange")) return std::nullopt;
        const SqliteRowReader row(statement.get());
        if (row.isNull(0) || row.isNull(1)) return std::nullopt;
        return PowerSampleDateRange{row.date(0), row.date(1)};
    });
}

// Returns the newest sessions first. The limit is clamped to 1 through kMaxSessionLimit: 0 gives
// one session and 50000 gives 10000.
std::vector<SessionRecord> PelmoxDatabase::queryRecentSessions(std::int32_t limit) {
    return readOnQueue(std::vector<SessionRecord>{}, [&] {
        std::vector<SessionRecord> sessions;
        int rc = SQLITE_OK;
        const auto statement = prepareStatement(
            db_.get(), "SELECT * FROM sessions ORDER BY start_time DESC LIMIT ?", rc);
        if (!statement) {
            logSqliteError(lastErrorCode(), "queryRecentSessions prepare");
            return sessions;
        }
        // A negative limit would read every row.
        SqliteBinder(statement.get()).integer32(std::clamp(limit, 1, kMaxSessionLimit));
        const SqliteRowReader row(statement.get());
        forEachRow(statement.get(), "queryRecentSessions", [&] {
            // Rows without a usable id are dropped after LIMIT has been applied, so the list can
            // be shorter than asked although older sessions exist.
            if (auto record = decodeSession(row)) sessions.push_back(std::move(*record));
        });
        return sessions;
    });
}

std::vector<DailyBatteryMetric> PelmoxDatabase::queryDailyBatteryMetrics() {
    return readOnQueue(std::vector<DailyBatteryMetric>{}, [&] {
        std::vector<DailyBatteryMetric> metrics;
        int rc = SQLITE_OK;
        const auto statement = prepareStatement(db_.get(), kDailyMetricsSql, rc);
        if (!statement) {
            logSqliteError(lastErrorCode(), "queryDailyBatteryMetrics prepare");
            return metrics;
        }
        const SqliteRowReader row(statement.get());
        forEachRow(statement.get(), "queryDailyBatteryMetrics",
                   [&] { metrics.push_back(decodeDailyMetric(row)); });
        return metrics;
    });
}

// Builds the trend from the daily metrics, not from the single rows that insertCapacityLog stores,
// so each entry stands for a day and is stamped with its start. The queue is used inside
// queryDailyBatteryMetrics; this conversion runs on the caller's side.
std::vector<CapacityLogEntry> PelmoxDatabase::queryCapacityLog() {
    std::vector<CapacityLogEntry> entries;
    for (const DailyBatteryMetric& day : queryDailyBatteryMetrics()) {
        CapacityLogEntry entry;
        entry.timestamp = day.dayStart;
        entry.nominalCapacity_mAh = day.nominalCapacity_mAh;
        entry.designCapacity_mAh = day.designCapacity_mAh;
        entry.cycleCount = day.cycleCount;
        entry.healthPct = day.healthPct;
        // Falls back from the day's maximum to its average, and to 0 when the day has neither. A 0
        // here thus means no reading, not a measured temperature.
        entry.maxTemperature_C =
            day.maxObservedTemperature_C.value_or(day.averageTemperature_C.value_or(0));
        entries.push_back(entry);
    }
    return entries;
}

// The two figures are independent: the size comes from the file system on the calling thread, the
// count from the database on the queue. If one fails, the other is still filled in.
PelmoxDatabase::DatabaseInfo PelmoxDatabase::databaseInfo() {
    DatabaseInfo info;
    if (!file_.empty()) {
        std::error_code error;
        // The overload with an error code does not throw, so a missing or unreadable file just
        // leaves the size at its default.
        const auto size = std::filesystem::file_size(file_, error);
        if (!error && size <= static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max())) {
            info.bytes = static_cast<std::int64_t>(size);
        }
    }
    info.sampleCount = readOnQueue(std::int32_t{0}, [&]() -> std::int32_t {
        int rc = SQLITE_OK;
        const auto statement =
            prepareStatement(db_.get(), "SELECT COUNT(*) FROM power_samples", rc);
        if (!statement) {
            logSqliteError(lastErrorCode(), "databaseInfo count prepare");
            return 0;
        }
        if (!stepRow(statement.get(), "databaseInfo count")) return 0;
        return SqliteRowReader(statement.get()).integer32(0);
    });
    return info;
}

}  // namespace pelmox
