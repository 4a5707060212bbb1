/*
 * Builds device trees in a few words and turns trees or port lists back into one line of text, so
 * a test can compare a whole topology with a string. Only names, port labels, order and nesting
 * reach the text; other fields need their own checks.
 */
#pragma once

#include <string>
#include <vector>

#include "Models/Devices/DeviceTopology.h"

namespace pelmox::test {

using DeviceType = USBDevice::DeviceType;

inline DeviceNode node(std::string name, DeviceType type = DeviceType::unknown, std::vector<DeviceNode> children = {}) {
    DeviceNode n;
    // Copied before the next line moves name away.
    n.id = name;
    n.name = std::move(name);
    n.deviceType = type;
    n.children = std::move(children);
    return n;
}

inline DeviceNode hub(std::string name, std::vector<DeviceNode> children = {}) {
    return node(std::move(name), DeviceType::hub, std::move(children));
}

// A tree written as names with their children in brackets: "Monitor[keyboard, webcam], disk".
inline std::string shape(const std::vector<DeviceNode>& nodes) {
    std::string out;
    for (const auto& n : nodes) {
        if (!out.empty()) out += ", ";
        out += n.name;
        // A node without children gets no brackets, so an empty hub and a plain device look alike.
        if (!n.children.empty()) out += "[" + shape(n.children) + "]";
    }
    return out;
}

inline std::string shape(const std::vector<PhysicalPort>& ports) {
    std::string out;
    for (const auto& port : ports) {
        if (!out.empty()) out += " | ";
        out += port.label + ": " + shape(port.devices);
    }
    return out;
}

}  // namespace pelmox::test
