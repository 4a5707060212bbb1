#pragma once

#include <string>

#include "Models/History/HistoricalValueQuality.h"
#include "Models/History/PowerSessionMode.h"
#include "Models/UUID.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// One finished charge or discharge session. Identity is `id`; equality compares every field.
// Energy figures come from the session's SessionEnergyAccumulator.
struct SessionRecord {
    UUID id;
    WallTime startTime;
    WallTime endTime;
    double startPct = 0;
    double endPct = 0;
    bool isCharging = false;  // the mode is `charging`
    double avgWattage = 0;    // average battery power magnitude over the collected time, W
    double totalWh = 0;       // energy that moved through the battery
    PowerSessionMode mode = PowerSessionMode::battery;
    double collectedDuration = 0;  // seconds covered by readings
    double missingDuration = 0;    // seconds lost to gaps longer than the integration limit
    HistoricalValueQuality quality = HistoricalValueQuality::unavailable;
    double confidence = 0;  // collected ÷ (collected + missing), 0-1

    bool operator==(const SessionRecord&) const = default;

    // Seconds from start to end.
    double duration() const;
    // Size of the change in state of charge, percentage points.
    double pctChange() const;
    // "45m", "1h 0m", "2h 5m" (whole minutes, truncated).
    std::string durationText() const;
    // "Today, 2:05 PM → 3:40 PM" or "Yesterday 11:20 PM → Today 1:10 AM", days judged in the
    // local time zone relative to `now`.
    std::string timeRangeText(WallTime now = std::chrono::system_clock::now()) const;
};

}  // namespace pelmox
