#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ViewModels/Hero/HeroPlacements.h"
#include "ViewModels/Hero/HeroRow.h"

namespace pelmox::heroTest {

// A device of the hero's tree; children make it a hub or a display that feeds devices.
inline DeviceNode device(std::string id, std::string name, std::vector<DeviceNode> children = {},
                         USBDevice::DeviceType type = USBDevice::DeviceType::unknown) {
    DeviceNode node;
    node.id = std::move(id);
    node.name = std::move(name);
    node.deviceType = type;
    node.children = std::move(children);
    return node;
}

inline DeviceNode hub(std::string id, std::string name, std::vector<DeviceNode> children) {
    return device(std::move(id), std::move(name), std::move(children), USBDevice::DeviceType::hub);
}

// The rows of top-level devices, each on its port, flattened as the hero does.
inline HeroRows rowsOf(const std::vector<std::pair<std::int64_t, DeviceNode>>& ports) {
    HeroRows rows;
    for (const auto& [port, node] : ports) flattenNode(node, 0, port, std::nullopt, rows);
    return rows;
}

// A plain row with only depth and port, for the ancestry rules.
inline HeroRow row(std::string id, std::int64_t depth, std::int64_t port = 1,
                   std::optional<std::string> parentDisp = std::nullopt) {
    return HeroRow(device(std::move(id), "Device"), depth, port, std::move(parentDisp));
}

inline DockPos dockOn(PortLayout::Side side) {
    DockPos dock;
    dock.side = side;
    return dock;
}

inline MonitorPlacement monitorAt(double lx) {
    MonitorPlacement monitor;
    monitor.lx = lx;
    return monitor;
}

}  // namespace pelmox::heroTest
