#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/Devices/MacModel.h"
#include "Models/Power/BatteryDiagnostics.h"
#include "Models/Power/PowerState.h"
#include "Models/Settings/SandboxConfig.h"
#include "ViewModels/Popover/DetailRow.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// What the popover knows about the charger and the cable while the Mac is on external power:
// connection, cable, protocol, port, rated and delivered power, wall power and efficiency, the
// current and voltage coming in, and the USB Power Delivery offers with the chosen one marked.
// Each row carries its tip; rows whose value is unknown are left out. The Connection row has
// its symbol, the USB-PD row the profiles style. No Qt.
struct AdapterSectionPresenter {
    // The rows in their order; none without a reading on external power.
    static std::vector<DetailRow> rows(const std::optional<PowerState>& reading,
                                 const DisplayState& state);

    // "5V/3.0A · [9V/3.0A] · 20V/5.0A": the offers in their order, the chosen one bracketed.
    static std::string profileList(const std::vector<USBPDProfile>& profiles);
};

// The Mac whose typical maximum load the power-history section reads: the simulated one while
// the sandbox simulation is on, else the detected one.
MacModel activeMacModel(const SandboxConfig::Values& sandbox, MacModel detected);

}  // namespace pelmox
