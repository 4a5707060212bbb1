/*
 * Turns device and power data into the symbols, short names and spoken text of the hero. Names are
 * matched by substring against ordered tables, so the order of the entries decides between
 * overlapping ones. The wattage functions build on each other: the measured input feeds the system
 * load, and the spoken value uses both.
 */
#include "ViewModels/Hero/HeroDeviceText.h"

#include <cmath>
#include <initializer_list>

#include "Models/CountText.h"
#include "Models/TextCase.h"

namespace pelmox {
namespace {

struct HeroNameSymbol {
    std::initializer_list<std::string_view> words;
    std::string_view symbol;
};

// Tested in order: a name with both "keyboard" and "mouse" is a keyboard.
const HeroNameSymbol heroNameSymbols[] = {
    {{"airpods"}, "airpodspro"},
    {{"keyboard"}, "keyboard"},
    {{"mouse"}, "computermouse"},
    {{"trackpad"}, "trackpad"},
    {{"headphone", "headset"}, "headphones"},
    {{"webcam", "facetime"}, "camera"},
    {{"display", "monitor"}, "display"},
    {{"ethernet", "ax88"}, "network"},
    {{"ssd", "drive", "storage"}, "externaldrive"},
    {{"iphone"}, "iphone"},
    {{"ipad"}, "ipad"},
};

struct HeroShortName {
    std::string_view full;
    std::string_view shortened;
};

// Longest first: the keypad variant must not be caught by the plain Touch ID pair.
constexpr HeroShortName heroShortNames[] = {
    {"Magic Keyboard with Touch ID and Numeric Keypad", "Magic Keyboard (TID, Numpad)"},
    {"Magic Keyboard with Touch ID", "Magic Keyboard (TID)"},
    {"Magic Keyboard with Numeric Keypad", "Magic Keyboard (Numpad)"},
    {"USB 10/100/1000 LAN", "Gigabit LAN"},
    {"USB Billboard Device", "PD Billboard"},
};

void replaceEveryOccurrence(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contained `from` would not
    // be replaced again without end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Halves away from zero, as a plain integer.
std::string spokenWholeWatts(double watts) {
    // Rounding a NaN or an infinity to an integer has no defined result, so such a reading is
    // spoken as 0.
    if (!std::isfinite(watts)) return "0";
    return std::to_string(static_cast<long long>(std::llround(watts)));
}

}  // namespace

std::string sfSymbolForUSBDevice(const DeviceNode& node) {
    if (node.iconHint) return *node.iconHint;
    const std::string lower = asciiLowercased(node.name);
    for (const HeroNameSymbol& rule : heroNameSymbols) {
        for (const std::string_view word : rule.words) {
            if (contains(lower, word)) return std::string(rule.symbol);
        }
    }
    return std::string(sfSymbol(node.deviceType));
}

std::string abbreviate(std::string_view name) {
    std::string text(name);
    // Each pair works on the result of the pairs before it, which is why a long name has to be
    // replaced before its own prefix is tried.
    for (const HeroShortName& pair : heroShortNames) replaceEveryOccurrence(text, pair.full, pair.shortened);
    return text;
}

std::optional<double> measuredAdapterInput(const std::optional<PowerState>& state) {
    if (!state) return std::nullopt;
    if (state->systemPowerIn_W) return state->systemPowerIn_W;
    return state->adapterActualWatts;
}

double systemLoadWatts(std::optional<double> adapterInput, double batteryWatts, const DisplayState& display) {
    if (adapterInput) {
        // An input of 62 with 21 going into the battery leaves 41 for the system. The floor covers
        // readings that disagree, such as 10 in and 12 into the battery.
        if (batteryWatts >= 0) return std::max(*adapterInput - batteryWatts, 0.0);
        // Here the battery adds to the charger: 30 in and a battery at -5 make a load of 35.
        return *adapterInput + std::abs(batteryWatts);
    }
    if (display.componentPower && display.componentPower->cpuAndMemoryAvailable) {
        return display.componentPower->totalWatts();
    }
    return std::abs(batteryWatts);
}

std::string topologyAccessibilityValue(std::size_t rowCount, const std::optional<PowerState>& state,
                                       const DisplayState& display) {
    const std::optional<double> measured = measuredAdapterInput(state);
    std::string value = countedNoun(static_cast<std::int64_t>(rowCount), "connected device");
    std::optional<double> delivering = measured;
    // The rated watts stand in for the spoken delivery alone. The load below still gets the
    // measured value, so a rating is not mistaken for power actually drawn.
    if (!delivering && state && state->adapterWatts) delivering = static_cast<double>(*state->adapterWatts);
    if (display.phase != PowerPhase::draining && delivering) {
        value += ", adapter delivering " + spokenWholeWatts(*delivering) + " watts in";
    }
    value += ", system load " + spokenWholeWatts(systemLoadWatts(measured, display.smoothedWattage, display)) + " watts";
    return value;
}

}  // namespace pelmox
