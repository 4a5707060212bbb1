#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Models/Devices/DeviceTopology.h"
#include "Models/Power/PowerState.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// The symbol the hero shows for a device: its icon hint, else the first name rule that matches
// (AirPods, keyboard, mouse, trackpad, headphones, camera, display, network, storage, iPhone,
// iPad, in that order, in any letter case), else its device type's.
std::string sfSymbolForUSBDevice(const DeviceNode& node);

// A few long product names shortened ("Magic Keyboard with Touch ID" → "Magic Keyboard (TID)");
// every other name unchanged.
std::string abbreviate(std::string_view name);

// The input the charger measurably delivers: the reading's system input, else its adapter's
// measured watts; none without either or without a reading.
std::optional<double> measuredAdapterInput(const std::optional<PowerState>& state);

// The watts the system itself draws. With a measured input p and the battery's power b
// (positive while charging): p − b while charging, never below 0, or p + |b| while the battery
// helps. Without one: the component total when it covers the CPU and memory, else |b|.
double systemLoadWatts(std::optional<double> adapterInput, double batteryWatts, const DisplayState& display);

// The canvas's spoken value: "4 connected devices, adapter delivering 62 watts in, system load
// 41 watts"; the adapter part only off the battery and with a measured or rated input.
std::string topologyAccessibilityValue(std::size_t rowCount, const std::optional<PowerState>& state,
                                       const DisplayState& display);

}  // namespace pelmox
