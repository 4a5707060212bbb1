/*
 * Keeps a bounded number of query results by window and kind, and tells whether one still answers
 * a request whose range has moved. find() matches the key alone; answers() checks the freshness
 * and the range.
 */
#include "Services/History/EnergyHistoryCache.h"

#include <functional>

namespace pelmox {

std::size_t EnergyHistoryWindow::hash() const {
    if (case_ == Case::day) {
        return std::hash<WallTime::rep>{}(date_.time_since_epoch().count()) * 31 + 1;
    }
    // 0 and -0 are equal lengths and must hash alike.
    const double length = length_ == 0 ? 0.0 : length_;
    return std::hash<double>{}(length) * 31;
}

std::size_t EnergyHistoryKeyHash::operator()(const EnergyHistoryKey& key) const {
    return key.window.hash() * 3 + static_cast<std::size_t>(key.kind);
}

bool EnergyHistoryEntry::containsSameRecords(WallTime requestFrom, WallTime requestTo) const {
    if (requestFrom < from || requestTo < to || requestFrom > requestTo) return false;
    // The start may move forward until it would drop a record: with the first one at 130, a
    // request from 120 passes and one from 140 does not.
    return !firstTimestamp || requestFrom <= *firstTimestamp;
}

bool EnergyHistoryEntry::answers(std::uint64_t currentRevision, std::int32_t currentDataVersion,
                                 WallTime requestFrom, WallTime requestTo) const {
    if (revision != currentRevision) return false;
    if (currentDataVersion < 0 || dataVersion != currentDataVersion) return false;
    if (!containsSameRecords(requestFrom, requestTo)) return false;
    // The end may grow up to the next known record: with that at 200, a request to 199 passes and
    // one to 200 does not.
    return !nextTimestamp || requestTo < *nextTimestamp;
}

const EnergyHistoryEntry* EnergyHistoryCache::find(const EnergyHistoryKey& key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

void EnergyHistoryCache::store(const EnergyHistoryKey& key, EnergyHistoryEntry entry) {
    // Replacing an existing key does not grow the map, so nothing is evicted for it.
    if (entries_.size() >= kCapacity && !entries_.contains(key)) evictEarliestEnd();
    entries_.insert_or_assign(key, std::move(entry));
}

void EnergyHistoryCache::evictEarliestEnd() {
    auto earliest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (earliest == entries_.end() || it->second.to < earliest->second.to) earliest = it;
    }
    if (earliest != entries_.end()) entries_.erase(earliest);
}

}  // namespace pelmox
