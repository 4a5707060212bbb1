/*
 * Builds the port and device tree from a flat list of USB devices. Devices are grouped by the root
 * index in their location identifier, and each group becomes one port whose tree follows from the
 * location digits alone. Passes over the finished ports then rearrange them, and the wireless
 * nodes are made last, with those ports as input. Battery levels are attached by name as each node
 * is made.
 */
#include "Models/Devices/TopologyBuilder.h"

#include <map>
#include <set>

#include "Models/Devices/TopologyPasses.h"
#include "Models/TextCase.h"

namespace pelmox {
namespace {

// Holds pointers into the device list given to indexTree, so that list must outlive the index and
// must not be resized meanwhile.
struct TreeIndex {
    std::map<std::int64_t, const USBDevice*> byLocation;
    std::map<std::int64_t, std::vector<const USBDevice*>> childrenOf;
    std::set<std::int64_t> childLocations;
};

// Each device hangs below its nearest present ancestor; the index holds the last device seen at
// each location.
TreeIndex indexTree(const std::vector<USBDevice>& devices) {
    TreeIndex index;
    // All locations are recorded before any parent is sought, so a child may come before its
    // parent in the list.
    for (const auto& device : devices) {
        if (device.locationID) index.byLocation[*device.locationID] = &device;
    }
    for (const auto& device : devices) {
        if (!device.locationID) continue;
        for (auto parent = TopologyBuilder::parentLocation(*device.locationID); parent;
             parent = TopologyBuilder::parentLocation(*parent)) {
            // An ancestor that isn't in the list is skipped and the search goes one level up: with
            // no device at 0x14300000, one at 0x14320000 finds no parent and becomes a root.
            if (index.byLocation.count(*parent) == 0) continue;
            index.childrenOf[*parent].push_back(&device);
            index.childLocations.insert(*device.locationID);
            break;
        }
    }
    return index;
}

// Recursion depth is bounded: every step down clears one more of the six port groups.
DeviceNode buildNode(const USBDevice& device, const TreeIndex& index, const BatteryByName& batteryByName) {
    // Children are built before their parent because makeNode takes them complete. Their order is
    // that of the input list.
    std::vector<DeviceNode> children;
    if (device.locationID) {
        if (auto found = index.childrenOf.find(*device.locationID); found != index.childrenOf.end()) {
            for (const auto* child : found->second) children.push_back(buildNode(*child, index, batteryByName));
        }
    }
    return TopologyBuilder::makeNode(device, std::move(children), batteryByName);
}

}  // namespace

std::optional<std::int64_t> TopologyBuilder::parentLocation(std::int64_t location) {
    // Finds the lowest non-zero four-bit group below bit 24, the last hop of the route, and clears
    // it. 0x14320000 gives 0x14300000; clearing the 3 there leaves only the root byte, so that
    // device has no parent.
    for (int shift = 0; shift <= 20; shift += 4) {
        const std::int64_t group = std::int64_t{0xF} << shift;
        if ((location & group) == 0) continue;
        const std::int64_t parent = location & ~group;
        if ((parent & 0xFFFFFF) == 0) return std::nullopt;
        return parent;
    }
    return std::nullopt;
}

std::int64_t TopologyBuilder::rootPortIndex(const USBDevice& device) {
    // Devices without a location share group 0.
    if (!device.locationID) return 0;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(*device.locationID) >> 24) & 0xFF);
}

bool TopologyBuilder::isBillboardDevice(const USBDevice& device) {
    return device.deviceClass == 17 || contains(asciiLowercased(device.name), "billboard");
}

std::vector<DeviceNode> TopologyBuilder::buildTree(const std::vector<USBDevice>& devices,
                                                   const BatteryByName& batteryByName) {
    const TreeIndex index = indexTree(devices);
    std::vector<DeviceNode> roots;
    for (const auto& device : devices) {
        // A device without a location has no place in the index, so it is always a root and has no
        // children.
        if (device.locationID && index.childLocations.count(*device.locationID) != 0) continue;
        roots.push_back(buildNode(device, index, batteryByName));
    }
    return roots;
}

DeviceNode TopologyBuilder::makeNode(const USBDevice& device, std::vector<DeviceNode> children,
                                     const BatteryByName& batteryByName) {
    DeviceNode node;
    node.id = device.id;
    node.name = device.name;
    node.deviceType = device.deviceType;
    node.speed = device.speed;
    node.linkSpeed_bps = device.linkSpeed_bps;
    node.powerDraw_mA = device.powerSinkAllocation_mA;
    node.powerMax_mA = device.powerSinkCapability_mA;
    node.vendorName = device.vendorName;
    node.locationID = device.locationID;
    // An unnamed device gets no level, because an empty name matches no entry.
    node.batteryLevel = batteryLevelForName(normalizedAccessoryName(device.name), batteryByName);
    node.children = std::move(children);
    return node;
}

DeviceTopology TopologyBuilder::build(const std::vector<USBDevice>& usbDevices, MacModel macModel,
                                      const BatteryByName& batteryByName,
                                      const std::vector<WirelessDevice>& wirelessDevices) {
    std::map<std::int64_t, std::vector<USBDevice>> groups;  // ascending by root index
    for (const auto& device : usbDevices) {
        // Billboard devices are dropped before grouping, so a port that holds nothing else doesn't
        // appear, and devices located below one attach to its nearest remaining ancestor. Grouping
        // can't part a child from its parent: parentLocation changes only the lower 24 bits, and
        // the root index is taken from the bits above.
        if (!isBillboardDevice(device)) groups[rootPortIndex(device)].push_back(device);
    }
    std::vector<PhysicalPort> ports;
    for (const auto& [root, devices] : groups) {
        ports.push_back({root, "Port " + std::to_string(root), buildTree(devices, batteryByName)});
    }
    TopologyPasses::promoteDisplays(ports);
    TopologyPasses::consolidateDockChipsets(ports);
    // The top-level devices themselves stay: a port's own hub is what the user plugged in.
    for (auto& port : ports) {
        // Passing the children rather than the device keeps the top level out of the pass.
        for (auto& device : port.devices) TopologyPasses::flattenGenericHubsInSubtree(device.children);
    }
    // Must come before the return, which moves ports away.
    auto wireless = TopologyPasses::buildWirelessNodes(wirelessDevices, ports, batteryByName);
    return {macModel, std::move(ports), std::move(wireless)};
}

}  // namespace pelmox
