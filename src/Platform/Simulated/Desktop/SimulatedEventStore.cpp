/*
 * Serves calendar events and the access decision from a JSON file that is read again for each
 * query, so no parsed copy is kept that could go stale. Reading goes through fromJson(), which
 * either accepts the whole document or throws, and contents() turns a refusal into the defaults.
 * An access request edits the document in place, while write() replaces it. Observers are not told
 * by either of these directly: the watch compares the file's generation with the last one
 * signalled. The mutex guards only that number and the request counter.
 */
#include "Platform/Simulated/Desktop/SimulatedEventStore.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "Platform/Simulated/SimulatedMachine.h"

namespace pelmox {
namespace {

using nlohmann::json;

constexpr const char* fileLabel = "calendar file";
constexpr std::array<NamedValues<EventAuthorizationStatus>, 5> statusNames{{
    {EventAuthorizationStatus::notDetermined, "notDetermined"},
    {EventAuthorizationStatus::restricted, "restricted"},
    {EventAuthorizationStatus::denied, "denied"},
    {EventAuthorizationStatus::fullAccess, "fullAccess"},
    {EventAuthorizationStatus::writeOnly, "writeOnly"},
}};

[[noreturn]] void failEventField(const std::string& key, const char* expected) {
    throw std::invalid_argument("calendar file: \"" + key + "\" must be " + expected);
}

// The path is a prefix such as "events[2].", so an error names "events[2].start". The type is
// tested before the conversion because the JSON library throws its own exception type for a wrong
// one, which contents() does not catch.
WallTime readTime(const json& event, const char* key, const std::string& path) {
    auto found = event.find(key);
    if (found == event.end() || !found->is_number() || !isFileTime(found->get<double>())) {
        failEventField(path + key, "seconds since 1970, up to 4102444800 (2100)");
    }
    return wallTimeFromSeconds(found->get<double>());
}

CalendarEvent readEvent(const json& event, const std::string& path) {
    if (!event.is_object()) failEventField(path, "an object");
    CalendarEvent result;
    // A null title counts as no title; any other value that is not a string refuses the document.
    if (auto title = event.find("title"); title != event.end() && !title->is_null()) {
        if (!title->is_string()) failEventField(path + "title", "a string");
        result.title = title->get<std::string>();
    }
    result.startDate = readTime(event, "start", path);
    // An event without an end gets its start as end and so has zero length; events() has a clause
    // for that case.
    result.endDate = event.contains("end") ? readTime(event, "end", path) : result.startDate;
    if (auto allDay = event.find("allDay"); allDay != event.end()) {
        if (!allDay->is_boolean()) failEventField(path + "allDay", "true or false");
        result.isAllDay = allDay->get<bool>();
    }
    return result;
}

}  // namespace

std::shared_ptr<SimulatedEventStore> SimulatedEventStore::create(const std::filesystem::path& directory,
                                                                 std::shared_ptr<Clock> clock, SimulatedWatchMode watchMode) {
    auto store = std::make_shared<SimulatedEventStore>(Passkey{}, directory, std::move(clock));
    // Taken before the watch starts, so that the contents already there are not signalled as a
    // change. The watch is started here and not in the constructor because weak_from_this() is
    // empty until make_shared has finished.
    store->signalledGeneration_ = store->file_.generation();
    store->startWatch(watchMode);
    return store;
}

SimulatedEventStore::SimulatedEventStore(Passkey, const std::filesystem::path& directory, std::shared_ptr<Clock> clock)
    : file_(directory / fileName, "SimulatedEventStore"), clock_(std::move(clock)) {}

// Members that are missing keep the defaults of Contents. One bad event refuses the whole
// document, so callers never see part of a calendar.
SimulatedEventStore::Contents SimulatedEventStore::fromJson(const json& document) {
    Contents contents;
    if (!document.is_object()) failEventField("(document)", "an object");
    contents.authorization = namedMember(document, "authorization", statusNames, contents.authorization, fileLabel);
    contents.grantsAccess = boolMember(document, "grantsAccess", contents.grantsAccess, fileLabel);
    if (auto events = document.find("events"); events != document.end()) {
        if (!events->is_array()) failEventField("events", "an array");
        for (std::size_t i = 0; i < events->size(); ++i) {
            contents.events.push_back(readEvent((*events)[i], "events[" + std::to_string(i) + "]."));
        }
    }
    return contents;
}

// The end is written even for events that were read without one, and an absent title is left out,
// so it reads back as absent.
json SimulatedEventStore::toJson(const Contents& contents) {
    json events = json::array();
    for (const auto& event : contents.events) {
        json entry = {{"start", secondsSinceEpoch(event.startDate)},
                      {"end", secondsSinceEpoch(event.endDate)},
                      {"allDay", event.isAllDay}};
        if (event.title) entry["title"] = *event.title;
        events.push_back(std::move(entry));
    }
    return {{"authorization", nameOf(contents.authorization, statusNames)}, {"grantsAccess", contents.grantsAccess}, {"events", events}};
}

SimulatedEventStore::Contents SimulatedEventStore::contents() const {
    const auto read = file_.read();
    if (!read.document) return {};
    try {
        return fromJson(*read.document);
    } catch (const std::invalid_argument& error) {
        // The warning depends on the changed flag of the read, because this runs for every query
        // and would otherwise repeat itself for the same bad file.
        if (read.changed) log_.warning("{}; read as an empty calendar", error.what());
        return {};
    }
}

EventAuthorizationStatus SimulatedEventStore::authorizationStatus() const { return contents().authorization; }

// The answer is stored in the file as it stands, so its events and any member this program does
// not know stay; a file that cannot be read is never written over, and no access is granted.
void SimulatedEventStore::requestFullAccess(std::function<void(bool granted)> completion) {
    {
        std::lock_guard lock(mutex_);
        ++accessRequests_;
    }
    auto status = EventAuthorizationStatus::notDetermined;
    // The decision is made inside the update, on the document that is about to be stored. Returned
    // text is the reason for refusing the update; nullopt accepts the document, changed or not.
    const auto problem = file_.update([&status](json& document) -> std::optional<std::string> {
        Contents current;
        try {
            current = fromJson(document);
        } catch (const std::invalid_argument& error) {
            return error.what();
        }
        status = current.authorization;
        // An earlier answer stands: with "denied" stored, a request reports false even when
        // grantsAccess is true.
        if (status != EventAuthorizationStatus::notDetermined) return std::nullopt;
        status = current.grantsAccess ? EventAuthorizationStatus::fullAccess : EventAuthorizationStatus::denied;
        document["authorization"] = nameOf(status, statusNames);
        return std::nullopt;
    });
    if (problem) {
        log_.error("calendar access not stored, the file is left as it is: {}", *problem);
        // The update may already have set fullAccess before storing failed. Resetting it keeps the
        // caller from being told of a grant that later reads of the file would not show.
        status = EventAuthorizationStatus::notDetermined;
    }
    // Runs before this method returns and without the mutex held. Only full access counts as
    // granted, so writeOnly reports false.
    if (completion) completion(status == EventAuthorizationStatus::fullAccess);
}

std::vector<CalendarEvent> SimulatedEventStore::events(WallTime start, WallTime end) const {
    const Contents current = contents();
    if (current.authorization != EventAuthorizationStatus::fullAccess) return {};
    std::vector<CalendarEvent> overlapping;
    for (const auto& event : current.events) {
        // The window includes its start and excludes its end. For 100 to 200, an event from 50 to
        // 100 is left out and one from 50 to 101 is kept. The last clause keeps a zero-length
        // event at 100, which the end test alone would drop.
        if (event.startDate < end && (event.endDate > start || event.startDate >= start)) overlapping.push_back(event);
    }
    return overlapping;
}

Subscription SimulatedEventStore::observeChanges(std::function<void()> onChange) {
    return changed_.connect([onChange = std::move(onChange)] { onChange(); });
}

// Leaves signalledGeneration_ alone, so the watch still sees the rewrite as news.
void SimulatedEventStore::write(const Contents& contents) {
    if (auto error = file_.write(toJson(contents))) throw std::runtime_error("calendar file: " + *error);
}

int SimulatedEventStore::accessRequests() const {
    std::lock_guard lock(mutex_);
    return accessRequests_;
}

void SimulatedEventStore::startWatch(SimulatedWatchMode mode) {
    std::weak_ptr<SimulatedEventStore> weak = weak_from_this();
    watch_ = file_.watch(clock_, mode, [weak] {
        auto self = weak.lock();
        if (!self) return false;
        const std::uint64_t generation = self->file_.generation();
        bool changed = false;
        {
            std::lock_guard lock(self->mutex_);
            // Compares and records in one step under the lock, so one generation is signalled
            // once. Several edits between two looks give a single signal.
            changed = std::exchange(self->signalledGeneration_, generation) != generation;
        }
        // Emitted after the lock is released, because an observer that calls accessRequests()
        // would otherwise block on the same mutex.
        if (changed) self->changed_.emit();
        return true;
    });
}

}  // namespace pelmox
