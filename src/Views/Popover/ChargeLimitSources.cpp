/*
 * Translates the popover's services into the source structs that the charge-limit controllers
 * take. The card's controller builds on the same feed as the section, so both depend on the same
 * two required services, while other services may be absent.
 */
#include "Views/Popover/ChargeLimitSources.h"

#include "ViewModels/BatteryControl/BatteryServiceReads.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Popover/PopoverEnvironment.h"

namespace pelmox {

std::optional<ChargeLimitFeed::Sources> chargeLimitFeedSources(PowerViewModel& viewModel, LiveSettings& settings,
                                                               NotificationCenter& notifications,
                                                               const PopoverServices& services) {
    if (!services.chargeGateReader || !services.mainQueue) return std::nullopt;
    ChargeLimitFeed::Sources sources;
    // A clock supplied by the services wins; the system clock is the fallback.
    sources.clock = services.clock ? services.clock : Clock::system();
    sources.mainQueue = services.mainQueue;
    // The reading, the settings and the notifications are passed as addresses of the caller's
    // objects, so those must outlive whatever uses these sources.
    sources.reading = &viewModel.currentState;
    sources.gate = services.chargeGateReader;
    addInferredLimit(sources, services.chargeLimitInferrer);
    // Without a helper manager, the helper source keeps its default value.
    if (services.helperManager) sources.helper = ChargeLimitFeed::HelperSource::of(services.helperManager);
    sources.settings = &settings;
    addSystemHealth(sources, services.macHealth);
    sources.availability = services.chargeLimitAvailability;
    sources.batteryControlAvailable = services.batteryControlAvailable;
    sources.openBatterySettings = services.openBatterySettings;
    sources.notifications = &notifications;
    return sources;
}

std::shared_ptr<ChargeLimitCardController> makeChargeLimitCardController(PowerViewModel& viewModel,
                                                                         LiveSettings& settings,
                                                                         NotificationCenter& notifications,
                                                                         const PopoverServices& services) {
    auto feed = chargeLimitFeedSources(viewModel, settings, notifications, services);
    // The feed function has already checked the required services, so its empty result is passed
    // on as null and the check is not repeated here.
    if (!feed) return nullptr;
    ChargeLimitCardController::Sources sources;
    // The feed is moved, so it must not be read after this line.
    sources.feed = std::move(*feed);
    addConflicts(sources, services.chargeLimitConflictDetector);
    sources.urls = services.urls;
    sources.applications = services.applications;
    sources.chargeToFullNow = services.chargeToFullNow;
    return std::make_shared<ChargeLimitCardController>(std::move(sources));
}

}  // namespace pelmox
