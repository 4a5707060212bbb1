#pragma once

#include <memory>

#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/SystemInfo.h"

namespace pelmox {

// The simulated Mac's sysctl values and system profiler, from its machine file:
// "hw.model" is "modelIdentifier", "machdep.cpu.brand_string" is "chip", and the
// "SPHardwareDataType" report names "modelName", "modelIdentifier" and "chip". The profiler
// answers at once, so the deadline never runs out; a data type it does not know prints nothing
// and exits 0, as the real tool does.
class SimulatedSystemInfo final : public SystemInfo {
public:
    explicit SimulatedSystemInfo(std::shared_ptr<SimulatedMac> mac);

    std::optional<std::string> sysctlString(std::string_view name) const override;
    SystemProfilerRun runSystemProfiler(const std::vector<std::string>& arguments,
                                        Duration timeout) const override;

    // The "SPHardwareDataType" report of `machine` in the profiler's text form.
    static std::string hardwareReport(const SimulatedMachine& machine);

private:
    std::shared_ptr<SimulatedMac> mac_;
};

}  // namespace pelmox
