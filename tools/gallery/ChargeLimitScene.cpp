/*
 * Stands in for the services behind the charge-limit controllers with values that are set by hand.
 * feedSources wires the scene's fields into a feed, partly as pointers and partly as callbacks,
 * and both controller makers start from it. The setters then change those fields, and pump and
 * advance run the queued work on the calling thread, so each step has finished when it returns.
 * The scene must stay at one address and outlive its controllers.
 */
#include "ChargeLimitScene.h"

#include "Services/Settings/SettingsManager.h"

namespace pelmox::gallery {

ChargeLimitScene::ChargeLimitScene(SettingsManager& settings) : settings(settings) {
    recover = []() -> Task<std::optional<std::string>> {
        co_return std::string("Opened Login Items — turn on Pelmox Helper there to finish.");
    };
}

PowerState ChargeLimitScene::reading(bool external, double percent, double watts) {
    PowerState state;
    state.externalConnected = external;
    state.batteryPercentage = percent;
    state.smoothedWattage = watts;
    // On the adapter the phase follows the power: 14 W is charging, 0.2 W is a hold at the limit.
    // Off the adapter it is draining whatever `watts` says.
    state.phase = external ? (watts > 0.5 ? PowerPhase::charging : PowerPhase::chargeLimitHold) : PowerPhase::draining;
    state.designCapacity_mAh = 5000;
    state.maxCapacity_mAh = 4600;
    // Uses the maximum capacity, not the design one: 80 % of 4600 is 3680. The health of 92 is
    // likewise 4600 / 5000.
    state.currentCapacity_mAh = static_cast<std::int64_t>(percent / 100 * 4600);
    state.batteryHealth = 92;
    return state;
}

bool RecordingUrlOpener::open(const std::string& url) {
    // Recorded before the check, so refused URLs appear in the list too.
    opened.push_back(url);
    for (const auto& prefix : refusedPrefixes) {
        if (url.starts_with(prefix)) return false;
    }
    return true;
}

std::optional<std::string> FixedAppLocator::applicationLocation(std::string_view bundleID) const {
    const auto found = applications.find(bundleID);
    if (found == applications.end()) return std::nullopt;
    return found->second;
}

ChargeLimitFeed::Sources ChargeLimitScene::feedSources() {
    ChargeLimitFeed::Sources sources;
    sources.clock = clock;
    sources.mainQueue = queue;
    sources.reading = &power;
    sources.gate = gate;
    sources.limit = limit.publisher();
    sources.helper.status = &status;
    sources.helper.helperOutdated = &helperOutdated;
    sources.helper.stalePhase = &stalePhase;
    sources.helper.recoverAdvancedControl = [this] { return recover(); };
    sources.settings = &settings;
    sources.systemMaxCapacityPercent = &systemHealth;
    sources.refreshSystemHealth = [this] { ++healthRefreshes; };
    // This callback and the next read the field when called, so a change made after the controller
    // exists still takes effect.
    sources.availability = [this] { return availability; };
    sources.batteryControlAvailable = [this] { return batteryControlAvailable; };
    sources.openBatterySettings = [this] {
        ++batterySettingsOpened;
        return batterySettingsOpen;
    };
    sources.notifications = &notifications;
    return sources;
}

std::shared_ptr<ChargeLimitSectionController> ChargeLimitScene::makeController() {
    return std::make_shared<ChargeLimitSectionController>(feedSources());
}

std::shared_ptr<ChargeLimitCardController> ChargeLimitScene::makeCardController() {
    ChargeLimitCardController::Sources sources;
    sources.feed = feedSources();
    sources.conflicts = conflicts.publisher();
    sources.urls = urls;
    sources.applications = applications;
    sources.chargeToFullNow = [this] {
        ++chargeToFullRequests;
        return chargeToFullOpens;
    };
    return std::make_shared<ChargeLimitCardController>(std::move(sources));
}

void ChargeLimitScene::setGate(ChargeGateState state) {
    gateReading->subject.send(state);
    // The sent value waits on the main queue; without this the observable would still show the old
    // gate on return.
    pump();
}

void ChargeLimitScene::setLimit(std::optional<int> percent) {
    limit.send(percent ? InferredLimit::inferred(*percent) : InferredLimit::unknown());
}

void ChargeLimitScene::onAdapter(double watts, ChargeGateState gate, std::optional<int> limit) {
    // The parameters hide the members `gate` and `limit`, so the work goes through the setters.
    power.set(reading(true, 80, watts));
    setGate(gate);
    setLimit(limit);
}

void ChargeLimitScene::approveHelperBefore(bool approved) {
    settings.settings.modify([approved](PelmoxSettings& record) { record.userHasApprovedHelperBefore = approved; });
}

void ChargeLimitScene::holdRecoveries() {
    recover = [this]() -> Task<std::optional<std::string>> {
        heldRecoveries.emplace_back(queue);
        // The inner coroutine takes its OneShot by value, since a reference into the vector would
        // dangle once another recovery makes it grow. It captures nothing, because captures would
        // die with this temporary lambda while the coroutine is still suspended.
        return [](OneShot<std::optional<std::string>> outcome) -> Task<std::optional<std::string>> {
            co_return co_await outcome;
        }(heldRecoveries.back());
    };
}

void ChargeLimitScene::pump() {
    // One round isn't enough, as a task may post another. The loop ends with the first round that
    // runs nothing, so a task that keeps reposting itself would never let it finish.
    while (queue->pump() > 0) {
    }
}

void ChargeLimitScene::advance(Duration delta) {
    // Time moves first, so work that falls due and is posted to the queue still runs in this call.
    clock->advance(delta);
    pump();
}

}  // namespace pelmox::gallery
