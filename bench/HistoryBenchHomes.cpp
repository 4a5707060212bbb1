/*
 * Builds the two SQLite histories the benchmarks read, each in its own temporary folder that goes
 * when its owner is destroyed. The shorter one passes generated samples through the store's insert
 * calls; the longer one lets the store create its schema, then fills the table over a second
 * connection. Function-local statics fill each history on first use and hand the same one back
 * afterwards. Both compare the stored row count with the expected one and throw on a mismatch, so
 * no timing runs over a partly filled history.
 */
#include "HistoryBenchHomes.h"

#include <stdlib.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "Models/History/UnixTime.h"
#include "Services/History/CoverageStore.h"
#include "Services/History/SampleStore.h"

namespace pelmox::bench {

namespace fs = std::filesystem;

// sqlite3_step reports success as SQLITE_ROW or SQLITE_DONE, hence three accepted codes.
void check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Alternating charging and draining with component readings and a temperature, as the power
// monitor records them.
PowerSample benchSample(std::int64_t i) {
    const double t = kFirstSample + 30.0 * static_cast<double>(i);
    // 240 samples of 30 s make a two-hour block: one block charges, the next two drain. Sample 0
    // has load 4 and charges at 26 W; sample 240 is the first to drain.
    const bool charging = (i / 240) % 3 == 0;
    const double load = 4 + 6 * std::fabs(std::sin(static_cast<double>(i) * 0.01));
    PowerSample sample;
    sample.timestamp = dateFromUnixSeconds(t).value();
    sample.wattage = charging ? 30 - load : -load;
    // Cycles from 20 to 99 whatever the sign of the wattage.
    sample.batteryPct = static_cast<double>(20 + i % 80);
    sample.ecpuW = load * 0.1;
    sample.pcpuW = load * 0.4;
    sample.gpuW = load * 0.2;
    sample.aneW = 0;
    sample.dramW = load * 0.05;
    sample.systemLoadW = load;
    // While draining, both inputs keep their defaults and the wall estimate is marked unavailable
    // below.
    if (charging) {
        sample.powerInW = 30;
        sample.wallPowerW = 33;
    }
    sample.isCharging = charging;
    sample.externalConnected = charging;
    sample.temperatureC = 28 + load;
    sample.observedDurationS = 30;
    sample.componentQuality = HistoricalValueQuality::measured;
    sample.systemPowerQuality = HistoricalValueQuality::measured;
    sample.wallEstimateQuality =
        charging ? HistoricalValueQuality::legacy : HistoricalValueQuality::unavailable;
    sample.systemTotalW = load + 1;
    sample.batteryRailW = sample.wattage;
    return sample;
}

BenchHome::BenchHome() {
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/pelmox-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    paths_ = Paths::underRoot(root_);
}

BenchHome::~BenchHome() {
    // Lets go of the database before its folder is deleted; the error code overload keeps the
    // destructor from throwing.
    store_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

// Must run before store(), which dereferences the pointer set here.
PelmoxDatabase& BenchHome::open() {
    store_ = std::make_shared<PelmoxDatabase>(paths_, center_);
    return *store_;
}

// 30 days of samples written through the store, with an hour of recorded sleep each night.
BenchHome& thirtyDays() {
    static BenchHome home;
    static const bool filled = [] {
        PelmoxDatabase& store = home.open();
        for (std::int64_t i = 0; i < kSampleCount; ++i) store.samples().insertPowerSample(benchSample(i));
        for (int day = 0; day < 30; ++day) {
            // Day 0 sleeps from 3600 s to 7200 s after the first sample; samples are written for
            // that hour too.
            const double night = kFirstSample + 86400.0 * day + 3600;
            store.coverage().insertCollectionInterval(dateFromUnixSeconds(night).value(),
                                           dateFromUnixSeconds(night + 3600).value(),
                                           CollectionIntervalStatus::sleep, "NSWorkspace sleep/wake");
        }
        // The store works on its own thread, so wait for it before counting.
        store.sync([] {});
        if (store.databaseInfo().sampleCount != kSampleCount) throw std::runtime_error("not filled");
        return true;
    }();
    (void)filled;
    return home;
}

BenchHome& aYear() {
    static BenchHome home;
    static const bool filled = [] {
        home.open();
        sqlite3* db = nullptr;
        check(sqlite3_open(home.paths().databaseFile().c_str(), &db), db, "open year");
        // One INSERT is one implicit transaction, far cheaper than a commit per row. Integer
        // division gives the same two-hour blocks as benchSample: row 0 charges at 20 W, row 240
        // drains at 10 W. A CASE without ELSE leaves NULL while draining.
        check(sqlite3_exec(
                  db,
                  ("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(kYearCount - 1) +
                   ") INSERT INTO power_samples (timestamp, wattage, battery_pct, ecpu_w, pcpu_w, "
                   "gpu_w, ane_w, dram_w, system_load_w, power_in_w, wall_power_w, thermal_state, "
                   "is_charging, external_connected, temperature_c, observed_duration_s, "
                   "component_quality, system_power_quality, wall_estimate_quality, system_total_w, "
                   "battery_rail_w, dc_in_w, thunderbolt_left_w, thunderbolt_right_w, "
                   "pd_brightness_w) SELECT " +
                   std::to_string(kFirstSample) +
                   " + 30.0 * i, CASE WHEN (i / 240) % 3 = 0 THEN 20 - i % 7 ELSE -4 - i % 9 END, "
                   "20 + i % 80, 0.4 + (i % 5) * 0.1, 1.6 + (i % 7) * 0.2, 0.8 + (i % 3) * 0.3, 0, "
                   "0.2, 5 + i % 11, CASE WHEN (i / 240) % 3 = 0 THEN 30 END, "
                   "CASE WHEN (i / 240) % 3 = 0 THEN 33 END, 0, (i / 240) % 3 = 0, "
                   "(i / 240) % 3 = 0, 30 + (i % 50) * 0.1, 30, 'measured', 'measured', "
                   "CASE WHEN (i / 240) % 3 = 0 THEN 'legacy' ELSE 'unavailable' END, 6 + i % 11, "
                   "-4 - i % 9, 0, 0.5, 0, 1.5 FROM n")
                      .c_str(),
                  nullptr, nullptr, nullptr),
              db, "fill year");
        sqlite3_close(db);
        if (home.store().databaseInfo().sampleCount != kYearCount) throw std::runtime_error("year");
        return true;
    }();
    (void)filled;
    return home;
}

}  // namespace pelmox::bench
