/*
 * Drives a power monitor by hand on virtual time and reads back what it delivered and stored. A
 * poll takes a reading from the scripted provider on the poll queue, hands its result to the main
 * queue, where the callback appends to states and histories, and queues its writes on the
 * database. Each stage must therefore be drained in that order before a test looks at the outcome:
 * poll queue, main queue, then the database flush that query() does itself.
 */
#include "Power/PowerMonitorFixture.h"

#include <sqlite3.h>

#include "Platform/Files/Paths.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox::test {

PowerSnapshot batterySnapshot(double watts, bool external, bool charging, bool full) {
    PowerSnapshot s;
    s.voltage_mV = 12000;
    // The current is a whole number of mA, so most wattages are not hit exactly: -10 W becomes
    // -833 mA, which at 12 V is -9.996 W. Tests that need the exact figure take it from
    // rawWattage() instead of the argument.
    s.instantAmperage_mA = clampedRoundedInteger<std::int64_t>(watts * 1000 / 12);
    s.amperage_mA = s.instantAmperage_mA;
    s.currentCapacity_mAh = 3000;
    s.maxCapacity_mAh = 6000;
    s.nominalCapacity_mAh = 5400;
    s.designCapacity_mAh = 6000;
    s.cycleCount = 120;
    s.temperature_cC = 3050;
    s.isCharging = charging;
    s.externalConnected = external;
    s.fullyCharged = full;
    s.batteryInstalled = true;
    s.batterySerial = "SERIAL-A";
    return s;
}

// --- ScriptedProvider

std::optional<PowerSnapshot> ScriptedProvider::fetchSnapshot() {
    ++calls_;
    // Runs before the lock is taken, so the callback may call set() or queue(), and a tick held
    // here does not block a test that does.
    if (onFetch) onFetch();
    std::optional<PowerSnapshot> reading;
    {
        std::lock_guard lock(mutex_);
        if (readings_.empty()) return std::nullopt;
        reading = readings_.front();
        // The last reading stays in the queue and is handed out again on later calls.
        if (readings_.size() > 1) readings_.pop_front();
    }
    // Stamped when handed out, not when queued, so a repeated reading carries a new time as the
    // clock moves on.
    if (reading) reading->timestamp = clock_->now();
    return reading;
}

std::optional<ComponentPower> ScriptedProvider::simulatedComponentPower() {
    ++componentCalls_;
    return component;
}

std::optional<SystemPowerRails> ScriptedProvider::simulatedSystemPowerRails() {
    ++railCalls_;
    return rails;
}

void ScriptedProvider::set(std::optional<PowerSnapshot> reading) {
    queue({std::move(reading)});
}

void ScriptedProvider::queue(std::vector<std::optional<PowerSnapshot>> readings) {
    std::lock_guard lock(mutex_);
    // Replaces whatever was still waiting, so a new script never starts with leftovers of the old
    // one.
    readings_.assign(readings.begin(), readings.end());
}

// --- Fixture

void PowerMonitorFixture::SetUp() {
    mac = SimulatedMac::open(dir / "sim", clock);
    registry = std::make_shared<SimulatedRegistry>(mac);
    provider = std::make_shared<ScriptedProvider>(clock);
    fallback = std::make_shared<ScriptedProvider>(clock);
    freshDatabase();
}

void PowerMonitorFixture::freshDatabase() {
    // The monitor goes first so that its writes are already queued when the old database is
    // flushed. The numbered directory then gives the new database a path no earlier one used. The
    // recorded states and histories are kept; a test that needs them empty clears them itself.
    monitor.reset();
    if (database) flushDatabase();
    database.reset();
    dataRoot = dir / ("data" + std::to_string(++databaseGeneration));
    database = std::make_shared<PelmoxDatabase>(Paths::underRoot(dataRoot), notifications);
}

void PowerMonitorFixture::TearDown() {
    monitor.reset();
    if (database) flushDatabase();
}

void PowerMonitorFixture::makeMonitor(std::function<void(PowerMonitor::Environment&)> adjust,
                                      std::shared_ptr<PowerDataProvider> primary) {
    PowerMonitor::Environment environment;
    environment.clock = clock;
    environment.mainQueue = mainQueue;
    environment.notifications = &notifications;
    environment.powerSources = powerSources;
    environment.connectionTypes = std::make_shared<ConnectionTypeService>(registry, clock);
    // Runs after the defaults are filled in, so a test can override any of them.
    if (adjust) adjust(environment);
    monitor = PowerMonitor::create(primary ? std::move(primary) : provider, fallback, database,
                                   std::move(environment));
    monitor->setOnStateUpdate(
        [this](const PowerState& state, const PowerMonitor::HistorySnapshot& history) {
            states.push_back(state);
            histories.push_back(history);
        });
}

void PowerMonitorFixture::tick() {
    // The queued job holds only a weak reference, so it does not prolong the monitor's life.
    std::weak_ptr<PowerMonitor> weak = monitor;
    monitor->pollQueue().async([weak] {
        if (auto self = weak.lock()) self->poll();
    });
    // The poll must have finished before the main queue is pumped, or its delivery would not be
    // there yet.
    drainPollQueue();
    pumpMain();
}

void PowerMonitorFixture::advance(Duration total, Duration step) {
    drainPollQueue();  // work queued before (a restarted timer) is in place first
    Duration passed{};
    do {
        // The last step is cut short so that the clock lands exactly on the total: 5 s in steps of
        // 2 s runs as 2, 2 and 1. With a total of zero the loop body still runs once.
        const Duration delta = std::min(step, total - passed);
        clock->advance(delta);
        passed += delta;
        mac->settle();  // what the Mac's file watch found is announced first
        drainPollQueue();
        pumpMain();
    } while (passed < total);
}

void PowerMonitorFixture::drainPollQueue() {
    if (monitor) monitor->pollQueue().sync([] {});
}

void PowerMonitorFixture::pumpMain() {
    mainQueue->pump();
}

void PowerMonitorFixture::flushDatabase() {
    database->sync([] {});
}

std::vector<Row> PowerMonitorFixture::query(const std::string& sql) {
    // Writes are queued, so without this the test's own connection could miss the newest rows.
    flushDatabase();
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    const auto file = Paths::underRoot(dataRoot).databaseFile();
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file;
        // SQLite can hand back a connection even when opening fails, and it still has to be
        // closed.
        sqlite3_close(db);
        return rows;
    }
    // The store's background integrity check may hold the file for a moment.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            Row row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // SQLite converts numbers to text here, so a real zero reads "0.0" and an integer
                // one reads "1". The pointer lasts only until the next step, hence the copy into
                // the row.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row[sqlite3_column_name(statement, i)] = text ? text : "NULL";
            }
            rows.push_back(std::move(row));
        }
    }
    // The statement has to go before its connection, which sqlite3_close() would otherwise refuse
    // to close. After a failed prepare it is null, and finalizing null does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

std::int64_t PowerMonitorFixture::count(const std::string& table) {
    const auto rows = query("SELECT COUNT(*) AS n FROM " + table);
    // COUNT(*) gives a row even for an empty table, so -1 means that the query itself failed.
    return rows.empty() ? -1 : std::stoll(rows.front().at("n"));
}

}  // namespace pelmox::test
