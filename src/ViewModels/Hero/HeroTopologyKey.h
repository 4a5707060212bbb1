#pragma once

#include <string>
#include <vector>

#include "Models/Devices/MacModel.h"
#include "Models/Devices/USBDevice.h"
#include "Models/Devices/WirelessDevice.h"

namespace pelmox {

// The identity of what the hero's picture is laid out from: the model's name, "|", one entry
// per USB device sorted and joined by ",", "|", one entry per wireless device sorted and joined
// by ",". A USB entry is "id:location:type:speed:name" (location 0 without one): the name
// decides whether a device is a display and the type whether it is a hub, so both move the
// layout. A wireless entry is "id:battery" (-1 without a level). Nothing connected gives the
// model's name followed by "||".
std::string heroTopologyKey(MacModel model, const std::vector<USBDevice>& usbDevices,
                            const std::vector<WirelessDevice>& wirelessDevices);

}  // namespace pelmox
