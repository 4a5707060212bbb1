/*
 * Offers each availability decision in two forms: one computed purely from its arguments, and one
 * that reads this Mac's facts first.
 */
#pragma once

#include "Models/Devices/ChargeControlAvailability.h"
#include "Models/Devices/MacModel.h"
#include "Platform/Hardware/SystemInfo.h"

namespace pelmox {

class MacModelService;

// A system older than major version 14 outranks a missing battery; a desktop gives noBattery
// whatever hasBattery says.
BatteryControlAvailability resolveBatteryControlAvailability(MacModel model, bool hasBattery,
                                                             OperatingSystemVersion osVersion);
// With this Mac's model, battery and system version.
BatteryControlAvailability currentBatteryControlAvailability(MacModelService& models, const SystemInfo& system);

ChargeLimitAvailability resolveChargeLimitAvailability(OperatingSystemVersion osVersion, bool isAppleSilicon,
                                                       bool batteryPresent);
ChargeLimitAvailability currentChargeLimitAvailability(MacModelService& models, const SystemInfo& system);

}  // namespace pelmox
