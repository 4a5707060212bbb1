/*
 * Answers version, sysctl and system profiler questions from the state of the simulated Mac. Each
 * answer asks mac_ for its current state anew, so a changed machine shows in the next call without
 * anything being refreshed here. A profiler run first passes the counter and the injected answer
 * under mutex_, and only without an injected answer is a report built. The report builders are
 * static and work only from the snapshot they are given.
 */
#include "Platform/Simulated/SimulatedSystemInfo.h"

#include <algorithm>

#include "Platform/Hardware/PropertyList.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox {

SimulatedSystemInfo::SimulatedSystemInfo(std::shared_ptr<SimulatedMac> mac)
    : mac_(std::move(mac)) {}

OperatingSystemVersion SimulatedSystemInfo::operatingSystemVersion() const {
    return mac_->current()->machine.system.version();
}

std::optional<std::string> SimulatedSystemInfo::sysctlString(std::string_view name) const {
    if (name == "hw.model") return mac_->current()->machine.modelIdentifier;
    if (name == "machdep.cpu.brand_string") return mac_->current()->machine.chip;
    return std::nullopt;
}

std::optional<std::int32_t> SimulatedSystemInfo::sysctlInt32(std::string_view name) const {
    if (name != "hw.optional.arm64") return std::nullopt;
    // Reads the chip through sysctlString, so both sysctl answers rest on the same field. An
    // unknown name has already left with no value, which callers can tell from the 0 of a chip
    // that is not Apple's.
    const auto chip = sysctlString("machdep.cpu.brand_string");
    return chip && chip->starts_with("Apple") ? 1 : 0;
}

SystemProfilerRun SimulatedSystemInfo::runSystemProfiler(const std::vector<std::string>& arguments,
                                                         Duration /*timeout*/) const {
    {
        // The count comes before the override check, so injected runs are counted too. The lock
        // ends with this block: the override is copied out while it is held, and mac_ is asked
        // without it.
        std::lock_guard lock(mutex_);
        ++runs_;
        if (override_) return *override_;
    }
    SystemProfilerRun run;
    run.outcome = SystemProfilerRun::Outcome::exited;
    const bool xml = std::find(arguments.begin(), arguments.end(), "-xml") != arguments.end();
    // The data type is taken from the first argument alone, while "-xml" may stand anywhere. With
    // no arguments the type is empty, matches no report, and the run exits with empty output.
    const std::string dataType = arguments.empty() ? std::string() : arguments.front();
    if (dataType == "SPPowerDataType" && xml) {
        // One snapshot supplies the machine and the live charge, so both parts of the report
        // belong to the same moment.
        run.output = propertyListXml(powerReport(*mac_->current()));
    } else if (dataType == "SPHardwareDataType") {
        run.output = hardwareReport(mac_->current()->machine);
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

std::int64_t SimulatedSystemInfo::maximumCapacityPercent(const SimulatedMachine& machine) {
    const auto& b = machine.battery;
    // A nominal capacity of 4500 mAh over a design capacity of 5000 gives 90. A fresh battery with
    // 5100 over 5000 gives 102, which the next statement cuts to 100.
    const double percent = 100.0 * static_cast<double>(b.nominalCapacity_mAh) /
                           static_cast<double>(b.designCapacity_mAh);
    return std::min<std::int64_t>(clampedRoundedInteger<std::int64_t>(percent), 100);
}

PropertyValue SimulatedSystemInfo::powerReport(const SimulatedMac::Now& now) {
    const auto& m = now.machine;
    PropertyArray items;
    if (m.battery.installed) {
        // Two battery records are used: now.battery holds the live charge and charging flags,
        // m.battery the fixed facts such as cycle count and serial. Without an installed battery
        // this whole entry is left out and the charger is the only item.
        const auto percent = clampedRoundedInteger<std::int64_t>(now.battery.percent);
        items.emplace_back(PropertyDictionary{
            {"_name", "spbattery_information"},
            {"sppower_battery_charge_info",
             PropertyDictionary{
                 {"sppower_battery_at_warn_level", "FALSE"},
                 {"sppower_battery_fully_charged", now.battery.fullyCharged ? "TRUE" : "FALSE"},
                 {"sppower_battery_is_charging", now.battery.isCharging ? "TRUE" : "FALSE"},
                 {"sppower_battery_state_of_charge", percent}}},
            {"sppower_battery_health_info",
             PropertyDictionary{{"sppower_battery_cycle_count", m.battery.cycleCount},
                                {"sppower_battery_health", "Good"},
                                {"sppower_battery_health_maximum_capacity",
                                 std::to_string(maximumCapacityPercent(m)) + "%"}}},
            {"sppower_battery_model_info",
             PropertyDictionary{{"sppower_battery_serial_number", m.battery.serial}}},
        });
    }
    PropertyDictionary charger{
        {"_name", "sppower_ac_charger_information"},
        {"sppower_battery_charger_connected", m.adapter.connected ? "TRUE" : "FALSE"}};
    // The wattage key exists only while an adapter is connected, so a reader must accept its
    // absence. It is written as text, unlike the state of charge, which is a number.
    if (m.adapter.connected) charger["sppower_ac_charger_watts"] = std::to_string(m.adapter.watts);
    items.emplace_back(std::move(charger));
    return PropertyArray{
        PropertyDictionary{{"_dataType", "SPPowerDataType"}, {"_items", std::move(items)}}};
}

void SimulatedSystemInfo::overrideProfiler(std::optional<SystemProfilerRun> run) {
    std::lock_guard lock(mutex_);
    // Under the lock, a run on another thread sees either the old answer or the new one, never a
    // half-assigned value.
    override_ = std::move(run);
}

int SimulatedSystemInfo::profilerRuns() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

}  // namespace pelmox
