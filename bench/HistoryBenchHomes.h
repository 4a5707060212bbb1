#pragma once

// The history stores the history and MCP benchmarks read: 30 days of samples written through
// the store, and a year of samples written by SQL; both built on first use and kept for the
// rest of the program.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "Models/History/PowerSample.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Files/Paths.h"
#include "Services/History/PelmoxDatabase.h"

namespace pelmox::bench {

inline constexpr std::int64_t kSampleCount = 30 * 24 * 120;  // 30 days every 30 s
inline constexpr double kFirstSample = 1700000000;            // November 2023
inline constexpr double kLastSample = kFirstSample + 30.0 * (kSampleCount - 1);
inline constexpr std::int64_t kYearCount = 365 * 24 * 120;
inline constexpr double kYearLast = kFirstSample + 30.0 * (kYearCount - 1);

// Throws with SQLite's message unless `rc` reports success.
void check(int rc, sqlite3* db, const char* what);

// Alternating charging and draining with component readings and a temperature, as the power
// monitor records them; sample `i` lies 30 × i seconds after the first.
PowerSample benchSample(std::int64_t i);

// A history store in a temporary folder, removed with the object.
class BenchHome {
public:
    BenchHome();
    ~BenchHome();
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

    PelmoxDatabase& open();
    PelmoxDatabase& store() { return *store_; }
    const std::shared_ptr<PelmoxDatabase>& sharedStore() const { return store_; }
    const Paths& paths() const { return paths_; }

private:
    std::filesystem::path root_;
    Paths paths_;
    NotificationCenter center_;
    std::shared_ptr<PelmoxDatabase> store_;
};

// kSampleCount samples written through the store, with an hour of recorded sleep each night.
BenchHome& thirtyDays();
// kYearCount samples, every column filled, written by SQL in one transaction.
BenchHome& aYear();

}  // namespace pelmox::bench
