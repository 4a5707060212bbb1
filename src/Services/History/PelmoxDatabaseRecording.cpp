// Recording samples, capacity rows and sessions, with the per-day battery metrics they feed.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Models/CachedFormatters.h"
#include "Models/History/UnixTime.h"
#include "Models/LocalCalendar.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SqliteBinder.h"
#include "Services/History/SqliteTransaction.h"

namespace pelmox {
namespace {

// This text is stored with every sample whose components are rejected. Rows written before a
// change of wording keep the old text.
constexpr const char* kComponentRejectionReason = "component aggregate failed storage validation";

// Pairs a component field with the most it may plausibly draw. Because the field is a member
// pointer, the sum, the check and the clearing all walk the same table, and a component added
// there takes part in all three.
struct ComponentLimit {
    std::optional<double> PowerSample::*field;
    double maximumWatts;
};
// The limits are inclusive: a GPU value of exactly 90 W passes and 90.1 W does not.
constexpr ComponentLimit kComponentLimits[] = {
    {&PowerSample::ecpuW, 30}, {&PowerSample::pcpuW, 60}, {&PowerSample::gpuW, 90},
    {&PowerSample::aneW, 20},  {&PowerSample::dramW, 35},
};
// The single limits add up to 235 W, so a set can pass each of them and still be too high as a
// whole. This bound catches that case.
constexpr double kComponentSumLimitW = 150;
// Below this total the components are not compared with it; the other limits still apply.
constexpr double kSystemTotalTestFloorW = 1.0;
constexpr double kSystemTotalFactor = 1.35;
// Keeps the relative limit from getting too tight at low power. A total of 5 W would allow 6.75 W,
// which is raised to 10 W; a total of 20 W allows 27 W.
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
        // A missing component is no reason for rejection; only values that are present are judged.
        if (!value) continue;
        // The finite test is needed for NaN, which would slip through both comparisons because
        // each of them is false for it.
        if (!std::isfinite(*value) || *value < 0 || *value > limit.maximumWatts) return true;
    }
    if (sum > kComponentSumLimitW) return true;
    const auto& total = sample.systemTotalW;
    // A NaN total fails this comparison, so it is treated like a missing one.
    if (total && *total >= kSystemTotalTestFloorW) {
        return sum > std::max(kSystemTotalFactor * *total, kSystemTotalMinimumLimitW);
    }
    return false;
}

// The least that the wall socket must have delivered: the measured input and the components.
double wallFloor(const PowerSample& sample, double sum) {
    // With 40 W measured at the input and components of 55 W, the floor is 55 W. A NaN sum is left
    // out, and the input alone counts.
    if (sample.powerInW) return std::isnan(sum) ? *sample.powerInW : std::max(*sample.powerInW, sum);
    // Without a measured input the components alone set the floor, never below 0. A NaN floor
    // would make every wall value pass, since no number compares as less than NaN.
    return std::isnan(sum) ? 0 : std::max(sum, 0.0);
}

}  // namespace

// The sample is captured by value, so the queued work does not depend on the caller's object. An
// implausible sample is still stored, but in the vetted form that qualityChecked returns.
void PelmoxDatabase::insertPowerSample(const PowerSample& sample) {
    writeOnQueue([this, sample] {
        sqlite3_stmt* statement = cachedStatement(CachedStatement::insertPowerSample);
        sqlite3_stmt* begin = cachedStatement(CachedStatement::beginTransaction);
        sqlite3_stmt* end = cachedStatement(CachedStatement::commitTransaction);
        // All three statements must be ready before BEGIN, so that no transaction is opened that
        // could not be committed.
        if (statement == nullptr || begin == nullptr || end == nullptr) return false;
        const PowerSample vetted = qualityChecked(sample);
        // The sample and its day's temperature are stored together or not at all, so the day
        // never counts a sample the table lacks; one commit is also one log append, not two.
        // BEGIN and COMMIT come prepared: parsing them for every sample was a measurable share
        // of the insert.
        SqliteTransaction transaction(db_.get(), begin, end);
        if (!transaction.began().ok()) {
            logSqliteError(transaction.began().rc, "insertPowerSample BEGIN");
            return false;
        }
        // The values are bound by position, in the same order as the column list of the read
        // queries. A new column needs its place in the statement, here and in the decoder.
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
            logSqliteError(rc, "insertPowerSample step");
            rollBack(transaction, "insertPowerSample");
            return false;
        }
        // Runs inside the open transaction, so a failure also takes back the sample row just
        // inserted. True can also mean that the sample had no temperature to add.
        if (!upsertDailyTemperature(vetted)) {
            rollBack(transaction, "insertPowerSample");
            return false;
        }
        return commit(transaction, "insertPowerSample");
    });
}

// Stores the single reading first and then folds it into its day. No transaction is opened here,
// so the row stands on its own once its step is done.
void PelmoxDatabase::insertCapacityLog(const CapacityLogEntry& entry) {
    writeOnQueue([this, entry] {
        sqlite3_stmt* statement = cachedStatement(CachedStatement::insertCapacityLog);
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
            logSqliteError(rc, "insertCapacityLog step");
            return false;
        }
        // The outcome reported is that of the log row, which is already stored; a failed step of
        // the daily update is logged in the method itself.
        upsertDailyCapacity(entry);
        return true;
    });
}

void PelmoxDatabase::insertSession(const SessionRecord& record) { insertSession(record, {}); }

void PelmoxDatabase::insertSession(const SessionRecord& record, std::function<void(WriteResult)> done) {
    writeOnQueue([this, record] {
        sqlite3_stmt* statement = cachedStatement(CachedStatement::insertSession);
        if (statement == nullptr) return false;
        // NaN needs its own case because std::clamp would hand it back unchanged, and SQLite
        // stores a bound NaN as NULL. Other values are pulled into 0 to 1, so 1.2 becomes 1.
        const double confidence = std::isnan(record.confidence)
                                      ? 0
                                      : std::clamp(record.confidence, 0.0, 1.0);
        // The order of these thirteen values is the one decodeSession reads back by position, so
        // the two must change together.
        SqliteBinder::reusing(statement)
            .text(record.id.uuidString())
            .date(record.startTime)
            .date(record.endTime)
            .real(record.startPct)
            .real(record.endPct)
            .flag(record.isCharging)
            .real(record.avgWattage)
            .real(record.totalWh)
            .text(rawValue(record.mode))
            .real(nonNegativeColumn(record.collectedDuration))
            .real(nonNegativeColumn(record.missingDuration))
            .quality(record.quality)
            .real(confidence);
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) return true;
        logSqliteError(rc, "insertSession step");
        return false;
    }, std::move(done));
}

// Works on its own copy and never drops the sample: it clears or marks what is implausible and
// leaves the other readings alone.
PowerSample PelmoxDatabase::qualityChecked(PowerSample sample) {
    // Must be taken before the components are cleared, because the wall check below still needs
    // it.
    const double sum = componentSum(sample);
    if (componentsImplausible(sample, sum)) {
        // One bad value clears all five components: a GPU reading of 95 W also removes a CPU
        // reading of 3 W, as the set is judged as a whole.
        for (const auto& limit : kComponentLimits) sample.*limit.field = std::nullopt;
        sample.componentQuality = HistoricalValueQuality::rejected;
        sample.componentRejectionReason = kComponentRejectionReason;
    }
    // The floor uses the components as received, also when they were just rejected.
    if (sample.wallPowerW) {
        const double wall = *sample.wallPowerW;
        // Only the quality changes; the wall value itself is kept. With a floor of 55 W, an
        // estimate of 50 W is marked as rejected.
        if (!std::isfinite(wall) || wall < wallFloor(sample, sum)) {
            sample.wallEstimateQuality = HistoricalValueQuality::rejected;
        }
    }
    return sample;
}

// A sample is never stored without its day: a statement that cannot be prepared fails both.
bool PelmoxDatabase::upsertDailyTemperature(const PowerSample& sample) {
    const auto& temperature = sample.temperatureC;
    // A missing, non-finite or non-positive temperature adds nothing to the day. That counts as
    // success, so the sample itself is still stored.
    if (!temperature || !std::isfinite(*temperature) || *temperature <= 0) return true;
    const double observed = nonNegativeColumn(sample.observedDurationS.value_or(0));
    // Without observed time the reading has no duration to contribute to the day, so it is skipped
    // in the same way.
    if (!(observed > 0)) return true;
    sqlite3_stmt* statement = cachedStatement(CachedStatement::upsertDailyTemperature);
    if (statement == nullptr) return false;
    const DayIdentity day = dayIdentity(sample.timestamp);
    SqliteBinder::reusing(statement)
        .text(day.key)
        .real(day.start)
        .real(*temperature)
        .real(*temperature)
        .real(observed);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) {
        logSqliteError(rc, "upsertDailyTemperature step");
        return false;
    }
    // This result becomes the result of the whole update, so a failure here also makes
    // insertPowerSample roll back.
    return lowerDailyStart(day);
}

// Runs within the transaction of insertPowerSample. It only logs and reports a failure; the
// rollback is left to that method.
bool PelmoxDatabase::lowerDailyStart(const DayIdentity& day) {
    sqlite3_stmt* statement = cachedStatement(CachedStatement::lowerDailyStart);
    if (statement == nullptr) return false;
    SqliteBinder::reusing(statement).text(day.key).real(day.start);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return true;
    logSqliteError(rc, "lowerDailyStart step");
    return false;
}

void PelmoxDatabase::upsertDailyCapacity(const CapacityLogEntry& entry) {
    sqlite3_stmt* statement = cachedStatement(CachedStatement::upsertDailyCapacity);
    if (statement == nullptr) return;
    // The same day key is used as for temperatures, so capacity and temperature of one local day
    // are filed under the same key.
    const DayIdentity day = dayIdentity(entry.timestamp);
    SqliteBinder::reusing(statement)
        .text(day.key)
        .real(day.start)
        .real(static_cast<double>(entry.nominalCapacity_mAh))
        .real(static_cast<double>(entry.designCapacity_mAh))
        .integer(entry.cycleCount)
        .real(entry.healthPct);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) logSqliteError(rc, "upsertDailyCapacity step");
}

// Gives the key that names the local day and its start in Unix seconds. Samples at 00:10 and 23:50
// of one local date share both, while one at 00:10 the next day gets a new pair.
PelmoxDatabase::DayIdentity PelmoxDatabase::dayIdentity(WallTime date) {
    // One reading of the local calendar serves both: it is the costly part.
    const LocalDateTime local = LocalCalendar::fields(date);
    return DayIdentity{CachedFormatters::dayKey(local),
                       unixSeconds(LocalCalendar::startOfDay(date, local))};
}

}  // namespace pelmox
