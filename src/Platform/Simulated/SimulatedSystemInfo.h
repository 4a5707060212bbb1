#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "Platform/Hardware/PropertyValue.h"
#include "Platform/Hardware/SystemInfo.h"
#include "Platform/Simulated/SimulatedMac.h"

namespace pelmox {

// The simulated Mac's system facts: the version from the machine file's "system.osVersion";
// sysctl "hw.model" is "modelIdentifier" and "machdep.cpu.brand_string" is "chip"; the system
// profiler answers "SPHardwareDataType" with a text report naming "modelName",
// "modelIdentifier" and "chip", and "SPPowerDataType" "-xml" with an XML property list of the
// battery (charge, cycle count, the maximum capacity as "<n>%", serial) and the charger. The
// profiler answers at once, so its deadline never runs out; any other data type prints nothing
// and exits 0, as the real tool does.
//
// Fault injection for tests: a fixed answer for every profiler run (a failed launch, a
// timed-out run, an exit status, other output). Thread-safe.
class SimulatedSystemInfo final : public SystemInfo {
  public:
    explicit SimulatedSystemInfo(std::shared_ptr<SimulatedMac> mac);

    OperatingSystemVersion operatingSystemVersion() const override;
    std::optional<std::string> sysctlString(std::string_view name) const override;
    // "hw.optional.arm64" is 1 for an Apple chip ("chip" begins with "Apple"), else 0.
    std::optional<std::int32_t> sysctlInt32(std::string_view name) const override;
    SystemProfilerRun runSystemProfiler(const std::vector<std::string>& arguments,
                                        Duration timeout) const override;

    // The "SPHardwareDataType" report of `machine` in the profiler's text form.
    static std::string hardwareReport(const SimulatedMachine& machine);
    // The "SPPowerDataType" report of `now`, as a property list.
    static PropertyValue powerReport(const SimulatedMac::Now& now);
    // The maximum capacity as the system shows it: full-charge over design capacity, in whole
    // percent, at most 100.
    static std::int64_t maximumCapacityPercent(const SimulatedMachine& machine);

    // Every later profiler run gives `run` (no value: the simulated report again).
    void overrideProfiler(std::optional<SystemProfilerRun> run);
    int profilerRuns() const;

  private:
    std::shared_ptr<SimulatedMac> mac_;
    mutable std::mutex mutex_;
    std::optional<SystemProfilerRun> override_;
    mutable int runs_ = 0;
};

}  // namespace pelmox
