#include "Services/History/LifetimeEnergyStore.h"

#include <optional>

#include "Services/History/PelmoxDatabase_p.h"
#include "Services/History/SqliteBinder.h"
#include "Services/History/SqliteRowReader.h"
#include "Services/HistoryMath/HistoricalEnergyMath.h"

namespace pelmox {
namespace {

constexpr const char* kLoadStateSql =
    "SELECT last_ts, last_total_w, accumulated_wh FROM lifetime_energy_state WHERE id = 1";

// A sample's consumption: input minus the signed battery power when the input is known, the
// discharge power on battery, and unknown (-1) on external power without a measured input.
constexpr const char* kConsumptionSql =
    "SELECT timestamp,\n"
    "       CASE\n"
    "         WHEN power_in_w IS NOT NULL\n"
    "           THEN max(0.0, power_in_w - COALESCE(wattage, 0))\n"
    "         WHEN COALESCE(external_connected, 0) = 0\n"
    "           THEN max(0.0, -COALESCE(wattage, 0))\n"
    "         ELSE -1.0\n"
    "       END AS total_w\n"
    "FROM power_samples\n"
    "WHERE timestamp > ?\n"
    "ORDER BY timestamp ASC";

constexpr const char* kUpdateStateSql =
    "UPDATE lifetime_energy_state SET last_ts = ?, last_total_w = ?, accumulated_wh = ? "
    "WHERE id = 1";

struct EnergyState {
    double lastTimestamp = 0;  // 0: nothing folded in yet
    double lastWatts = 0;      // -1: that sample's consumption was unknown
    double accumulatedWh = 0;
};

// Trapezoid over one interval; nothing across a gap, a reversed pair or an unknown end.
double intervalWh(double dt, double previousWatts, double watts) {
    if (!(dt > 0 && dt <= kHistoryGapSeconds)) return 0;
    if (!(previousWatts >= 0 && watts >= 0)) return 0;
    return dt * (previousWatts + watts) / 2 / 3600;
}

// The stored state; a missing row reads as zeros. None, after a report, when it cannot be read.
std::optional<EnergyState> loadEnergyState(sqlite3* db, PelmoxDatabasePrivate& store) {
    int rc = SQLITE_OK;
    const auto load = prepareStatement(db, kLoadStateSql, rc);
    if (!load) {
        store.logSqliteError(sqlite3_errcode(db), "totalComponentEnergy load state");
        return std::nullopt;
    }
    rc = sqlite3_step(load.get());
    if (rc == SQLITE_DONE) return EnergyState{};
    if (rc != SQLITE_ROW) {
        store.logSqliteError(rc, "totalComponentEnergy load state");
        return std::nullopt;
    }
    const SqliteRowReader row(load.get());
    return EnergyState{row.real(0), row.real(1), row.real(2)};
}

// Walks the samples after the state's time; `state` ends at the newest of them. False when
// there were none. A step that fails (a damaged page) is reported and ends the walk: the
// samples before it are folded in, and the next call starts after them.
bool foldNewSamples(sqlite3_stmt* samples, PelmoxDatabasePrivate& store, EnergyState& state) {
    SqliteBinder(samples).real(state.lastTimestamp);
    const SqliteRowReader row(samples);
    bool hasPrevious = state.lastTimestamp > 0;
    bool readAny = false;
    store.forEachRow(samples, "totalComponentEnergy", [&] {
        const double time = row.real(0);
        const double watts = row.real(1);
        if (hasPrevious) {
            state.accumulatedWh += intervalWh(time - state.lastTimestamp, state.lastWatts, watts);
        }
        hasPrevious = readAny = true;
        state.lastTimestamp = time;
        state.lastWatts = watts;
    });
    return readAny;
}

void storeEnergyState(sqlite3* db, PelmoxDatabasePrivate& store, const EnergyState& state) {
    int rc = SQLITE_OK;
    const auto update = prepareStatement(db, kUpdateStateSql, rc);
    if (!update) {
        store.logSqliteError(sqlite3_errcode(db), "totalComponentEnergy update prepare");
        return;
    }
    SqliteBinder(update.get()).real(state.lastTimestamp).real(state.lastWatts).real(state.accumulatedWh);
    rc = sqlite3_step(update.get());
    if (rc != SQLITE_DONE) store.logSqliteError(rc, "totalComponentEnergy update");
}

}  // namespace

double LifetimeEnergyStore::totalComponentEnergy_Wh() {
    return d_.readOnQueue(0.0, [&]() -> double {
        // Without the stored state, a total summed from the first kept sample would overwrite
        // the energy of samples already pruned: report nothing rather than that.
        auto state = loadEnergyState(d_.db(), d_);
        if (!state) return 0;
        int rc = SQLITE_OK;
        const auto samples = prepareStatement(d_.db(), kConsumptionSql, rc);
        if (!samples) {
            d_.logSqliteError(d_.lastErrorCode(), "totalComponentEnergy prepare");
            return state->accumulatedWh;
        }
        // A failed update is reported; the next call folds the same samples in again.
        if (foldNewSamples(samples.get(), d_, *state)) storeEnergyState(d_.db(), d_, *state);
        return state->accumulatedWh;
    });
}

}  // namespace pelmox
