#include "Platform/Simulated/SimulatedRegistry.h"

#include "Platform/Simulated/SimulatedBatteryEntry.h"
#include "Platform/Simulated/SimulatedPeripheralEntries.h"

namespace pelmox {
namespace {

using Dict = PropertyDictionary;

void addBattery(RegistryTree& tree, const SimulatedMac::Now& now) {
    const auto battery = tree.add({"AppleSmartBattery", {"IOPMPowerSource", "IOService"},
                                   SimulatedBatteryEntry::battery(now)});
    const auto pack = tree.add({"AppleSmartBatteryPack", {"IOService"}, SimulatedBatteryEntry::pack(now)}, battery);
    for (std::int64_t cell = 0; cell < now.machine.battery.cellCount; ++cell) {
        tree.add({"AppleSmartBatteryBank", {"IOService"}, SimulatedBatteryEntry::bank(now, cell)}, pack);
    }
}

Dict portProperties(const SimulatedPort& port, const SimulatedAdapter& adapter, bool charging) {
    PropertyArray transports;
    if (charging) transports = port.isMagSafe() ? PropertyArray{"CC"} : PropertyArray{"CC", "USB2"};
    Dict props{
        {"PortTypeDescription", port.kind},
        {"ConnectionActive", charging},
        {"PlugOrientation", charging ? 1 : 0},
        {"TransportsProvisioned", std::move(transports)},
    };
    if (charging && !port.isMagSafe()) {
        props["OpticalCable"] = adapter.cable == "Optical";
        props["ActiveCable"] = adapter.cable == "Active" || adapter.cable == "Optical";
    }
    return props;
}

void addPorts(RegistryTree& tree, const SimulatedMac::Now& now) {
    const auto* chargingPort = now.battery.externalConnected ? now.machine.chargingPort() : nullptr;
    for (const auto& port : now.machine.ports) {
        const char* className = port.isMagSafe() ? "AppleHPMInterfaceType11" : "AppleHPMInterfaceType10";
        tree.add({className, {"IOService"}, portProperties(port, now.machine.adapter, &port == chargingPort)});
    }
    // A charger is not a Thunderbolt device, so every link stays down.
    for (const auto& port : now.machine.ports) {
        if (port.isMagSafe() || !port.thunderbolt) continue;
        tree.add({"IOThunderboltPort", {"IOService"}, Dict{{"Current Link Width", 0}, {"Current Link Speed", 0}}});
    }
}

}  // namespace

SimulatedRegistry::SimulatedRegistry(std::shared_ptr<SimulatedMac> mac) : mac_(std::move(mac)) {}

RegistryTree SimulatedRegistry::buildTree(const SimulatedMac::Now& now) {
    RegistryTree tree;
    addBattery(tree, now);
    addPorts(tree, now);
    SimulatedPeripheralEntries::add(tree, now.machine.peripherals);
    return tree;
}

std::shared_ptr<const RegistryTree> SimulatedRegistry::tree() const {
    auto reading = mac_->current();
    {
        std::lock_guard lock(mutex_);
        if (reading == treeReading_) return tree_;
    }
    auto tree = std::make_shared<const RegistryTree>(buildTree(*reading));
    std::lock_guard lock(mutex_);
    treeReading_ = std::move(reading);
    tree_ = tree;
    return tree;
}

std::vector<RegistryEntryID> SimulatedRegistry::matchingServices(std::string_view className) const {
    return tree()->matchingServices(className);
}

std::optional<PropertyDictionary> SimulatedRegistry::properties(RegistryEntryID entry) const {
    return tree()->properties(entry);
}

std::vector<RegistryEntryID> SimulatedRegistry::descendants(RegistryEntryID entry) const {
    return tree()->descendants(entry);
}

bool SimulatedRegistry::conformsTo(RegistryEntryID entry, std::string_view className) const {
    return tree()->conformsTo(entry, className);
}

}  // namespace pelmox
