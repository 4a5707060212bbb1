#include "Services/History/SampleStore.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>
#include <utility>

#include "Models/History/UnixTime.h"
#include "Services/History/DailyMetricsStore.h"
#include "Services/History/PelmoxDatabase_p.h"
#include "Services/History/SqliteBinder.h"
#include "Services/History/SqliteRowReader.h"
#include "Services/History/SqliteTransaction.h"
#include "Services/HistoryMath/HistoricalPowerDownsampler.h"
#include "Services/HistoryMath/SampleRunBounds.h"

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
constexpr const char* kPowerSampleByIdSql = "SELECT 0," PELMOX_POWER_SAMPLE_COLUMNS "WHERE id = ?";

constexpr const char* kPowerSamplesSql =
    "SELECT 0," PELMOX_POWER_SAMPLE_COLUMNS
    "WHERE timestamp BETWEEN ? AND ?\n"
    "ORDER BY timestamp ASC";
#undef PELMOX_POWER_SAMPLE_COLUMNS

constexpr const char* kCountPowerSamplesSql =
    "SELECT COUNT(*) FROM power_samples WHERE timestamp BETWEEN ? AND ?";

// Column 0 of the sample query is a constant placeholder (or the row id). The rejection
// reason, a text, is read only `withReason`.
void decodePowerSampleInto(const SqliteRowReader& row, PowerSample& sample, bool withReason) {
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
    if (withReason) sample.componentRejectionReason = row.optionalText(20);
    sample.systemTotalW = row.optionalReal(21);
    sample.batteryRailW = row.optionalReal(22);
    sample.dcInW = row.optionalReal(23);
    sample.thunderboltLeftW = row.optionalReal(24);
    sample.thunderboltRightW = row.optionalReal(25);
    sample.pdBrightnessW = row.optionalReal(26);
}

PowerSample decodePowerSample(const SqliteRowReader& row) {
    PowerSample sample;
    decodePowerSampleInto(row, sample, true);
    return sample;
}

constexpr const char* kComponentRejectionReason = "component aggregate failed storage validation";

struct ComponentLimit {
    std::optional<double> PowerSample::*field;
    double maximumWatts;
};
constexpr ComponentLimit kComponentLimits[] = {
    {&PowerSample::ecpuW, 30}, {&PowerSample::pcpuW, 60}, {&PowerSample::gpuW, 90},
    {&PowerSample::aneW, 20},  {&PowerSample::dramW, 35},
};
constexpr double kComponentSumLimitW = 150;
constexpr double kSystemTotalTestFloorW = 1.0;
constexpr double kSystemTotalFactor = 1.35;
constexpr double kSystemTotalMinimumLimitW = 10.0;

// The sum of the present component values as received (NaN when one of them is).
double componentSum(const PowerSample& sample) {
    double sum = 0;
    for (const auto& limit : kComponentLimits) sum += (sample.*limit.field).value_or(0);
    return sum;
}

bool componentsImplausible(const PowerSample& sample, double sum) {
    for (const auto& limit : kComponentLimits) {
        const auto& value = sample.*limit.field;
        if (!value) continue;
        if (!std::isfinite(*value) || *value < 0 || *value > limit.maximumWatts) return true;
    }
    if (sum > kComponentSumLimitW) return true;
    const auto& total = sample.systemTotalW;
    if (total && *total >= kSystemTotalTestFloorW) {
        return sum > std::max(kSystemTotalFactor * *total, kSystemTotalMinimumLimitW);
    }
    return false;
}

// The least that the wall socket must have delivered: the measured input and the components.
double wallFloor(const PowerSample& sample, double sum) {
    if (sample.powerInW) return std::isnan(sum) ? *sample.powerInW : std::max(*sample.powerInW, sum);
    return std::isnan(sum) ? 0 : std::max(sum, 0.0);
}

// The sample as stored: implausible component values dropped and graded rejected, a wall
// estimate below what the socket must have delivered graded rejected.
PowerSample qualityChecked(PowerSample sample) {
    const double sum = componentSum(sample);
    if (componentsImplausible(sample, sum)) {
        for (const auto& limit : kComponentLimits) sample.*limit.field = std::nullopt;
        sample.componentQuality = HistoricalValueQuality::rejected;
        sample.componentRejectionReason = kComponentRejectionReason;
    }
    // The floor uses the components as received, also when they were just rejected.
    if (sample.wallPowerW) {
        const double wall = *sample.wallPowerW;
        if (!std::isfinite(wall) || wall < wallFloor(sample, sum)) {
            sample.wallEstimateQuality = HistoricalValueQuality::rejected;
        }
    }
    return sample;
}

// Row ids of the rows in reading order, as runs of consecutive ids: samples are recorded in
// time order, so a whole history is usually one run.
class RowIdRuns {
public:
    void add(std::size_t index, std::int64_t id) {
        if (!runs_.empty() && id - runs_.back().second ==
                                  static_cast<std::int64_t>(index - runs_.back().first)) {
            return;
        }
        runs_.emplace_back(index, id);
    }
    std::int64_t idOf(std::size_t index) const {
        const auto run = std::prev(std::upper_bound(
            runs_.begin(), runs_.end(), index,
            [](std::size_t i, const std::pair<std::size_t, std::int64_t>& r) { return i < r.first; }));
        return run->second + static_cast<std::int64_t>(index - run->first);
    }

private:
    std::vector<std::pair<std::size_t, std::int64_t>> runs_;
};

struct SampleRead {
    std::vector<PowerSample> samples;
    bool thinned = false;  // already thinned to the budget and gap-marked
};

// How many rows the sample query reads; 0 when that cannot be told.
std::size_t countPowerSamples(PelmoxDatabasePrivate& d, double from, double to) {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(d.db(), kCountPowerSamplesSql, rc);
    if (!statement) return 0;
    SqliteBinder(statement.get()).real(from).real(to);
    if (!d.stepRow(statement.get(), "countPowerSamples")) return 0;
    return static_cast<std::size_t>(std::max<std::int64_t>(SqliteRowReader(statement.get()).integer(0), 0));
}

std::vector<PowerSample> readAllPowerSamples(PelmoxDatabasePrivate& d, double from, double to, std::size_t count) {
    std::vector<PowerSample> samples;
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(d.db(), kPowerSamplesSql, rc);
    if (!statement) {
        d.logSqliteError(d.lastErrorCode(), "queryPowerSamples prepare");
        return samples;
    }
    // One allocation of the right size instead of a doubling series.
    samples.reserve(count);
    SqliteBinder(statement.get()).real(from).real(to);
    const SqliteRowReader row(statement.get());
    d.forEachRow(statement.get(), "queryPowerSamples", [&] { samples.push_back(decodePowerSample(row)); });
    return samples;
}

// None when the pass could not read every counted row (a failed step is reported).
std::optional<std::vector<PowerSample>> readThinnedPowerSamples(PelmoxDatabasePrivate& d, double from, double to,
                                                                HistoricalPowerDownsampler::OnePassSelection& pass) {
    int rc = SQLITE_OK;
    const auto rows = prepareStatement(d.db(), kPowerSampleIdsSql, rc);
    const auto byId = rows ? prepareStatement(d.db(), kPowerSampleByIdSql, rc) : nullptr;
    if (!rows || !byId) {
        d.logSqliteError(d.lastErrorCode(), "queryPowerSamples prepare");
        return std::nullopt;
    }
    SqliteBinder(rows.get()).real(from).real(to);
    const SqliteRowReader row(rows.get());
    RowIdRuns ids;
    // Rows go to the pass in runs, which it bounds together; the buffer is reused and the pass
    // keeps nothing of it.
    std::vector<PowerSample> run(HistoricalPowerDownsampler::kRunLength);
    std::size_t filled = 0;
    const bool read = d.forEachRow(rows.get(), "queryPowerSamples", [&] {
        ids.add(pass.added() + filled, row.integer(0));
        decodePowerSampleInto(row, run[filled++], false);
        if (filled == run.size()) {
            pass.add(std::span(run));
            filled = 0;
        }
    });
    pass.add(std::span(run).first(filled));
    const auto picks = pass.finish();  // empty unless every counted row came
    if (!read || picks.empty()) return std::nullopt;

    std::vector<PowerSample> samples;
    samples.reserve(picks.size());
    const SqliteRowReader kept(byId.get());
    for (const auto& pick : picks) {
        SqliteBinder::reusing(byId.get()).integer(ids.idOf(pick.index));
        if (!d.stepRow(byId.get(), "queryPowerSamples fetch")) return std::nullopt;
        samples.push_back(decodePowerSample(kept));
        samples.back().precededByGap = pick.precededByGap;
    }
    return samples;
}

// A long range is thinned as its rows are stepped, so that memory stays that of the budget
// whatever the length of the history; the count, the pass and the reading of the kept rows
// share one read transaction, so they see the same rows.
SampleRead readPowerSamples(PelmoxDatabasePrivate& d, double from, double to, std::int64_t limit) {
    SqliteTransaction snapshot(d.db(), "BEGIN DEFERRED TRANSACTION");
    if (!snapshot.began().ok()) d.logSqliteError(snapshot.began().rc, "queryPowerSamples BEGIN");
    const std::size_t count = countPowerSamples(d, from, to);
    if (count > static_cast<std::uint64_t>(limit)) {
        HistoricalPowerDownsampler::OnePassSelection pass(count, limit);
        if (pass.available()) {
            if (auto thinned = readThinnedPowerSamples(d, from, to, pass)) return {std::move(*thinned), true};
        }
    }
    return {readAllPowerSamples(d, from, to, count), false};
}

}  // namespace

void SampleStore::insertPowerSample(const PowerSample& sample) {
    d_.writeOnQueue([this, sample] {
        sqlite3_stmt* statement = d_.cachedStatement(CachedStatement::insertPowerSample);
        sqlite3_stmt* begin = d_.cachedStatement(CachedStatement::beginTransaction);
        sqlite3_stmt* end = d_.cachedStatement(CachedStatement::commitTransaction);
        if (statement == nullptr || begin == nullptr || end == nullptr) return false;
        const PowerSample vetted = qualityChecked(sample);
        // The sample and its day's temperature are stored together or not at all, so the day
        // never counts a sample the table lacks; one commit is also one log append, not two.
        // BEGIN and COMMIT come prepared: parsing them for every sample was a measurable share
        // of the insert.
        SqliteTransaction transaction(d_.db(), begin, end);
        if (!transaction.began().ok()) {
            d_.logSqliteError(transaction.began().rc, "insertPowerSample BEGIN");
            return false;
        }
        SqliteBinder::reusing(statement)
            .date(vetted.timestamp)
            .real(vetted.wattage)
            .real(vetted.batteryPct)
            .optionalReal(vetted.ecpuW)
            .optionalReal(vetted.pcpuW)
            .optionalReal(vetted.gpuW)
            .optionalReal(vetted.aneW)
            .optionalReal(vetted.dramW)
            .optionalReal(vetted.systemLoadW)
            .optionalReal(vetted.powerInW)
            .optionalReal(vetted.wallPowerW)
            .integer32(int32Column(vetted.thermalState))
            .flag(vetted.isCharging)
            .flag(vetted.externalConnected)
            .optionalReal(vetted.temperatureC)
            .optionalReal(vetted.observedDurationS)
            .quality(vetted.componentQuality)
            .quality(vetted.systemPowerQuality)
            .quality(vetted.wallEstimateQuality)
            .optionalText(vetted.componentRejectionReason)
            .optionalReal(vetted.systemTotalW)
            .optionalReal(vetted.batteryRailW)
            .optionalReal(vetted.dcInW)
            .optionalReal(vetted.thunderboltLeftW)
            .optionalReal(vetted.thunderboltRightW)
            .optionalReal(vetted.pdBrightnessW);
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE) {
            d_.logSqliteError(rc, "insertPowerSample step");
            d_.rollBack(transaction, "insertPowerSample");
            return false;
        }
        if (!dailyMetrics_.foldTemperature(vetted)) {
            d_.rollBack(transaction, "insertPowerSample");
            return false;
        }
        return d_.commit(transaction, "insertPowerSample");
    });
}

std::vector<PowerSample> SampleStore::queryPowerSamples(WallTime from, WallTime to, std::int64_t maxPoints) {
    const double fromSeconds = unixSeconds(from);
    const double toSeconds = unixSeconds(to);
    const std::int64_t limit = std::max<std::int64_t>(maxPoints, 2);
    auto read = d_.readOnQueue(SampleRead{}, [&] { return readPowerSamples(d_, fromSeconds, toSeconds, limit); });
    if (read.thinned) return std::move(read.samples);
    // Rows within the budget all come back: they are gap-marked in place rather than copied.
    // A budget too large for thinning while stepping is thinned here, off the queue.
    if (read.samples.size() <= static_cast<std::uint64_t>(limit)) {
        return HistoricalPowerDownsampler::markingGaps(std::move(read.samples));
    }
    return HistoricalPowerDownsampler::downsample(read.samples, limit);
}

std::optional<WallTime> SampleStore::oldestPowerSampleDate() {
    return d_.readOnQueue(std::optional<WallTime>{}, [&]() -> std::optional<WallTime> {
        int rc = SQLITE_OK;
        const auto statement = prepareStatement(d_.db(), "SELECT MIN(timestamp) FROM power_samples", rc);
        if (!statement || !d_.stepRow(statement.get(), "oldestPowerSampleDate")) return std::nullopt;
        const SqliteRowReader row(statement.get());
        if (row.isNull(0)) return std::nullopt;
        return row.date(0);
    });
}

std::optional<SampleStore::PowerSampleDateRange> SampleStore::powerSampleDateRange() {
    using Range = std::optional<PowerSampleDateRange>;
    return d_.readOnQueue(Range{}, [&]() -> Range {
        int rc = SQLITE_OK;
        const auto statement = prepareStatement(
            d_.db(), "SELECT MIN(timestamp), MAX(timestamp) FROM power_samples", rc);
        if (!statement) {
            d_.logSqliteError(d_.lastErrorCode(), "powerSampleDateRange prepare");
            return std::nullopt;
        }
        if (!d_.stepRow(statement.get(), "powerSampleDateRange")) return std::nullopt;
        const SqliteRowReader row(statement.get());
        if (row.isNull(0) || row.isNull(1)) return std::nullopt;
        return PowerSampleDateRange{row.date(0), row.date(1)};
    });
}

std::int32_t SampleStore::sampleCount() {
    return d_.readOnQueue(std::int32_t{0}, [&]() -> std::int32_t {
        int rc = SQLITE_OK;
        const auto statement = prepareStatement(d_.db(), "SELECT COUNT(*) FROM power_samples", rc);
        if (!statement) {
            d_.logSqliteError(d_.lastErrorCode(), "databaseInfo count prepare");
            return 0;
        }
        if (!d_.stepRow(statement.get(), "databaseInfo count")) return 0;
        return SqliteRowReader(statement.get()).integer32(0);
    });
}

}  // namespace pelmox
