#pragma once

#include "Models/Devices/MacModel.h"
#include "Platform/Hardware/SystemInfo.h"

namespace pelmox {

class MacModelService;

// Whether the application's own battery control (through the privileged helper) can be
// offered: a laptop with a battery on macOS 14 or later.
enum class BatteryControlAvailability {
    available,
    intelMac,  // never produced here: the program runs on Apple silicon only
    noBattery,
    unsupportedOS,
};

// Whether the system's own charge limit exists: Apple silicon with a battery, macOS 26.4 or
// later.
enum class ChargeLimitAvailability { native, unsupportedOS, intelMac, noBattery };

BatteryControlAvailability resolveBatteryControlAvailability(MacModel model, bool hasBattery,
                                                             OperatingSystemVersion osVersion);
// With this Mac's model, battery and system version.
BatteryControlAvailability currentBatteryControlAvailability(MacModelService& models, const SystemInfo& system);

ChargeLimitAvailability resolveChargeLimitAvailability(OperatingSystemVersion osVersion, bool isAppleSilicon,
                                                       bool batteryPresent);
ChargeLimitAvailability currentChargeLimitAvailability(MacModelService& models, const SystemInfo& system);

}  // namespace pelmox
