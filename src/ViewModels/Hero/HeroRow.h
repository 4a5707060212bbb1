#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Models/Devices/DeviceTopology.h"

namespace pelmox {

// One wired device of the dashboard hero's picture: the device tree flattened depth first, a
// device before its descendants, ports in the topology's order.
struct HeroRow {
    HeroRow(DeviceNode node, std::int64_t depth, std::int64_t portId,
            std::optional<std::string> parentDisp);

    DeviceNode node;  // with its own children
    std::int64_t depth = 0;   // 0 on a port of the Mac, one more per level below
    std::int64_t portId = 0;  // the Mac port the chain hangs from, inherited by descendants
    std::optional<std::string> parentDisp;  // id of the nearest display above the row

    // Taken from the node's name when the row is made: the name test lowercases, and the
    // geometry asks it for every row many times.
    bool isDisplay() const { return display_; }
    // A display that feeds devices of its own: drawn as a monitor with them around it.
    bool isDisplayHub() const { return display_ && node.hasChildren(); }
    bool isHubWithChildren() const { return node.isHub() && node.hasChildren(); }
    // A device on a Mac port drawn beside the Mac: neither a display hub nor a hub that feeds
    // devices.
    bool isPlainTopLevel() const { return depth == 0 && !isDisplayHub() && !isHubWithChildren(); }

    bool operator==(const HeroRow&) const = default;

  private:
    bool display_ = false;
};

using HeroRows = std::vector<HeroRow>;

// Appends the node's row, then its children's rows depth first. Below a display the children
// carry its id as `parentDisp`; any other node passes the incoming one down.
void flattenNode(const DeviceNode& node, std::int64_t depth, std::int64_t portId,
                 const std::optional<std::string>& parentDisp, HeroRows& into);

// The rows of every device on every port that holds devices, in the topology's order.
HeroRows flattenTopology(const DeviceTopology& topology);

// The port of each top-level row, each port once, in order of first appearance.
std::vector<std::int64_t> uniquePorts(const HeroRows& rows);

// Some row, at any depth, is a display that feeds devices.
bool hasDisplayHub(const HeroRows& rows);
// Some row hangs below a display.
bool hasRowUnderDisplay(const HeroRows& rows);

// The rows of depth 1 that follow the top-level row at `index`, up to the next top-level row
// (deeper rows in between are passed over).
std::vector<std::size_t> directChildrenOfTopLevelRow(const HeroRows& rows, std::size_t index);
// A top-level hub, not a display, that feeds two or more devices directly: drawn as a dock.
bool isDock(const HeroRows& rows, std::size_t index);

}  // namespace pelmox
