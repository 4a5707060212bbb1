/*
 * Sends the user to system screens by trying URLs in a fixed order until one opens; false means
 * that none did.
 */
#include "Services/ChargeLimit/ChargeLimitController.h"

#include "Services/ChargeLimit/BatteryControlAvailability.h"

namespace pelmox {

ChargeLimitController::ChargeLimitController(std::shared_ptr<UrlOpener> opener,
                                             std::function<bool()> sandboxEnabledProbe,
                                             std::shared_ptr<const SystemInfo> system)
    : opener_(std::move(opener)), sandboxEnabledProbe_(std::move(sandboxEnabledProbe)), system_(std::move(system)) {}

bool ChargeLimitController::openSystemBatterySettings() const {
    if (opener_->open(batterySettingsExtensionURL)) return true;
    return opener_->open(batteryPreferencePaneURL);
}

bool ChargeLimitController::openChargeToFullNow() const {
    // An empty probe counts as no sandbox. Without one, up to three URLs are tried: charge to
    // full, the settings extension, then the preference pane.
    if (sandboxEnabledProbe_ && sandboxEnabledProbe_()) return true;
    if (opener_->open(chargeToFullNowURL)) return true;
    return openSystemBatterySettings();
}

bool ChargeLimitController::isSupportedByOS() const {
    return systemOffersChargeLimit(system_->operatingSystemVersion());
}

}  // namespace pelmox
