#pragma once

#include <cstdint>
#include <optional>

#include "Models/Devices/DeviceTopology.h"

namespace pelmox {

// The port number of a USB device on its parent hub from the two location ids, which hold one
// port number per hub tier in four-bit groups: the child's group at the lowest group in which
// the two differ; none for equal ids or ids that differ only above the eighth group.
std::optional<int> portIndex(std::int64_t child, std::int64_t parent);

// Whether a device is a wired network adapter, by its name in any letter case.
bool isNetworkDevice(const DeviceNode& node);

}  // namespace pelmox
