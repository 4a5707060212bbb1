/*
 * Counts the bytes SQLite holds by standing between the library and its default allocator. A
 * static initialiser reads the default method table, then registers wrappers that forward to it
 * and adjust one atomic live count, while a second atomic keeps the highest value. The default
 * table must be filled before a wrapper runs, since each one calls through it.
 */
#include "SqliteHeapCounter.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>

namespace {

sqlite3_mem_methods defaultMethods{};
std::atomic<std::int64_t> sqliteLiveBytes{0};
std::atomic<std::int64_t> sqlitePeakBytes{0};

// Sizes as SQLite's own statistics count them: what the allocator reports for each block.
void addSqliteLive(std::int64_t bytes) {
    const auto now = sqliteLiveBytes.fetch_add(bytes) + bytes;
    auto peak = sqlitePeakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has stored a value at
    // least as high as now.
    while (now > peak && !sqlitePeakBytes.compare_exchange_weak(peak, now)) {
    }
}

void* countedMalloc(int size) {
    void* memory = defaultMethods.xMalloc(size);
    if (memory != nullptr) addSqliteLive(defaultMethods.xSize(memory));
    return memory;
}

void countedFree(void* memory) {
    // The size is read before the block is freed, since it cannot be asked for afterwards.
    if (memory != nullptr) sqliteLiveBytes.fetch_sub(defaultMethods.xSize(memory));
    defaultMethods.xFree(memory);
}

// SQLite never passes a null block here: it allocates those through xMalloc.
void* countedRealloc(void* memory, int size) {
    const int before = defaultMethods.xSize(memory);
    void* moved = defaultMethods.xRealloc(memory, size);
    // A failed resize leaves the old block allocated, so the count stays; shrinking from 256 to 64
    // bytes adds -192.
    if (moved != nullptr) addSqliteLive(defaultMethods.xSize(moved) - before);
    return moved;
}

int blockSize(void* memory) { return defaultMethods.xSize(memory); }
int roundUp(int size) { return defaultMethods.xRoundup(size); }
int initialise(void*) { return defaultMethods.xInit(defaultMethods.pAppData); }
void shutDown(void*) { defaultMethods.xShutdown(defaultMethods.pAppData); }

bool installCounter() {
    // SQLite refuses this call once it is initialised, so a late install aborts instead of leaving
    // the counts at zero.
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &defaultMethods) != SQLITE_OK) std::abort();
    static sqlite3_mem_methods counted{countedMalloc, countedFree, countedRealloc, blockSize,
                                       roundUp,       initialise,  shutDown,       nullptr};
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &counted) != SQLITE_OK) std::abort();
    return true;
}

[[maybe_unused]] const bool sqliteCounterInstalled = installCounter();

}  // namespace

namespace pelmox::bench {

void resetSqliteHeapPeak() { sqlitePeakBytes.store(sqliteLiveBytes.load()); }
std::int64_t sqliteHeapPeakBytes() { return sqlitePeakBytes.load(); }

}  // namespace pelmox::bench
