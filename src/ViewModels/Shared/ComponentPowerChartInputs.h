#pragma once

#include <map>
#include <optional>
#include <string>

#include "Models/History/ForecastSeries.h"
#include "Models/Power/ComponentPower.h"
#include "ViewModels/PowerViewModel/PowerSampleList.h"

namespace pelmox {

// What a host hands the component power chart at each refresh. The popover sets `compact`; the
// dashboard card leaves it off.
struct ComponentPowerChartInputs {
    PowerSampleList samples;  // the history window, oldest first
    std::optional<double> averageWatts;  // rolling mean of the system total
    double sessionEnergy_Wh = 0;         // since the application started
    std::optional<double> lifetimeEnergy_Wh;  // over the stored history; absent while loading
    std::optional<SystemPowerRails> systemPowerRails;  // the latest rail readings
    std::optional<bool> batteryIsCharging;
    bool batteryInstalled = true;  // false on a Mac without a battery: no battery readout
    bool compact = false;
    // Readouts per component id ("ecpu", "pcpu", "gpu", "ane", "dram").
    std::optional<std::map<std::string, ForecastReadout>> forecast;
};

}  // namespace pelmox
