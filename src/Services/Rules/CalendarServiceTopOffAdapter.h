#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Desktop/EventStore.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// An event as the smart top-off rules see it.
struct BatteryControlCalendarEvent {
    std::string title;
    WallTime startDate;

    bool operator==(const BatteryControlCalendarEvent&) const = default;
};

// The calendar as the smart top-off rules engine reaches it.
class BatteryControlCalendarServicing {
public:
    virtual ~BatteryControlCalendarServicing() = default;
    // Events starting from two minutes ago to `minutes` from now, all-day events left out.
    virtual std::vector<BatteryControlCalendarEvent> upcomingEvents(int minutes) = 0;
    virtual void requestAccessIfNeeded() = 0;
};

// The calendar seam over the event store the calendar service owns, so both share one
// permission. Asks for access only while the status is not determined, one request at a time.
// upcomingEvents() runs on the main thread; the access completion may clear its flag from any
// thread. Owned through shared_ptr (the completion holds it weakly).
class CalendarServiceTopOffAdapter final : public BatteryControlCalendarServicing,
                                           public std::enable_shared_from_this<CalendarServiceTopOffAdapter> {
public:
    static constexpr Duration lookBack = std::chrono::seconds(120);

    // `statusProvider` defaults to the store's own status.
    CalendarServiceTopOffAdapter(std::shared_ptr<EventStore> store, std::shared_ptr<Clock> clock = Clock::system(),
                                 std::function<EventAuthorizationStatus()> statusProvider = {});

    std::vector<BatteryControlCalendarEvent> upcomingEvents(int minutes) override;
    void requestAccessIfNeeded() override;

private:
    EventAuthorizationStatus status() const;

    std::shared_ptr<EventStore> store_;
    std::shared_ptr<Clock> clock_;
    std::function<EventAuthorizationStatus()> statusProvider_;
    std::atomic<bool> accessRequestInFlight_{false};
    Logger log_{"com.pelmox.app.batterycontrol", "CalendarServiceTopOffAdapter"};
};

}  // namespace pelmox
