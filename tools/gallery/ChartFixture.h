#pragma once

#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "ViewModels/Charts/BatteryLevelChartModel.h"
#include "ViewModels/Shared/ComponentPowerChartInputs.h"
#include "ViewModels/Shared/PowerFlowChartInputs.h"
#include "GalleryCatalog.h"

class QWidget;

namespace pelmox::gallery {

// Charts drawn from JSON fixtures. A fixture names its chart ("chart": "batteryLevel"), the
// width in points, the idle-time setting and the chart's inputs; samples are made from
// segments of evenly spaced readings:
//
//   {"chart": "batteryLevel", "width": 320, "showIdleTime": true, "title": null,
//    "inferredChargeLimit": 80, "currentDisplayPercent": 64, "chartMinHeight": 100,
//    "startUnixSeconds": 1797238800,
//    "segments": [{"minutes": 90, "stepSeconds": 60, "fromPct": 30, "toPct": 64,
//                  "external": true, "charging": true, "idleMinutesBefore": 0}],
//    "pelmoxForecast": {"readout": "Full in 1h", "points": [[0, 64], [60, 100]]}}
//
// Forecast point times are minutes after the last sample. A missing "title" keeps the default;
// null shows none. The component power chart ("chart": "componentPower") reads the settings
// "stacked" and "smoothing" too, "compact", optional "rails" (SystemPowerRails' fields) and
// segments of component watts:
//
//   {"chart": "componentPower", "width": 460, "stacked": true, "showIdleTime": true,
//    "rails": {"systemTotalWatts": 21, "thunderboltLeftWatts": 1.4},
//    "segments": [{"minutes": 60, "stepSeconds": 60, "external": false, "otherW": 2.5,
//                  "components": {"ecpu": 0.6, "pcpu": 5, "gpu": 1.5, "ane": 0.1, "dram": 0.8},
//                  "wobble": 0.35, "idleMinutesBefore": 0}]}
//
// Component watts wander by `wobble` around their levels; one left out is not measured. On
// battery the battery delivers the components and "otherW"; on external power the input also
// carries "chargeW" into the battery. The strip's rows read optional "averageWatts",
// "sessionEnergyWh", "lifetimeEnergyWh" and "batteryIsCharging"; optional "forecast" maps
// component ids to {"headline", "deltaPct"}; "isolated" names the series shown alone. The power
// flow chart ("chart": "powerFlow") reads
// "smoothing", "compact", the bus readings and a forecast readout, and segments of the load the
// system draws and, on external power, the battery's net power:
//
//   {"chart": "powerFlow", "width": 460, "systemVoltageMv": 20000, "systemCurrentMa": 2250,
//    "forecast": {"headline": "Full in 40 min", "detail": "at the present rate"},
//    "segments": [{"minutes": 60, "stepSeconds": 60, "external": true, "loadW": 14,
//                  "wobble": 0.3, "netW": 40, "netWobble": 2, "powerInMeasured": true}]}
//
// The load wanders by `wobble` (relative), the net power by "netWobble" watts; on battery the
// battery carries the load. Throws std::runtime_error naming the field that is wrong.

BatteryLevelChartInputs batteryLevelInputs(const nlohmann::json& fixture);
ComponentPowerChartInputs componentPowerInputs(const nlohmann::json& fixture);
PowerFlowChartInputs powerFlowInputs(const nlohmann::json& fixture);

// The chart of the fixture on the settings of `workspace`, in a frame of the fixture's width.
std::unique_ptr<QWidget> chartFromFixture(const nlohmann::json& fixture, GalleryWorkspace& workspace);

nlohmann::json readFixture(const std::filesystem::path& file);

// An entry named after the file's stem that renders the fixture.
GalleryEntry chartFixtureEntry(const std::filesystem::path& file);

// The directory of the gallery's own chart fixtures.
std::filesystem::path chartFixtureDirectory();

}  // namespace pelmox::gallery
