#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Models/History/SessionRecord.h"
#include "Services/History/HistoryWriteResult.h"

namespace pelmox {

class PelmoxDatabasePrivate;

// The power sessions: one row per session, keyed by its id.
class SessionStore {
public:
    using WriteResult = HistoryWriteResult;

    explicit SessionStore(PelmoxDatabasePrivate& database) : d_(database) {}

    // Stores the session; a session whose id is already stored is refused and logged. Returns at
    // once.
    void insertSession(const SessionRecord& record);
    // The same, then tells `done` on the database queue what became of it.
    void insertSession(const SessionRecord& record, std::function<void(WriteResult)> done);

    // Newest start first; rows whose id is not a UUID are skipped but count against `limit`,
    // which is clamped to 1...10000.
    std::vector<SessionRecord> queryRecentSessions(std::int32_t limit);

private:
    PelmoxDatabasePrivate& d_;
};

}  // namespace pelmox
