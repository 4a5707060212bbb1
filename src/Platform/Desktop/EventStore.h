#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/Signal.h"

namespace pelmox {

enum class EventAuthorizationStatus { notDetermined, restricted, denied, fullAccess, writeOnly };

// One calendar event as the store returns it.
struct CalendarEvent {
    std::optional<std::string> title;
    WallTime startDate;
    WallTime endDate;
    bool isAllDay = false;

    bool operator==(const CalendarEvent&) const = default;
};

// The user's calendars: our stand-in for the system's event store. Implementations are safe
// from any thread.
class EventStore {
public:
    virtual ~EventStore() = default;

    virtual EventAuthorizationStatus authorizationStatus() const = 0;
    // Asks for full access to events; `completion` (any thread) gets whether it was granted.
    virtual void requestFullAccess(std::function<void(bool granted)> completion) = 0;

    // The events of all calendars that overlap [start, end), in the store's order; nothing
    // without full access.
    virtual std::vector<CalendarEvent> events(WallTime start, WallTime end) const = 0;

    // Calls `onChange` whenever the store's contents change, on the thread that notices.
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> onChange) = 0;
};

}  // namespace pelmox
