/*
 * Sets up the rule engines in two stages over one simulated Mac. The constructor makes the
 * calendar, the location and the low-power engine, and keeps what the later stage needs.
 * startTopOff() then builds the top-off engine on that same calendar store and location, so it can
 * only follow construction. The calendar, the location and both engines run on the Mac's own
 * clock.
 */
#include "App/Wiring/RuleEngines.h"

#include "Platform/Simulated/Desktop/SimulatedEventStore.h"
#include "Platform/Simulated/Desktop/SimulatedLocationMonitoring.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {

RuleEngines::RuleEngines(const std::shared_ptr<SimulatedMac>& mac, const std::shared_ptr<MainQueue>& mainQueue,
                         SettingsManager& settings, UserDefaults& defaults, std::shared_ptr<Notifier> notifier,
                         NotificationCenter& notifications, std::shared_ptr<AppLaunchSource> launches)
    : mac_(mac), mainQueue_(mainQueue), settings_(settings), defaults_(defaults), notifications_(notifications) {
    const auto clock = mac->clock();
    calendar_ = CalendarService::create(SimulatedEventStore::create(mac->directory(), clock, mac->watchMode()), clock);
    location_ = SimulatedLocationMonitoring::create(mac->directory(), clock, mac->watchMode());

    LowPowerRulesEngine::Inputs lowPowerInputs;
    lowPowerInputs.settings = &settings;
    lowPowerInputs.defaults = &defaults;
    lowPowerInputs.mainQueue = mainQueue;
    // Both are by-value parameters handed on here, so they are empty for the rest of the
    // constructor.
    lowPowerInputs.notifier = std::move(notifier);
    lowPowerInputs.launches = std::move(launches);
    lowPowerInputs.clock = clock;
    lowPower_ = LowPowerRulesEngine::create(std::move(lowPowerInputs));
}

void RuleEngines::startTopOff() {
    const auto clock = mac_->clock();
    BatteryControlRulesEngine::Inputs topOffInputs;
    // The engine is given a publisher mapped from the settings, not a one-time copy of the rule
    // list.
    topOffInputs.rules = ValuePublisher<std::vector<TopOffRule>>::fromPublished(
        settings_.settings, [](const PelmoxSettings& s) { return s.smartTopOffRules; });
    topOffInputs.calendar = std::make_shared<CalendarServiceTopOffAdapter>(calendar_->store(), clock);
    topOffInputs.location = location_;
    topOffInputs.defaults = &defaults_;
    topOffInputs.mainQueue = mainQueue_;
    topOffInputs.clock = clock;
    topOffInputs.notifications = &notifications_;
    topOff_ = BatteryControlRulesEngine::create(std::move(topOffInputs));
    // Connected before start(), so a rule that fires during start() is logged too. As the last
    // member, firings_ is destroyed before the engine and the logger its handler uses.
    firings_ = topOff_->topOffFires.connect([this](const TopOffRule& rule) {
        log_.notice("top-off rule fired: {}", rule.displayLabel());
    });
    topOff_->start();
}

}  // namespace pelmox
