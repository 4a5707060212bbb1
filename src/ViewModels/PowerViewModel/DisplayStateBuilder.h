#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Models/Devices/USBDevice.h"
#include "Models/Devices/WirelessDevice.h"
#include "Models/History/HabitGradeSnapshot.h"
#include "Models/History/SessionRecord.h"
#include "Models/Power/PowerState.h"
#include "Models/Settings/PelmoxSettings.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Values/Color.h"
#include "Power/PowerMonitor.h"
#include "Services/Insights/HabitScoring.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// The charge predicted at the next calendar event that matters.
struct CalendarPrediction {
    std::string eventName;
    WallTime eventTime;
    double predictedPct = 0;  // %

    bool operator==(const CalendarPrediction&) const = default;
};

// What the application gathers beside each reading, on its own cadences, for the display state.
struct DisplaySideData {
    std::vector<USBDevice> usbDevices;
    std::vector<WirelessDevice> wirelessDevices;
    std::vector<SessionRecord> sessions;
    std::optional<CalendarPrediction> calendarPrediction;
    std::optional<double> carbonFootprintGrams;  // g CO₂ today
    std::optional<HabitScoring::Result> habitScore;
    std::vector<HabitGradeSnapshot> habitScoreHistory;
};

// Turns one reading and its side data into the texts, colours and series every view shows.
// Pure functions; safe from any thread. A number that is not finite never reaches an integer
// conversion: it shows as unknown ("--" wattage, "—" temperature, "--%" percentages).
namespace DisplayStateBuilder {

struct Inputs {
    const PowerState& state;
    // The monitor's series; null gives empty series and component maps.
    const PowerMonitor::HistorySnapshot* series = nullptr;
    const PelmoxSettings& settings;
    const DisplaySideData& side;
    WallTime now;  // for the clock time of the end of charge or discharge
    // The maximum capacity the system reports, preferred over the reading's own health.
    std::optional<std::int64_t> systemMaxCapacityPercent;
};

// Every field but the four energy figures, which the view model fills from its own integration.
DisplayState build(const Inputs& inputs);

// Brings `display` to what build(inputs) gives, assigning only the fields that differ: a reading
// that leaves the devices, sessions and diagnostics as they were copies none of them. True when
// any field changed. The energy figures are left as they are.
bool refresh(DisplayState& display, const Inputs& inputs);

// Assigns `value` (as the field's type) to `field` unless they are equal; true when it assigned.
template <typename Field, typename Value>
bool assignIfDifferent(Field& field, Value&& value) {
    if constexpr (std::is_same_v<std::remove_cvref_t<Value>, Field>) {
        if (field == value) return false;
        field = std::forward<Value>(value);
    } else {
        Field converted(std::forward<Value>(value));
        if (field == converted) return false;
        field = std::move(converted);
    }
    return true;
}

// The colour of the wattage text: a discharge below -0.5 W or a draining phase orange (pink
// under tritanopia), charging blue, held beige, thermal hold yellow, no battery secondary.
Color menuBarColor(PowerPhase phase, double wattage, ColorBlindMode mode);

// "+12W", "0W", "-8W"; "--" when there is no battery or the wattage is not finite.
std::string wattageText(PowerPhase phase, double wattage);
// "2h 5m", "45m"; absent below 1 minute.
std::optional<std::string> timeRemainingText(std::optional<std::int64_t> minutes);
// "~1h 5m until full", "~45m until empty"; absent for 0.
std::optional<std::string> calculatedTimeRemainingText(std::optional<std::int64_t> minutes);

}  // namespace DisplayStateBuilder
}  // namespace pelmox
