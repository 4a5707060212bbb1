#pragma once

namespace pelmox {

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

}  // namespace pelmox
