/*
 * Formats a reading, its side data and the settings into the texts, colours and numbers of a
 * display state. A new state and an update of an existing one take the same path: the fixed fields
 * come from one function, the others from a template that differs only in the assignment callable
 * it is given, so a field added there reaches both. Small helpers turn missing or non-finite
 * figures into a placeholder or an absent value before the text is joined. The calculated time
 * estimate carries its direction in its sign, negative towards empty, so its text needs both sign
 * and magnitude.
 */
#include "ViewModels/PowerViewModel/DisplayStateBuilder.h"

#include <cmath>
#include <utility>

#include "Models/CachedFormatters.h"
#include "Models/Devices/ConnectionType.h"
#include "Platform/Values/NumberText.h"
#include "Platform/Values/NumericConversion.h"
#include "Services/Readers/ThermalMonitor.h"
#include "Utilities/ThemeColors.h"

namespace pelmox::DisplayStateBuilder {
namespace {

constexpr const char* kEmDash = "\u2014";
constexpr std::int64_t kLongestEndTime_min = 1439;  // a day or more says nothing as a clock time

// |minutes| without the overflow of std::abs at the lowest value.
std::uint64_t magnitude(std::int64_t minutes) {
    // The conversion to unsigned works modulo 2^64: -65 becomes 2^64 - 65, and inverting the bits
    // and adding 1 gives 65 again.
    const auto bits = static_cast<std::uint64_t>(minutes);
    return minutes < 0 ? ~bits + 1 : bits;
}

std::string hoursAndMinutes(std::uint64_t minutes) {
    // Below an hour the hours are left out; from 60 on both parts appear, unpadded, so 60 gives
    // "1h 0m" and 125 gives "2h 5m".
    if (minutes < 60) return std::to_string(minutes) + "m";
    return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

std::string percentText(std::optional<std::int64_t> percent) {
    return percent ? std::to_string(*percent) + "%" : "--%";
}

// The reading's displayed percentage; unknown when it would come from a non-finite figure.
std::optional<std::int64_t> displayPercent(const PowerState& state) {
    // This figure wins whenever it is present, so the text can differ from the fraction and the
    // raw percentage, which come from batteryPercentage.
    if (state.iopsPercent) return *state.iopsPercent;
    return roundedInteger<std::int64_t>(state.batteryPercentage);
}

std::string healthText(const PowerState& state, std::optional<std::int64_t> systemMaxCapacity) {
    if (systemMaxCapacity) return percentText(systemMaxCapacity);
    return percentText(roundedInteger<std::int64_t>(state.batteryHealth));
}

std::optional<std::int64_t> designCycles(const PowerState& state) {
    if (!state.diagnostics) return std::nullopt;
    return state.diagnostics->designCycleCount;
}

std::string cycleCountText(const PowerState& state) {
    std::string text = std::to_string(state.cycleCount);
    // With 312 cycles and a design count of 1000 the text is "312 / 1000 cycles"; without
    // diagnostics or a design count it is "312 cycles".
    if (auto design = designCycles(state)) text += " / " + std::to_string(*design);
    return text + " cycles";
}

std::string temperatureText(double celsius, TemperatureUnit unit) {
    // Zero and below count as no reading, so they show the dash in either unit.
    if (!std::isfinite(celsius) || !(celsius > 0)) return kEmDash;
    if (unit == TemperatureUnit::celsius) return formatFixed(celsius, 1) + "°C";
    const double fahrenheit = celsius * 9 / 5 + 32;
    // A huge but finite Celsius value can overflow in the multiplication by 9, hence the second
    // check. An ordinary 30 °C becomes 30 * 9 / 5 + 32 = 86 °F.
    if (!std::isfinite(fahrenheit)) return kEmDash;
    return formatFixed(fahrenheit, 1) + "°F";
}

std::optional<std::string> adapterText(const PowerState& state) {
    if (!state.externalConnected) return std::nullopt;
    if (!state.adapterWatts) return "Charger connected";
    return std::to_string(*state.adapterWatts) + "W charger";
}

bool showsEndTime(PowerPhase phase) {
    // These are the phases in which the charge moves towards an end. A held, full or stabilizing
    // battery gets no end time, even if the reading still carries an estimate.
    return phase == PowerPhase::draining || phase == PowerPhase::charging ||
           phase == PowerPhase::trickleCharge || phase == PowerPhase::supplementing;
}

std::optional<std::string> endTimeText(const PowerState& state, WallTime now) {
    if (!showsEndTime(state.phase)) return std::nullopt;
    // The calculated estimate is used only when the battery's own is absent, not when that one is
    // zero.
    const auto minutes =
        state.timeRemaining_min ? state.timeRemaining_min : state.calculatedTimeRemaining_min;
    if (!minutes || *minutes == 0) return std::nullopt;
    // Testing both bounds avoids negating the value, and it keeps the number of minutes added to
    // the clock below a day.
    if (*minutes > kLongestEndTime_min || *minutes < -kLongestEndTime_min) return std::nullopt;
    // The end lies ahead in both directions: -65 and 65 both give the clock time 65 minutes from
    // now.
    return CachedFormatters::clockTime(now + std::chrono::minutes(magnitude(*minutes)));
}

Color thermalColor(ThermalState state) {
    switch (state) {
        case ThermalState::nominal:
            return ThemeNSColors::green();
        case ThermalState::fair:
            return ThemeNSColors::yellow();
        case ThermalState::serious:
            return ThemeNSColors::orange();
        case ThermalState::critical:
            return ThemeNSColors::red();
    }
    return SystemColors::secondaryLabel();
}

std::optional<std::string> dailySocRangeText(const PowerState& state) {
    if (!state.diagnostics) return std::nullopt;
    const auto& low = state.diagnostics->dailyMinSoc;
    const auto& high = state.diagnostics->dailyMaxSoc;
    // A range needs both ends; one known end alone shows nothing.
    if (!low || !high) return std::nullopt;
    return "Today: " + std::to_string(*low) + "% " + kEmDash + " " + std::to_string(*high) + "%";
}

std::optional<std::string> calendarText(const std::optional<CalendarPrediction>& prediction) {
    if (!prediction) return std::nullopt;
    const auto percent = roundedInteger<std::int64_t>(prediction->predictedPct);
    // A prediction that cannot be rounded drops the whole text, event name included, and with it
    // the low-charge warning, which depends on this text.
    if (!percent) return std::nullopt;
    std::string text = "~";
    text += std::to_string(*percent);
    text += "% at " + prediction->eventName + " (" + CachedFormatters::clockTime(prediction->eventTime) + ")";
    return text;
}

std::optional<std::string> carbonText(const PelmoxSettings& settings, std::optional<double> grams) {
    if (!settings.showCarbonFootprint || !grams || !std::isfinite(*grams)) return std::nullopt;
    // Covers zero as well, so a known but tiny footprint is still shown rather than hidden.
    if (*grams < 1) return "Today: <1g CO₂";
    return "Today: " + formatFixed(*grams, 0) + "g CO₂";
}

Color habitColor(const std::optional<HabitScoring::Result>& score) {
    if (!score) return SystemColors::secondaryLabel();
    // Just the first letter counts, so "A-" takes the colour of "A". An empty grade becomes '\0'
    // instead of reading the front of an empty string, and ends in the default case, red.
    const char first = score->grade.empty() ? '\0' : score->grade.front();
    switch (first) {
        case 'A':
            return ThemeNSColors::green();
        case 'B':
            return ThemeNSColors::blue();
        case 'C':
            return ThemeNSColors::yellow();
        case 'D':
            return ThemeNSColors::orange();
        default:
            return ThemeNSColors::red();
    }
}

DisplayState::Constants constants(const Inputs& in) {
    const PowerState& state = in.state;
    // Checked before the colour is chosen because menuBarColor looks at the wattage first: at -2 W
    // it would give the discharge colour even without a battery.
    const bool hasBattery = state.phase != PowerPhase::noBattery;
    DisplayState::Constants c{
        .wattageText = wattageText(state.phase, state.smoothedWattage),
        .wattageColor = hasBattery ? menuBarColor(state.phase, state.smoothedWattage,
                                                  in.settings.colorBlindMode)
                                   : SystemColors::secondaryLabel(),
        .batteryPercent = percentText(displayPercent(state)),
        .batteryFraction = state.batteryPercentage / 100,
        .healthPercent = healthText(state, in.systemMaxCapacityPercent),
        .cycleCountText = cycleCountText(state),
        .temperatureText = temperatureText(state.temperature_C, in.settings.temperatureUnit),
        .timeRemaining = timeRemainingText(state.timeRemaining_min),
        .adapterInfo = adapterText(state),
        .phaseLabel = std::string(label(state.phase)),
        .phase = state.phase,
        .sparklineData = {},
        .sparklineTimestamps = {},
        .systemPowerInData = {},
        .systemPowerInTimestamps = {},
        .systemLoadData = {},
        .systemLoadTimestamps = {},
        .calculatedTimeRemaining = calculatedTimeRemainingText(state.calculatedTimeRemaining_min),
        .endTimeText = endTimeText(state, in.now),
        .connectionTypeText = std::nullopt,
        .connectionType = state.connectionType,
    };
    if (state.connectionType) c.connectionTypeText = std::string(rawValue(*state.connectionType));
    if (const auto* series = in.series) {
        // Assigning to the series fields replaces NaN with 0 rather than dropping the element, so
        // values keep their positions relative to the timestamps.
        c.sparklineData = series->wattageValues;
        c.sparklineTimestamps = series->wattageTimestamps;
        c.systemPowerInData = series->systemPowerInValues;
        c.systemPowerInTimestamps = series->systemPowerInTimestamps;
        c.systemLoadData = series->systemLoadValues;
        c.systemLoadTimestamps = series->systemLoadTimestamps;
    }
    return c;
}

}  // namespace

std::string wattageText(PowerPhase phase, double wattage) {
    if (phase == PowerPhase::noBattery) return "--";
    const auto rounded = roundedInteger<std::int64_t>(wattage);
    if (!rounded) return "--";
    // The sign follows the rounded figure, so 0.4 W shows "0W" and not "+0W". A minus sign comes
    // from std::to_string.
    std::string text = *rounded >= 1 ? "+" : "";
    text += std::to_string(*rounded);
    text += 'W';
    return text;
}

std::optional<std::string> timeRemainingText(std::optional<std::int64_t> minutes) {
    // Negative values are refused here, unlike in the calculated estimate, where they mean
    // discharge.
    if (!minutes || *minutes < 1) return std::nullopt;
    return hoursAndMinutes(magnitude(*minutes));
}

std::optional<std::string> calculatedTimeRemainingText(std::optional<std::int64_t> minutes) {
    if (!minutes || *minutes == 0) return std::nullopt;
    std::string text = "~";
    text += hoursAndMinutes(magnitude(*minutes));
    text += *minutes < 0 ? " until empty" : " until full";
    return text;
}

Color menuBarColor(PowerPhase phase, double wattage, ColorBlindMode mode) {
    const Color& discharge =
        mode == ColorBlindMode::tritanopia ? ThemeNSColors::pink() : ThemeNSColors::orange();
    // The measured discharge outranks the phase: at -3 W a charging phase still gets the discharge
    // colour. At -0.2 W, or for NaN, the phase decides.
    if (wattage < -0.5) return discharge;  // false for NaN
    switch (phase) {
        case PowerPhase::draining:
        case PowerPhase::supplementing:
            return discharge;
        case PowerPhase::charging:
        case PowerPhase::trickleCharge:
        case PowerPhase::full:
        case PowerPhase::bootSurge:
            return ThemeNSColors::blue();
        case PowerPhase::onHold:
        case PowerPhase::chargeLimitHold:
            return ThemeNSColors::beige();
        case PowerPhase::thermalHold:
            return ThemeNSColors::yellow();
        case PowerPhase::noBattery:
            return SystemColors::secondaryLabel();
    }
    return SystemColors::secondaryLabel();
}

namespace {

// Sets every variable field from the inputs through `assign(field, value)`, in declaration order.
template <typename Assign>
void setVariables(DisplayState& display, const Inputs& in, Assign&& assign) {
    // Empty maps that live for the whole process let the fallback branches below pass a reference
    // instead of building a map on each call.
    static const std::map<std::string, std::string> noFactors;
    static const std::map<std::string, DisplaySeries> noComponentHistory;
    static const std::map<std::string, std::vector<WallTime>> noComponentTimestamps;
    const PowerState& state = in.state;
    assign(display.componentPower, state.componentPower);
    assign(display.systemPowerRails, state.systemPowerRails);
    assign(display.diagnostics, state.diagnostics);
    assign(display.thermalStateText, ThermalMonitor::displayText(state.thermalState));
    assign(display.thermalStateColor, thermalColor(state.thermalState));
    const auto design = designCycles(state);
    OptionalDisplayNumber cycleProgress;
    // A design count below 1 would divide by zero or give a meaningless share, so the progress
    // then stays absent. With 250 cycles of 1000 it is 0.25.
    if (design && *design >= 1) cycleProgress = static_cast<double>(state.cycleCount) / static_cast<double>(*design);
    assign(display.cycleProgress, cycleProgress);
    assign(display.designCycleCount, design);
    assign(display.dailySocRangeText, dailySocRangeText(state));
    assign(display.usbDevices, in.side.usbDevices);
    assign(display.wirelessDevices, in.side.wirelessDevices);
    assign(display.sessions, in.side.sessions);
    auto calendar = calendarText(in.side.calendarPrediction);
    // Tests the unrounded prediction, so 19.6 shows as "~20%" and still warns. The text exists
    // only if there is a prediction, which makes the dereference valid.
    const bool calendarWarning = calendar.has_value() && in.side.calendarPrediction->predictedPct < 20;
    assign(display.calendarPrediction, std::move(calendar));
    assign(display.calendarWarning, calendarWarning);
    assign(display.carbonFootprintText, carbonText(in.settings, in.side.carbonFootprintGrams));
    // A battery-care grade needs a battery to grade.
    const bool graded = in.side.habitScore && state.phase != PowerPhase::noBattery;
    assign(display.habitScore, graded ? std::optional(in.side.habitScore->grade) : std::nullopt);
    assign(display.habitScoreFactors, graded ? in.side.habitScore->factors : noFactors);
    assign(display.habitScoreColor, habitColor(in.side.habitScore));
    assign(display.habitScoreHistory, in.side.habitScoreHistory);
    if (const auto* series = in.series) {
        // The temporary already has the field's type, so a refresh can compare it directly and
        // move it in if it differs.
        assign(display.componentPowerHistory, std::map<std::string, DisplaySeries>(series->componentData.begin(),
                                                                                   series->componentData.end()));
        assign(display.componentPowerTimestamps, series->componentTimestamps);
    } else {
        assign(display.componentPowerHistory, noComponentHistory);
        assign(display.componentPowerTimestamps, noComponentTimestamps);
    }
    // Rounding to hundredths, 12.3456 to 12.35, keeps smaller fluctuations from counting as a
    // change in most refreshes.
    assign(display.smoothedWattage, std::round(state.smoothedWattage * 100) / 100);
    assign(display.batteryPercentageRaw, state.batteryPercentage);
    // An integer field has no way to say unknown, so it falls back to 0 while the text shows
    // "--%".
    assign(display.currentDisplayPercent, displayPercent(state).value_or(0));
    assign(display.temperatureCelsius, state.temperature_C);
}

}  // namespace

DisplayState build(const Inputs& in) {
    DisplayState display{constants(in)};
    // The state is new, so values are assigned without comparing; temporaries are moved in and
    // lvalues copied.
    setVariables(display, in, [](auto& field, auto&& value) { field = std::forward<decltype(value)>(value); });
    return display;
}

bool refresh(DisplayState& display, const Inputs& in) {
    // The cast limits comparison and assignment to the constants, which are handled as one block:
    // a single differing text replaces them all, series included.
    bool changed = assignIfDifferent(static_cast<DisplayState::Constants&>(display), constants(in));
    setVariables(display, in, [&changed](auto& field, auto&& value) {
        // The operator |= evaluates its right side even once changed is true. A short-circuiting
        // || would leave the fields after the first difference stale.
        changed |= assignIfDifferent(field, std::forward<decltype(value)>(value));
    });
    return changed;
}

}  // namespace pelmox::DisplayStateBuilder
