/*
 * Reshapes sibling lists of nodes by moving subtrees to a new parent and then dropping the hubs
 * they came from. Some functions handle a single list, others recurse through the tree, and the
 * ones that take ports apply them to each port or merge ports with each other. Children live
 * inside their hub, so they are taken out before that hub is erased or overwritten. Generic hubs
 * and devices already on a cable are recognised by name, after the text is normalised.
 */
#include "Models/Devices/TopologyPasses.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string_view>

#include "Models/TextCase.h"

namespace pelmox {
namespace {

// The clear matters: moving elements leaves hollow nodes behind in `source`. `source` must not be
// the target's own child list.
void appendChildren(DeviceNode& target, std::vector<DeviceNode>& source) {
    std::move(source.begin(), source.end(), std::back_inserter(target.children));
    source.clear();
}

void indexWired(const std::vector<DeviceNode>& nodes, std::set<std::string>& names) {
    for (const auto& node : nodes) {
        names.insert(normalizedAccessoryName(node.name));
        indexWired(node.children, names);
    }
}

}  // namespace

// The order counts. Promotion can lift a display to the port's top level, where absorbing then
// finds it; after absorbing, two hubs can remain only on a port without a display, which is the
// case left for the last step.
void TopologyPasses::promoteDisplays(std::vector<PhysicalPort>& ports) {
    for (auto& port : ports) {
        promoteDisplaysInChildren(port.devices);
        absorbSiblingHubs(port.devices);
        consolidateSiblingHubs(port.devices);
    }
}

void TopologyPasses::promoteDisplaysInChildren(std::vector<DeviceNode>& nodes) {
    for (auto& node : nodes) {
        // Recursing first lets a display climb several levels: with hub A > hub B > display, B
        // becomes the display, then A finds it as a direct child and becomes it too.
        promoteDisplaysInChildren(node.children);
        if (!node.isHub()) continue;
        auto display = std::find_if(node.children.begin(), node.children.end(),
                                    [](const DeviceNode& child) { return child.isDisplay(); });
        if (display == node.children.end()) continue;
        // The display sits inside `node.children`, so it is moved out first, and `node` is
        // overwritten only after its remaining children have been taken.
        DeviceNode promoted = std::move(*display);
        node.children.erase(display);
        std::vector<DeviceNode> ownChildren = std::move(promoted.children);
        promoted.children = std::move(node.children);
        appendChildren(promoted, ownChildren);
        node = std::move(promoted);
    }
}

void TopologyPasses::absorbSiblingHubs(std::vector<DeviceNode>& nodes) {
    auto display = std::find_if(nodes.begin(), nodes.end(), [](const DeviceNode& n) { return n.isDisplay(); });
    if (display == nodes.end()) return;
    const auto displayIndex = static_cast<std::size_t>(display - nodes.begin());
    std::vector<bool> absorbed(nodes.size(), false);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        // The display itself is skipped even if it counts as a hub, or it would be appended to
        // itself.
        if (k == displayIndex || !nodes[k].isHub()) continue;
        appendChildren(nodes[displayIndex], nodes[k].children);
        absorbed[k] = true;
    }
    std::vector<DeviceNode> kept;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        if (!absorbed[k]) kept.push_back(std::move(nodes[k]));
    }
    nodes = std::move(kept);
}

// Keeps the devices beside the hubs: merging a dock's hubs must not lose what sits next to them.
void TopologyPasses::consolidateSiblingHubs(std::vector<DeviceNode>& nodes) {
    // A display that already has children acts as the parent here, so the hubs beside it stay
    // separate.
    const bool displayWithChildren = std::any_of(nodes.begin(), nodes.end(), [](const DeviceNode& n) {
        return n.isDisplay() && n.hasChildren();
    });
    if (displayWithChildren) return;
    const auto hubCount = std::count_if(nodes.begin(), nodes.end(), [](const DeviceNode& n) { return n.isHub(); });
    if (hubCount < 2) return;
    std::vector<DeviceNode> kept;
    // `nodes.size()` means no hub seen yet; a real index into `kept` is always smaller. An index
    // is held because `push_back` may reallocate. Example: hub A, mouse, hub B becomes A with B's
    // children, then mouse.
    std::size_t firstHub = nodes.size();
    for (auto& node : nodes) {
        if (!node.isHub()) {
            kept.push_back(std::move(node));
        } else if (firstHub == nodes.size()) {
            firstHub = kept.size();
            kept.push_back(std::move(node));
        } else {
            appendChildren(kept[firstHub], node.children);
        }
    }
    nodes = std::move(kept);
}

void TopologyPasses::consolidateDockChipsets(std::vector<PhysicalPort>& ports) {
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const auto& devices = ports[i].devices;
        if (devices.size() != 1) continue;
        const auto& only = devices.front();
        if (only.isHub() && !only.isDisplay() && isGenericHub(only)) candidates.push_back(i);
    }
    if (candidates.size() < 2) return;
    DeviceNode& merged = ports[candidates.front()].devices.front();
    // All children move before any port is erased, because the candidates are positions in
    // `ports`.
    for (std::size_t c = 1; c < candidates.size(); ++c) {
        appendChildren(merged, ports[candidates[c]].devices.front().children);
    }
    // Erasing from the back keeps the smaller positions valid: candidates 0, 2 and 3 erase port 3,
    // then port 2, and port 0 stays as the merged one.
    for (std::size_t c = candidates.size() - 1; c >= 1; --c) {
        ports.erase(ports.begin() + static_cast<std::ptrdiff_t>(candidates[c]));
    }
}

void TopologyPasses::flattenGenericHubsInSubtree(std::vector<DeviceNode>& nodes) {
    std::size_t i = 0;
    while (i < nodes.size()) {
        flattenGenericHubsInSubtree(nodes[i].children);
        const DeviceNode& node = nodes[i];
        if (!node.isHub() || node.isDisplay() || !isGenericHub(node)) {
            ++i;
            continue;
        }
        // The spliced children are examined next, without advancing.
        std::vector<DeviceNode> children = std::move(nodes[i].children);
        // Ends the life of the object `node` refers to, which is why its children were moved out
        // beforehand. A generic hub without children just disappears, and `i` then points at the
        // next sibling.
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i));
        nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(children.begin()),
                     std::make_move_iterator(children.end()));
    }
}

// Matches a substring of the lowercased name, so "4-Port USB 3.0 Hub" counts too. Table entries
// must be lowercase, and callers check separately that the node is a hub.
bool TopologyPasses::isGenericHub(const DeviceNode& node) {
    static constexpr std::string_view names[] = {
        "usb 2.0 hub", "usb 3.0 hub", "usb 3.1 hub", "usb 3.2 hub", "usb2.0 hub",
        "usb3.0 hub",  "usb3.1 hub",  "usb3.2 hub",  "usb hub",     "generic hub",
    };
    const std::string lower = asciiLowercased(node.name);
    return std::any_of(std::begin(names), std::end(names), [&](std::string_view n) { return contains(lower, n); });
}

std::vector<DeviceNode> TopologyPasses::buildWirelessNodes(const std::vector<WirelessDevice>& devices,
                                                           const std::vector<PhysicalPort>& ports,
                                                           const BatteryByName& batteryByName) {
    std::vector<DeviceNode> nodes;
    if (devices.empty()) return nodes;
    std::set<std::string> wired;
    for (const auto& port : ports) indexWired(port.devices, wired);
    for (const auto& device : devices) {
        const std::string key = normalizedAccessoryName(device.name);
        // A device that is also connected by cable is already in the tree and would otherwise show
        // twice. Wireless devices sharing a name are not checked against each other.
        if (wired.count(key) != 0) continue;
        DeviceNode node;
        node.id = device.id;
        node.name = device.name;
        node.vendorName = device.vendorName;
        node.deviceType = USBDevice::DeviceType::hid;
        node.speed = USBDevice::USBSpeed::unknown;
        node.batteryLevel = device.batteryLevel ? device.batteryLevel : batteryLevelForName(key, batteryByName);
        node.isWireless = true;
        node.iconHint = std::string(sfSymbol(device.category));
        nodes.push_back(std::move(node));
    }
    return nodes;
}

}  // namespace pelmox
