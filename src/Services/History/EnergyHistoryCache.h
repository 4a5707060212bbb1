#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "Services/History/EnergyHistorySnapshot.h"

namespace pelmox {

// What a cached answer is filed under. The requested dates are not part of it: an entry may
// answer a later range of the same window as long as that range holds the same records.
struct EnergyHistoryKey {
    EnergyHistoryKind kind = EnergyHistoryKind::processes;
    EnergyHistoryWindow window = EnergyHistoryWindow::rolling(0);

    bool operator==(const EnergyHistoryKey&) const = default;
};

struct EnergyHistoryKeyHash {
    std::size_t operator()(const EnergyHistoryKey& key) const;
};

// One built answer with what is needed to prove that a later range still has its records.
struct EnergyHistoryEntry {
    EnergyHistorySnapshot snapshot;
    WallTime from;
    WallTime to;
    std::optional<WallTime> firstTimestamp;  // earliest record time within [from, to]
    std::optional<WallTime> nextTimestamp;   // earliest record time after `to`
    std::uint64_t revision = 0;              // the kind's revision when built
    std::int32_t dataVersion = -1;           // "PRAGMA data_version" when built; -1 unread

    // Whether [from, to] starts no earlier than this entry's range but not after its first
    // record, and ends no earlier than this entry's range.
    bool containsSameRecords(WallTime requestFrom, WallTime requestTo) const;

    // Whether this entry is the answer for [from, to] under the given revision and data
    // version: both unchanged (an unread data version never matches), the same records at the
    // start, and no newer record reached at the end.
    bool answers(std::uint64_t currentRevision, std::int32_t currentDataVersion,
                 WallTime requestFrom, WallTime requestTo) const;
};

// The store's in-memory map of built energy answers, at most kCapacity entries. Not
// thread-safe: the store touches it only on its database queue.
class EnergyHistoryCache {
public:
    static constexpr std::size_t kCapacity = 16;

    // The entry under `key`, or null. The pointer is valid until the next change.
    const EnergyHistoryEntry* find(const EnergyHistoryKey& key) const;

    // Files `entry` under `key`, replacing what was there. A new key in a full cache first
    // evicts the entry whose `to` is earliest.
    void store(const EnergyHistoryKey& key, EnergyHistoryEntry entry);

    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    void evictEarliestEnd();

    std::unordered_map<EnergyHistoryKey, EnergyHistoryEntry, EnergyHistoryKeyHash> entries_;
};

}  // namespace pelmox
