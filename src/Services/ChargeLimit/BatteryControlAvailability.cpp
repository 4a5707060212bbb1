/*
 * Decides whether battery control and the charge limit can be offered, and if not, which single
 * reason is given. The resolve functions are pure and take the facts as arguments; the current
 * functions gather them from this Mac and pass them on. Where several reasons apply, the order of
 * the tests picks one.
 */
#include "Services/ChargeLimit/BatteryControlAvailability.h"

#include "Services/Readers/MacModelService.h"

namespace pelmox {

BatteryControlAvailability resolveBatteryControlAvailability(MacModel model, bool hasBattery,
                                                             OperatingSystemVersion osVersion) {
    if (osVersion.major < 14) return BatteryControlAvailability::unsupportedOS;
    if (isLaptop(model) && hasBattery) return BatteryControlAvailability::available;
    return BatteryControlAvailability::noBattery;
}

BatteryControlAvailability currentBatteryControlAvailability(MacModelService& models, const SystemInfo& system) {
    const OperatingSystemVersion version = system.operatingSystemVersion();
    // Tested here as well so that an old system returns before the model is looked up.
    if (version.major < 14) return BatteryControlAvailability::unsupportedOS;
    // Desktops never ask for the battery.
    const MacModel model = models.current();
    return resolveBatteryControlAvailability(model, isLaptop(model) && models.hasBattery(), version);
}

ChargeLimitAvailability resolveChargeLimitAvailability(OperatingSystemVersion osVersion, bool isAppleSilicon,
                                                       bool batteryPresent) {
    // An Intel Mac without a battery therefore reports intelMac.
    if (!isAppleSilicon) return ChargeLimitAvailability::intelMac;
    if (!batteryPresent) return ChargeLimitAvailability::noBattery;
    if (!systemOffersChargeLimit(osVersion)) return ChargeLimitAvailability::unsupportedOS;
    return ChargeLimitAvailability::native;
}

// Passes true for Apple silicon, so intelMac cannot result from this call.
ChargeLimitAvailability currentChargeLimitAvailability(MacModelService& models, const SystemInfo& system) {
    return resolveChargeLimitAvailability(system.operatingSystemVersion(), true, models.hasBattery());
}

}  // namespace pelmox
