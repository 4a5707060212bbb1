/*
 * Predicts the battery level at the next timed event by straight-line drain.
 * predictBatteryAtNextEvent() checks its numbers, has ensureAccess() ask for permission, then
 * picks the first future event from the list that upcomingEvents() caches and a store change
 * invalidates. The mutex is held only for short looks at members, not during calls to the store.
 */
#include "Services/Rules/CalendarService.h"

#include <algorithm>
#include <cmath>

namespace pelmox {

std::shared_ptr<CalendarService> CalendarService::create(std::shared_ptr<EventStore> store,
                                                         std::shared_ptr<Clock> clock) {
    auto service = std::make_shared<CalendarService>(Passkey{}, std::move(store), std::move(clock));
    std::weak_ptr<CalendarService> weak = service;
    service->changeObserver_ = service->store_->observeChanges([weak] {
        if (auto self = weak.lock()) self->forgetCache();
    });
    return service;
}

CalendarService::CalendarService(Passkey, std::shared_ptr<EventStore> store, std::shared_ptr<Clock> clock)
    : store_(std::move(store)), clock_(std::move(clock)) {}

// Clearing the time is enough, because upcomingEvents() does not use the cached list without it.
void CalendarService::forgetCache() {
    std::lock_guard lock(mutex_);
    cacheTime_.reset();
}

void CalendarService::ensureAccess() {
    {
        std::lock_guard lock(mutex_);
        if (accessRequested_) return;
    }
    switch (store_->authorizationStatus()) {
        case EventAuthorizationStatus::notDetermined: {
            {
                std::lock_guard lock(mutex_);
                // Tested again under the lock: two threads may both have passed the first check,
                // and the exchange lets just one of them send the request.
                if (std::exchange(accessRequested_, true)) return;
            }
            store_->requestFullAccess({});
            return;
        }
        case EventAuthorizationStatus::fullAccess:
        case EventAuthorizationStatus::writeOnly:
            return;
        case EventAuthorizationStatus::restricted:
        case EventAuthorizationStatus::denied: {
            std::lock_guard lock(mutex_);
            accessRequested_ = true;
            return;
        }
    }
}

std::vector<CalendarEvent> CalendarService::upcomingEvents(WallTime now) {
    {
        std::lock_guard lock(mutex_);
        // A clock set back to before the cache time makes the list stale; otherwise it could be
        // served far longer than its 900 s.
        if (cacheTime_ && now - *cacheTime_ < cacheTTL && now >= *cacheTime_) return cachedEvents_;
    }
    std::vector<CalendarEvent> events = store_->events(now, now + horizon);
    std::erase_if(events, [](const CalendarEvent& event) { return event.isAllDay; });
    std::stable_sort(events.begin(), events.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.startDate < b.startDate; });
    std::lock_guard lock(mutex_);
    cachedEvents_ = events;
    cacheTime_ = now;
    return events;
}

std::optional<CalendarService::Prediction> CalendarService::predictBatteryAtNextEvent(double currentPct,
                                                                                      double drainRatePerHour) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(drainRatePerHour > 0) || !std::isfinite(drainRatePerHour) || !std::isfinite(currentPct)) return std::nullopt;
    ensureAccess();
    if (store_->authorizationStatus() != EventAuthorizationStatus::fullAccess) return std::nullopt;
    const WallTime now = clock_->now();
    const auto events = upcomingEvents(now);
    // A cached list can hold events that have begun since it was read, so the start is compared
    // with the present time.
    const auto next = std::find_if(events.begin(), events.end(), [now](const CalendarEvent& e) { return e.startDate > now; });
    if (next == events.end()) return std::nullopt;
    const double hours = std::chrono::duration<double>(next->startDate - now).count() / 3600.0;
    if (!(hours > 0 && hours <= 8)) return std::nullopt;
    const std::string name = next->title.value_or(untitledEventName);
    // At 80 % and 10 % per hour, an event in 2.5 hours gives 55 %; at 40 % per hour the result
    // would be -20 and becomes 0.
    return Prediction{name.empty() ? untitledEventName : name, next->startDate,
                      std::max(0.0, currentPct - drainRatePerHour * hours)};
}

}  // namespace pelmox
