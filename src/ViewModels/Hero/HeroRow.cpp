/*
 * Flattens the device tree into a list of rows and answers questions about that list. Rows stand
 * in depth-first order, each parent directly before its descendants, and a row of depth 0 starts a
 * new top-level device. The dock and child queries rely on that order, so the rows must not be
 * sorted or filtered before they are asked.
 */
#include "ViewModels/Hero/HeroRow.h"

#include <algorithm>
#include <utility>

namespace pelmox {

// display_ asks this->node, since the parameter of the same name has already been moved from.
HeroRow::HeroRow(DeviceNode node, std::int64_t depth, std::int64_t portId,
                 std::optional<std::string> parentDisp)
    : node(std::move(node)), depth(depth), portId(portId), parentDisp(std::move(parentDisp)),
      display_(this->node.isDisplay()) {}

void flattenNode(const DeviceNode& node, std::int64_t depth, std::int64_t portId,
                 const std::optional<std::string>& parentDisp, HeroRows& into) {
    into.emplace_back(node, depth, portId, parentDisp);
    // Read before the recursion appends more rows and back() becomes another one. Children of a
    // display get its id; below any other device the nearest display above is passed on.
    const std::optional<std::string> childDisplay =
        into.back().isDisplay() ? std::optional<std::string>(node.id) : parentDisp;
    for (const DeviceNode& child : node.children) {
        flattenNode(child, depth + 1, portId, childDisplay, into);
    }
}

HeroRows flattenTopology(const DeviceTopology& topology) {
    HeroRows rows;
    for (const PhysicalPort& port : topology.ports) {
        if (port.isEmpty()) continue;
        for (const DeviceNode& device : port.devices) flattenNode(device, 0, port.id, std::nullopt, rows);
    }
    return rows;
}

std::vector<std::int64_t> uniquePorts(const HeroRows& rows) {
    std::vector<std::int64_t> ports;
    for (const HeroRow& row : rows) {
        if (row.depth != 0) continue;
        if (std::find(ports.begin(), ports.end(), row.portId) == ports.end()) ports.push_back(row.portId);
    }
    return ports;
}

bool hasDisplayHub(const HeroRows& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const HeroRow& row) { return row.isDisplayHub(); });
}

bool hasRowUnderDisplay(const HeroRows& rows) {
    return std::any_of(rows.begin(), rows.end(),
                       [](const HeroRow& row) { return row.depth >= 1 && row.parentDisp.has_value(); });
}

// The next row of depth 0 ends the subtree. With depths 0, 1, 2, 1, 0 and index 0 the result is
// rows 1 and 3.
std::vector<std::size_t> directChildrenOfTopLevelRow(const HeroRows& rows, std::size_t index) {
    std::vector<std::size_t> children;
    for (std::size_t i = index + 1; i < rows.size() && rows[i].depth != 0; ++i) {
        if (rows[i].depth == 1) children.push_back(i);
    }
    return children;
}

// `index` must be a valid row. A hub with a single direct child is no dock, however many devices
// hang below that child.
bool isDock(const HeroRows& rows, std::size_t index) {
    const HeroRow& row = rows[index];
    if (row.depth != 0 || !row.isHubWithChildren() || row.isDisplay()) return false;
    return directChildrenOfTopLevelRow(rows, index).size() > 1;
}

}  // namespace pelmox
