#pragma once

#include <vector>

#include "Models/History/SessionRecord.h"
#include "Models/Power/PowerState.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox::gallery {

// Display states as the view model publishes them for typical readings, for the gallery and the
// tests that compare its pictures.

// Charging at 12.6 W from a 96 W adapter, 64 %.
DisplayState chargingState();
// On battery at -8.4 W, 80 %.
DisplayState drainingState();
// Full on the adapter, 100 %.
DisplayState fullState();
// Held at the charge limit, 80 %.
DisplayState chargeLimitHoldState();
// A desktop Mac without a battery.
DisplayState noBatteryState();
// The readings behind the first three: on a 96 W USB-C charger, on battery, held at the limit.
PowerState chargingReading();
PowerState drainingReading();
PowerState chargeLimitHoldReading();
// `state` at `percent` (the raw percentage and its text).
DisplayState withBatteryPercent(DisplayState state, double percent);
// `state` whose newest power-in value is `watts`.
DisplayState withPowerIn(DisplayState state, double watts);
// `state` with what the adapter section shows: a USB-C PD connection, an Apple PD 3.0 charger on
// port 2 over an active 10 Gb/s cable, three offered profiles (9 V chosen), wall power and
// efficiency.
DisplayState withAdapterFacts(DisplayState state);
// `state` with a B grade, its five factors and the pack's lifetime statistics.
DisplayState withLongTermFacts(DisplayState state);

// An hour of 2026-01-01.
WallTime galleryDay(int hour);
// Four sessions of that day, newest first: charging, on battery, holding and a legacy one.
std::vector<SessionRecord> recentSessions();

// `state` with those sessions, three cells (the last of high resistance) and the carbon line.
DisplayState withHistoryFacts(DisplayState state);

}  // namespace pelmox::gallery
