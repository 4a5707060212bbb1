#include "Support/HeldDatabaseLock.h"

namespace pelmox::test {

HeldDatabaseLock::HeldDatabaseLock(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db_, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) ==
            SQLITE_OK) {
        return;
    }
    release();
}

HeldDatabaseLock::~HeldDatabaseLock() { release(); }

// In exclusive locking mode the lock lasts as long as the connection: closing it lets go.
void HeldDatabaseLock::release() {
    if (db_ == nullptr) return;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

}  // namespace pelmox::test
