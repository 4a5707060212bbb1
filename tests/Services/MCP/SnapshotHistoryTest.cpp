/*
 * Checks what the history tools answer from a temporary database at a fixed virtual noon. A
 * typical test writes records through the database's stores, calls a tool by name through the
 * registry harness and reads members of the JSON payload. The tools reach the database through
 * PelmoxDatabase's shared pointer, so the fixture sets that pointer before a call and clears it
 * afterwards. Times are offsets from noon, which is also the tools' "now", so default ranges and
 * expected counts follow by arithmetic. The final test needs no fixture, since it calls the date
 * parser and formatter directly.
 */
#include <gtest/gtest.h>

#include "Platform/Concurrency/VirtualClock.h"
#include "Services/History/BatteryEpochStore.h"
#include "Services/History/DailyMetricsStore.h"
#include "Services/History/EnergyStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SampleStore.h"
#include "Services/History/SessionStore.h"
#include "Services/MCP/SnapshotValues.h"
#include "Services/MCP/ToolTestSupport.h"
#include "Support/ScopedTimeZone.h"
#include "Support/TempDir.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;
using SnapshotValues::isoText;

// 2026-01-01T12:00:00Z.
WallTime noon() { return VirtualClock::defaultWallStart() + 12h; }

// Negative watts mean discharge, so the default is a 10 W drain. Component readings stay unset,
// which lets a test compare a bare sample with a fuller one.
PowerSample sampleAt(WallTime time, double watts = -10) {
    PowerSample sample;
    sample.timestamp = time;
    sample.wattage = watts;
    sample.batteryPct = 60;
    sample.observedDurationS = 30;
    return sample;
}

// Watts and energyWh are independent arguments and need not agree with each other, because the
// ranking by energy and the current power are checked separately.
TrackedEnergyRecord energy(const std::string& app, WallTime time, double watts, double energyWh) {
    TrackedEnergyRecord record;
    record.timestamp = time;
    record.identifier = app;
    record.averageWatts = watts;
    record.peakWatts = watts;
    record.sampleCount = 4;
    record.observedDuration = 60;
    record.energyWh = energyWh;
    record.coverageRatio = 1;
    record.quality = HistoricalValueQuality::measured;
    record.source = std::string(kProcessEnergySource);
    return record;
}

// The random id keeps several sessions in one test distinct. collected and missing are seconds,
// passed apart from length; left at 0, they describe a session with no collection time recorded.
SessionRecord session(WallTime start, Duration length, double collected = 0, double missing = 0) {
    SessionRecord record;
    record.id = UUID::random();
    record.startTime = start;
    record.endTime = start + length;
    record.startPct = 80;
    record.endPct = 70;
    record.avgWattage = 9;
    record.totalWh = 2;
    record.collectedDuration = collected;
    record.missingDuration = missing;
    record.quality = HistoricalValueQuality::measured;
    return record;
}

// Order matters here. The members are built before the constructor body uses them, and the
// destructor body clears the shared pointer before they are torn down, so later tests don't
// inherit this database. dir is declared ahead of database, so the directory outlives the
// fixture's own reference to it.
class SnapshotHistoryTest : public ::testing::Test {
protected:
    SnapshotHistoryTest() {
        clock->setWallTime(noon());
        PelmoxDatabase::setShared(database);
    }
    ~SnapshotHistoryTest() override { PelmoxDatabase::setShared(nullptr); }

    JSONValue answer(const char* tool, std::optional<JSONValue> arguments = std::nullopt) {
        return RegistryHarness::payload(harness.call(tool, std::move(arguments)));
    }
    // Returns a reference into object, so the result must be copied or used within the same
    // statement when object is a temporary. A missing key records a failure, and the static value
    // keeps the returned reference valid.
    static const JSONValue& member(const JSONValue& object, const char* key) {
        static const JSONValue missing("(missing)");
        const JSONValue* value = object[key];
        EXPECT_NE(value, nullptr) << key;
        return value ? *value : missing;
    }
    // Anything that isn't an array counts as 0, so a wrongly typed member shows up as a wrong
    // count and not as a null dereference.
    static std::size_t length(const JSONValue& array) { return array.asArray() ? array.asArray()->size() : 0; }

    ScopedTimeZone utc{"UTC"};
    TempDir dir;
    std::shared_ptr<PelmoxDatabase> database = std::make_shared<PelmoxDatabase>(Paths::underRoot(dir.path()));
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    RegistryHarness harness{nullptr, clock};
};

TEST_F(SnapshotHistoryTest, WithoutAStoreEveryHistoryToolSaysSo) {
    // The fixture has already installed a database, so it is taken away again. The tools then
    // answer with an ordinary payload, not a protocol error.
    PelmoxDatabase::setShared(nullptr);
    const JSONValue notReady = JSONValue::object({{"available", false}, {"reason", "database not ready"}});
    for (const char* tool : {"query_power_history", "top_energy_apps", "list_sessions", "get_battery_health",
                             "battery_health_trend", "energy_totals"}) {
        EXPECT_EQ(answer(tool), notReady) << tool;
    }
}

TEST_F(SnapshotHistoryTest, PowerHistoryRanges) {
    // 181 samples, one a minute from 10:00 to 13:00, so some lie after now. That is under the
    // 240-sample limit, so thinning can't disturb the counts.
    for (int minute = 0; minute <= 180; ++minute) database->samples().insertPowerSample(sampleAt(noon() - 2h + minute * 1min));
    struct Case {
        const char* name;
        JSONValue arguments;
        WallTime from;
        WallTime to;
    };
    // Each bound defaults on its own: `to` becomes now, and `from` becomes one hour before `to`.
    // With only `to` at 11:30 the range starts at 10:30 and holds 61 samples. From 11:50:00.500
    // the sample at 11:50:00 falls out, leaving 10. Offsets are converted first, so 12:40+01:00 is
    // 11:40Z. A bound that can't be parsed is treated as if it weren't given, not refused.
    const Case cases[] = {
        {"defaults: the last hour", JSONValue::object({}), noon() - 1h, noon()},
        {"only to", JSONValue::object({{"to", "2026-01-01T11:30:00Z"}}), noon() - 90min, noon() - 30min},
        {"only from, with a fraction", JSONValue::object({{"from", "2026-01-01T11:50:00.500Z"}}), noon() - 10min + 500ms, noon()},
        {"signed offset", JSONValue::object({{"from", "2026-01-01T12:40:00+01:00"}, {"to", "2026-01-01T06:50:00-05:00"}}),
         noon() - 20min, noon() - 10min},
        {"no zone, no time, empty, a number: defaults",
         JSONValue::object({{"from", "2026-01-01T11:00:00"}, {"to", 5}}), noon() - 1h, noon()},
        {"no time", JSONValue::object({{"from", "2026-01-01"}, {"to", ""}}), noon() - 1h, noon()},
        {"impossible date", JSONValue::object({{"from", "2026-02-30T10:00:00Z"}}), noon() - 1h, noon()},
        {"an empty range: one instant", JSONValue::object({{"from", "2026-01-01T11:30:00Z"}, {"to", "2026-01-01T11:30:00Z"}}),
         noon() - 30min, noon() - 30min},
        {"open-ended range: years 0001 to 9999 are clamped",
         JSONValue::object({{"from", "0001-01-01T00:00:00Z"}, {"to", "9999-12-31T23:59:59Z"}}),
         WallTime(std::chrono::seconds(0)), WallTime(std::chrono::seconds(7'258'118'400))},
        {"end far in the future", JSONValue::object({{"to", "9999-12-31T23:59:59Z"}}),
         WallTime(std::chrono::seconds(7'258'118'400)) - 1h, WallTime(std::chrono::seconds(7'258'118'400))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JSONValue history = answer("query_power_history", c.arguments);
        EXPECT_EQ(member(history, "from"), JSONValue(isoText(c.from)));
        EXPECT_EQ(member(history, "to"), JSONValue(isoText(c.to)));
        std::size_t expected = 0;
        // Both ends are inclusive, so the single instant 11:30 expects 1 sample. The range that
        // ends in 2200 starts an hour earlier, in 2199, and expects 0.
        for (int minute = 0; minute <= 180; ++minute) {
            const WallTime time = noon() - 2h + minute * 1min;
            if (c.from <= time && time <= c.to) ++expected;
        }
        EXPECT_EQ(member(history, "count"), JSONValue(expected));
        EXPECT_EQ(length(member(history, "samples")), expected);
        ASSERT_NE(member(history, "coverage").asObject(), nullptr);
    }
}

// A range whose start lies after its end is a bad argument, refused as others are, not answered
// with an empty history that reads as "nothing happened".
TEST_F(SnapshotHistoryTest, ARangeThatEndsBeforeItStartsIsRefused) {
    struct Case {
        const char* tool;
        JSONValue arguments;
        std::string message;
    };
    // The bounds are compared after defaults and clamping, and the message prints those resulting
    // bounds in UTC. A lone `from` of 12:00:01 is set against now and fails by one second; a
    // `from` in 9999 is reported as 2200-01-01, the upper clamp.
    const Case cases[] = {
        {"query_power_history", JSONValue::object({{"from", "2026-01-01T11:30:00Z"}, {"to", "2026-01-01T11:00:00Z"}}),
         "Invalid params: `from` (2026-01-01T11:30:00.000Z) is after `to` (2026-01-01T11:00:00.000Z)."},
        {"query_power_history", JSONValue::object({{"from", "2026-01-01T12:00:01Z"}}),
         "Invalid params: `from` (2026-01-01T12:00:01.000Z) is after `to` (2026-01-01T12:00:00.000Z)."},
        {"top_energy_apps", JSONValue::object({{"from", "9999-12-31T23:59:59Z"}}),
         "Invalid params: `from` (2200-01-01T00:00:00.000Z) is after `to` (2026-01-01T12:00:00.000Z)."},
        {"top_energy_apps", JSONValue::object({{"to", "2026-01-01T11:00:00Z"}, {"from", "2026-01-02T00:00:00Z"}}),
         "Invalid params: `from` (2026-01-02T00:00:00.000Z) is after `to` (2026-01-01T11:00:00.000Z)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto response = harness.call(c.tool, c.arguments);
        ASSERT_TRUE(response.error);
        // -32602 is JSON-RPC's code for invalid params; a refusal carries this error and no
        // result.
        EXPECT_EQ(response.error->code, -32602);
        EXPECT_EQ(response.error->message, c.message);
        EXPECT_FALSE(response.result);
    }
}

TEST_F(SnapshotHistoryTest, LongRangesAreThinnedTo240Samples) {
    for (int i = 0; i < 1000; ++i) database->samples().insertPowerSample(sampleAt(noon() - 10h + i * 30s));
    const JSONValue history = answer("query_power_history", JSONValue::object({{"from", "2026-01-01T00:00:00Z"}}));
    // The two bounds fix how coarse thinning may be: 240 is the ceiling, and 200 is what keeping
    // one in five of the 1000 samples would give.
    EXPECT_LE(length(member(history, "samples")), 240u);
    EXPECT_GE(length(member(history, "samples")), 200u);
}

TEST_F(SnapshotHistoryTest, SampleMembers) {
    PowerSample sample = sampleAt(noon() - 1min, -7.25);
    sample.gpuW = 1.5;
    sample.aneW = 0.25;
    sample.powerInW = 30;
    sample.temperatureC = 33;
    sample.componentQuality = HistoricalValueQuality::measured;
    database->samples().insertPowerSample(sample);
    database->samples().insertPowerSample(sampleAt(noon() - 2min));
    const JSONValue samples = member(answer("query_power_history"), "samples");
    ASSERT_EQ(length(samples), 2u);
    const JSONValue& bare = samples.asArray()->at(0);
    const JSONValue& full = samples.asArray()->at(1);
    // Absent readings are null, not left out, so a bare sample still has its full set of members.
    // It was inserted second but is older, and the answer runs oldest first.
    EXPECT_EQ(bare.asObject()->size(), 25u);
    EXPECT_EQ(member(bare, "component_sum_w"), JSONValue(nullptr));
    EXPECT_EQ(member(full, "t"), JSONValue(isoText(noon() - 1min)));
    EXPECT_EQ(member(full, "watts"), JSONValue(-7.25));
    // The sum takes the components that are present, 1.5 + 0.25 = 1.75; with none present it is
    // null, not 0.
    EXPECT_EQ(member(full, "component_sum_w"), JSONValue(1.75));
    EXPECT_EQ(member(full, "ecpu_w"), JSONValue(nullptr));
    EXPECT_EQ(member(full, "component_quality"), JSONValue("measured"));
    EXPECT_EQ(member(full, "power_in_w"), JSONValue(30));
    EXPECT_EQ(member(full, "temperature_c"), JSONValue(33));
    EXPECT_EQ(member(full, "charging"), JSONValue(false));
}

TEST_F(SnapshotHistoryTest, TopEnergyAppsLimitsAndCurrentPower) {
    // A to F by falling energy. E's series ends 10 minutes after the others, so the top-six
    // series put the "current" window there even when only three apps are listed.
    std::vector<TrackedEnergyRecord> records;
    const char* apps[] = {"A", "B", "C", "D", "E", "F"};
    // A to F total 61, 60, 59, 58, 57 and 56 Wh, and the extra record lifts E to 57.5, still
    // fifth. A's last record is at 11:30 while the newest is at 11:40, so A's current power is 0
    // and not its earlier 5 W.
    for (int i = 0; i < 6; ++i) {
        records.push_back(energy(apps[i], noon() - 40min, 5, 60.0 - i));
        records.push_back(energy(apps[i], noon() - 30min, 5, 1));
    }
    records.push_back(energy("E", noon() - 20min, 8, 0.5));
    database->energy().insertProcessEnergy(records);

    struct Case {
        JSONValue limit;
        std::size_t listed;
    };
    // A limit below 1 is raised to 1. A string or a number too large to use falls back to the
    // default, which has room for the six apps.
    for (const auto& c : {Case{0, 1}, Case{-3, 1}, Case{3, 3}, Case{"5", 6}, Case{1e300, 6}}) {
        SCOPED_TRACE(c.limit.encoded().value_or("?"));
        const JSONValue top = answer("top_energy_apps", JSONValue::object({{"limit", c.limit}}));
        ASSERT_EQ(length(member(top, "apps")), c.listed);
        const JSONValue& first = top["apps"]->asArray()->front();
        EXPECT_EQ(member(first, "app"), JSONValue("A"));
        EXPECT_EQ(member(first, "current_w"), JSONValue(0));
        EXPECT_EQ(member(first, "source"), JSONValue("cpu_package_apportionment"));
    }
    // Listed in full, E reports its own latest power.
    const JSONValue all = answer("top_energy_apps");
    const auto& listed = *member(all, "apps").asArray();
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(member(listed[4], "app"), JSONValue("E"));
    EXPECT_EQ(member(listed[4], "current_w"), JSONValue(8));
    EXPECT_EQ(member(all, "from"), JSONValue(isoText(noon() - 24h)));
}

TEST_F(SnapshotHistoryTest, TopEnergyAppsListsAtMost500) {
    std::vector<TrackedEnergyRecord> records;
    // One app more than the cap, so asking for 1000 must leave exactly one out.
    for (int i = 0; i < 501; ++i) records.push_back(energy("app" + std::to_string(i), noon() - 1h, 1, 1 + i));
    database->energy().insertProcessEnergy(records);
    EXPECT_EQ(length(member(answer("top_energy_apps", JSONValue::object({{"limit", 1000}})), "apps")), 500u);
}

TEST_F(SnapshotHistoryTest, SessionsNewestFirstWithRoundedMinutes) {
    // Minutes round to the nearest whole one, halves up: 29 s gives 0, 89 s (1.48 min) gives 1 and
    // 90 s (1.5 min) gives 2. Insertion runs oldest first, the reverse of the expected order.
    database->sessions().insertSession(session(noon() - 3h, 29s));
    database->sessions().insertSession(session(noon() - 2h, 89s, 60, 29));
    database->sessions().insertSession(session(noon() - 1h, 90s, 0, 0));
    const JSONValue answerValue = answer("list_sessions");
    EXPECT_EQ(member(answerValue, "count"), JSONValue(3));
    const auto& sessions = *member(answerValue, "sessions").asArray();
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(member(sessions[0], "duration_min"), JSONValue(2));
    EXPECT_EQ(member(sessions[1], "duration_min"), JSONValue(1));
    EXPECT_EQ(member(sessions[2], "duration_min"), JSONValue(0));
    // With neither collected nor missing time the ratio is 0, not null. The middle session
    // collected 60 s and missed 29 s, hence 60/89.
    EXPECT_EQ(member(sessions[0], "coverage_ratio"), JSONValue(0));
    EXPECT_EQ(member(sessions[1], "coverage_ratio"), JSONValue(60.0 / 89.0));
    EXPECT_EQ(member(sessions[0], "start"), JSONValue(isoText(noon() - 1h)));
    EXPECT_EQ(member(sessions[0], "battery_energy_wh"), member(sessions[0], "total_wh"));
    EXPECT_EQ(sessions[0].asObject()->size(), 16u);
}

TEST_F(SnapshotHistoryTest, SessionLimits) {
    for (int i = 0; i < 25; ++i) database->sessions().insertSession(session(noon() - (i + 1) * 1h, 10min));
    struct Case {
        JSONValue limit;
        double count;
    };
    // 1e300 gives the default 20 and is not cut down to a maximum, or all 25 sessions would
    // appear, as they do for 1000. 7.9 loses its fraction and becomes 7.
    for (const auto& c : {Case{"5", 20}, Case{1e300, 20}, Case{0, 1}, Case{-3, 1}, Case{1000, 25}, Case{7.9, 7}}) {
        SCOPED_TRACE(c.limit.encoded().value_or("?"));
        EXPECT_EQ(member(answer("list_sessions", JSONValue::object({{"limit", c.limit}})), "count"), JSONValue(c.count));
    }
}

TEST_F(SnapshotHistoryTest, BothHealthTrendNamesGiveTheSameAnswer) {
    EXPECT_EQ(answer("get_battery_health"),
              JSONValue::object({{"available", true}, {"epoch", nullptr}, {"count", 0},
                                 {"trend", JSONValue(JSONValue::Array{})}}));
    CapacityLogEntry entry;
    entry.timestamp = noon() - 24h;
    entry.nominalCapacity_mAh = 4500;
    entry.designCapacity_mAh = 5000;
    entry.cycleCount = 120;
    entry.healthPct = 90;
    database->dailyMetrics().insertCapacityLog(entry);
    // This is the first epoch recorded, so its source reads "initial". It is dated before the
    // capacity entry and repeats that entry's cycle count and capacities.
    database->epochs().reconcileBatteryEpoch("SERIAL1", 120, 5000, 4500, noon() - 48h);
    const JSONValue health = answer("get_battery_health");
    EXPECT_EQ(health, answer("battery_health_trend"));
    EXPECT_EQ(member(health, "count"), JSONValue(1));
    EXPECT_EQ(member(member(health, "epoch"), "serial"), JSONValue("SERIAL1"));
    EXPECT_EQ(member(member(health, "epoch"), "source"), JSONValue("initial"));
    EXPECT_EQ(member(member(health, "trend").asArray()->front(), "health_pct"), JSONValue(90));
}

TEST_F(SnapshotHistoryTest, EnergyTotalsOfAnEmptyStore) {
    const JSONValue totals = answer("energy_totals");
    // With no samples the energy sums are 0, while the lifetime bounds and coverage are null.
    // Today's coverage is an object even then.
    EXPECT_EQ(totals.asObject()->size(), 14u);
    EXPECT_EQ(member(totals, "lifetime_wh"), JSONValue(0));
    EXPECT_EQ(member(totals, "lifetime_from"), JSONValue(nullptr));
    EXPECT_EQ(member(totals, "lifetime_to"), JSONValue(nullptr));
    EXPECT_EQ(member(totals, "lifetime_collection_coverage"), JSONValue(nullptr));
    EXPECT_NE(member(totals, "today_collection_coverage").asObject(), nullptr);
    EXPECT_EQ(member(totals, "carbon_region"), JSONValue("UK Average"));
    EXPECT_EQ(member(totals, "carbon_intensity_g_per_kwh"), JSONValue(180));
    EXPECT_EQ(member(totals, "co2_g_today"), JSONValue(0));
}

TEST_F(SnapshotHistoryTest, EnergyTotalsWithSamples) {
    // 61 samples span 60 one-minute gaps, so 12 W over an hour gives 12 Wh. The drain is negative
    // but counts as positive energy, and the 30 s in observedDurationS doesn't halve it.
    for (int i = 0; i <= 60; ++i) database->samples().insertPowerSample(sampleAt(noon() - 1h + i * 1min, -12));
    const JSONValue totals = answer("energy_totals");
    EXPECT_EQ(member(totals, "lifetime_from"), JSONValue(isoText(noon() - 1h)));
    EXPECT_EQ(member(totals, "lifetime_to"), JSONValue(isoText(noon())));
    EXPECT_NEAR(*member(totals, "lifetime_wh").asNumber(), 12, 1e-9);
    EXPECT_NE(member(totals, "lifetime_collection_coverage").asObject(), nullptr);
}

TEST(SnapshotValuesTest, ParsesInternetDateTimes) {
    const WallTime base = WallTime(std::chrono::seconds(1'767'225'600));  // 2026-01-01T00:00:00Z
    const WallTime epoch = WallTime(std::chrono::seconds(0));
    const WallTime latest = WallTime(std::chrono::seconds(7'258'118'400));  // 2200-01-01T00:00:00Z
    struct Case {
        const char* text;
        std::optional<WallTime> expected;
    };
    // A text needs a date, a time and a zone with nothing after them, and a decimal point must be
    // followed by digits. An offset of +02:30 is subtracted to reach UTC, so 02:30 becomes 00:00.
    // Clamping keeps results between 1970 and 2200: 1969 becomes the epoch, while 250 ms before
    // 2200 is kept exactly.
    const Case cases[] = {
        {"2026-01-01T00:00:00Z", base},
        {"2026-01-01T00:00:00.125Z", base + 125ms},
        {"2026-01-01T02:30:00+02:30", base},
        {"2025-12-31T19:00:00-05:00", base},
        {"2026-01-01T00:00:00", std::nullopt},
        {"2026-01-01", std::nullopt},
        {"2026-01-01T00:00:00.Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-01-01T24:00:00Z", std::nullopt},
        {"2026-01-01T00:00:00Zjunk", std::nullopt},
        {"", std::nullopt},
        // Dates the clock cannot hold in nanoseconds are clamped to the range bounds.
        {"9999-12-31T23:59:59Z", latest},
        {"2262-04-12T00:00:00.999Z", latest},
        {"2199-12-31T23:59:59.750Z", latest - 250ms},
        {"0001-01-01T00:00:00Z", epoch},
        {"1678-01-01T00:00:00+23:59", epoch},
        {"1969-12-31T23:59:59.999Z", epoch},
    };
    for (const auto& c : cases) EXPECT_EQ(SnapshotValues::parseISO(std::string(c.text)), c.expected) << c.text;
    EXPECT_EQ(SnapshotValues::isoText(base + 1500ms), "2026-01-01T00:00:01.500Z");
    EXPECT_EQ(SnapshotValues::isoText(base - 1ms), "2025-12-31T23:59:59.999Z");
}

}  // namespace
}  // namespace pelmox::test
