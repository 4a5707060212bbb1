#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Desktop/EventStore.h"

namespace pelmox {

// Answers, for the views, how full the battery will be when the next calendar event begins if
// it keeps draining at the present rate. Owns the application's one event store, which the
// smart top-off adapter shares, so both use one calendar permission.
//
// Safe from any thread: the prediction runs on a background queue, the store's change signal
// on whatever thread notices; the cache is guarded by one lock. Owned through shared_ptr (the
// change observer holds it weakly).
class CalendarService : public std::enable_shared_from_this<CalendarService> {
    struct Passkey {};

public:
    static constexpr Duration cacheTTL = std::chrono::seconds(900);
    static constexpr Duration horizon = std::chrono::hours(8);
    static constexpr const char* untitledEventName = "Upcoming Event";

    struct Prediction {
        std::string eventName;
        WallTime eventTime;
        double predictedPct = 0;

        bool operator==(const Prediction&) const = default;
    };

    // Registers for the store's changes; asks for nothing.
    static std::shared_ptr<CalendarService> create(std::shared_ptr<EventStore> store,
                                                   std::shared_ptr<Clock> clock = Clock::system());
    CalendarService(Passkey, std::shared_ptr<EventStore> store, std::shared_ptr<Clock> clock);

    // None unless the drain rate (percent per hour) is above zero, calendar access is granted
    // (asked for once per process, here) and an event begins within eight hours. The percentage
    // is floored at 0.
    std::optional<Prediction> predictBatteryAtNextEvent(double currentPct, double drainRatePerHour);

    const std::shared_ptr<EventStore>& store() const { return store_; }

private:
    void ensureAccess();
    std::vector<CalendarEvent> upcomingEvents(WallTime now);
    void forgetCache();

    const std::shared_ptr<EventStore> store_;
    const std::shared_ptr<Clock> clock_;
    std::mutex mutex_;
    bool accessRequested_ = false;
    std::vector<CalendarEvent> cachedEvents_;
    std::optional<WallTime> cacheTime_;
    Subscription changeObserver_;
};

}  // namespace pelmox
