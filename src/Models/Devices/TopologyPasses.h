#pragma once

#include <vector>

#include "Models/Devices/BluetoothDevice.h"
#include "Models/Devices/DeviceTopology.h"
#include "Models/Devices/WirelessDevice.h"

namespace pelmox {

// The passes that reshape the raw hub tree into what the user plugged in: a display becomes the
// parent of the devices behind it, the sibling hubs of one dock merge, generic intermediate hubs
// give way to their devices, and the Bluetooth input devices join as wireless nodes. Each pass
// rewrites the lists it is given in place, accepts any list and leaves it unchanged when its
// conditions do not hold. No pass drops a device other than the hubs it merges or replaces.
// TopologyBuilder::build runs them in the order declared here.
struct TopologyPasses {
    // For each port: promoteDisplaysInChildren, absorbSiblingHubs, consolidateSiblingHubs.
    static void promoteDisplays(std::vector<PhysicalPort>& ports);

    // Children first: a hub with a display child is replaced by its first display child, which
    // takes the hub's other children followed by its own.
    static void promoteDisplaysInChildren(std::vector<DeviceNode>& nodes);

    // This level only: the first display takes the children of every hub beside it; those hubs
    // go, everything else keeps its order.
    static void absorbSiblingHubs(std::vector<DeviceNode>& nodes);

    // This level only, unless a display with children is present: the first hub takes the
    // children of the other hubs, which go; the devices that are not hubs stay in their order.
    static void consolidateSiblingHubs(std::vector<DeviceNode>& nodes);

    // Across ports: ports holding nothing but one generic hub (a dock's chipsets, each on its own
    // root port) merge into the first such port; the others are removed.
    static void consolidateDockChipsets(std::vector<PhysicalPort>& ports);

    // Recursively replaces every generic hub that is not a display by its children.
    static void flattenGenericHubsInSubtree(std::vector<DeviceNode>& nodes);

    // A generic hub name ("USB 3.0 Hub", "Generic Hub", ...), by the name alone.
    static bool isGenericHub(const DeviceNode& node);

    // One node per wireless device whose normalised name names no node in `ports`, with its own
    // battery level or else the one found by name, in input order.
    static std::vector<DeviceNode> buildWirelessNodes(const std::vector<WirelessDevice>& devices,
                                                      const std::vector<PhysicalPort>& ports,
                                                      const BatteryByName& batteryByName);
};

}  // namespace pelmox
