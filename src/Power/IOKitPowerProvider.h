#pragma once

#include <memory>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Hardware/PowerSources.h"
#include "Platform/Hardware/Registry.h"
#include "Helper/BatteryRegistryReader.h"
#include "Power/PowerDataProvider.h"
#include "Services/Readers/ConnectionTypeService.h"

namespace pelmox {

// The primary source of readings: translates the merged properties of the battery's registry
// entry ("AppleSmartBattery") into a PowerSnapshot, stored as the battery reports them, with the
// connection and cable kinds from the connection-type service and the percentage of the
// power-sources interface. Keeps no state between calls and logs nothing; concurrent calls are
// safe.
class IOKitPowerProvider final : public PowerDataProvider {
public:
    IOKitPowerProvider(std::shared_ptr<const Registry> registry,
                       std::shared_ptr<const PowerSources> powerSources,
                       std::shared_ptr<ConnectionTypeService> connectionTypes,
                       std::shared_ptr<Clock> clock);

    // No value in exactly four cases: no battery entry, its properties cannot be read, "Voltage"
    // is not an integer, or "BatteryInstalled" is not a Boolean.
    std::optional<PowerSnapshot> fetchSnapshot() override;

    // Registry currents are 16-bit two's complement and lose their sign on battery power:
    // 65,535 → −1; without external power a positive current is negated.
    static std::int64_t signedAmperage(std::int64_t raw, bool isCharging, bool externalConnected);
    // Minutes in 1…5,999; anything else (65,535 means "unknown") gives no value.
    static std::optional<std::int64_t> validTime(std::optional<std::int64_t> minutes);

private:
    // The values the battery's entry gives, read from it in place.
    static std::optional<PowerSnapshot> snapshotOf(const BatteryRegistryReader::View& root);
    std::optional<std::int64_t> readIOPSPercent() const;

    std::shared_ptr<const Registry> registry_;
    std::shared_ptr<const PowerSources> powerSources_;
    std::shared_ptr<ConnectionTypeService> connectionTypes_;
    std::shared_ptr<Clock> clock_;
};

}  // namespace pelmox
