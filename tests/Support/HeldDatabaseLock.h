#pragma once

#include <sqlite3.h>

#include <filesystem>

namespace pelmox::test {

// Another program's hold on an SQLite file: a connection of its own in exclusive locking mode
// inside an exclusive transaction. While it is held no other connection can read or write the
// file (SQLITE_BUSY), not even its schema; release() (or destruction) lets go.
class HeldDatabaseLock {
public:
    explicit HeldDatabaseLock(const std::filesystem::path& file);
    ~HeldDatabaseLock();
    HeldDatabaseLock(const HeldDatabaseLock&) = delete;
    HeldDatabaseLock& operator=(const HeldDatabaseLock&) = delete;

    // False when the lock could not be taken (the file is no database, or is held already).
    bool held() const { return db_ != nullptr; }
    void release();

private:
    sqlite3* db_ = nullptr;
};

}  // namespace pelmox::test
