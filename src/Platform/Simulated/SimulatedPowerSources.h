#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Hardware/PowerSources.h"
#include "Platform/Simulated/SimulatedMac.h"

namespace pelmox {

// The simulated Mac's power sources: one "InternalBattery" description while a battery is
// installed, none otherwise. Change notifications come from the Mac's watch (see
// SimulatedMac::observePowerSourceChanges for their thread).
class SimulatedPowerSources final : public PowerSources {
public:
    explicit SimulatedPowerSources(std::shared_ptr<SimulatedMac> mac);

    // The list is built again only when a figure it shows changed (the percentage and the
    // minutes move far more slowly than readings come).
    std::shared_ptr<const Descriptions> sourceDescriptions() const override;
    [[nodiscard]] Subscription observeChanges(std::function<void()> onChange) override;

private:
    // Everything the description shows, in the units it shows it.
    struct Figures {
        bool installed = false;
        bool externalConnected = false;
        bool isCharging = false;
        bool fullyCharged = false;
        std::int64_t percent = 0;
        std::int64_t minutesToEmpty = 0;
        std::int64_t minutesToFull = 0;
        std::string serial;

        static Figures of(const SimulatedMac::Now& now);
        bool operator==(const Figures&) const = default;
    };
    static PropertyDictionary internalBatteryDescription(const Figures& figures);

    std::shared_ptr<SimulatedMac> mac_;
    mutable std::mutex mutex_;
    mutable std::optional<Figures> builtFrom_;
    mutable std::shared_ptr<const Descriptions> built_;
};

}  // namespace pelmox
