/*
 * Decides when a smart top-off rule fires. New rule lists go through applyRules(), which brings
 * cooldowns, the poll timer and the monitored regions into line with them. From then on calendar
 * polls and region entries are two separate paths that both ask isOnCooldown() and end in fire().
 * State is kept without a lock, so location callbacks and the wake notification reach it through
 * postToMain().
 */
#include "Services/Rules/BatteryControlRulesEngine.h"

#include <algorithm>
#include <set>

#include "Models/JSONCoding.h"
#include "Models/TextCase.h"
#include "Models/TextTrimming.h"
#include "Platform/Desktop/WorkspaceNotifications.h"
#include "Platform/Files/UserDefaults.h"

namespace pelmox {
namespace {

bool regionsEquivalent(const CircularRegion& a, const CircularRegion& b) {
    return a.latitude == b.latitude && a.longitude == b.longitude && a.radiusMeters == b.radiusMeters;
}

}  // namespace

// Done in two steps because weak_from_this() yields an empty pointer until a shared_ptr owns the
// engine; callbacks installed from the constructor would never reach it.
std::shared_ptr<BatteryControlRulesEngine> BatteryControlRulesEngine::create(Inputs inputs) {
    auto engine = std::make_shared<BatteryControlRulesEngine>(Passkey{}, std::move(inputs));
    engine->installLocationCallbacks();
    return engine;
}

BatteryControlRulesEngine::BatteryControlRulesEngine(Passkey, Inputs inputs) : inputs_(std::move(inputs)) {}

std::string BatteryControlRulesEngine::cooldownKey(const UUID& id) { return cooldownKeyPrefix + id.uuidString(); }

// The weak pointer is locked only when the work runs, so a queued task neither keeps the engine
// alive nor touches one that was destroyed in the meantime.
void BatteryControlRulesEngine::postToMain(std::function<void(BatteryControlRulesEngine&)> work) {
    std::weak_ptr<BatteryControlRulesEngine> weak = weak_from_this();
    inputs_.mainQueue->post([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

void BatteryControlRulesEngine::installLocationCallbacks() {
    std::weak_ptr<BatteryControlRulesEngine> weak = weak_from_this();
    LocationMonitoring::Callbacks callbacks;
    callbacks.onRegionEntry = [weak](const std::string& identifier) {
        if (auto self = weak.lock()) self->postToMain([identifier](auto& engine) { engine.handleRegionEntry(identifier); });
    };
    // Permission may be granted or withdrawn long after the rules arrived; reconciling the same
    // list again then starts or stops the monitoring.
    callbacks.onAuthorizationChange = [weak](LocationAuthorizationStatus) {
        if (auto self = weak.lock()) self->postToMain([](auto& engine) { engine.reconcileGeofences(engine.currentRules_); });
    };
    // The answer to requestState() covers a Mac that is already in the circle when monitoring
    // starts. If a real entry arrives as well, the cooldown set by the first firing stops the
    // second.
    callbacks.onDetermineState = [weak](const std::string& identifier, RegionState state) {
        if (state != RegionState::inside) return;
        if (auto self = weak.lock()) {
            self->postToMain([identifier](auto& engine) {
                engine.log_.notice("requestState inside id={} — synthetic entry", identifier);
                engine.handleRegionEntry(identifier);
            });
        }
    };
    callbacks.onMonitoringFailed = [weak](const std::optional<std::string>& identifier) {
        if (auto self = weak.lock()) self->log_.error("region monitoring failed id={}", identifier.value_or("nil"));
    };
    inputs_.location->setCallbacks(std::move(callbacks));
}

void BatteryControlRulesEngine::start() {
    if (std::exchange(started_, true)) return;
    std::weak_ptr<BatteryControlRulesEngine> weak = weak_from_this();
    // Shared, so that each copy of the callback sees the same last list. It starts as none rather
    // than as an empty list, so even an empty first list counts as a change and is applied.
    auto lastRules = std::make_shared<std::optional<std::vector<TopOffRule>>>();
    subscriptions_.push_back(inputs_.rules.subscribe([weak, lastRules](const std::vector<TopOffRule>& rules) {
        if (*lastRules == rules) return;
        *lastRules = rules;
        if (auto self = weak.lock()) self->applyRules(rules);
    }));
    if (inputs_.pollingTicks) {
        subscriptions_.push_back(inputs_.pollingTicks([weak] {
            if (auto self = weak.lock()) self->pollCalendarRules();
        }));
    }
    subscriptions_.push_back(inputs_.notifications->addObserver(WorkspaceNotification::didWake, [weak](const Notification&) {
        if (auto self = weak.lock()) self->postToMain([](auto& engine) { engine.wakeCatchUp(); });
    }));
}

// The loop needs the old list, so currentRules_ is replaced only after it. On the first call the
// old list is empty, which leaves cooldowns stored by an earlier run in force.
void BatteryControlRulesEngine::applyRules(const std::vector<TopOffRule>& rules) {
    std::set<UUID> kept;
    for (const auto& rule : rules) kept.insert(rule.id());
    for (const auto& old : currentRules_) {
        // A rule that leaves the list forgets its cooldown: added again, it may fire at once.
        if (!kept.contains(old.id())) inputs_.defaults->remove(cooldownKey(old.id()));
    }
    currentRules_ = rules;
    const auto has = [&](TopOffRule::Kind kind) {
        return std::any_of(rules.begin(), rules.end(), [kind](const TopOffRule& r) { return r.kind() == kind; });
    };
    runMinuteTimer(has(TopOffRule::Kind::calendar));
    if (has(TopOffRule::Kind::calendar)) inputs_.calendar->requestAccessIfNeeded();
    if (has(TopOffRule::Kind::geofence) &&
        inputs_.location->authorizationStatus() == LocationAuthorizationStatus::notDetermined) {
        inputs_.location->requestAlwaysAuthorization();
    }
    // Also runs while the permission is still undecided: nothing is monitored then, and
    // onAuthorizationChange repeats the call once there is an answer.
    reconcileGeofences(rules);
}

void BatteryControlRulesEngine::runMinuteTimer(bool wanted) {
    // Only calendar rules are polled, so without one the main thread is not woken every minute.
    if (inputs_.pollingTicks || !wanted) {
        ticker_.reset();
        return;
    }
    // A running ticker is kept, so editing rules does not restart its interval.
    if (ticker_) return;
    ticker_ = std::make_unique<RepeatingTicker>(inputs_.mainQueue, inputs_.clock);
    ticker_->start(pollInterval, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->pollCalendarRules();
    });
}

bool BatteryControlRulesEngine::authorizedAlways() const {
    return inputs_.location->authorizationStatus() == LocationAuthorizationStatus::authorizedAlways;
}

// Works out the wanted circles, stops those that are gone or different, then starts the missing
// ones. A changed circle is erased in the first pass and so counts as new in the second. Unchanged
// circles are left alone; otherwise each edit of any rule would request their state again. Without
// the "always" permission nothing is wanted, so all monitoring stops.
void BatteryControlRulesEngine::reconcileGeofences(const std::vector<TopOffRule>& rules) {
    std::map<UUID, CircularRegion> desired;
    if (authorizedAlways()) {
        for (const auto& rule : rules) {
            const auto* place = rule.geofence();
            if (place == nullptr) continue;
            // The id doubles as the region's identifier, which handleRegionEntry() parses back to
            // find the rule. A radius of 40 m is raised to 100 m; 250 m stays.
            desired[place->id] = CircularRegion{place->id.uuidString(), place->latitude, place->longitude,
                                                std::max(place->radiusMeters, minimumRadiusMeters), true, false};
        }
    }
    for (auto it = monitoredRegions_.begin(); it != monitoredRegions_.end();) {
        auto wanted = desired.find(it->first);
        if (wanted != desired.end() && regionsEquivalent(wanted->second, it->second)) {
            ++it;
            continue;
        }
        inputs_.location->stopMonitoring(it->second);
        it = monitoredRegions_.erase(it);
    }
    for (const auto& [id, region] : desired) {
        if (monitoredRegions_.contains(id)) continue;
        inputs_.location->startMonitoring(region);
        inputs_.location->requestState(region);
        monitoredRegions_.emplace(id, region);
    }
}

// Runs some time after the callback, so permission and rule are looked up afresh: either may have
// gone while the task was queued.
void BatteryControlRulesEngine::handleRegionEntry(const std::string& identifier) {
    if (!authorizedAlways()) return;
    const auto id = UUID::fromString(identifier);
    if (!id) return;
    const auto rule = std::find_if(currentRules_.begin(), currentRules_.end(),
                                   [&](const TopOffRule& r) { return r.id() == *id; });
    if (rule == currentRules_.end() || isOnCooldown(*rule)) return;
    fire(*rule);
}

void BatteryControlRulesEngine::pollCalendarRules() {
    // A copy: a subscriber of topOffFires may change the rules.
    const std::vector<TopOffRule> rules = currentRules_;
    for (const auto& rule : rules) {
        const auto* calendar = rule.calendar();
        if (calendar == nullptr) continue;
        const std::string needle = asciiLowercased(trimmedWhitespaceAndNewlines(calendar->eventTitleSubstring));
        // An empty needle would be found in every title, so a text of nothing but whitespace
        // disables the rule.
        if (needle.empty() || calendar->leadMinutes < 1) continue;
        // Capped while still 64 bits wide, so the narrowing cannot overflow: a lead of 2000
        // minutes becomes 1440, one day.
        const int window = static_cast<int>(std::min<std::int64_t>(calendar->leadMinutes, maximumWindowMinutes));
        for (const auto& event : inputs_.calendar->upcomingEvents(window)) {
            if (asciiLowercased(event.title).find(needle) == std::string::npos) continue;
            // The first matching event settles the rule for this poll, whether it fires or is held
            // back; the break skips later matches.
            if (!isOnCooldown(rule)) fire(rule);
            break;
        }
    }
}

// Checks at once instead of waiting for the next tick. The region answers return through
// onDetermineState, so a place reached during sleep can still fire its rule.
void BatteryControlRulesEngine::wakeCatchUp() {
    log_.notice("system woke — running catch-up calendar poll + geofence state re-check");
    pollCalendarRules();
    for (const auto& [id, region] : monitoredRegions_) inputs_.location->requestState(region);
}

// Uses wall time, since the stored date has to keep its meaning across restarts. A missing or
// undecodable date counts as no cooldown, so damaged defaults cannot block a rule.
bool BatteryControlRulesEngine::isOnCooldown(const TopOffRule& rule) const {
    const auto stored = inputs_.defaults->value(cooldownKey(rule.id()));
    if (!stored) return false;
    WallTime firedAt;
    try {
        firedAt = decodeDate(*stored);
    } catch (const DecodingError&) {
        return false;
    }
    // A rule fired at 09:00 is held at 14:59 and free again at 15:00.
    const auto elapsed = inputs_.clock->now() - firedAt;
    // A clock set back before the firing does not hold the rule back.
    return elapsed >= WallTime::duration::zero() && elapsed < cooldown;
}

// The cooldown is stored before the signal goes out, so a check set off by a subscriber already
// finds the rule held back.
void BatteryControlRulesEngine::fire(const TopOffRule& rule) {
    inputs_.defaults->set(cooldownKey(rule.id()), encodeDate(inputs_.clock->now()));
    log_.info("topOffFires {}", rule.id().uuidString());
    topOffFires.emit(rule);
}

}  // namespace pelmox
