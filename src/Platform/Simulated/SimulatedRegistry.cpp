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

void addOwnEntries(RegistryTree& tree, const SimulatedMac::Now& now) {
    addBattery(tree, now);
    addPorts(tree, now);
}

std::vector<RegistryEntryID> following(std::vector<RegistryEntryID> ids, std::size_t offset) {
    for (auto& id : ids) id += offset;
    return ids;
}

}  // namespace

SimulatedRegistry::SimulatedRegistry(std::shared_ptr<SimulatedMac> mac) : mac_(std::move(mac)) {}

SimulatedRegistry::Trees SimulatedRegistry::trees() const {
    auto reading = mac_->current();
    std::unique_lock lock(mutex_);
    if (reading == trees_.reading) return trees_;
    std::shared_ptr<const RegistryTree> devices;
    if (trees_.devices && devicesBuiltFrom_.sharesWith(reading->machine.peripherals)) devices = trees_.devices;
    lock.unlock();

    auto own = std::make_shared<RegistryTree>();
    addOwnEntries(*own, *reading);
    if (!devices) {
        auto built = std::make_shared<RegistryTree>();
        SimulatedPeripheralEntries::add(*built, *reading->machine.peripherals);
        devices = std::move(built);
    }
    Trees built{reading, std::move(own), std::move(devices)};
    lock.lock();
    trees_ = built;
    devicesBuiltFrom_ = reading->machine.peripherals;
    return built;
}

std::pair<const RegistryTree*, RegistryEntryID> SimulatedRegistry::Trees::locate(RegistryEntryID entry) const {
    if (entry <= own->size()) return {own.get(), entry};
    return {devices.get(), entry - own->size()};
}

std::vector<RegistryEntryID> SimulatedRegistry::matchingServices(std::string_view className) const {
    const Trees t = trees();
    auto found = t.own->matchingServices(className);
    auto devices = following(t.devices->matchingServices(className), t.own->size());
    found.insert(found.end(), devices.begin(), devices.end());
    return found;
}

std::optional<PropertyDictionary> SimulatedRegistry::properties(RegistryEntryID entry) const {
    const Trees t = trees();
    const auto [tree, id] = t.locate(entry);
    return tree->properties(id);
}

std::vector<RegistryEntryID> SimulatedRegistry::descendants(RegistryEntryID entry) const {
    const Trees t = trees();
    const auto [tree, id] = t.locate(entry);
    auto found = tree->descendants(id);
    return tree == t.own.get() ? found : following(std::move(found), t.own->size());
}

bool SimulatedRegistry::conformsTo(RegistryEntryID entry, std::string_view className) const {
    const Trees t = trees();
    const auto [tree, id] = t.locate(entry);
    return tree->conformsTo(id, className);
}

}  // namespace pelmox
