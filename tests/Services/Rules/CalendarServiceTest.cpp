/*
 * Checks the battery forecast for the next calendar event, the cache of fetched events and the
 * request for calendar access. Most tests write events into a simulated store and ask the service
 * for a prediction, with a virtual clock deciding how far ahead the events are. The simulated
 * store reports a change only once the clock advances, so a write alone leaves cached events in
 * use. A small counting store replaces it where the number of fetches matters.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Simulated/Desktop/SimulatedEventStore.h"
#include "Platform/Simulated/SimulatedMachine.h"
#include "Services/Rules/CalendarService.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

class CalendarServiceTest : public ::testing::Test {
protected:
    // The event lasts one hour, so a start of -10min gives an event that is still in progress.
    CalendarEvent eventIn(Duration fromNow, std::optional<std::string> title = "Flight", bool allDay = false) {
        const WallTime start = clock->now() + fromNow;
        return {std::move(title), start, start + 1h, allDay};
    }

    void setEvents(std::vector<CalendarEvent> events,
                   EventAuthorizationStatus status = EventAuthorizationStatus::fullAccess) {
        SimulatedEventStore::Contents contents;
        contents.authorization = status;
        contents.events = std::move(events);
        store->write(contents);
    }

    test::TempDir dir;
    std::shared_ptr<VirtualClock> clock =
        std::make_shared<VirtualClock>(wallTimeFromSeconds(1'767'225'600));  // whole seconds
    std::shared_ptr<SimulatedEventStore> store = SimulatedEventStore::create(dir.path(), clock);
    std::shared_ptr<CalendarService> service = CalendarService::create(store, clock);
};

TEST_F(CalendarServiceTest, PredictsTheChargeAtTheNextEventFromTheDrainRate) {
    setEvents({eventIn(2h + 30min)});
    const auto prediction = service->predictBatteryAtNextEvent(40, 10);
    ASSERT_TRUE(prediction.has_value());
    EXPECT_EQ(prediction->eventName, "Flight");
    EXPECT_EQ(prediction->eventTime, clock->now() + 2h + 30min);
    // Two and a half hours at 10 percent an hour use 25 points: 40 - 25 = 15.
    EXPECT_DOUBLE_EQ(prediction->predictedPct, 15);
    // 20 - 25 would be -5, so the result is held at zero.
    EXPECT_DOUBLE_EQ(service->predictBatteryAtNextEvent(20, 10)->predictedPct, 0) << "not -5";
}

TEST_F(CalendarServiceTest, PredictsOnlyForARealDrainAndAnEventWithinEightHours) {
    struct Row {
        const char* name;
        std::vector<CalendarEvent> events;
        double drain;
        bool predicted;
    };
    // The starts are fixed when the table is built, yet the clock moves one second per row.
    // Margins of at least a minute around the eight-hour limit keep that from changing a result.
    // The NaN row needs the service to demand a drain above zero: a test for "zero or less" is
    // false for NaN and would let it through.
    const Row rows[] = {
        {"no drain", {eventIn(10min)}, 0, false},
        {"charging", {eventIn(10min)}, -3, false},
        {"not a number", {eventIn(10min)}, std::numeric_limits<double>::quiet_NaN(), false},
        {"nine hours ahead", {eventIn(9h)}, 5, false},
        {"7 h 59 min ahead", {eventIn(7h + 59min)}, 5, true},
        {"in progress only", {eventIn(-10min)}, 5, false},
        {"all-day only", {eventIn(1h, "Holiday", true)}, 5, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setEvents(row.events);
        clock->advance(1s);  // the store's watch reports the new file and the cache is dropped
        EXPECT_EQ(service->predictBatteryAtNextEvent(50, row.drain).has_value(), row.predicted);
    }
}

TEST_F(CalendarServiceTest, UntitledEventsAndTheCacheUntilTheCalendarChanges) {
    setEvents({eventIn(1h, std::nullopt)});
    EXPECT_EQ(service->predictBatteryAtNextEvent(50, 5)->eventName, "Upcoming Event");

    // Written without the watch seeing it: the cached fetch answers for 15 minutes.
    setEvents({eventIn(2h, "Dentist")});
    EXPECT_EQ(service->predictBatteryAtNextEvent(50, 5)->eventName, "Upcoming Event");
    // One second is far too short for the cache to expire, so the new answer can come only from
    // the reported change.
    clock->advance(1s);
    EXPECT_EQ(service->predictBatteryAtNextEvent(50, 5)->eventName, "Dentist") << "a store change drops the cache";
}

// A store that counts its fetches and reports changes only when told to.
class CountingEventStore final : public EventStore {
public:
    EventAuthorizationStatus authorizationStatus() const override { return EventAuthorizationStatus::fullAccess; }
    void requestFullAccess(std::function<void(bool)> completion) override { completion(true); }
    // The requested range is ignored and all stored events are returned, so the test sees only
    // when the service fetches. The counter is mutable because this method is const.
    std::vector<CalendarEvent> events(WallTime, WallTime) const override {
        ++fetches;
        return stored;
    }
    Subscription observeChanges(std::function<void()> onChange) override {
        return changed.connect([onChange] { onChange(); });
    }
    std::vector<CalendarEvent> stored;
    mutable int fetches = 0;
    Signal<> changed;
};

TEST_F(CalendarServiceTest, CachedEventsLastFifteenMinutesOrUntilTheStoreChanges) {
    auto counting = std::make_shared<CountingEventStore>();
    // Three hours ahead leaves the event upcoming and within the eight-hour limit throughout the
    // test.
    counting->stored = {eventIn(3h)};
    auto cached = CalendarService::create(counting, clock);
    ASSERT_TRUE(cached->predictBatteryAtNextEvent(50, 5).has_value());
    clock->advance(10min);
    ASSERT_TRUE(cached->predictBatteryAtNextEvent(50, 5).has_value());
    EXPECT_EQ(counting->fetches, 1) << "ten minutes apart: the same fetch";
    // The fetch is now exactly 15 minutes old, which already counts as expired.
    clock->advance(5min);
    cached->predictBatteryAtNextEvent(50, 5);
    EXPECT_EQ(counting->fetches, 2);
    // The clock stands still, so only the change signal can cause the third fetch.
    counting->changed.emit();
    cached->predictBatteryAtNextEvent(50, 5);
    EXPECT_EQ(counting->fetches, 3);
}

TEST_F(CalendarServiceTest, AsksForAccessOnceAndOnlyWhenNotDetermined) {
    SimulatedEventStore::Contents contents;
    // The status is left at its default, for which the service asks; the store then refuses.
    contents.grantsAccess = false;
    contents.events = {eventIn(1h)};
    store->write(contents);
    EXPECT_FALSE(service->predictBatteryAtNextEvent(50, 5).has_value());
    // The refusal has turned the status into denied, so the second call gives up without asking
    // again.
    EXPECT_FALSE(service->predictBatteryAtNextEvent(50, 5).has_value());
    EXPECT_EQ(store->accessRequests(), 1);
    EXPECT_EQ(store->authorizationStatus(), EventAuthorizationStatus::denied);
}

TEST_F(CalendarServiceTest, GrantedAccessAnswersAtOnce) {
    SimulatedEventStore::Contents contents;
    contents.events = {eventIn(1h)};
    store->write(contents);
    // The call that asks for access also returns the prediction: the simulated store answers
    // during the request, and the service goes on to read the events in the same call.
    EXPECT_TRUE(service->predictBatteryAtNextEvent(50, 5).has_value());
    EXPECT_EQ(store->accessRequests(), 1);
}

}  // namespace
}  // namespace pelmox
