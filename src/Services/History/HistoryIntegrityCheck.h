#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <mutex>

#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// The history file's launch check (`PRAGMA quick_check`) on a connection and a thread of its
// own. On a year of history the scan takes seconds; on the store's queue it would hold back
// every read behind it, the monitor's history seed and so the first reading among them. The
// file is in write-ahead mode, so the scan reads beside the store's own connection.
class HistoryIntegrityCheck {
public:
    // `damaged` runs on the check's thread, once per scan that found damage.
    explicit HistoryIntegrityCheck(std::function<void()> damaged);
    // Calls stop().
    ~HistoryIntegrityCheck();

    HistoryIntegrityCheck(const HistoryIntegrityCheck&) = delete;
    HistoryIntegrityCheck& operator=(const HistoryIntegrityCheck&) = delete;

    // Queues one scan of `file` and returns at once.
    void start(const std::filesystem::path& file, int busyTimeoutMilliseconds);
    // Waits until every scan queued so far has finished.
    void wait();
    // Interrupts a scan under way, drops those still queued, and waits: after it, `damaged`
    // is never called.
    void stop();

private:
    void run(const std::filesystem::path& file, int busyTimeoutMilliseconds);

    Logger log_{"com.pelmox.app", "db"};
    std::function<void()> damaged_;
    std::mutex mutex_;
    sqlite3* running_ = nullptr;  // the scan's connection while it runs, for the interrupt
    bool stopping_ = false;
    // Declared last, so destroyed first: a queued scan never outlives the members it uses.
    SerialQueue queue_{"com.pelmox.database.check"};
};

}  // namespace pelmox
