/*
 * Builds the dashboard's card list and rebuilds it when a fact it depends on changes. Observers
 * write the latest facts into seen_, and followTriggers compares them with followed_, the facts
 * last acted on. gridAppear starts this following and disappear ends it; in between, a difference
 * leads to rebuildCards, preceded by fresh energy loads when the time scale changed. The model
 * also runs the periodic energy refresh while the grid is followed and the dashboard visible, and
 * holds the flags that open the settings, habit details and sandbox.
 */
#include "ViewModels/Dashboard/DashboardContentModel.h"

#include <algorithm>
#include <utility>

#include "Models/Settings/DevMode.h"
#include "Models/Settings/LiveSettings.h"
#include "Models/Settings/PelmoxSettings.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Utilities/RepeatingTicker.h"
#include "ViewModels/Dashboard/DashboardCardOrder.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "ViewModels/Shared/WindowLoads.h"

namespace pelmox {
namespace {

// The section a request's "scrollTo" names, when it is one the settings know.
std::optional<std::string> requestedSection(const nlohmann::json& payload) {
    if (!payload.is_object()) return std::nullopt;
    const auto found = payload.find("scrollTo");
    if (found == payload.end() || !found->is_string()) return std::nullopt;
    // get_ref throws for a value of another type, so the string check has to come first.
    const auto& section = found->get_ref<const std::string&>();
    const bool known = std::find(settingsScrollTargets.begin(), settingsScrollTargets.end(), section) !=
                       settingsScrollTargets.end();
    return known ? std::optional(section) : std::nullopt;
}

// Reduces the display state to what is there and what is not. A new figure in a text that was
// already present changes no fact and so causes no rebuild.
void applyDisplayFacts(DashboardRebuildTriggers& triggers, const DisplayState& display) {
    triggers.cellHealth = display.diagnostics && display.diagnostics->cellHealth;
    triggers.habitGrade = display.habitScore.has_value();
    triggers.carbonFootprint = display.carbonFootprintText.has_value();
    triggers.sessionsEmpty = display.sessions.empty();
}

// An absent state stays distinct from "not connected", so the first state to arrive counts as a
// change even when nothing is plugged in.
std::optional<bool> externalConnected(const std::optional<PowerState>& state) {
    return state ? std::optional(state->externalConnected) : std::nullopt;
}

}  // namespace

DashboardContentModel::DashboardContentModel(Environment environment)
    : environment_(std::move(environment)),
      processEnergyTicker_(std::make_unique<RepeatingTicker>(
          environment_.mainQueue, environment_.clock ? environment_.clock : Clock::system())) {
    PowerViewModel& viewModel = environment_.viewModel;
    // The snapshot must stay in scope as long as the `settings` reference into it is used.
    const auto settingsHeld = environment_.settings.settings.snapshot();
    const PelmoxSettings& settings = *settingsHeld;
    applyDisplayFacts(seen_, viewModel.displayState.get());
    seen_.externalConnected = externalConnected(viewModel.currentState.get());
    seen_.showHabitScore = settings.showHabitScore;
    seen_.energyScale = settings.historyTimeScale;
    seen_.aiSeriesMissing = !hasAIEnergySeries(viewModel, settings.historyTimeScale);
    // Comes after the facts are filled, because the observers build on them: the AI cache observer
    // looks up its entry by seen_.energyScale.
    observe();
}

DashboardContentModel::~DashboardContentModel() {
    observers_.clear();
    processEnergyTicker_.reset();
    // Work already queued holds a weak pointer to alive_; once this is reset the lock fails and
    // that work leaves the destroyed model alone.
    alive_.reset();
}

void DashboardContentModel::observe() {
    PowerViewModel& viewModel = environment_.viewModel;
    observers_.push_back(viewModel.displayState.subscribe([this](const DisplayState& display) {
        applyDisplayFacts(seen_, display);
        followTriggers();
    }));
    observers_.push_back(viewModel.currentState.subscribe([this](const std::optional<PowerState>& state) {
        seen_.externalConnected = externalConnected(state);
        followTriggers();
    }));
    observers_.push_back(viewModel.aiEnergyCache.subscribe([this](const auto& cache) {
        const auto entry = cache.find(seen_.energyScale);
        // No entry for the scale and an entry without agents count the same.
        seen_.aiSeriesMissing = entry == cache.end() || entry->second.empty();
        followTriggers();
    }));
    observers_.push_back(environment_.settings.settings.subscribe([this](const PelmoxSettings& settings) {
        seen_.showHabitScore = settings.showHabitScore;
        // Whether the AI series is missing depends on the scale, so a new scale needs a new lookup
        // here; the cache itself may not change at that moment.
        if (settings.historyTimeScale != seen_.energyScale) {
            seen_.energyScale = settings.historyTimeScale;
            seen_.aiSeriesMissing = !hasAIEnergySeries(environment_.viewModel, settings.historyTimeScale);
        }
        followTriggers();
    }));
    observers_.push_back(viewModel.dashboardVisible.subscribe([this](bool visible) { handleDashboardVisible(visible); }));
    observers_.push_back(environment_.devMode.isEnabled.subscribe([this](bool enabled) { handleDeveloperMode(enabled); }));
    observers_.push_back(environment_.notifications.addObserver(
        pelmoxOpenSettings, [this, queue = environment_.mainQueue, alive = std::weak_ptr(alive_)](const Notification& note) {
            // A request may come from another thread. On the main queue it is handled at once;
            // otherwise it is posted with its own copy of the payload, since the note is only
            // borrowed for this call.
            if (queue->isCurrent()) {
                handleOpenSettingsRequest(note.payload);
                return;
            }
            queue->post([this, alive, payload = note.payload] {
                if (alive.lock()) handleOpenSettingsRequest(payload);
            });
        }));
}

void DashboardContentModel::appear() {
    PowerViewModel& viewModel = environment_.viewModel;
    viewModel.preloadHistoricalData();
    loadCapacityLog();
    viewModel.loadBatteryEpoch();
    // The view model keeps the figure for its display state.
    viewModel.loadLifetimeComponentEnergy([](double) {});
}

void DashboardContentModel::gridAppear() {
    // Following starts from the current facts, and the rebuild below covers whatever changed
    // before the grid appeared.
    followed_ = seen_;
    rebuildCards();
    environment_.viewModel.loadProcessEnergyData(seen_.energyScale);
    environment_.viewModel.loadAIEnergyData(seen_.energyScale);
    startProcessEnergyRefresh();
}

void DashboardContentModel::disappear() {
    // The observers keep seen_ up to date after this, but followTriggers returns early until the
    // next gridAppear.
    followed_.reset();
    stopProcessEnergyRefresh();
}

void DashboardContentModel::followTriggers() {
    if (!followed_ || *followed_ == seen_) return;
    // Has to be read before followed_ is overwritten on the next line.
    const bool scaleChanged = followed_->energyScale != seen_.energyScale;
    // Updated before the rebuild, which may modify the settings: if their observer leads back
    // here, it finds no difference and starts no second rebuild.
    followed_ = seen_;
    if (scaleChanged) {
        PowerViewModel& viewModel = environment_.viewModel;
        viewModel.loadProcessEnergyData(seen_.energyScale);
        viewModel.loadAIEnergyData(seen_.energyScale);
        startProcessEnergyRefresh();
    }
    rebuildCards();
}

// Works in a fixed sequence: find the present cards, reconcile their stored tiers, migrate the
// stored order, then publish one item for each present card.
void DashboardContentModel::rebuildCards() {
    LiveSettings& settingsManager = environment_.settings;
    const auto settingsHeld = settingsManager.settings.snapshot();
    const PelmoxSettings& settings = *settingsHeld;
    const auto present = presentDashboardCards(DashboardCardFacts::from(environment_.viewModel, settings));
    settingsManager.reconcileTiers(tierSupport(present));

    const CardOrderMigration migration = migratedCardOrder(settings.dashboardCardOrder);
    if (migration.changed) {
        settingsManager.settings.modify([&](PelmoxSettings& record) { record.dashboardCardOrder = migration.order; });
        settingsManager.save();
    }
    // From here on the migrated order is used, whether or not it was just stored.
    reportUnusedIds(migration.order);
    std::vector<std::string_view> presentIds;
    presentIds.reserve(present.size());
    for (const DashboardCardDescriptor* card : present) presentIds.push_back(card->id);

    const DisplayState display = environment_.viewModel.displayState.get();
    const std::string window(windowLabel(settings.historyTimeScale));
    std::vector<DashboardGridItem> cards;
    for (const std::string_view id : appliedCardOrder(presentIds, migration.order)) {
        // The id comes from a present card's descriptor, so the catalogue lookup finds a card and
        // the pointer is used below without a check.
        DashboardGridItem item{findDashboardCard(id), std::nullopt, std::nullopt};
        if (item.card->accessory == DashboardHeaderAccessory::chargeRange) item.chargeRange = chargeRangeAccessory(display);
        if (item.card->accessory == DashboardHeaderAccessory::windowChip) item.windowChip = window;
        cards.push_back(std::move(item));
    }
    // Raised before the list is published, so observers run by the set already read the new count.
    // A drag compares this count to learn whether a rebuild replaced the list it started from.
    ++rebuildCount_;
    orderedCards.set(std::move(cards));
}

void DashboardContentModel::reportUnusedIds(const std::vector<std::string>& order) {
    // Once for each stored order: the rebuilds that follow every reading say nothing new.
    if (order == reportedOrder_) return;
    // Remembered before the check below, so an order with nothing to report is not examined again
    // either.
    reportedOrder_ = order;
    // Collected on the first call and kept; the views stay valid because the catalogue is made
    // once.
    static const std::vector<std::string_view> catalogue = [] {
        std::vector<std::string_view> ids;
        for (const DashboardCardDescriptor& card : dashboardCardCatalogue()) ids.push_back(card.id);
        return ids;
    }();
    const UnusedCardIds unused = unusedCardIds(catalogue, order);
    if (unused.empty()) return;
    log_.notice("The stored dashboard card order names ids that place no card, left out of the grid: {}",
                unused.description());
}

void DashboardContentModel::startProcessEnergyRefresh() {
    // Stopping comes before the visibility check, so a call made while the dashboard is hidden
    // leaves no refresh running. It also lets a scale change restart the ticker with the new
    // scale.
    stopProcessEnergyRefresh();
    PowerViewModel& viewModel = environment_.viewModel;
    if (!viewModel.dashboardVisible.get()) return;
    refreshScale_ = seen_.energyScale;
    startEnergyRefresh(*processEnergyTicker_, viewModel, seen_.energyScale, processEnergyRefreshInterval);
}

void DashboardContentModel::stopProcessEnergyRefresh() {
    processEnergyTicker_->stop();
    refreshScale_.reset();
}

void DashboardContentModel::loadCapacityLog() {
    loadCapacityLogInBackground(environment_.viewModel, environment_.background.get(), environment_.mainQueue,
                                [this, alive = std::weak_ptr(alive_)](std::vector<CapacityLogEntry> log) {
                                    if (!alive.lock()) return;
                                    capacityLog.set(std::move(log));
                                    // Called directly because the log is not among the facts
                                    // followTriggers compares.
                                    rebuildCards();
                                });
}

void DashboardContentModel::handleDashboardVisible(bool visible) {
    // Before the grid appears, its own appearance starts the refresh.
    if (!followed_) return;
    if (visible) {
        startProcessEnergyRefresh();
    } else {
        stopProcessEnergyRefresh();
    }
}

void DashboardContentModel::handleDeveloperMode(bool enabled) {
    // Clears the flag itself, so turning developer mode back on does not reopen the panel.
    if (!enabled) showSandbox.setIfChanged(false);
}

void DashboardContentModel::openSettings() { showSettings.setIfChanged(true); }

void DashboardContentModel::closeSettings() { showSettings.setIfChanged(false); }

void DashboardContentModel::openHabitDetails() { showHabitDetails.setIfChanged(true); }

void DashboardContentModel::closeHabitDetails() { showHabitDetails.setIfChanged(false); }

void DashboardContentModel::handleOpenSettingsRequest(const nlohmann::json& payload) {
    // Set before the settings open, so whoever reacts to showSettings finds the target in place. A
    // request without a known section clears the target of an earlier one.
    pendingSettingsScrollTarget.setIfChanged(requestedSection(payload));
    openSettings();
}

bool DashboardContentModel::sandboxToggleOffered() const { return environment_.devMode.isEnabled.get(); }

bool DashboardContentModel::sandboxPanelShown() const { return sandboxToggleOffered() && showSandbox.get(); }

void DashboardContentModel::toggleSandbox() {
    if (!sandboxToggleOffered()) return;
    showSandbox.set(!showSandbox.get());
}

// Replaces the list without raising rebuildCount_, which is how a cancelled drag tells its own
// moves from a rebuild.
void DashboardContentModel::setOrderedCards(std::vector<DashboardGridItem> cards, CardOrderMotion motion) {
    // The observers run within the set (on the main thread) and read the motion there.
    orderMotion_ = motion;
    orderedCards.set(std::move(cards));
    // Put back so that the next rebuild, which sets orderedCards directly, is not shown with this
    // call's motion.
    orderMotion_ = CardOrderMotion::immediate;
}

}  // namespace pelmox
