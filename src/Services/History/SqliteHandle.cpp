#include "Services/History/SqliteHandle.h"

#include <climits>

namespace pelmox {

void configureSqliteLibrary() {
    // Settings are refused (SQLITE_MISUSE, nothing changed) once the library is initialised.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;
}

SqliteStatement prepareStatement(sqlite3* db, std::string_view sql, int& rc) {
    if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
        rc = SQLITE_TOOBIG;
        return nullptr;
    }
    sqlite3_stmt* raw = nullptr;
    rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    SqliteStatement statement(raw);
    if (rc != SQLITE_OK) return nullptr;
    if (!statement) {
        // Only whitespace or comments: nothing to run, which no caller of ours intends.
        rc = SQLITE_MISUSE;
    }
    return statement;
}

SqliteExecResult executeSql(sqlite3* db, const char* sql) {
    char* raw = nullptr;
    SqliteExecResult result;
    result.rc = sqlite3_exec(db, sql, nullptr, nullptr, &raw);
    if (raw != nullptr) {
        result.message = std::string(raw);
        sqlite3_free(raw);
    }
    return result;
}

}  // namespace pelmox
