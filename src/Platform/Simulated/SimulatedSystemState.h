#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Hardware/SystemInfo.h"
#include "Platform/Hardware/ThermalState.h"

namespace pelmox {

// The simulated system's software and sensor facts, the machine file's "system" object:
// {"osVersion": "26.2", "thermalState": "nominal", "cpuCountersStalled": false,
//  "asleep": false, "lidClosed": false, "externalDisplayConnected": true}.
// `cpuCountersStalled` stops the efficiency-core, performance-core and DRAM energy counters,
// as some system versions do. `asleep` and `lidClosed` are what the system's power events and
// lid state report; editing them puts the Mac to sleep, wakes it, closes or opens its lid.
// `externalDisplayConnected` is the display beside the built-in panel (the built-in machine has
// one on its dock); unplugging it is what the clamshell keep-awake reacts to.
struct SimulatedSystemState {
    static constexpr const char* member = "system";

    std::string osVersion = "26.2";  // "major.minor" or "major.minor.patch"
    ThermalState thermalState = ThermalState::nominal;
    bool cpuCountersStalled = false;
    bool asleep = false;
    bool lidClosed = false;
    bool externalDisplayConnected = true;

    // Missing members keep the defaults; a member of the wrong kind, an unknown thermal state
    // or a malformed version throws std::invalid_argument naming the field.
    static SimulatedSystemState fromJson(const nlohmann::json& machineDocument);
    // Writes the "system" object into `machineDocument`, keeping members it does not know.
    void writeJson(nlohmann::json& machineDocument) const;

    OperatingSystemVersion version() const;

    bool operator==(const SimulatedSystemState&) const = default;
};

// "26.2" gives 26, 2, 0; no value unless one to three dot-separated decimal numbers.
std::optional<OperatingSystemVersion> parseOperatingSystemVersion(const std::string& text);
std::optional<ThermalState> thermalStateFromRawValue(std::string_view text);

}  // namespace pelmox
