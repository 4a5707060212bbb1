/*
 * Answers three SMC keys with power figures from the simulated Mac's current reading and leaves
 * other keys to the connection's stored values. attach installs a callback that filters the key,
 * then takes a reading and passes it to measured.
 */
#include "Platform/Simulated/SimulatedPowerRails.h"

namespace pelmox {

std::optional<float> SimulatedPowerRails::measured(const SimulatedMac::Now& now,
                                                   std::string_view key) {
    const auto& r = now.battery;
    if (key == "PSTR") return static_cast<float>(r.systemLoad_W);
    if (key == "PDTR") return static_cast<float>(r.systemPowerIn_W);
    // Without a battery this rail reads 0 W instead of giving no value, so the stored one does not
    // answer in its place.
    if (key == "PPBR")
        return now.machine.battery.installed ? static_cast<float>(r.batteryPower_W()) : 0.0F;
    return std::nullopt;
}

void SimulatedPowerRails::attach(SimulatedSmcConnection& connection,
                                 const std::shared_ptr<SimulatedMac>& mac) {
    std::weak_ptr<SimulatedMac> weak = mac;
    connection.setMeasuredValues([weak](std::string_view key) -> std::optional<float> {
        // Only three rails are measured; the others keep their stored values without a refresh
        // of the whole machine.
        if (key != "PSTR" && key != "PDTR" && key != "PPBR") return std::nullopt;
        auto mac = weak.lock();
        if (!mac) return std::nullopt;
        return measured(*mac->current(), key);
    });
}

}  // namespace pelmox
