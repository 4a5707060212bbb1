#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Desktop/EventStore.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/SimulatedJsonFile.h"

namespace pelmox {

// The simulated Mac's calendars: "calendar.json" in its directory, which a person may edit
// while the program runs:
// {"authorization": "fullAccess", "grantsAccess": true,
//  "events": [{"title": "Flight", "start": 1767261600, "end": 1767268800, "allDay": false}]}
// Times are seconds since 1970. "authorization" is notDetermined, restricted, denied,
// fullAccess or writeOnly (default notDetermined); a request for access while notDetermined
// stores fullAccess when "grantsAccess" (default true) holds, else denied, in the file as it
// stands. A missing file is an empty calendar; a file that cannot be read (not JSON, or a member
// that is wrong) is logged, read as one and never written over: a request then grants nothing.
//
// Changes to the file are looked for as the watch mode says (SimulatedJsonFile::watch: every
// second of the clock, or when the folder changes); observers run on the clock's timer thread
// (inside VirtualClock::advance in tests). Thread-safe; owned through shared_ptr.
class SimulatedEventStore final : public EventStore, public std::enable_shared_from_this<SimulatedEventStore> {
    struct Passkey {};

public:
    static constexpr const char* fileName = "calendar.json";

    static std::shared_ptr<SimulatedEventStore> create(const std::filesystem::path& directory,
                                                       std::shared_ptr<Clock> clock,
                                                       SimulatedWatchMode watchMode = SimulatedWatchMode::everySecond);
    SimulatedEventStore(Passkey, const std::filesystem::path& directory, std::shared_ptr<Clock> clock);

    EventAuthorizationStatus authorizationStatus() const override;
    void requestFullAccess(std::function<void(bool granted)> completion) override;
    std::vector<CalendarEvent> events(WallTime start, WallTime end) const override;
    [[nodiscard]] Subscription observeChanges(std::function<void()> onChange) override;

    struct Contents {
        EventAuthorizationStatus authorization = EventAuthorizationStatus::notDetermined;
        bool grantsAccess = true;
        std::vector<CalendarEvent> events;
    };
    // Throws std::invalid_argument naming the member that is wrong.
    static Contents fromJson(const nlohmann::json& document);
    static nlohmann::json toJson(const Contents& contents);

    // Rewrites the file (tests, developer tools), which observers hear about at the next watch;
    // throws std::runtime_error when it cannot.
    void write(const Contents& contents);
    int accessRequests() const;

private:
    Contents contents() const;
    void startWatch(SimulatedWatchMode mode);

    mutable SimulatedJsonFile file_;
    std::shared_ptr<WakeableRepetition> watch_;  // onEvents
    const std::shared_ptr<Clock> clock_;
    Logger log_{"com.pelmox.sim", "SimulatedEventStore"};
    mutable std::mutex mutex_;
    int accessRequests_ = 0;
    std::uint64_t signalledGeneration_ = 0;
    Signal<> changed_;
};

}  // namespace pelmox
