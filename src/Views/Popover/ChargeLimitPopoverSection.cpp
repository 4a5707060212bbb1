#include "Views/Popover/ChargeLimitPopoverSection.h"

#include "Views/Popover/ChargeLimitSectionView.h"
#include "Views/Popover/ChargeLimitStatusPillView.h"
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

}  // namespace pelmox
