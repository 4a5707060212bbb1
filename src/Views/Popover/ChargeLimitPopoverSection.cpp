#include "Views/Popover/ChargeLimitPopoverSection.h"

#include "Services/ChargeLimit/ChargeGateReaderObservable.h"
#include "Services/ChargeLimit/ChargeLimitInferrer.h"
#include "Services/Readers/MacOSBatteryHealthProvider.h"
#include "ViewModels/Popover/ChargeLimitSectionController.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Popover/ChargeLimitSectionView.h"
#include "Views/Popover/ChargeLimitStatusPillView.h"
#include "Views/Popover/PopoverSections.h"
#include "Views/Shared/CollapsibleSection.h"

namespace pelmox {

CollapsibleSection* makeChargeLimitCollapsibleSection(std::shared_ptr<ChargeLimitSectionController> controller,
                                                      BatteryControlStripFactory makeStrip, SettingsManager& settings,
                                                      bool zebra, QWidget* parent) {
    auto* pill = new ChargeLimitStatusPillView(controller);
    return new CollapsibleSection(
        {"Charge Limit", "chargeLimit", zebra}, settings,
        [controller, makeStrip = std::move(makeStrip)] { return new ChargeLimitSectionView(controller, makeStrip); },
        pill, parent);
}

std::shared_ptr<ChargeLimitSectionController> chargeLimitController(PopoverSectionContext& context) {
    if (context.state.chargeLimit) return context.state.chargeLimit;
    const PopoverEnvironment& environment = context.environment;
    const PopoverServices& services = environment.services;
    if (!services.chargeGateReader || !services.mainQueue) return nullptr;
    ChargeLimitSectionController::Sources sources;
    sources.clock = services.clock ? services.clock : Clock::system();
    sources.mainQueue = services.mainQueue;
    sources.reading = &environment.viewModel.currentState;
    sources.gate = services.chargeGateReader;
    if (services.chargeLimitInferrer) sources.limit = services.chargeLimitInferrer->limitPublisher();
    if (services.helperManager) sources.helper = ChargeLimitSectionController::HelperSource::of(services.helperManager);
    sources.settings = &environment.settings;
    if (const auto health = services.macHealth) {
        sources.systemMaxCapacityPercent = &health->maxCapacityPercent;
        sources.refreshSystemHealth = [health] { health->refreshIfStale(); };
    }
    sources.availability = services.chargeLimitAvailability;
    sources.batteryControlAvailable = services.batteryControlAvailable;
    sources.openBatterySettings = services.openBatterySettings;
    sources.notifications = &environment.notifications;
    context.state.chargeLimit = std::make_shared<ChargeLimitSectionController>(std::move(sources));
    return context.state.chargeLimit;
}

SectionWidgets chargeLimitSectionWidgets(PopoverSectionContext& context) {
    const auto controller = chargeLimitController(context);
    if (!controller) return {};
    const auto& makeStrip = context.environment.services.makeBatteryControlStrip;
    return {[controller, makeStrip]() -> QWidget* { return new ChargeLimitSectionView(controller, makeStrip); },
            [controller]() -> QWidget* { return new ChargeLimitStatusPillView(controller); }};
}

}  // namespace pelmox
