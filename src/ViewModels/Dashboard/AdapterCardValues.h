#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/Devices/ConnectionType.h"
#include "Models/Power/BatteryDiagnostics.h"
#include "Models/Power/PowerState.h"
#include "ViewModels/Dashboard/MetricCardContent.h"

namespace pelmox {

struct DisplayState;

// The texts of the dashboard's power adapter card: the charger's class as headline, the rows
// of what is known about the connection, the USB-PD profile line and, on external power, the
// time-estimate rows. Adapter fields (data speed, revision, maker) are outside input and end up
// as plain text. Derived afresh at each evaluation. No Qt.
namespace AdapterCardValues {

// "MagSafe 3" … "USB-C"; "External" for an unknown connection.
std::string_view connectionText(ConnectionType type);

// "5V/3.0A  [20V/5.0A]": every profile in order, two spaces apart, the active one bracketed.
std::string profileLine(const std::vector<USBPDProfile>& profiles);

// The watts the headline classes: the rated watts, else the system input, else the adapter's
// reading; 0 without any.
double headlineWatts(const PowerState& reading);

// The card: the unplugged content without a reading or on battery, else the connected one.
MetricCardContent adapterCard(const std::optional<PowerState>& reading, const DisplayState& display,
                              double uptimeSeconds);

}  // namespace AdapterCardValues
}  // namespace pelmox
