#pragma once

#include <memory>

#include "Views/Popover/BatteryControlStrip.h"

class QWidget;

namespace pelmox {

class ChargeLimitSectionController;
class CollapsibleSection;
class SettingsManager;

// The "Charge Limit" section ("chargeLimit") with its status pill in the header and the section
// content while unfolded; both share `controller`, which lives as long as the last of them.
CollapsibleSection* makeChargeLimitCollapsibleSection(std::shared_ptr<ChargeLimitSectionController> controller,
                                                      BatteryControlStripFactory makeStrip, SettingsManager& settings,
                                                      bool zebra, QWidget* parent = nullptr);

}  // namespace pelmox
