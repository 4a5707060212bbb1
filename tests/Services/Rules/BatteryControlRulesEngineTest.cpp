/*
 * Drives the rules engine with simulated calendar and location files, a virtual clock and a main
 * queue that runs only when pumped. Rules arrive through a subject, calendar polls come from a
 * test signal or the engine's own timer, and firings are collected from topOffFires. A change to a
 * file is noticed only when the clock advances and its watch runs, whereas a poll reads the
 * calendar directly. Tests therefore choose between settle(), poll() and setRules() depending on
 * which path they want to exercise.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Desktop/WorkspaceNotifications.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Simulated/Desktop/SimulatedEventStore.h"
#include "Platform/Simulated/Desktop/SimulatedLocationMonitoring.h"
#include "Platform/Simulated/SimulatedMachine.h"
#include "Services/Rules/BatteryControlRulesEngine.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

constexpr double officeLatitude = 52.5200;
constexpr double officeLongitude = 13.4050;

// The engine over the simulated calendar and location files, as the application builds it.
class BatteryControlRulesEngineTest : public ::testing::Test {
protected:
    // Calendar and location get a known state before the engine exists: access granted, no events
    // and no position. A test therefore starts without firings.
    void SetUp() override {
        writeCalendar({}, EventAuthorizationStatus::fullAccess);
        moveTo(std::nullopt, LocationAuthorizationStatus::authorizedAlways);
        auto inputs = inputsFor(rules.publisher());
        // The engine's minute timer is replaced by the ticks signal, so the calendar is polled on
        // a tick only when a test emits one.
        inputs.pollingTicks = [this](std::function<void()> tick) {
            return ticks.connect([tick](const int&) { tick(); });
        };
        engine = BatteryControlRulesEngine::create(std::move(inputs));
        // Connected before start(), so a firing during start-up would be recorded as well.
        fired = engine->topOffFires.connect([this](const TopOffRule& rule) { firings.push_back(rule); });
        engine->start();
        settle();
    }

    // The polling source is left unset, so an engine built from these inputs alone uses its own
    // timer.
    BatteryControlRulesEngine::Inputs inputsFor(ValuePublisher<std::vector<TopOffRule>> list) {
        BatteryControlRulesEngine::Inputs inputs;
        inputs.rules = std::move(list);
        inputs.calendar = std::make_shared<CalendarServiceTopOffAdapter>(store, clock);
        inputs.location = location;
        // Defaults and notification center are passed as plain pointers, so both must outlive the
        // engine. They are declared before it and therefore destroyed after it.
        inputs.defaults = &defaults;
        inputs.mainQueue = mainQueue;
        inputs.clock = clock;
        inputs.notifications = &center;
        return inputs;
    }

    // Lets a file change travel all the way: the clock step runs the watch, the first pump
    // delivers its work, and the second covers work queued meanwhile.
    void settle() {
        clock->advance(1s);  // the simulated files' watch
        mainQueue->pump();
        mainQueue->pump();
    }

    // Time stands still here, so file watches do not run and only the tick can cause a firing.
    void poll() {
        ticks.emit(0);
        mainQueue->pump();
    }

    void writeCalendar(std::vector<CalendarEvent> events, EventAuthorizationStatus status) {
        SimulatedEventStore::Contents contents;
        contents.authorization = status;
        contents.events = std::move(events);
        store->write(contents);
    }

    // The start is relative to the clock at the time of the call. Earlier events are kept, but the
    // status goes back to full access, so a test that needs another one must write it afterwards.
    void addEvent(const std::string& title, Duration fromNow, bool allDay = false) {
        calendarEvents.push_back({title, clock->now() + fromNow, clock->now() + fromNow + 30min, allDay});
        writeCalendar(calendarEvents, EventAuthorizationStatus::fullAccess);
    }

    // Without a position both coordinates stay unset. The status is written on each call and
    // defaults to authorized, so a denied state has to be passed again with every move.
    void moveTo(std::optional<std::pair<double, double>> position,
                LocationAuthorizationStatus status = LocationAuthorizationStatus::authorizedAlways) {
        SimulatedLocationMonitoring::Contents contents;
        contents.authorization = status;
        if (position) {
            contents.latitude = position->first;
            contents.longitude = position->second;
        }
        location->write(contents);
    }

    // Replaces the whole list, since the engine works out for itself which rules came and went.
    // The clock does not move.
    void setRules(std::vector<TopOffRule> list) {
        rules.send(std::move(list));
        mainQueue->pump();
        mainQueue->pump();
    }

    // Each call draws a new random id by default, and cooldowns are kept by id. A test that needs
    // the same rule twice must hold on to the object.
    static TopOffRule calendarRule(const std::string& text, std::int64_t lead, UUID id = UUID::random()) {
        return TopOffRule::Calendar{id, text, lead};
    }
    static TopOffRule placeRule(double radius, UUID id = UUID::random()) {
        return TopOffRule::Geofence{id, officeLatitude, officeLongitude, radius, "Office"};
    }

    // Declared first because the simulated stores and the defaults keep their files in it; it is
    // thus also removed last.
    test::TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(wallTimeFromSeconds(1'767'225'600));
    std::shared_ptr<SimulatedEventStore> store = SimulatedEventStore::create(dir.path(), clock);
    std::shared_ptr<SimulatedLocationMonitoring> location = SimulatedLocationMonitoring::create(dir.path(), clock);
    UserDefaults defaults{dir / "defaults.json"};
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    NotificationCenter center;
    Signal<int> ticks;
    CurrentValueSubject<std::vector<TopOffRule>> rules{{}};
    std::vector<CalendarEvent> calendarEvents;
    std::shared_ptr<BatteryControlRulesEngine> engine;
    Subscription fired;
    std::vector<TopOffRule> firings;
};

TEST_F(BatteryControlRulesEngineTest, CalendarRuleFiresOnceAheadOfAMatchingEventPerSixHours) {
    const auto rule = calendarRule("standup", 15);
    setRules({rule});
    addEvent("Team STANDUP", 10min);
    // This event lies within the 15 minutes too, so only the text can rule it out.
    addEvent("Lunch", 5min);
    poll();
    ASSERT_EQ(firings.size(), 1u) << "any letter case";
    EXPECT_EQ(firings[0], rule);

    // Wall time alone: the cooldown counts dates, and the files' watch need not run for hours.
    clock->setWallTime(clock->now() + 1h);
    // The new event is again 10 minutes ahead and matches, which leaves the cooldown as the only
    // thing that can hold the rule back.
    addEvent("Second standup", 10min);
    poll();
    EXPECT_EQ(firings.size(), 1u) << "cooling down for six hours";
    // One hour plus five is exactly six since the firing, and that already ends the cooldown.
    clock->setWallTime(clock->now() + 5h);
    addEvent("Third standup", 10min);
    poll();
    EXPECT_EQ(firings.size(), 2u);
}

TEST_F(BatteryControlRulesEngineTest, OnlyEventsWithinTheWindowCount) {
    struct Row {
        const char* name;
        Duration startsIn;
        bool allDay;
        bool fires;
    };
    // With a lead of 15 minutes, 14 is inside and 16 outside. An event that has just begun still
    // counts after 90 seconds but no longer after three minutes.
    const Row rows[] = {
        {"started 90 s ago", -90s, false, true},
        {"started 3 min ago", -3min, false, false},
        {"in 14 min", 14min, false, true},
        {"in 16 min", 16min, false, false},
        {"all-day", 5min, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        firings.clear();
        // This empties only the test's own list. The store holds the previous row's event until
        // addEvent writes again, so the rows rely on setRules() not polling the calendar.
        calendarEvents.clear();
        setRules({calendarRule("flight", 15)});  // a new rule each row: no cooldown
        addEvent("Flight home", row.startsIn, row.allDay);
        poll();
        EXPECT_EQ(firings.size(), row.fires ? 1u : 0u);
    }
}

TEST_F(BatteryControlRulesEngineTest, RemovingARuleDeletesItsCooldownSoItCanFireAgainAtOnce) {
    const auto rule = calendarRule("flight", 30);
    const auto other = calendarRule("dentist", 30);
    setRules({rule, other});
    addEvent("Flight", 10min);
    poll();
    ASSERT_EQ(firings.size(), 1u);
    // The cooldown is stored in the user defaults under a key made from the rule's id, so the test
    // can watch it appear and vanish.
    const auto key = BatteryControlRulesEngine::cooldownKey(rule.id());
    ASSERT_TRUE(defaults.value(key).has_value());

    // Removed rules must be found by id: comparing positions would take this swap for a removal
    // and wipe the cooldown.
    setRules({other, rule});  // only the order changed
    poll();
    EXPECT_EQ(firings.size(), 1u) << "the cooldown stays";

    setRules({other});
    EXPECT_FALSE(defaults.value(key).has_value());
    // The same rule returns with the same id and no time has passed, so a second firing is
    // possible only because its stored date was deleted.
    setRules({other, rule});
    poll();
    EXPECT_EQ(firings.size(), 2u);
}

TEST_F(BatteryControlRulesEngineTest, ClockSetBackBeforeAFiringEndsTheCooldown) {
    // The long lead is needed later: once the clock is an hour back, the event is 70 minutes
    // ahead, which a lead of 30 would miss.
    setRules({calendarRule("flight", 120)});
    addEvent("Flight", 10min);
    poll();
    ASSERT_EQ(firings.size(), 1u);
    // The stored firing now lies in the future. Waiting until six hours after it would block the
    // rule for seven hours, so a negative age ends the cooldown.
    clock->setWallTime(clock->now() - 1h);
    poll();
    EXPECT_EQ(firings.size(), 2u);
}

TEST_F(BatteryControlRulesEngineTest, WithoutCalendarAccessNothingFiresAndNothingMoreIsAsked) {
    writeCalendar({}, EventAuthorizationStatus::notDetermined);
    SimulatedEventStore::Contents contents;
    // The refusal must be in place before the rule arrives, because the arrival of a calendar rule
    // already triggers the request.
    contents.grantsAccess = false;
    store->write(contents);
    setRules({calendarRule("flight", 30)});
    EXPECT_EQ(store->accessRequests(), 1) << "asked while not determined";
    addEvent("Flight", 10min);
    // addEvent has just restored full access, so the denial is written again before the poll.
    writeCalendar(calendarEvents, EventAuthorizationStatus::denied);
    poll();
    // New calendar rules would be a reason to ask, but the status is no longer undetermined, so
    // the request count stays at one.
    setRules({calendarRule("flight", 30), calendarRule("train", 30)});
    poll();
    EXPECT_TRUE(firings.empty());
    EXPECT_EQ(store->accessRequests(), 1);
}

TEST_F(BatteryControlRulesEngineTest, PlaceRuleFiresOnceWhenAlreadyInsideAndNotAgainWithinSixHours) {
    moveTo(std::pair{officeLatitude, officeLongitude + 0.0005});  // about 34 m east
    // The position has to be known before the rule is added; otherwise the firing could come from
    // an entry instead of the state request.
    settle();
    const auto rule = placeRule(150);
    setRules({rule});
    ASSERT_EQ(firings.size(), 1u) << "the state request finds the Mac inside";
    // Regions are registered under the rule's id, which is how a region event finds its way back
    // to the rule.
    EXPECT_EQ(location->monitoredRegions().at(rule.id().uuidString()).radiusMeters, 150);

    // About 11 km away, so coming back afterwards is a real entry into the region.
    moveTo(std::pair{officeLatitude + 0.1, officeLongitude});
    settle();
    moveTo(std::pair{officeLatitude, officeLongitude});
    settle();
    EXPECT_EQ(firings.size(), 1u) << "entering again within six hours";
    clock->setWallTime(clock->now() + 6h);
    moveTo(std::pair{officeLatitude + 0.1, officeLongitude});
    settle();
    moveTo(std::pair{officeLatitude, officeLongitude});
    settle();
    EXPECT_EQ(firings.size(), 2u) << "an entry after the cooldown";
}

TEST_F(BatteryControlRulesEngineTest, SmallRadiusIsMonitoredAtOneHundredMetres) {
    const auto rule = placeRule(50);
    setRules({rule});
    // The radius of 50 is raised to 100. No position has been set yet, so adding the rule fires
    // nothing.
    EXPECT_EQ(location->monitoredRegions().at(rule.id().uuidString()).radiusMeters, 100);
    moveTo(std::pair{officeLatitude, officeLongitude + 0.001});  // about 68 m: inside 100 m
    settle();
    // About 68 m is outside the radius the rule asked for, so this firing comes from the raised
    // one.
    EXPECT_EQ(firings.size(), 1u);
}

TEST_F(BatteryControlRulesEngineTest, RevokedLocationPermissionStopsEveryRegion) {
    setRules({placeRule(200), placeRule(300)});
    ASSERT_EQ(location->monitoredRegions().size(), 2u);
    moveTo(std::nullopt, LocationAuthorizationStatus::denied);
    settle();
    EXPECT_TRUE(location->monitoredRegions().empty());
    // A move right into the centre would fire if a region or the rule itself were still active.
    moveTo(std::pair{officeLatitude, officeLongitude}, LocationAuthorizationStatus::denied);
    settle();
    EXPECT_TRUE(firings.empty());
}

TEST_F(BatteryControlRulesEngineTest, LocationPermissionIsAskedOnlyForPlaceRulesWhileNotDetermined) {
    moveTo(std::nullopt, LocationAuthorizationStatus::notDetermined);
    settle();
    setRules({calendarRule("flight", 30)});
    EXPECT_EQ(location->authorizationStatus(), LocationAuthorizationStatus::notDetermined);
    // The first place rule triggers the request, the simulation grants it, and the region is
    // registered without a further call.
    setRules({placeRule(200)});
    EXPECT_EQ(location->authorizationStatus(), LocationAuthorizationStatus::authorizedAlways);
    EXPECT_EQ(location->monitoredRegions().size(), 1u);
}

TEST_F(BatteryControlRulesEngineTest, WakeCatchUpPollsTheCalendarAndAsksForRegionStates) {
    setRules({calendarRule("flight", 30), placeRule(200)});
    addEvent("Flight", 20min);
    center.post(WorkspaceNotification::didWake);
    mainQueue->pump();
    mainQueue->pump();
    // The place rule has not fired yet, since no position is known.
    EXPECT_EQ(firings.size(), 1u) << "the calendar, without a timer tick";
    // Moved while asleep (no watch ran): the state request finds the Mac inside.
    moveTo(std::pair{officeLatitude, officeLongitude});
    center.post(WorkspaceNotification::didWake);
    mainQueue->pump();
    mainQueue->pump();
    // The calendar rule is still cooling down, so the second firing belongs to the place rule.
    EXPECT_EQ(firings.size(), 2u);
}

TEST_F(BatteryControlRulesEngineTest, DefaultTimerPollsEveryMinuteOnTheMainThread) {
    CurrentValueSubject<std::vector<TopOffRule>> own{{calendarRule("flight", 30)}};
    // This second engine has its own rule list and no polling source, so it runs on the built-in
    // timer. The fixture's engine has no rules and stays quiet.
    auto timed = BatteryControlRulesEngine::create(inputsFor(own.publisher()));
    int fires = 0;
    auto subscription = timed->topOffFires.connect([&](const TopOffRule&) { ++fires; });
    timed->start();
    addEvent("Flight", 20min);
    clock->advance(59s);
    mainQueue->pump();
    EXPECT_EQ(fires, 0);
    clock->advance(1s);
    // The timer hands its poll to the main queue, possibly from another thread, so the test waits
    // for it, for at most five seconds of real time, before pumping.
    ASSERT_TRUE(mainQueue->waitForWork(5s));
    mainQueue->pump();
    EXPECT_EQ(fires, 1);
}

TEST_F(BatteryControlRulesEngineTest, DefaultTimerRunsOnlyWhileACalendarRuleExists) {
    // Without a calendar rule there is nothing to poll, so no minute timer wakes the main thread.
    CurrentValueSubject<std::vector<TopOffRule>> own{{}};
    auto timed = BatteryControlRulesEngine::create(inputsFor(own.publisher()));
    int fires = 0;
    auto subscription = timed->topOffFires.connect([&](const TopOffRule&) { ++fires; });
    // The fixture shares this clock and may have deadlines of its own on it, so the test compares
    // with a count taken before start() and not with zero.
    const std::size_t deadlines = clock->pendingCount();
    timed->start();
    mainQueue->pump();
    EXPECT_EQ(clock->pendingCount(), deadlines) << "no timer without a calendar rule";
    // The list changes after start(), so the engine must start the timer on an update and not only
    // when it begins.
    own.send({calendarRule("flight", 30)});
    mainQueue->pump();
    addEvent("Flight", 20min);
    clock->advance(60s);
    ASSERT_TRUE(mainQueue->waitForWork(5s));
    mainQueue->pump();
    EXPECT_EQ(fires, 1) << "the first calendar rule starts the timer";
}

}  // namespace
}  // namespace pelmox
