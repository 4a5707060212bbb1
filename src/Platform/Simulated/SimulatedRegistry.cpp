#include "Platform/Simulated/SimulatedRegistry.h"

#include <atomic>

#include "Platform/PropertyWriter.h"
#include "Platform/Simulated/SimulatedBatteryEntry.h"
#include "Platform/Simulated/SimulatedPeripheralEntries.h"

namespace pelmox {
namespace {

// The battery, its pack and banks, then a port controller for every port and a Thunderbolt port
// for every Thunderbolt-capable USB-C port, with empty properties; writeOwnEntries() fills them.
void addOwnEntries(RegistryTree& tree, const SimulatedMachine& machine) {
    const auto battery = tree.add({"AppleSmartBattery", {"IOPMPowerSource", "IOService"}, {}});
    const auto pack = tree.add({"AppleSmartBatteryPack", {"IOService"}, {}}, battery);
    for (std::int64_t cell = 0; cell < machine.battery.cellCount; ++cell) {
        tree.add({"AppleSmartBatteryBank", {"IOService"}, {}}, pack);
    }
    for (const auto& port : machine.ports) {
        tree.add({port.isMagSafe() ? "AppleHPMInterfaceType11" : "AppleHPMInterfaceType10", {"IOService"}, {}});
    }
    for (const auto& port : machine.ports) {
        if (!port.isMagSafe() && port.thunderbolt) tree.add({"IOThunderboltPort", {"IOService"}, {}});
    }
}

void writePort(PropertyWriter props, const SimulatedPort& port, const SimulatedAdapter& adapter, bool charging) {
    PropertyArray transports;
    if (charging) transports = port.isMagSafe() ? PropertyArray{"CC"} : PropertyArray{"CC", "USB2"};
    props.set("PortTypeDescription", port.kind);
    props.set("ConnectionActive", charging);
    props.set("PlugOrientation", charging ? 1 : 0);
    props.set("TransportsProvisioned", std::move(transports));
    if (charging && !port.isMagSafe()) {
        props.set("OpticalCable", adapter.cable == "Optical");
        props.set("ActiveCable", adapter.cable == "Active" || adapter.cable == "Optical");
    } else {
        props.erase("OpticalCable");
        props.erase("ActiveCable");
    }
}

// Brings the properties of a tree laid out by addOwnEntries() for the same machine up to `now`.
void writeOwnEntries(RegistryTree& tree, const SimulatedMac::Now& now) {
    RegistryEntryID id = 1;
    const auto next = [&] { return PropertyWriter(*tree.mutableProperties(id++)); };
    SimulatedBatteryEntry::battery(now, next());
    SimulatedBatteryEntry::pack(now, next());
    for (std::int64_t cell = 0; cell < now.machine.battery.cellCount; ++cell) {
        SimulatedBatteryEntry::bank(now, cell, next());
    }
    const auto* chargingPort = now.battery.externalConnected ? now.machine.chargingPort() : nullptr;
    for (const auto& port : now.machine.ports) writePort(next(), port, now.machine.adapter, &port == chargingPort);
    // A charger is not a Thunderbolt device, so every link stays down.
    for (const auto& port : now.machine.ports) {
        if (port.isMagSafe() || !port.thunderbolt) continue;
        auto link = next();
        link.set("Current Link Width", 0);
        link.set("Current Link Speed", 0);
    }
}

// Whether a tree laid out for `built` has an entry for everything `machine` has.
bool sameLayout(const SimulatedMachine& built, const SimulatedMachine& machine) {
    if (built.battery.cellCount != machine.battery.cellCount || built.ports.size() != machine.ports.size()) {
        return false;
    }
    for (std::size_t i = 0; i < built.ports.size(); ++i) {
        if (built.ports[i].isMagSafe() != machine.ports[i].isMagSafe() ||
            built.ports[i].thunderbolt != machine.ports[i].thunderbolt) {
            return false;
        }
    }
    return true;
}

std::vector<RegistryEntryID> following(std::vector<RegistryEntryID> ids, std::size_t offset) {
    for (auto& id : ids) id += offset;
    return ids;
}

}  // namespace

SimulatedRegistry::SimulatedRegistry(std::shared_ptr<SimulatedMac> mac) : mac_(std::move(mac)) {}

SimulatedRegistry::Trees SimulatedRegistry::trees() const {
    auto reading = mac_->current();
    std::lock_guard lock(mutex_);
    if (reading == trees_.reading) return trees_;
    if (!ownTreeIsFreeLocked() || !sameLayout(trees_.reading->machine, reading->machine)) {
        trees_.own = std::make_shared<RegistryTree>();
        addOwnEntries(*trees_.own, reading->machine);
    }
    writeOwnEntries(*trees_.own, *reading);
    if (!trees_.devices || !devicesBuiltFrom_.sharesWith(reading->machine.peripherals)) {
        auto built = std::make_shared<RegistryTree>();
        SimulatedPeripheralEntries::add(*built, *reading->machine.peripherals);
        trees_.devices = std::move(built);
        devicesBuiltFrom_ = reading->machine.peripherals;
    }
    trees_.reading = std::move(reading);
    return trees_;
}

// Calls hold the trees they answer from; once none holds the own tree any more, it can be
// written again in place rather than built anew.
bool SimulatedRegistry::ownTreeIsFreeLocked() const {
    if (!trees_.own || trees_.own.use_count() != 1) return false;
    // Pairs with the release of the last holder's reference: its reads come before our writes.
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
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
