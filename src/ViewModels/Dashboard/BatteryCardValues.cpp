/*
 * Builds the text rows of two dashboard cards from a display state and, for the battery card, an
 * optional power reading. The small helpers turn a single figure into text and settle what an
 * unusable one looks like, so the card functions mostly choose sources and order. Each card sets
 * its headline first, then a divider, then its rows, and returns early when the data behind the
 * rows is absent. Nothing is kept between calls; a result depends on the arguments alone.
 */
#include "ViewModels/Dashboard/BatteryCardValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "Models/CachedFormatters.h"
#include "Models/Power/BatteryDiagnostics.h"
#include "Platform/Values/NumberText.h"
#include "Platform/Values/NumericConversion.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox::BatteryCardValues {
namespace {

// The space separators (Zs) and the tab, as UTF-8.
constexpr std::array<std::string_view, 18> spaces = {
    "\t",     " ",      "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
    "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};

// Returns the byte length of the separator at the front, or 0 when there is none, which ends the
// loop in trimmedSpacesAndTabs. Separators take one to three bytes, so returning the matched
// entry's size removes a whole character and never splits one. No entry is a prefix of another, so
// the table's order does not matter.
std::size_t leadingSpace(std::string_view text) {
    for (std::string_view space : spaces) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

// The same test at the end of the text. In valid UTF-8 a whole encoded separator cannot match the
// tail of some other character, so comparing bytes is enough.
std::size_t trailingSpace(std::string_view text) {
    for (std::string_view space : spaces) {
        if (text.ends_with(space)) return space.size();
    }
    return 0;
}

MetricRowContent batteryRow(const char* icon, const char* label, std::string value, bool mono,
                     std::optional<Color> tint = std::nullopt) {
    MetricRowContent content;
    content.icon = icon;
    content.label = label;
    content.value = std::move(value);
    content.iconTint = std::move(tint);
    content.mono = mono;
    return content;
}

// Keeps two cases apart: no estimate at all gives "N/A", while one with nothing before its " until
// " gives the dash. " until 5:00" is cut at position 0 and so becomes the dash.
std::string estimateText(const std::optional<std::string>& estimate) {
    if (!estimate) return std::string(notAvailable);
    std::string shortened = shortenedEstimate(*estimate);
    return shortened.empty() ? std::string(dash) : shortened;
}

// A rounded percentage; "—" alone for one that is not a number.
std::string percentText(double value) {
    std::string rounded = roundedText(value);
    // The dash is passed through as it is, so an unusable value does not come out as "—%".
    return rounded == dash ? rounded : rounded + "%";
}

// Zero and negative capacities count as no reading, so 0 gives the dash and 1 gives "1 mAh".
std::string milliampHours(std::int64_t value) {
    return value < 1 ? std::string(dash) : std::to_string(value) + " mAh";
}

}  // namespace

std::string roundedText(double value) {
    // std::round rounds halves away from zero.
    const auto rounded = roundedInteger<std::int64_t>(value);
    return rounded ? std::to_string(*rounded) : std::string(dash);
}

std::string formatUptime(double seconds) {
    // This has to come before the cast below: clamping leaves a NaN as it is, and converting that
    // to an integer is undefined.
    if (!std::isfinite(seconds)) return std::string(dash);
    // The upper bound keeps the cast inside the 64-bit range and is still small enough for a
    // double to hold whole seconds exactly. Truncation drops part seconds, so 59.9 counts as 59
    // and shows "0m".
    const auto whole = static_cast<std::int64_t>(std::clamp(std::trunc(seconds), 0.0, 9.0e15));
    if (whole < 3600) return std::to_string(whole / 60) + "m";
    // 86399 seconds give 23 hours with 3599 left over, which is 59 minutes: "23h 59m".
    if (whole < 86400) return std::to_string(whole / 3600) + "h " + std::to_string(whole % 3600 / 60) + "m";
    // Minutes are dropped from a day on: 90000 seconds are one day with 3600 left over, so "1d
    // 1h".
    return std::to_string(whole / 86400) + "d " + std::to_string(whole % 86400 / 3600) + "h";
}

// Only the first match counts, so "3h 10m until 5:00" becomes "3h 10m" and whatever follows is
// lost, a second " until " included.
std::string shortenedEstimate(std::string_view estimate) {
    const auto until = estimate.find(" until ");
    return std::string(until == std::string_view::npos ? estimate : estimate.substr(0, until));
}

// Each pass strips one separator, so mixed runs of different spaces go too. Text made up of
// separators alone is used up by the first loop and comes back empty, which batteryCard relies on
// to show its dash.
std::string trimmedSpacesAndTabs(std::string_view text) {
    while (const std::size_t size = leadingSpace(text)) text.remove_prefix(size);
    while (const std::size_t size = trailingSpace(text)) text.remove_suffix(size);
    return std::string(text);
}

// The result has four items whatever the display state holds, because a missing estimate changes
// the row's text and does not remove the row.
std::vector<MetricCardItem> timeEstimateItems(const DisplayState& display, double uptimeSeconds) {
    return {
        MetricCardItem::divider(),
        MetricCardItem::of(batteryRow("clock", "Uptime", formatUptime(uptimeSeconds), false)),
        MetricCardItem::of(batteryRow("apple.logo", "macOS Estimate", estimateText(display.timeRemaining), false)),
        MetricCardItem::of(
            batteryRow("bolt.heart.fill", "Pelmox Estimate", estimateText(display.calculatedTimeRemaining), false)),
    };
}

MetricCardContent batteryCard(const DisplayState& display, const std::optional<PowerState>& reading,
                              double uptimeSeconds) {
    MetricCardContent card;
    // Checked before the percent and the reading are touched, so the figures of a present reading
    // cannot slip into the card.
    if (display.phase == PowerPhase::noBattery) {
        // The readings of a Mac without a battery carry zeros that no battery has.
        card.headline.primary = std::string(dash);
        card.headline.subtitle = std::string(noBatterySubtitle);
        card.items.push_back(MetricCardItem::divider());
        return card;
    }
    card.headline.primary = display.batteryPercent;
    card.items.push_back(MetricCardItem::divider());
    // The headline comes from the display state, so it still shows while there is no reading; only
    // the rows are left out.
    if (!reading) return card;
    const PowerState& state = *reading;
    // A full capacity below 1 mAh blanks the true charge as well as the capacity row, even if the
    // reading carries a percentage.
    const bool noCapacity = state.maxCapacity_mAh < 1;
    const std::string health = trimmedSpacesAndTabs(display.healthPercent);
    const std::int64_t current = state.instantAmperage_mA;
    // The magnitude of the smallest 64-bit integer does not fit; it reads as its neighbour.
    const std::int64_t currentMagnitude = current == INT64_MIN ? INT64_MAX : (current < 0 ? -current : current);
    // Temperature, power and health come from the display state, the other rows from the raw
    // reading. The current row drops the sign, so -1500 shows "1500 mA", and exactly 0 shows the
    // dash. Millivolts are divided by 1000 before formatting, so 12600 is passed on as 12.6.
    const MetricRowContent rows[] = {
        batteryRow("thermometer.medium", "Temperature", display.temperatureText, true),
        batteryRow("bolt.fill", "Power", CachedFormatters::wattage(display.smoothedWattage, 1, false), true),
        batteryRow("gauge.with.dots.needle.50percent", "Charge (true)",
            noCapacity ? std::string(dash) : percentText(state.batteryPercentage), true),
        batteryRow("cylinder.split.1x2", "Capacity", milliampHours(state.maxCapacity_mAh), true),
        batteryRow("cylinder.split.1x2.fill", "Design", milliampHours(state.designCapacity_mAh), true),
        batteryRow("wave.3.right", "Current", current == 0 ? std::string(dash) : std::to_string(currentMagnitude) + " mA",
            true),
        batteryRow("waveform.path", "Voltage",
            state.voltage_mV < 1 ? std::string(dash)
                                 : CachedFormatters::voltage(static_cast<double>(state.voltage_mV) / 1000),
            true),
        batteryRow("heart.fill", "Health", health.empty() ? std::string(dash) : health, true),
    };
    for (const MetricRowContent& content : rows) card.items.push_back(MetricCardItem::of(content));
    // The reading's own flag decides here, not the display state's phase.
    if (!state.externalConnected) {
        for (MetricCardItem& item : timeEstimateItems(display, uptimeSeconds)) card.items.push_back(std::move(item));
    }
    return card;
}

std::string timeAtHighSoc(const LifetimeStats& stats) {
    const std::int64_t high = stats.timeAtHighSocHours;
    const std::int64_t total = stats.totalOperatingHours;
    // Besides leaving out a meaningless share, this keeps a zero total out of the division below.
    // With 300 of 2000 hours the share is 0.15 × 100, giving "300h · 15%"; with 0 high hours the
    // text is just "0h".
    if (total < 1 || high < 1) return std::to_string(high) + "h";
    const double share = static_cast<double>(high) / static_cast<double>(total) * 100;
    return std::to_string(high) + "h \u00B7 " + percentText(share);
}

MetricCardContent lifetimeCard(const DisplayState& display) {
    MetricCardContent card;
    // Borrowed from the display state and null unless both the diagnostics and their statistics
    // are present. It is used only within this call.
    const LifetimeStats* stats =
        display.diagnostics && display.diagnostics->lifetimeStats ? &*display.diagnostics->lifetimeStats : nullptr;
    // Both branches take icons and labels from this table, so the rows look alike with and without
    // data. The filled branch addresses them by index, so a reordering here must be matched there.
    const char* labels[][2] = {{"thermometer.medium", "Avg Temperature"},
                               {"thermometer.variable", "Temp Range"},
                               {"arrow.up.forward.circle.fill", "Time at High SoC"},
                               {"waveform", "Voltage Range"}};
    if (!stats) {
        card.headline.primary = std::string(dash);
        card.headline.subtitle =
            display.phase == PowerPhase::noBattery ? std::string(noBatterySubtitle) : "awaiting data";
        card.items.push_back(MetricCardItem::divider());
        for (const auto& [icon, label] : labels) {
            card.items.push_back(MetricCardItem::of(batteryRow(icon, label, std::string(notAvailable), true)));
        }
        return card;
    }
    card.headline.primary = std::to_string(stats->totalOperatingHours) + "h";
    card.headline.subtitle = "battery pack lifetime";
    card.headline.chip = stats->packAgeDescription();
    card.items.push_back(MetricCardItem::divider());
    const auto celsius = [](double value) {
        return std::isfinite(value) ? formatFixed(value, 1) + "\u00B0C" : std::string(dash);
    };
    // The unit is left to the caller, which writes it once after the pair: 10.5 and 12.6 give
    // "10.50 — 12.60 V".
    const auto volts = [](double value) { return std::isfinite(value) ? formatFixed(value, 2) : std::string(dash); };
    card.items.push_back(MetricCardItem::of(
        batteryRow(labels[0][0], labels[0][1], celsius(stats->avgTemperature), true, ThemeColors::orange())));
    card.items.push_back(MetricCardItem::of(batteryRow(labels[1][0], labels[1][1],
                                                std::to_string(stats->minTemperature) + "\u00B0C \u2014 " +
                                                    std::to_string(stats->maxTemperature) + "\u00B0C",
                                                true)));
    std::optional<Color> highTint;
    // 1000 hours stay untinted and 1001 are tinted. Below the limit the empty optional is passed
    // on, the same as for rows that give no tint.
    if (stats->timeAtHighSocHours >= highSocTintHours) highTint = ThemeColors::yellow();
    card.items.push_back(MetricCardItem::of(batteryRow(labels[2][0], labels[2][1], timeAtHighSoc(*stats), true, highTint)));
    card.items.push_back(MetricCardItem::of(batteryRow(labels[3][0], labels[3][1],
                                                volts(stats->minPackVoltage) + " \u2014 " +
                                                    volts(stats->maxPackVoltage) + " V",
                                                true)));
    return card;
}

}  // namespace pelmox::BatteryCardValues
