/*
 * Moves power sessions between SessionRecord values and database rows. Each direction hands a
 * lambda to the database object, which supplies a kept statement; the statement is reset and bound
 * afresh before it is stepped. Writing binds parameters by position and reading decodes columns by
 * index, so the order of calls here must agree with the SQL of the two statements. Durations and
 * confidence are brought into range on the way in and taken as stored on the way out.
 */
#include "Services/History/SessionStore.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "Models/RawValueEnum.h"
#include "Services/History/PelmoxDatabase_p.h"
#include "Services/History/SqliteBinder.h"
#include "Services/History/SqliteRowReader.h"

namespace pelmox {
namespace {

// Sessions are read for small lists; the bound keeps a careless caller from reading them all.
constexpr std::int32_t kMaxSessionLimit = 10000;

// A NULL id or one that is not a UUID gives no record.
std::optional<SessionRecord> decodeSession(const SqliteRowReader& row) {
    // Columns count from 0 here, while the binder's parameters count from 1: the id is column 0
    // but parameter 1.
    if (row.isNull(0)) return std::nullopt;
    const auto id = UUID::fromString(row.textView(0));
    if (!id) return std::nullopt;
    SessionRecord record;
    record.id = *id;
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

}  // namespace

void SessionStore::insertSession(const SessionRecord& record) { insertSession(record, {}); }

void SessionStore::insertSession(const SessionRecord& record, std::function<void(WriteResult)> done) {
    // The record is captured by value because the caller's reference may be gone by the time the
    // queued lambda runs.
    d_.writeOnQueue([this, record] {
        sqlite3_stmt* statement = d_.cachedStatement(CachedStatement::insertSession);
        if (statement == nullptr) return false;
        // NaN is tested first because clamp works by comparison and would hand NaN back unchanged.
        // So 1.7 is stored as 1, -0.2 as 0 and NaN as 0.
        const double confidence = std::isnan(record.confidence)
                                      ? 0
                                      : std::clamp(record.confidence, 0.0, 1.0);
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
        // An insert gives no rows, so SQLITE_DONE is the one success code; a refused duplicate id
        // ends in the log and returns false.
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) return true;
        d_.logSqliteError(rc, "insertSession step");
        return false;
    }, std::move(done));
}

std::vector<SessionRecord> SessionStore::queryRecentSessions(std::int32_t limit) {
    return d_.readOnQueue(std::vector<SessionRecord>{}, [&] {
        std::vector<SessionRecord> sessions;
        sqlite3_stmt* statement = d_.cachedStatement(CachedStatement::recentSessions);
        if (statement == nullptr) return sessions;
        // A negative limit would read every row.
        SqliteBinder::reusing(statement).integer32(std::clamp(limit, 1, kMaxSessionLimit));
        // The reader keeps only the statement pointer, so one made before the first step serves
        // each row in turn.
        const SqliteRowReader row(statement);
        d_.forEachRow(statement, "queryRecentSessions", [&] {
            if (auto record = decodeSession(row)) sessions.push_back(std::move(*record));
        });
        sqlite3_reset(statement);  // a kept statement must not hold its read open
        return sessions;
    });
}

}  // namespace pelmox
