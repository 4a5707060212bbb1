#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Models/Settings/TopOffRule.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/CurrentValueSubject.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Desktop/LocationMonitoring.h"
#include "Platform/Logging/Logger.h"
#include "Services/Rules/CalendarServiceTopOffAdapter.h"
#include "Utilities/RepeatingTicker.h"

namespace pelmox {

class UserDefaults;

// Turns the user's smart top-off rules into firings: a calendar rule fires when an event whose
// title contains its text (any letter case) starts within its lead time, a place rule when the
// Mac enters its circle (or is found inside it). Each firing goes out on topOffFires and puts
// the rule on a six-hour cooldown kept in the user defaults; the engine never talks to the
// helper itself.
//
// Main thread only: the rules publisher delivers there, polling ticks and the wake
// notification are handed there, and every location callback is posted there. Owned through
// shared_ptr; everything it registers holds it weakly. `defaults` must outlive it.
class BatteryControlRulesEngine : public std::enable_shared_from_this<BatteryControlRulesEngine> {
    struct Passkey {};

public:
    static constexpr const char* cooldownKeyPrefix = "BatteryControlRulesEngine.cooldown.";
    static constexpr Duration cooldown = std::chrono::hours(6);
    static constexpr Duration pollInterval = std::chrono::seconds(60);
    static constexpr double minimumRadiusMeters = 100.0;
    static constexpr int maximumWindowMinutes = 1440;

    // Calls its argument once per polling tick until the subscription ends.
    using Ticks = std::function<Subscription(std::function<void()>)>;

    struct Inputs {
        ValuePublisher<std::vector<TopOffRule>> rules;  // the current list at once, then each change
        std::shared_ptr<BatteryControlCalendarServicing> calendar;
        std::shared_ptr<LocationMonitoring> location;
        UserDefaults* defaults = nullptr;
        std::shared_ptr<MainQueue> mainQueue;
        std::shared_ptr<Clock> clock = Clock::system();
        Ticks pollingTicks;  // empty: a timer every pollInterval on the main thread while a calendar rule exists
        NotificationCenter* notifications = &NotificationCenter::shared();
    };

    // Installs the location callbacks; nothing runs before start().
    static std::shared_ptr<BatteryControlRulesEngine> create(Inputs inputs);
    BatteryControlRulesEngine(Passkey, Inputs inputs);

    // Subscribes to the rules, the polling ticks and the wake notification; later calls do
    // nothing.
    void start();

    // Each fired rule, on the main thread.
    Signal<TopOffRule> topOffFires;

    static std::string cooldownKey(const UUID& id);

private:
    void installLocationCallbacks();
    void postToMain(std::function<void(BatteryControlRulesEngine&)> work);
    void applyRules(const std::vector<TopOffRule>& rules);
    void reconcileGeofences(const std::vector<TopOffRule>& rules);
    void runMinuteTimer(bool wanted);
    void handleRegionEntry(const std::string& identifier);
    void pollCalendarRules();
    void wakeCatchUp();
    bool isOnCooldown(const TopOffRule& rule) const;
    void fire(const TopOffRule& rule);
    bool authorizedAlways() const;

    Inputs inputs_;
    Logger log_{"com.pelmox.app.batterycontrol", "BatteryControlRulesEngine"};
    std::vector<TopOffRule> currentRules_;
    std::map<UUID, CircularRegion> monitoredRegions_;
    std::vector<Subscription> subscriptions_;
    std::unique_ptr<RepeatingTicker> ticker_;
    bool started_ = false;
};

}  // namespace pelmox
