/*
 * Gives the rules engine a narrow view of the event store: timed events near the present, and a
 * guarded request for access. Without full access the event list is simply empty.
 */
#include "Services/Rules/CalendarServiceTopOffAdapter.h"

namespace pelmox {

CalendarServiceTopOffAdapter::CalendarServiceTopOffAdapter(std::shared_ptr<EventStore> store,
                                                           std::shared_ptr<Clock> clock,
                                                           std::function<EventAuthorizationStatus()> statusProvider)
    : store_(std::move(store)), clock_(std::move(clock)), statusProvider_(std::move(statusProvider)) {}

EventAuthorizationStatus CalendarServiceTopOffAdapter::status() const {
    return statusProvider_ ? statusProvider_() : store_->authorizationStatus();
}

std::vector<BatteryControlCalendarEvent> CalendarServiceTopOffAdapter::upcomingEvents(int minutes) {
    if (status() != EventAuthorizationStatus::fullAccess) return {};
    const WallTime now = clock_->now();
    const WallTime start = now - lookBack;
    const WallTime end = now + std::chrono::minutes(minutes);
    // Zero or negative minutes give an empty list, not the events of the look-back alone.
    if (end <= now) return {};
    std::vector<BatteryControlCalendarEvent> upcoming;
    for (const auto& event : store_->events(start, end)) {
        // Events already running for more than the look-back are over for this purpose.
        if (event.isAllDay || event.startDate < start) continue;
        // A missing title becomes empty text, which the engine's non-empty search text never
        // matches.
        upcoming.push_back({event.title.value_or(""), event.startDate});
    }
    return upcoming;
}

void CalendarServiceTopOffAdapter::requestAccessIfNeeded() {
    if (accessRequestInFlight_.load()) return;
    if (status() != EventAuthorizationStatus::notDetermined) return;
    // The load above is a quick way out; this exchange decides which of two simultaneous callers
    // sends the request.
    if (accessRequestInFlight_.exchange(true)) return;
    std::weak_ptr<CalendarServiceTopOffAdapter> weak = weak_from_this();
    // The flag is cleared whatever the answer, so a status still undetermined can be asked about
    // again.
    store_->requestFullAccess([weak](bool) {
        if (auto self = weak.lock()) self->accessRequestInFlight_.store(false);
    });
}

}  // namespace pelmox
