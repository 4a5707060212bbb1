#pragma once

#include <memory>

#include "Views/Shared/BatteryControl/BatteryControlStrip.h"

class QWidget;

namespace pelmox {

class ChargeLimitSectionController;
class CollapsibleSection;
class PopoverSectionContext;
class LiveSettings;
struct SectionWidgets;

// The "Charge Limit" section ("chargeLimit") with its status pill in the header and the section
// content while unfolded; both share `controller`, which lives as long as the last of them.
CollapsibleSection* makeChargeLimitCollapsibleSection(std::shared_ptr<ChargeLimitSectionController> controller,
                                                      BatteryControlStripFactory makeStrip, LiveSettings& settings,
                                                      bool zebra, QWidget* parent = nullptr);

// The popover's shared controller of the section, made on first use; none when the popover has
// no charge-gate reader or main queue (the section is then left out).
std::shared_ptr<ChargeLimitSectionController> chargeLimitController(PopoverSectionContext& context);

// The section's content and status pill for the popover's section list.
SectionWidgets chargeLimitSectionWidgets(PopoverSectionContext& context);

}  // namespace pelmox
