/*
 * Turns one power reading into the texts, colours, box styles and flow directions the diagram
 * shows. Nothing is cached: each call reads inputs_ again. adapterPresent gates adapterWatts,
 * which feeds the adapter texts and the spoken summary, while reportedLoad feeds both load and the
 * summary. The battery methods weigh the phase against the sign of the wattage, and the order of
 * those tests decides which wins.
 */
#include "ViewModels/Charts/Live/PowerFlowDiagram.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "Models/CachedFormatters.h"
#include "Platform/Values/NumericConversion.h"
#include "Utilities/PowerNodePalette.h"
#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

// Above this many watts either way the battery counts as charging or draining.
constexpr double idleBand_W = 0.5;

std::string watts(double value, bool isSigned) {
    return CachedFormatters::wattageCompact(value, 0, isSigned);
}

// A spoken number of watts: rounded, halves away from zero, no grouping; "unknown" for a value
// that has no integer.
std::string spokenWatts(double value) {
    const auto rounded = roundedInteger<std::int64_t>(value);
    return rounded ? std::to_string(*rounded) : "unknown";
}

bool isHold(PowerPhase phase) {
    return phase == PowerPhase::onHold || phase == PowerPhase::chargeLimitHold ||
           phase == PowerPhase::thermalHold;
}

}  // namespace

// A multiplier of 1 leaves the boxes at their base size; 1.5 gives 1.25 and 2 gives 1.5.
double PowerFlowDiagram::sizeScale(double textMultiplier) { return (1 + textMultiplier) / 2; }

PowerFlowDiagram::PowerFlowDiagram(PowerFlowInputs inputs, double textMultiplier)
    : inputs_(std::move(inputs)), textMultiplier_(textMultiplier) {}

bool PowerFlowDiagram::adapterPresent() const {
    // The phase overrides the readings: with a rating of 60 W known, a draining phase still makes
    // the adapter absent, so its texts and the summary change together.
    return (inputs_.inputPower || inputs_.inputRatedPower) && inputs_.phase != PowerPhase::draining;
}

std::optional<double> PowerFlowDiagram::adapterWatts() const {
    if (!adapterPresent()) return std::nullopt;
    // The test is for presence, not size: a known inputPower of 0 is returned as 0 and does not
    // fall back to the rating.
    return inputs_.inputPower ? inputs_.inputPower : inputs_.inputRatedPower;
}

std::optional<double> PowerFlowDiagram::reportedLoad() const {
    // A systemLoad of 0 is still a report and wins over the component reading.
    if (inputs_.systemLoad) return inputs_.systemLoad;
    if (inputs_.componentPower) return inputs_.componentPower->measuredTotalWatts();
    return std::nullopt;
}

double PowerFlowDiagram::load() const {
    // With nothing reported and the battery at -12 W, the load is 12 W.
    return reportedLoad().value_or(std::fabs(inputs_.batteryWattage));
}

const Color& PowerFlowDiagram::adapterColor() const {
    return PowerNodePalette::adapter(inputs_.phase, true);
}

const Color& PowerFlowDiagram::systemColor() const { return ThemeColors::orange(); }

const Color& PowerFlowDiagram::batteryColor() const {
    return PowerNodePalette::battery(inputs_.phase, inputs_.batteryWattage);
}

std::string PowerFlowDiagram::adapterValueText() const {
    const auto value = adapterWatts();
    return value ? watts(*value, false) : "--";
}

std::string PowerFlowDiagram::adapterLinkLabel() const {
    const auto value = adapterWatts();
    return value ? watts(*value, true) : "";
}

std::string PowerFlowDiagram::systemValueText() const { return watts(load(), false); }

PowerFlowDiagram::BatteryStatus PowerFlowDiagram::batteryStatus() const {
    const double w = inputs_.batteryWattage;
    // These phases are settled before the wattage is looked at, so a charge-limit hold reads
    // "Limit" even at 3 W. Full and onHold are left for after the idle band, so at 3 W they show
    // the watts instead.
    switch (inputs_.phase) {
        case PowerPhase::chargeLimitHold: return {"Limit", BoxStyle::muted};
        case PowerPhase::thermalHold: return {"Hot", BoxStyle::muted};
        case PowerPhase::bootSurge: return {"Surge", BoxStyle::muted};
        case PowerPhase::supplementing: return {watts(w, false), BoxStyle::breathing};
        default: break;
    }
    // Both comparisons are strict: exactly 0.5 W either way is still idle.
    if (w > idleBand_W) return {watts(w, true), BoxStyle::breathing};
    if (w < -idleBand_W) return {watts(w, false), BoxStyle::breathing};
    if (inputs_.phase == PowerPhase::full) return {"Full", BoxStyle::muted};
    if (inputs_.phase == PowerPhase::onHold) return {"Hold", BoxStyle::muted};
    return {"0W", BoxStyle::muted};
}

PowerFlowDiagram::BatteryLink PowerFlowDiagram::batteryLink() const {
    const double w = inputs_.batteryWattage;
    const PowerPhase phase = inputs_.phase;
    const Color& secondary = SystemColors::secondary();
    // Supplementing always runs towards the system, whatever the sign of the wattage, so it has to
    // be tested before the idle band.
    if (phase == PowerPhase::supplementing) {
        return {watts(w, false), ThemeColors::orange(), Flow::toSystem, ThemeColors::orange()};
    }
    // A boot surge hides the wattage altogether: the link stays dashed and shows no number, even
    // when the reading is outside the idle band.
    if (phase == PowerPhase::bootSurge) {
        return {"Stabilizing", withOpacity(secondary, 0.5), Flow::none,
                withOpacity(ThemeColors::blue(), 0.3)};
    }
    // Unlike in batteryStatus, a measurable flow is tested before any hold here. A thermal hold at
    // 3 W therefore draws a link running to the battery, and the hold labels appear only within
    // the idle band.
    if (w > idleBand_W) return {watts(w, true), ThemeColors::blue(), Flow::toBattery, ThemeColors::blue()};
    if (w < -idleBand_W) return {watts(w, false), ThemeColors::orange(), Flow::toSystem, ThemeColors::orange()};
    std::string label = "0W";
    if (isHold(phase)) {
        // isHold admits three phases, so the last arm can only be thermalHold. A hold added to
        // isHold needs its own arm here, or it would be labelled "Thermal Hold".
        label = phase == PowerPhase::onHold ? "On Hold"
                : phase == PowerPhase::chargeLimitHold ? "At Limit"
                                                        : "Thermal Hold";
    }
    return {std::move(label), withOpacity(secondary, 0.4), Flow::none, withOpacity(secondary, 0.15)};
}

std::string PowerFlowDiagram::accessibilitySummary() const {
    std::vector<std::string> parts;
    if (const auto adapter = adapterWatts()) {
        parts.push_back("Adapter " + spokenWatts(*adapter) + " watts in");
    } else {
        parts.push_back("Running on battery");
    }
    // The System box's fallback to the battery's magnitude is not a load worth saying.
    if (const auto load = reportedLoad()) parts.push_back("system load " + spokenWatts(*load) + " watts");
    const double w = inputs_.batteryWattage;
    // Tested before the wattage, because a wattage left at its default of 0 would otherwise be
    // spoken as "battery steady".
    if (!hasBattery()) {
        // A Mac without a battery has nothing to say of one.
    } else if (w > idleBand_W) {
        parts.push_back("battery charging at " + spokenWatts(w) + " watts");
    } else if (w < -idleBand_W) {
        // The word "draining" already gives the direction, so -8 W is spoken as 8.
        parts.push_back("battery draining at " + spokenWatts(std::fabs(w)) + " watts");
    } else {
        parts.push_back("battery steady");
    }
    std::string summary;
    // No part is ever an empty string, so an empty summary marks the first part and only later
    // ones get a comma in front.
    for (const auto& part : parts) summary += (summary.empty() ? "" : ", ") + part;
    return summary + ".";
}

}  // namespace pelmox
