/*
 * Turns a temperature reading, two heat settings and a pause flag into ready-to-draw texts and
 * colours, and does the same for slider moves, trigger tiles and the row shown while the helper is
 * disabled. Functions work from their arguments and keep no state between calls. History goes
 * through temperatureSamples first, and sparklineAccessibility then takes that list, relying on
 * its time order.
 */
#include "ViewModels/BatteryControl/AdvancedBatteryControlModel.h"

#include <algorithm>
#include <chrono>

#include "Models/CountText.h"
#include "Platform/Values/NumberText.h"
#include "Platform/Values/NumericConversion.h"
#include "Utilities/ThemeColors.h"

namespace pelmox::AdvancedBatteryControlRules {

// The reading's colour follows the numbers, while symbol and chip follow heatPauseActive alone, so
// a pause still held at 36.2 °C shows PAUSED beside an orange reading. With threshold 38 and
// hysteresis 3, resume is 35 and the bar fraction is (36.2 - 20) / 30 = 0.54.
TemperaturePause temperaturePause(double temperatureCelsius, std::int64_t threshold, std::int64_t hysteresis,
                                  bool heatPauseActive) {
    TemperaturePause pause;
    // Zero, negative and NaN readings all fail this test and count as unknown, which gives a dash,
    // an empty bar and the secondary colour.
    pause.known = temperatureCelsius > 0;
    const double current = pause.known ? temperatureCelsius : 0;
    pause.resume = threshold - hysteresis;
    pause.fraction = pause.known ? std::clamp((current - 20) / 30, 0.0, 1.0) : 0.0;
    if (!pause.known) {
        pause.readingColor = SystemColors::secondary();
    } else if (current >= static_cast<double>(threshold)) {
        // Tested from the hottest band down: a reading equal to the threshold is already red, and
        // one equal to resume is orange.
        pause.readingColor = ThemeColors::red();
    } else if (current >= static_cast<double>(pause.resume)) {
        pause.readingColor = ThemeColors::orange();
    } else {
        pause.readingColor = ThemeColors::teal();
    }
    pause.symbol = heatPauseActive ? "thermometer.high" : "thermometer.medium";
    pause.symbolColor = heatPauseActive ? ThemeColors::red() : ThemeColors::orange();
    pause.chipText = heatPauseActive ? "PAUSED" : "ARMED";
    pause.chipTint = heatPauseActive ? ThemeColors::red() : ThemeColors::orange();
    pause.chipFilled = heatPauseActive;
    pause.readingText = pause.known ? formatFixed(current, 1) + "°C" : "—";
    pause.resumeText = "resume below " + std::to_string(pause.resume) + "°C";
    pause.thresholdAccessibleValue = std::to_string(threshold) + " degrees Celsius";
    pause.hysteresisAccessibleValue = std::to_string(hysteresis) + " degree margin";
    return pause;
}

std::optional<std::int64_t> sliderStore(double position, std::int64_t stored, std::int64_t lowest,
                                        std::int64_t highest) {
    // std::clamp needs lowest <= highest. Clamping comes before the comparison, so a stored value
    // outside the range is replaced even when the slider has not moved: stored 50 with range 32 to
    // 45 gives 45.
    const auto value = std::clamp(clampedRoundedInteger<std::int64_t>(position, stored), lowest, highest);
    if (value == stored) return std::nullopt;
    return value;
}

std::string sliderValueText(std::int64_t value, const std::string& unit) { return std::to_string(value) + unit; }

namespace {

template <typename History>
std::vector<std::pair<WallTime, double>> withTemperature(const History& history) {
    std::vector<std::pair<WallTime, double>> samples;
    for (const PowerSample& sample : history) {
        // The optional is tested before it is read; samples without a reading are dropped, not
        // entered as zero, which would pull the range down.
        if (sample.temperatureC && *sample.temperatureC > 0) samples.emplace_back(sample.timestamp, *sample.temperatureC);
    }
    return samples;
}

}  // namespace

std::vector<std::pair<WallTime, double>> temperatureSamples(const std::vector<PowerSample>& history) {
    return withTemperature(history);
}

std::vector<std::pair<WallTime, double>> temperatureSamples(const PowerSampleList& history) {
    return withTemperature(history);
}

std::string sparklineAccessibility(const std::vector<std::pair<WallTime, double>>& samples) {
    double current = 0;
    double low = 0;
    double high = 0;
    std::int64_t minutes = 0;
    // An empty list keeps the zeros above, since back(), front() and the minmax iterators cannot
    // be read without an element.
    if (!samples.empty()) {
        current = samples.back().second;
        const auto [lowest, highest] = std::minmax_element(
            samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        low = lowest->second;
        high = highest->second;
        // Span from first to last sample, so 3599 seconds becomes 59 minutes below.
        const double seconds = std::chrono::duration<double>(samples.back().first - samples.front().first).count();
        minutes = static_cast<std::int64_t>(seconds / 60);  // truncated toward zero
    }
    return "Currently " + formatFixed(current, 1) + " degrees Celsius, range " + formatFixed(low, 1) + " to " +
           formatFixed(high, 1) + " over " + std::to_string(minutes) + " minutes";
}

namespace {

TriggerTile tile(std::string icon, std::string label, std::string detail, bool on, bool disabled) {
    TriggerTile made{std::move(icon), std::move(label), std::move(detail), on, disabled, {}};
    // Reads the fields of made because the parameters were moved from in the line above.
    made.accessibleLabel = made.label + " trigger, " + (on ? "active" : "idle") + ". " + made.detail + ".";
    return made;
}

}  // namespace

TriggerTile ruleTile(const std::string& icon, const std::string& label, std::size_t count) {
    const std::string detail =
        count == 0 ? "Add a rule" : countedNoun(static_cast<std::int64_t>(count), "rule");
    return tile(icon, label, detail, count > 0, false);
}

TriggerTile manualTile(bool toppingUp, const std::optional<std::string>& message) {
    const std::string detail = message ? *message : toppingUp ? "Topping up…" : "Top up now";
    // A running top-up makes the tile both on and disabled, so it cannot be pressed again
    // meanwhile.
    return tile(toppingUp ? "bolt.badge.clock.fill" : "bolt.fill", "Manual", detail, toppingUp, toppingUp);
}

std::string helperDisabledText(bool available) {
    return available ? "Set up Battery Control to use these rules." : "Battery Control isn't available on this Mac.";
}

std::string helperDisabledHelp(bool available) { return available ? "Open the Battery Control setup wizard." : ""; }

}  // namespace pelmox::AdvancedBatteryControlRules
