#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Models/History/HabitGradeSnapshot.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

class UserDefaults;

// The habit grade over time: one snapshot per local calendar day for `retentionDays` days,
// oldest first, kept only in the user defaults under `storageKey` as JSON text. Holds no copy
// in memory. Thread-safe: record() reads, changes and writes the list as one step.
class HabitGradeHistoryStore {
public:
    static constexpr const char* kStorageKey = "pelmox.habitGradeHistory.v1";
    static constexpr int kRetentionDays = 365;

    // `clock` gives the current time for the retention cut; days are those of the process's
    // local time zone.
    HabitGradeHistoryStore(UserDefaults& userDefaults, std::string storageKey, int retentionDays,
                           std::shared_ptr<Clock> clock);

    // On the standard user defaults, kStorageKey, kRetentionDays and the system clock.
    static HabitGradeHistoryStore& shared();

    // Where a stored value that is not a list of snapshots at all is kept before record()
    // replaces it.
    std::string unreadableKey() const { return storageKey_ + ".unreadable"; }

    // Every stored snapshot in stored order. An element that cannot be read is left out; a
    // stored value that is not a list gives an empty list.
    std::vector<HabitGradeSnapshot> loadAll() const;

    // Replaces the snapshot of the new one's day with it, keeps the list in time order, drops
    // snapshots older than `retentionDays` before now (the new one too), stores the list and
    // returns it. A failed store is logged by the user defaults; the list is returned anyway.
    std::vector<HabitGradeSnapshot> record(const HabitGradeSnapshot& snapshot);

private:
    struct Stored;
    Stored readStored() const;

    UserDefaults& userDefaults_;
    std::string storageKey_;
    int retentionDays_;
    std::shared_ptr<Clock> clock_;
    std::mutex recordMutex_;
};

}  // namespace pelmox
