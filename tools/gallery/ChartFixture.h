#pragma once

#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "ViewModels/Charts/BatteryLevelChartModel.h"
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
// null shows none. Throws std::runtime_error naming the field that is wrong.

BatteryLevelChartInputs batteryLevelInputs(const nlohmann::json& fixture);

// The chart of the fixture on the settings of `workspace`, in a frame of the fixture's width.
std::unique_ptr<QWidget> chartFromFixture(const nlohmann::json& fixture, GalleryWorkspace& workspace);

nlohmann::json readFixture(const std::filesystem::path& file);

// An entry named after the file's stem that renders the fixture.
GalleryEntry chartFixtureEntry(const std::filesystem::path& file);

// The directory of the gallery's own chart fixtures.
std::filesystem::path chartFixtureDirectory();

}  // namespace pelmox::gallery
