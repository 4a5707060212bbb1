#include "Platform/Simulated/SimulatedSystemInfo.h"

namespace pelmox {

SimulatedSystemInfo::SimulatedSystemInfo(std::shared_ptr<SimulatedMac> mac) : mac_(std::move(mac)) {}

std::optional<std::string> SimulatedSystemInfo::sysctlString(std::string_view name) const {
    if (name == "hw.model") return mac_->current().machine.modelIdentifier;
    if (name == "machdep.cpu.brand_string") return mac_->current().machine.chip;
    return std::nullopt;
}

SystemProfilerRun SimulatedSystemInfo::runSystemProfiler(const std::vector<std::string>& arguments,
                                                         Duration /*timeout*/) const {
    SystemProfilerRun run;
    run.outcome = SystemProfilerRun::Outcome::exited;
    if (!arguments.empty() && arguments.front() == "SPHardwareDataType") {
        run.output = hardwareReport(mac_->current().machine);
    }
    return run;
}

std::string SimulatedSystemInfo::hardwareReport(const SimulatedMachine& machine) {
    return "Hardware:\n"
           "\n"
           "    Hardware Overview:\n"
           "\n"
           "      Model Name: " + machine.modelName + "\n"
           "      Model Identifier: " + machine.modelIdentifier + "\n"
           "      Chip: " + machine.chip + "\n"
           "\n";
}

}  // namespace pelmox
