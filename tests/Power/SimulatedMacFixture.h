#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Models/Power/PowerPhase.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedRegistry.h"
#include "Power/IOKitPowerProvider.h"
#include "Support/TempDir.h"

namespace pelmox {

// Readable phases in failure messages.
inline void PrintTo(PowerPhase phase, std::ostream* out) { *out << caseName(phase); }

namespace test {

// A charge control the test changes while the Mac's file queue may ask for it. Shared by the
// source, so a look the queue makes after the test's last line still reads a live value.
class ChargeControlSetting {
public:
    void set(SimulatedChargeControl value) {
        std::lock_guard lock(mutex_);
        current_ = value;
    }
    static std::function<SimulatedChargeControl()> sourceOf(const std::shared_ptr<ChargeControlSetting>& setting) {
        return [setting] {
            std::lock_guard lock(setting->mutex_);
            return setting->current_;
        };
    }

private:
    std::mutex mutex_;
    SimulatedChargeControl current_;
};

// The application's readers on top of a simulated Mac in a fresh directory, on a virtual clock.
class SimulatedMacFixture : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    void open() {
        mac = SimulatedMac::open(dir / "sim", clock);
        auto registry = std::make_shared<SimulatedRegistry>(mac);
        sources = std::make_shared<SimulatedPowerSources>(mac);
        provider = std::make_unique<IOKitPowerProvider>(
            registry, sources, std::make_shared<ConnectionTypeService>(registry, clock), clock);
    }

    PowerSnapshot snapshot() {
        auto s = provider->fetchSnapshot();
        if (!s) throw std::runtime_error("no snapshot");
        return *s;
    }

    static PowerPhase phaseOf(const PowerSnapshot& s) {
        return powerPhaseFrom(s, s.rawWattage(), {ThermalState::nominal, std::numeric_limits<double>::infinity()});
    }

    nlohmann::json machineFile() const { return nlohmann::json::parse(*readWholeFile(mac->machineFile())); }

    void writeMachineFile(const nlohmann::json& document) const {
        ASSERT_EQ(writeFileAtomically(mac->machineFile(), document.dump(2), 0600), std::nullopt);
    }

    TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SimulatedMac> mac;
    std::shared_ptr<SimulatedPowerSources> sources;
    std::unique_ptr<IOKitPowerProvider> provider;
};

}  // namespace test
}  // namespace pelmox
