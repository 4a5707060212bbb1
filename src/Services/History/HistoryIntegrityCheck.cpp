/*
 * Scans the history file for damage on a connection of its own, as jobs on a serial queue. A job
 * publishes its connection in `running_` for the length of the scan, so that stop() can interrupt
 * it from another thread. The mutex guards that pointer and the stop flag; waiting for the queue
 * happens outside it.
 */
#include "Services/History/HistoryIntegrityCheck.h"

#include "Services/History/SqliteHandle.h"
#include "Services/History/SqliteRowReader.h"

namespace pelmox {

HistoryIntegrityCheck::HistoryIntegrityCheck(std::function<void()> damaged)
    : damaged_(std::move(damaged)) {}

HistoryIntegrityCheck::~HistoryIntegrityCheck() { stop(); }

void HistoryIntegrityCheck::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (running_ != nullptr) sqlite3_interrupt(running_);
    }
    // Waits with the mutex released: run() needs it to clear `running_`, so holding it here would
    // deadlock.
    wait();
}

void HistoryIntegrityCheck::start(const std::filesystem::path& file, int busyTimeoutMilliseconds) {
    queue_.async([this, file, busyTimeoutMilliseconds] { run(file, busyTimeoutMilliseconds); });
}

void HistoryIntegrityCheck::wait() {
    try {
        // The queue is serial, so this empty job returns only after the scans queued before it.
        queue_.sync([] {});
    } catch (...) {
        // the queue is shutting down: nothing runs on it any more
    }
}

void HistoryIntegrityCheck::run(const std::filesystem::path& file, int busyTimeoutMilliseconds) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
    // SQLite can hand out a handle even when opening fails, so it gets its owner before the result
    // is examined.
    SqliteConnection connection(raw);
    if (opened != SQLITE_OK) {
        log_.error("quick_check open failed: rc={} msg={}", opened,
                   raw != nullptr ? sqlite3_errmsg(raw) : "<no handle>");
        return;
    }
    sqlite3_busy_timeout(raw, busyTimeoutMilliseconds);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        running_ = raw;
    }
    bool damaged = false;
    int rc = SQLITE_OK;
    const char* step = "quick_check prepare";
    if (const auto statement = prepareStatement(raw, "PRAGMA quick_check", rc)) {
        step = "quick_check step";
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            const SqliteRowReader row(statement.get());
            if (row.textView(0) == "ok") continue;
            damaged = true;
            log_.error("quick_check: {}", row.textView(0));
        }
    }
    {
        // Cleared while the connection is still open, so stop() never interrupts a closed handle.
        std::lock_guard lock(mutex_);
        running_ = nullptr;
    }
    if (rc == SQLITE_INTERRUPT) return;  // the store is closing
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        log_.notice("{} transient: rc={} msg={}", step, rc, sqlite3_errmsg(raw));
    } else if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        log_.error("{} failed: rc={} msg={}", step, rc, sqlite3_errmsg(raw));
        if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) damaged = true;
    }
    if (damaged) damaged_();
}

}  // namespace pelmox
