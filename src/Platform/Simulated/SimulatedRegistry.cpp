/*
 * Answers registry queries from two trees that look like one: the Mac's battery and port entries,
 * and the attached devices' entries numbered after them. Each query goes through trees(), which
 * brings both up to the current reading under mutex_ and returns them with a shared lock on the
 * own entries. Identifiers are then translated between the combined numbering and each tree's own.
 * The own tree is rewritten in place or replaced; the devices' tree is replaced as a whole, so it
 * needs no lock.
 */
#include "Platform/Simulated/SimulatedRegistry.h"

#include "Platform/Hardware/PropertyWriter.h"
#include "Platform/Simulated/SimulatedBatteryEntry.h"
#include "Platform/Simulated/SimulatedPeripheralEntries.h"

namespace pelmox {
namespace {

// The entry may hold values from an earlier reading, so each property is either set again or
// erased.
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

// The battery, its pack and banks, then a port controller for every port and a Thunderbolt port
// for every Thunderbolt-capable USB-C port, in this fixed order. An empty tree gets the entries
// added; a tree written before for the same layout has their properties brought up to `now`.
void writeOwnEntries(RegistryTree& tree, std::optional<SimulatedBatteryEntry::ChargerDetails>& chargerWritten,
                     const SimulatedMac::Now& now) {
    const bool adding = tree.size() == 0;
    RegistryEntryID next = 1;
    // Hands out entries in order: added to an empty tree, or found again by counting. With three
    // cells the battery is 1, the pack 2, the banks 3 to 5 and the first port 6. Counting works
    // because both passes make the same calls; an entry that depended on something sameLayout does
    // not compare would shift the later ones.
    const auto entry = [&](std::string_view className, std::initializer_list<std::string_view> superclasses,
                           std::optional<RegistryEntryID> parent = std::nullopt) {
        const RegistryEntryID id =
            adding ? tree.add({std::string(className), {superclasses.begin(), superclasses.end()}, {}}, parent)
                   : next;
        next = id + 1;
        return std::pair{id, PropertyWriter(*tree.mutableProperties(id))};
    };
    const auto [battery, batteryProperties] = entry("AppleSmartBattery", {"IOPMPowerSource", "IOService"});
    SimulatedBatteryEntry::battery(now, batteryProperties, chargerWritten);
    const auto [pack, packProperties] = entry("AppleSmartBatteryPack", {"IOService"}, battery);
    SimulatedBatteryEntry::pack(now, packProperties);
    for (std::int64_t cell = 0; cell < now.machine.battery.cellCount; ++cell) {
        SimulatedBatteryEntry::bank(now, cell, entry("AppleSmartBatteryBank", {"IOService"}, pack).second);
    }
    // Null without external power, so no port matches below. The match is by address, so the loop
    // has to take the ports by reference.
    const auto* chargingPort = now.battery.externalConnected ? now.machine.chargingPort() : nullptr;
    for (const auto& port : now.machine.ports) {
        const auto className = port.isMagSafe() ? "AppleHPMInterfaceType11" : "AppleHPMInterfaceType10";
        writePort(entry(className, {"IOService"}).second, port, now.machine.adapter, &port == chargingPort);
    }
    // A charger is not a Thunderbolt device, so every link stays down.
    for (const auto& port : now.machine.ports) {
        if (port.isMagSafe() || !port.thunderbolt) continue;
        auto link = entry("IOThunderboltPort", {"IOService"}).second;
        link.set("Current Link Width", 0);
        link.set("Current Link Speed", 0);
    }
}

// Whether a tree laid out for `built` has an entry for everything `machine` has.
bool sameLayout(const SimulatedMachine& built, const SimulatedMachine& machine) {
    // Compares what decides the number, order or class of the entries; port kinds, cable and
    // charging state are properties and get rewritten. Sizes come first so that the loop can index
    // both lists.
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

// Held copies the shared pointers, so a call keeps its trees even when a later reading replaces
// them. Its lock is declared after the trees and is therefore released first, while the mutex it
// locks still exists.
SimulatedRegistry::Held SimulatedRegistry::trees() const {
    auto reading = mac_->current();
    std::lock_guard lock(mutex_);
    if (reading != trees_.reading) bringUpToLocked(std::move(reading));
    // Writers take the entries' lock only under mutex_, so this never waits.
    return Held{trees_, std::shared_lock(trees_.own->readers)};
}

// Needs mutex_ held. The exclusive hold on the own entries ends on return, before trees() takes
// the shared one on the same lock.
void SimulatedRegistry::bringUpToLocked(std::shared_ptr<const SimulatedMac::Now> reading) const {
    // No reading while the entries are half written: should writing fail, the next call builds anew.
    const auto writtenFrom = std::exchange(trees_.reading, nullptr);
    std::unique_lock<std::shared_mutex> alone;
    // Tries and does not wait, as a long read would otherwise block other callers at mutex_. If
    // the entries are in use, new ones are written and the old ones live on with their readers.
    if (trees_.own) alone = std::unique_lock(trees_.own->readers, std::try_to_lock);
    if (!alone.owns_lock() || !writtenFrom || !sameLayout(writtenFrom->machine, reading->machine)) {
        alone = {};  // before the entries it locks may go
        trees_.own = std::make_shared<OwnEntries>();
    }
    writeOwnEntries(trees_.own->tree, trees_.own->chargerWritten, *reading);
    // A change in charge alone leaves the devices' tree as it is. A new set of devices gets a new
    // tree, because calls may still be reading the old one.
    if (!trees_.devices || !devicesBuiltFrom_.sharesWith(reading->machine.peripherals)) {
        auto built = std::make_shared<RegistryTree>();
        SimulatedPeripheralEntries::add(*built, *reading->machine.peripherals);
        trees_.devices = std::move(built);
        devicesBuiltFrom_ = reading->machine.peripherals;
    }
    trees_.reading = std::move(reading);
}

// With 10 own entries, 10 stays 10 in the own tree and 11 becomes 1 in the devices' tree.
std::pair<const RegistryTree*, RegistryEntryID> SimulatedRegistry::Held::locate(RegistryEntryID entry) const {
    if (entry <= own().size()) return {&own(), entry};
    return {trees.devices.get(), entry - own().size()};
}

std::vector<RegistryEntryID> SimulatedRegistry::matchingServices(std::string_view className) const {
    const Held t = trees();
    auto found = t.own().matchingServices(className);
    auto devices = following(t.trees.devices->matchingServices(className), t.own().size());
    found.insert(found.end(), devices.begin(), devices.end());
    return found;
}

std::optional<RegistryEntryID> SimulatedRegistry::firstMatchingService(std::string_view className) const {
    const Held t = trees();
    // Own entries come before devices, as in matchingServices; a device's identifier is shifted
    // past them.
    if (auto found = t.own().firstMatchingService(className)) return found;
    if (auto found = t.trees.devices->firstMatchingService(className)) return *found + t.own().size();
    return std::nullopt;
}

std::optional<PropertyDictionary> SimulatedRegistry::properties(RegistryEntryID entry) const {
    const Held t = trees();
    const auto [tree, id] = t.locate(entry);
    return tree->properties(id);
}

void SimulatedRegistry::readInPlace(std::span<const RegistryEntryID> entries, const InPlaceRead& read) const {
    const Held t = trees();
    lend(entries, read, [&t](RegistryEntryID entry) {
        const auto [tree, id] = t.locate(entry);
        return tree->propertiesInPlace(id);
    });
}

std::vector<RegistryEntryID> SimulatedRegistry::descendants(RegistryEntryID entry) const {
    const Held t = trees();
    const auto [tree, id] = t.locate(entry);
    auto found = tree->descendants(id);
    // Descendants come from a single tree, so one check decides the shift for the whole result.
    return tree == &t.own() ? found : following(std::move(found), t.own().size());
}

bool SimulatedRegistry::conformsTo(RegistryEntryID entry, std::string_view className) const {
    const Held t = trees();
    const auto [tree, id] = t.locate(entry);
    return tree->conformsTo(id, className);
}

}  // namespace pelmox
