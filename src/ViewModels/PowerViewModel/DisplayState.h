#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Models/Devices/ConnectionType.h"
#include "Models/Devices/USBDevice.h"
#include "Models/Devices/WirelessDevice.h"
#include "Models/History/HabitGradeSnapshot.h"
#include "Models/History/SessionRecord.h"
#include "Models/Power/BatteryDiagnostics.h"
#include "Models/Power/ComponentPower.h"
#include "Models/Power/PowerPhase.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Values/Color.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/PowerViewModel/DisplayNumber.h"
#include "ViewModels/PowerViewModel/DisplaySeries.h"

namespace pelmox {

// The fields of a display state that are fixed when it is made from one reading. Every field is
// meant to be given (designated initialisers, in this order); the colour cannot be left out.
struct DisplayStateConstants {
    std::string wattageText;  // sign and unit included
    Color wattageColor;
    std::string batteryPercent;     // with "%"
    DisplayNumber batteryFraction;  // 0 to 1
    std::string healthPercent;      // with "%"
    std::string cycleCountText;
    std::string temperatureText;               // in the user's unit
    std::optional<std::string> timeRemaining;  // the battery's own estimate
    std::optional<std::string> adapterInfo;
    std::string phaseLabel;
    PowerPhase phase;
    DisplaySeries sparklineData;  // W
    std::vector<WallTime> sparklineTimestamps;
    DisplaySeries systemPowerInData;  // W
    std::vector<WallTime> systemPowerInTimestamps;
    DisplaySeries systemLoadData;  // W
    std::vector<WallTime> systemLoadTimestamps;
    std::optional<std::string> calculatedTimeRemaining;  // time to empty or to full
    std::optional<std::string> endTimeText;              // clock time of empty or full
    std::optional<std::string> connectionTypeText;
    std::optional<ConnectionType> connectionType;

    bool operator==(const DisplayStateConstants&) const = default;
};

// The one value the user interface reads: pre-formatted texts, their colours, short series,
// device lists, diagnostics and side figures from one reading plus the side data. A plain value:
// copies share nothing, and equality compares every field in declaration order (constants first),
// stopping at the first difference. No number in it is ever NaN (the number types map NaN to 0 or
// to absent), so equal readings give equal states; numbers inside the nested records are kept
// as those records hold them. The builder makes one from the constants, sets the variables below
// and publishes it whole; nobody changes a published state.
struct DisplayState : DisplayStateConstants {
    using Constants = DisplayStateConstants;

    explicit DisplayState(Constants constants) : Constants(std::move(constants)) {}

    // Placeholders for every constant ("--W", "Loading…", ...), every variable at its default.
    // Made once on first use; safe from any thread; lives for the whole process.
    static const DisplayState& loading();

    std::optional<ComponentPower> componentPower;
    std::optional<SystemPowerRails> systemPowerRails;
    std::optional<BatteryDiagnostics> diagnostics;
    std::string thermalStateText = "Nominal";
    Color thermalStateColor = ThemeNSColors::green();
    OptionalDisplayNumber cycleProgress;  // cycle count ÷ design cycle count
    std::optional<std::int64_t> designCycleCount;
    std::optional<std::string> wallPowerText;
    std::optional<std::string> adapterEfficiencyText;
    std::optional<std::string> dailySocRangeText;  // today's lowest and highest charge
    std::optional<Color> dailySocRangeColor;
    std::vector<USBDevice> usbDevices;
    std::vector<WirelessDevice> wirelessDevices;
    std::vector<SessionRecord> sessions;
    std::optional<std::string> calendarPrediction;  // charge at the next calendar event
    bool calendarWarning = false;                   // that prediction is low
    std::optional<std::string> carbonFootprintText;
    std::optional<std::string> habitScore;
    Color habitScoreColor = SystemColors::secondaryLabel();
    std::map<std::string, std::string> habitScoreFactors;
    std::vector<HabitGradeSnapshot> habitScoreHistory;
    std::map<std::string, DisplaySeries> componentPowerHistory;             // W, keyed by component
    std::map<std::string, std::vector<WallTime>> componentPowerTimestamps;  // same keys
    OptionalDisplayNumber componentPowerAvg_W;
    OptionalDisplayNumber systemConsumption_W;
    DisplayNumber sessionEnergy_Wh = 0;
    OptionalDisplayNumber lifetimeEnergy_Wh;
    DisplayNumber smoothedWattage = 0;       // W, the number behind `wattageText`
    DisplayNumber batteryPercentageRaw = 0;  // %, unrounded
    std::int64_t currentDisplayPercent = 0;  // %, as displayed
    DisplayNumber temperatureCelsius = 0;    // °C

    bool operator==(const DisplayState&) const = default;
};

}  // namespace pelmox
