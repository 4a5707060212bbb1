/*
 * Keeps one graded snapshot per day as a single JSON text in the user defaults. Both public
 * operations start from readStored(), which returns either decoded snapshots or the whole value it
 * could not use; loadAll() hands out the snapshots, and record() builds the next list from them
 * and writes it back. The lock covers record() alone and belongs to the object, so writers of the
 * same key have to share one store.
 */
#include "Services/Insights/HabitGradeHistoryStore.h"

#include <algorithm>

#include "Models/JSONCoding.h"
#include "Models/LocalCalendar.h"
#include "Models/LocalCalendarDays.h"
#include "Platform/Files/BoundedJson.h"
#include "Platform/Files/UserDefaults.h"

namespace pelmox {

struct HabitGradeHistoryStore::Stored {
    std::vector<HabitGradeSnapshot> snapshots;
    // The stored value when it is not a list of snapshots at all.
    std::optional<nlohmann::json> unreadable;
};

HabitGradeHistoryStore::HabitGradeHistoryStore(UserDefaults& userDefaults, std::string storageKey,
                                               int retentionDays, std::shared_ptr<Clock> clock)
    : userDefaults_(userDefaults),
      storageKey_(std::move(storageKey)),
      retentionDays_(retentionDays),
      clock_(clock ? std::move(clock) : Clock::system()) {}

HabitGradeHistoryStore& HabitGradeHistoryStore::shared() {
    // Allocated once and not deleted, so the store stays usable while other static objects are
    // being destroyed.
    static HabitGradeHistoryStore* const instance =
        new HabitGradeHistoryStore(UserDefaults::standard(), kStorageKey, kRetentionDays, Clock::system());
    return *instance;
}

HabitGradeHistoryStore::Stored HabitGradeHistoryStore::readStored() const {
    Stored stored;
    const auto value = userDefaults_.value(storageKey_);
    if (!value) return stored;
    if (!value->is_string()) {
        stored.unreadable = *value;
        return stored;
    }
    const auto parsed = BoundedJson::parse(value->get_ref<const std::string&>());
    const auto& list = parsed.document;
    if (!parsed.parsed() || !list.is_array()) {
        // Carried along so that record() can back the value up; single elements that fail to
        // decode below do not set this.
        stored.unreadable = *value;
        return stored;
    }
    // One damaged day must not cost the rest of the year.
    for (const auto& element : list) {
        try {
            stored.snapshots.push_back(HabitGradeSnapshot::decode(element));
        } catch (const DecodingError&) {
        }
    }
    return stored;
}

std::vector<HabitGradeSnapshot> HabitGradeHistoryStore::loadAll() const {
    return readStored().snapshots;
}

std::vector<HabitGradeSnapshot> HabitGradeHistoryStore::record(const HabitGradeSnapshot& snapshot) {
    std::lock_guard lock(recordMutex_);
    Stored stored = readStored();
    auto& list = stored.snapshots;

    const WallTime day = LocalCalendar::startOfDay(snapshot.timestamp);
    std::erase_if(list, [&](const HabitGradeSnapshot& kept) {
        return LocalCalendar::isSameDay(kept.timestamp, day);
    });
    list.push_back(snapshot);
    // The new snapshot may be older than stored ones, so appending alone would not keep time
    // order.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
    // The cut is an instant, not a day boundary: at 15:00, a snapshot from 14:00 on the cutoff day
    // goes and one from 15:00 stays. If no cutoff can be computed, nothing is dropped.
    const auto cutoff = LocalCalendar::addingDays(clock_->now(), -retentionDays_);
    if (cutoff) {
        std::erase_if(list, [&](const HabitGradeSnapshot& kept) { return kept.timestamp < *cutoff; });
    }

    nlohmann::json encoded = nlohmann::json::array();
    for (const auto& kept : list) encoded.push_back(kept.encoded());
    std::string text;
    // dump() throws on invalid UTF-8; returning then leaves both stored values untouched.
    try {
        // Factor texts come from our own scoring; refuse rather than store broken UTF-8.
        text = encoded.dump();
    } catch (const nlohmann::json::exception&) {
        return list;
    }
    // The backup has to come first, because the next call replaces the value it was read from.
    if (stored.unreadable) userDefaults_.set(unreadableKey(), *stored.unreadable);
    userDefaults_.set(storageKey_, std::move(text));
    return list;
}

}  // namespace pelmox
