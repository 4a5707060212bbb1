/*
 * Checks what the monitor writes to the history file: power samples, sessions, capacity rows and
 * battery epochs. Most tests set a reading, move the virtual clock and tick by hand, then query
 * the tables, which flushes the queued writes first. A session opens with the first reading that
 * has a battery and ends when the power mode changes or storeOpenSession() is called, so the
 * length of a session is the sum of the time steps passed to the ticks in between. Timer-driven
 * tests use advance() instead.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Power/PowerMonitorFixture.h"
#include "Support/ScopedTimeZone.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

class PowerMonitorRecordingTest : public PowerMonitorFixture {
  protected:
    // Throws, and so fails the test, when the column is missing or holds "NULL"; columns that may
    // be null are compared as text.
    double number(const Row& row, const std::string& column) { return std::stod(row.at(column)); }

    // One manual tick `after` the previous one with the given reading.
    void tickWith(const PowerSnapshot& snapshot, Duration after = 0s) {
        // Time moves before the poll, so the step passed in is the gap between the previous
        // reading and this one.
        clock->advance(after);
        provider->set(snapshot);
        tick();
    }
};

TEST_F(PowerMonitorRecordingTest, StoresASampleAtMostEveryThirtySeconds) {
    provider->set(batterySnapshot(-10));
    makeMonitor();
    monitor->setPollingInterval(2);
    advance(0s);
    advance(120s, 2s);
    const auto rows = query(
        "SELECT timestamp, wattage, battery_pct, observed_duration_s, component_quality, "
        "component_rejection_reason FROM power_samples ORDER BY timestamp");
    // Of the 61 readings only those at 0, 30, 60, 90 and 120 s are stored.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].at("observed_duration_s"), "NULL") << "the first sample of a run";
    for (std::size_t i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(number(rows[i], "observed_duration_s"), 30);
    }
    EXPECT_DOUBLE_EQ(number(rows[0], "battery_pct"), 50);
    EXPECT_EQ(rows[0].at("component_quality"), "unavailable");
    EXPECT_EQ(rows[0].at("component_rejection_reason"), "component sample not fresh")
        << "without a sampler no component sample is ever fresh";
}

// Ticks come a few milliseconds early or late: at the 30-s cadence every tick still stores its
// sample and history point, and at the 2-s cadence none comes before its 30 s are (almost) up.
TEST_F(PowerMonitorRecordingTest, TimerJitterNeitherDropsNorCrowdsSamples) {
    for (const double interval : {30.0, 2.0}) {
        SCOPED_TRACE(interval);
        freshDatabase();
        provider->set(batterySnapshot(-10));
        makeMonitor();
        monitor->setPopoverOpen(true);
        monitor->setPollingInterval(interval);
        // Setting the interval starts the timer, which would add ticks of its own between the
        // jittered ones.
        monitor->stop();  // the test ticks by hand
        const auto step = durationFromSeconds(interval).value();
        Duration at{};
        // At 30 s this makes 11 ticks, all of which must be stored; at 2 s it makes 151, of which
        // again only 11 may be.
        for (int k = 0; k * interval <= 300; ++k) {
            // A fixed pattern between -15 and +15 ms, so a failure can be repeated. For k = 1,
            // 7919 % 31 is 14, giving -1 ms; for k = 2 the remainder is 28, giving +13 ms.
            const auto jitter = std::chrono::milliseconds((k * 7919) % 31 - 15);
            // The jitter is added to the exact grid, not to the previous tick, so it does not
            // build up. At 30 s the first two ticks after the start come at 29.999 s and 60.013 s.
            // Two neighbours differ from the interval by at most 30 ms, which the 0.05 s tolerance
            // below covers.
            const Duration next = k == 0 ? Duration{} : k * step + jitter;
            clock->advance(next - at);
            at = next;
            tick();
        }
        const auto rows =
            query("SELECT observed_duration_s FROM power_samples ORDER BY timestamp");
        ASSERT_EQ(rows.size(), 11u) << "one every 30 s over five minutes";
        for (std::size_t i = 1; i < rows.size(); ++i) {
            EXPECT_NEAR(number(rows[i], "observed_duration_s"), 30, 0.05) << i;
        }
        EXPECT_EQ(histories.back().wattageValues.size(), 11u);
        monitor.reset();
        // freshDatabase() does not empty these, so the next interval would otherwise start with
        // the deliveries of this one.
        states.clear();
        histories.clear();
    }
}

TEST_F(PowerMonitorRecordingTest, SampleAfterAPauseOfRecordingHasZeroObservedDuration) {
    makeMonitor();
    tickWith(batterySnapshot(-10));
    monitor->setSkipDatabaseRecording(true);
    // This reading is not stored, which leaves ten minutes with no record at all.
    tickWith(batterySnapshot(-10), 10min);
    monitor->setSkipDatabaseRecording(false);
    tickWith(batterySnapshot(-10), 1s);
    const auto rows = query("SELECT observed_duration_s FROM power_samples ORDER BY timestamp");
    ASSERT_EQ(rows.size(), 2u);
    // The unrecorded time must not pass for observed time. It is compared as text because zero
    // differs from the "NULL" of a first sample.
    EXPECT_EQ(rows[1].at("observed_duration_s"), "0.0");
}

TEST_F(PowerMonitorRecordingTest, SkippingRecordingWritesNothingButStillDelivers) {
    makeMonitor();
    monitor->setSkipDatabaseRecording(true);
    monitor->setPopoverOpen(true);
    tickWith(batterySnapshot(-10));
    tickWith(batterySnapshot(-10), 30s);
    // The battery session lasted 120 s by now, so with recording on this change of mode would have
    // stored it.
    tickWith(batterySnapshot(20, true, true), 90s);  // a mode change after a long session
    monitor->storeOpenSession();
    EXPECT_EQ(states.size(), 3u);
    EXPECT_EQ(histories.back().wattageValues.size(), 3u);
    for (const char* table : {"power_samples", "sessions", "capacity_log", "battery_epoch"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(table), 0);
    }
}

TEST_F(PowerMonitorRecordingTest, SampleGradesSystemAndWallFigures) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> powerIn_mW;
        std::optional<std::int64_t> wall_mW;
        bool external;
        std::optional<SystemPowerRails> rails;
        const char* systemQuality;
        const char* wallQuality;
    };
    // The first field is the system total, the one figure that turns the grade to "measured"; the
    // other set leaves it out on purpose.
    const SystemPowerRails withTotal{25.0,         std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt};
    const SystemPowerRails withoutTotal{std::nullopt, 8.0,          std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt};
    // The wall figure is held against the power in: 40 W from the wall can supply 35 W, but 30 W
    // cannot, so that one is rejected. The system figure needs a power-in reading when external
    // power is connected, while on battery it can be inferred without one.
    const Case cases[] = {
        {"plausible wall figure", 35'000, 40'000, true, std::nullopt, "inferred", "legacy"},
        {"wall below power in", 35'000, 30'000, true, std::nullopt, "inferred", "rejected"},
        {"no wall figure", 35'000, std::nullopt, true, std::nullopt, "inferred", "unavailable"},
        {"measured system total", 35'000, std::nullopt, true, withTotal, "measured", "unavailable"},
        {"rails without total, on battery", std::nullopt, std::nullopt, false, withoutTotal,
         "inferred", "unavailable"},
        {"external without power in", std::nullopt, std::nullopt, true, withoutTotal, "unavailable",
         "unavailable"},
    };
    provider->simulated = true;
    provider->component = ComponentPower{2, 4, 3, 1, 2, true};  // 12 W
    makeMonitor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider->rails = c.rails;
        auto snapshot = batterySnapshot(c.external ? 5 : -10, c.external, c.external);
        snapshot.systemPowerIn_mW = c.powerIn_mW;
        snapshot.wallPowerEstimate_mW = c.wall_mW;
        // Each case needs the full 30 s to get a row of its own; with less, the query below would
        // return the row of the case before.
        tickWith(snapshot, 30s);
        const auto rows = query(
            "SELECT system_power_quality, wall_estimate_quality, gpu_w, system_total_w "
            "FROM power_samples ORDER BY id DESC LIMIT 1");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].at("system_power_quality"), c.systemQuality);
        EXPECT_EQ(rows[0].at("wall_estimate_quality"), c.wallQuality);
        EXPECT_EQ(rows[0].at("gpu_w"), "3.0");
        EXPECT_EQ(rows[0].at("system_total_w"),
                  c.rails && c.rails->systemTotalWatts ? "25.0" : "NULL");
    }
}

TEST_F(PowerMonitorRecordingTest, ShortSessionsAreDroppedAndLongerOnesStored) {
    makeMonitor();
    tickWith(batterySnapshot(-10));
    // This one reading ends the battery session and opens the charging one, so the next session is
    // measured from here.
    tickWith(batterySnapshot(20, true, true), 45s);  // battery session of 45 s ends
    EXPECT_EQ(count("sessions"), 0);
    // Ends the charging session 62 s after it opened. The 45 s session before it left no row, so
    // the one row below is the charging one.
    tickWith(batterySnapshot(-10), 62s);  // charging session of 62 s ends
    const auto rows =
        query("SELECT start_time, end_time, mode, is_charging, quality FROM sessions");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(number(rows[0], "end_time") - number(rows[0], "start_time"), 62);
    EXPECT_EQ(rows[0].at("mode"), "charging");
    EXPECT_EQ(rows[0].at("is_charging"), "1");
    EXPECT_EQ(rows[0].at("quality"), "unavailable") << "only its first point: nothing collected";
}

// Readings a nominal 60 s apart make a session of 60 s, which is never stored, whichever side of
// the grid the timer's jitter puts them; a session stored is longer than that by more than the
// cadence's tolerance, min(1 s, half the polling interval).
TEST_F(PowerMonitorRecordingTest, ASessionOfAMinuteIsNotStoredWhateverTheJitter) {
    struct Case {
        double interval;
        double length;
        std::int64_t stored;
    };
    // The limit is 60 s plus the tolerance. At 2 s and at 30 s the tolerance is 1 s, so 60.9 s is
    // dropped and 62 s is kept. At 0.5 s it is 0.25 s, so the limit is 60.25 s: 60.0002 s is
    // dropped and 60.5 s is kept.
    const Case cases[] = {
        {2, 59.99993, 0}, {2, 60.0002, 0}, {2, 60.9, 0}, {2, 62, 1},
        {30, 60.0002, 0}, {30, 90, 1},      {0.5, 60.0002, 0}, {0.5, 60.5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        SCOPED_TRACE(c.length);
        freshDatabase();
        makeMonitor();
        // The ticks are manual, but the interval still has to be set because the tolerance is
        // derived from it.
        monitor->setPollingInterval(c.interval);
        monitor->stop();  // the test ticks by hand
        // The hour passes before the new monitor's first reading, so it is not part of the
        // session.
        tickWith(batterySnapshot(-10), 1h);
        tickWith(batterySnapshot(20, true, true), durationFromSeconds(c.length).value());
        EXPECT_EQ(count("sessions"), c.stored);
    }
}

TEST_F(PowerMonitorRecordingTest, SessionEnergyIsIntegratedFromEveryReading) {
    makeMonitor();
    // 12 W every 2 s for ten minutes, then the charger.
    for (int i = 0; i <= 300; ++i) tickWith(batterySnapshot(-12), i == 0 ? 0s : 2s);
    tickWith(batterySnapshot(20, true, true), 2s);
    const auto rows = query(
        "SELECT total_wh, avg_wattage, collected_duration_s, missing_duration_s, confidence, "
        "quality, mode, start_pct, end_pct FROM sessions");
    ASSERT_EQ(rows.size(), 1u);
    // Session figures are positive while the reading is negative on battery. Here -12 W is exactly
    // -1000 mA, so ten minutes come to 12 × 600 / 3600 = 2 Wh.
    const double watts = -batterySnapshot(-12).rawWattage();
    EXPECT_NEAR(number(rows[0], "total_wh"), watts * 600 / 3600, 1e-9);
    EXPECT_NEAR(number(rows[0], "avg_wattage"), watts, 1e-9);
    EXPECT_DOUBLE_EQ(number(rows[0], "collected_duration_s"), 600)
        << "the ending reading is not part of it";
    // The last 2 s, up to the reading that ended the session, count neither as collected nor as
    // missing.
    EXPECT_DOUBLE_EQ(number(rows[0], "missing_duration_s"), 0);
    EXPECT_DOUBLE_EQ(number(rows[0], "confidence"), 1);
    EXPECT_EQ(rows[0].at("quality"), "measured");
    EXPECT_EQ(rows[0].at("mode"), "battery");
}

TEST_F(PowerMonitorRecordingTest, GapsCountAsMissingTime) {
    makeMonitor();
    tickWith(batterySnapshot(-10));
    tickWith(batterySnapshot(-10), 100s);
    // A gap of 100 s still counts as collected, but one of 400 s is too long to assume that the
    // power stayed the same, so the whole gap is missing time.
    tickWith(batterySnapshot(-10), 400s);  // asleep
    tickWith(batterySnapshot(20, true, true), 1s);
    const auto rows =
        query("SELECT collected_duration_s, missing_duration_s, confidence FROM sessions");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(number(rows[0], "collected_duration_s"), 100);
    EXPECT_DOUBLE_EQ(number(rows[0], "missing_duration_s"), 400);
    // Confidence is the collected share of the known time: 100 of 100 + 400 s, or 0.2.
    EXPECT_NEAR(number(rows[0], "confidence"), 100.0 / 500, 1e-12);
}

TEST_F(PowerMonitorRecordingTest, ReadingsWithoutABatteryLeaveTheSessionAlone) {
    makeMonitor();
    // External power is set as well, so if such a reading were not ignored it would look like a
    // change of mode and end a battery session.
    auto noBattery = batterySnapshot(0, true);
    noBattery.batteryInstalled = false;
    tickWith(noBattery);
    tickWith(noBattery, 120s);
    monitor->storeOpenSession();
    EXPECT_EQ(count("sessions"), 0) << "never opened";

    tickWith(batterySnapshot(-10), 1s);
    tickWith(noBattery, 90s);
    tickWith(batterySnapshot(-10), 1s);
    // The session still runs from the first battery reading: 90 s + 1 s = 91 s. Had the reading
    // without a battery split it, the part after it would have no length and the part before it
    // would end at 90 s.
    monitor->storeOpenSession();
    const auto rows = query("SELECT start_time, end_time, mode FROM sessions");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(number(rows[0], "end_time") - number(rows[0], "start_time"), 91)
        << "neither ended nor split";
}

TEST_F(PowerMonitorRecordingTest, OpenSessionIsStoredAtQuitWhenLongerThanAMinute) {
    struct Case {
        Duration length;
        std::int64_t stored;
    };
    for (const Case c : {Case{90s, 1}, Case{60s, 0}}) {
        SCOPED_TRACE(c.stored);
        makeMonitor();
        // The cases share one history file, so only the rows added by this case count.
        const auto before = count("sessions");
        tickWith(batterySnapshot(-10), 1h);
        // The limit itself is not enough: 90 s is stored, exactly 60 s is not.
        tickWith(batterySnapshot(-10), c.length);
        monitor->storeOpenSession();
        monitor->storeOpenSession();  // the session is gone after the first
        EXPECT_EQ(count("sessions") - before, c.stored);
    }
}

TEST_F(PowerMonitorRecordingTest, SandboxClearingDropsTheOpenSessionUnstored) {
    makeMonitor();
    tickWith(batterySnapshot(-10));
    tickWith(batterySnapshot(-10), 5min);
    // Five minutes would be long enough to store, so the empty table shows that clearing also
    // discards the open session.
    monitor->clearInMemoryHistories();
    monitor->storeOpenSession();
    EXPECT_EQ(count("sessions"), 0);
}

TEST_F(PowerMonitorRecordingTest, CapacityRowsOnHalfPointMovesAndNewDays) {
    // Fixes where one day ends and the next begins, whatever zone the machine is set to.
    ScopedTimeZone utc("UTC");
    makeMonitor();
    struct Step {
        const char* name;
        std::int64_t nominal_mAh;  // of 6000 mAh design
        bool nextDay;
        std::int64_t rows;
    };
    // The health is compared with the last stored row, not with the last reading. From 90.0 to
    // 89.5 % is half a point and adds a row; 89.6 % is then only 0.1 away and adds none.
    const Step steps[] = {
        {"first reading", 5400, false, 1},                                              // 90.0 %
        {"unchanged", 5400, false, 1},          {"half a point down", 5370, false, 2},  // 89.5 %
        {"a tenth of a point", 5376, false, 2},                                         // 89.6 %
        {"a new day", 5376, true, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The capacity stays the same as in the step before, so the third row can only come from
        // the change of date.
        if (step.nextDay) clock->setWallTime(clock->now() + 24h);
        auto snapshot = batterySnapshot(-10);
        snapshot.nominalCapacity_mAh = step.nominal_mAh;
        tickWith(snapshot, 10s);
        EXPECT_EQ(count("capacity_log"), step.rows);
    }
    const auto rows = query(
        "SELECT nominal_capacity_mah, design_capacity_mah, cycle_count, health_pct, "
        "max_temperature_c FROM capacity_log ORDER BY id");
    // The second row is the one written for 5370 of 6000 mAh.
    EXPECT_DOUBLE_EQ(number(rows[1], "health_pct"), 89.5);
    EXPECT_EQ(rows[1].at("cycle_count"), "120");
    // The reading gives the temperature in hundredths of a degree: 3050 is 30.5 °C.
    EXPECT_DOUBLE_EQ(number(rows[0], "max_temperature_c"), 30.5)
        << "the current temperature without a maximum";
}

TEST_F(PowerMonitorRecordingTest, NoCapacityRowOrEpochWithoutADesignCapacity) {
    makeMonitor();
    auto snapshot = batterySnapshot(-10);
    // Health is a share of the design capacity, so with zero there is nothing to divide by.
    snapshot.designCapacity_mAh = 0;
    tickWith(snapshot);
    // The second reading repeats the serial, which would otherwise be enough to confirm the
    // battery and open an epoch.
    tickWith(snapshot, 10s);
    EXPECT_EQ(count("capacity_log"), 0);
    EXPECT_EQ(count("battery_epoch"), 0);
}

TEST_F(PowerMonitorRecordingTest, BatterySerialMustBeSeenTwiceInARowBeforeTheStoreIsTold) {
    struct Case {
        const char* name;
        std::vector<const char*> serials;
        std::int64_t epochs;
        int replacedNotifications;
    };
    // A serial counts once two readings in a row agree, and opens an epoch only if it differs from
    // the current one. In the glitch case the single B is never confirmed, and A, confirmed again,
    // is still the current battery. An empty serial neither counts nor breaks a run. The first
    // battery replaces nothing, so there is one notification fewer than there are epochs.
    const Case cases[] = {
        {"confirmed on the second reading", {"A", "A"}, 1, 0},
        {"one reading is not enough", {"A"}, 0, 0},
        {"alternating serials never confirm", {"A", "B", "A", "B"}, 0, 0},
        {"a new battery seen twice", {"A", "A", "B", "B"}, 2, 1},
        {"a glitch between confirmations", {"A", "A", "B", "A", "A"}, 1, 0},
        {"an empty serial changes nothing", {"A", "", "A"}, 1, 0},
        {"back to the first battery", {"A", "A", "B", "B", "A", "A"}, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a store that knows no battery yet, or the epochs of the case before
        // would count as well.
        freshDatabase();
        std::atomic<int> replaced{0};
        auto observer = notifications.addObserver(pelmoxBatteryReplaced,
                                                  [&](const Notification&) { ++replaced; });
        makeMonitor();
        for (const char* serial : c.serials) {
            auto snapshot = batterySnapshot(-10);
            snapshot.batterySerial = serial;
            tickWith(snapshot, 5s);
        }
        // Counting flushes the queued database work first, so it has to come before the
        // notification count is read.
        EXPECT_EQ(count("battery_epoch"), c.epochs);
        EXPECT_EQ(replaced.load(), c.replacedNotifications);
    }
}

}  // namespace
}  // namespace pelmox::test
