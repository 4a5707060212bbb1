/*
 * Wires the charge-limit content and its status pill to one shared controller, either as a
 * finished collapsible section or as a pair of factories for a section list. The list path takes
 * the controller from the popover's state, so repeated calls there reuse the same one.
 */
#include "Views/Popover/ChargeLimitPopoverSection.h"

#include "ViewModels/Popover/ChargeLimitSectionController.h"
#include "Views/Popover/ChargeLimitSources.h"
#include "Views/Popover/ChargeLimitSectionView.h"
#include "Views/Popover/ChargeLimitStatusPillView.h"
#include "Views/Popover/PopoverSections.h"
#include "Views/Shared/CollapsibleSection.h"

namespace pelmox {

CollapsibleSection* makeChargeLimitCollapsibleSection(std::shared_ptr<ChargeLimitSectionController> controller,
                                                      BatteryControlStripFactory makeStrip, LiveSettings& settings,
                                                      bool zebra, QWidget* parent) {
    auto* pill = new ChargeLimitStatusPillView(controller);
    // The closure holds its own references to the controller and the strip factory and copies them
    // into each view, so it can build the content more than once.
    return new CollapsibleSection(
        {"Charge Limit", "chargeLimit", zebra}, settings,
        [controller, makeStrip = std::move(makeStrip)] { return new ChargeLimitSectionView(controller, makeStrip); },
        pill, parent);
}

std::shared_ptr<ChargeLimitSectionController> chargeLimitController(PopoverSectionContext& context) {
    if (context.state.chargeLimit) return context.state.chargeLimit;
    const PopoverEnvironment& environment = context.environment;
    auto sources = chargeLimitFeedSources(environment.viewModel, environment.settings, environment.notifications,
                                          environment.services);
    // Nothing is stored on failure, so a later call tries again.
    if (!sources) return nullptr;
    context.state.chargeLimit = std::make_shared<ChargeLimitSectionController>(std::move(*sources));
    return context.state.chargeLimit;
}

SectionWidgets chargeLimitSectionWidgets(PopoverSectionContext& context) {
    const auto controller = chargeLimitController(context);
    // An empty result, with neither factory set, stands for no section.
    if (!controller) return {};
    const auto& makeStrip = context.environment.services.makeBatteryControlStrip;
    // Both factories capture copies, not the context, so they can run after the context is gone.
    return {[controller, makeStrip]() -> QWidget* { return new ChargeLimitSectionView(controller, makeStrip); },
            [controller]() -> QWidget* { return new ChargeLimitStatusPillView(controller); }};
}

}  // namespace pelmox
