#pragma once

// Counts the live and peak bytes of SQLite's own heap in the program that links
// SqliteHeapCounter.cpp, through an allocator that wraps SQLite's default one and is installed
// before main, so before the library initialises. SQLite's built-in statistics
// (sqlite3_memory_highwater) cannot stand in: the store turns them off.

#include <cstdint>

namespace pelmox::bench {

// Starts a new peak from what SQLite holds now.
void resetSqliteHeapPeak();
// The most that SQLite held at once since the last reset.
std::int64_t sqliteHeapPeakBytes();

}  // namespace pelmox::bench
