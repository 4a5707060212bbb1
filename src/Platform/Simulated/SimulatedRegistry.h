#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "Platform/Hardware/Registry.h"
#include "Platform/Hardware/RegistryTree.h"
#include "Platform/Simulated/SimulatedBatteryEntry.h"
#include "Platform/Simulated/SimulatedMac.h"

namespace pelmox {

// The simulated Mac's device registry: the battery entry with its pack and banks, the port
// controllers ("AppleHPMInterfaceType10" for USB-C, "AppleHPMInterfaceType11" for MagSafe) and
// a Thunderbolt port for every Thunderbolt-capable USB-C port, then the attached USB, Bluetooth
// input and accessory-battery entries (SimulatedPeripheralEntries). Every call reads the machine as
// it is at that moment. The battery and port entries are brought up to each new reading of the
// Mac once, in place when no call holds them and the machine's layout is the same, and shared by
// the calls that see the same reading; the attached devices' entries, which change only with the
// machine, are built once per set of devices and follow them. Entries are added in
// a fixed order, so identifiers stay the same while the machine's layout does.
class SimulatedRegistry final : public Registry {
public:
    explicit SimulatedRegistry(std::shared_ptr<SimulatedMac> mac);

    std::vector<RegistryEntryID> matchingServices(std::string_view className) const override;
    std::optional<RegistryEntryID> firstMatchingService(std::string_view className) const override;
    std::optional<PropertyDictionary> properties(RegistryEntryID entry) const override;
    // Lends the entries of one reading in place, held against writing until `read` returns.
    void readInPlace(std::span<const RegistryEntryID> entries, const InPlaceRead& read) const override;
    std::vector<RegistryEntryID> descendants(RegistryEntryID entry) const override;
    bool conformsTo(RegistryEntryID entry, std::string_view className) const override;

private:
    // The battery and port entries, with the lock that every call reading them holds shared:
    // they are written again in place only when no call holds it.
    struct OwnEntries {
        RegistryTree tree;
        std::shared_mutex readers;
        // What the battery entry's charger details were written from.
        std::optional<SimulatedBatteryEntry::ChargerDetails> chargerWritten;
    };

    // One reading's registry: its own entries, then the devices' with identifiers following on.
    struct Trees {
        std::shared_ptr<const SimulatedMac::Now> reading;  // what `own` was written from
        std::shared_ptr<OwnEntries> own;                   // the battery and the ports
        std::shared_ptr<const RegistryTree> devices;       // the attached devices
    };

    // The trees a call answers from, its own entries held against writing until it returns.
    struct Held {
        Trees trees;
        std::shared_lock<std::shared_mutex> ownHeld;

        const RegistryTree& own() const { return trees.own->tree; }
        // The tree holding `entry` and its identifier there.
        std::pair<const RegistryTree*, RegistryEntryID> locate(RegistryEntryID entry) const;
    };

    Held trees() const;
    void bringUpToLocked(std::shared_ptr<const SimulatedMac::Now> reading) const;

    std::shared_ptr<SimulatedMac> mac_;
    mutable std::mutex mutex_;
    mutable Trees trees_;
    mutable CopyOnWrite<SimulatedPeripherals> devicesBuiltFrom_;  // what trees_.devices shows
};

}  // namespace pelmox
