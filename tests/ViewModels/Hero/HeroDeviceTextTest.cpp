/*
 * Checks the words, symbols and numbers the hero derives from devices and power readings. Symbols
 * come from an explicit hint, then from the device's name, then from its type; long product names
 * are shortened by fixed replacements. The system load is worked out from the power coming in and
 * the battery's flow, and the spoken value of the canvas combines that load with the device count
 * and the adapter. Small builders set just the fields a rule reads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewModels/Hero/HeroDeviceText.h"

namespace pelmox {
namespace {

DeviceNode named(std::string name, USBDevice::DeviceType type = USBDevice::DeviceType::unknown) {
    DeviceNode node;
    node.name = std::move(name);
    node.deviceType = type;
    return node;
}

// An empty optional means that the value was not measured, which is different from a measured zero
// and makes the rules fall back to another source.
PowerState reading(std::optional<double> systemIn, std::optional<double> actual, std::optional<std::int64_t> rated) {
    PowerState state;
    state.systemPowerIn_W = systemIn;
    state.adapterActualWatts = actual;
    state.adapterWatts = rated;
    return state;
}

// Positive battery watts flow into the battery, negative ones out of it.
DisplayState displayOf(PowerPhase phase, double batteryWatts) {
    DisplayState display = DisplayState::loading();
    display.phase = phase;
    display.smoothedWattage = batteryWatts;
    return display;
}

TEST(HeroDeviceTextTest, SymbolRulesInOrder) {
    struct Case {
        const char* name;
        USBDevice::DeviceType type;
        const char* symbol;
    };
    // Names are matched without regard to case, and the first matching rule wins: a name with both
    // keyboard and mouse in it gets the keyboard. A matching name also beats the type, as AirPods
    // of type audio do not become headphones.
    const std::vector<Case> cases = {
        {"Bob's AIRPODS Pro", USBDevice::DeviceType::audio, "airpodspro"},
        {"Keyboard and Mouse Combo", USBDevice::DeviceType::hid, "keyboard"},
        {"MX Master Mouse", USBDevice::DeviceType::hid, "computermouse"},
        {"Magic Trackpad", USBDevice::DeviceType::hid, "trackpad"},
        {"Gaming Headset", USBDevice::DeviceType::audio, "headphones"},
        {"FaceTime HD Camera", USBDevice::DeviceType::unknown, "camera"},
        {"LG UltraFine Display", USBDevice::DeviceType::unknown, "display"},
        {"AX88179 Gigabit", USBDevice::DeviceType::unknown, "network"},
        {"Samsung Portable SSD T7", USBDevice::DeviceType::unknown, "externaldrive"},
        {"iPhone 15", USBDevice::DeviceType::unknown, "iphone"},
        {"iPad Air", USBDevice::DeviceType::unknown, "ipad"},
    };
    for (const Case& c : cases) EXPECT_EQ(sfSymbolForUSBDevice(named(c.name, c.type)), c.symbol) << c.name;
    // No name rule matches, so the symbol of the device type is used.
    EXPECT_EQ(sfSymbolForUSBDevice(named("Scarlett 2i2", USBDevice::DeviceType::hub)),
              std::string(sfSymbol(USBDevice::DeviceType::hub)));
}

TEST(HeroDeviceTextTest, IconHintWinsOverTheName) {
    DeviceNode node = named("Magic Keyboard");
    node.iconHint = "gamecontroller";
    EXPECT_EQ(sfSymbolForUSBDevice(node), "gamecontroller");
}

TEST(HeroDeviceTextTest, AbbreviatesTheLongProductNamesOnce) {
    // The longest phrase has to be tried first. Replacing the Touch ID phrase before it would
    // leave "Magic Keyboard (TID) and Numeric Keypad".
    EXPECT_EQ(abbreviate("Magic Keyboard with Touch ID and Numeric Keypad"), "Magic Keyboard (TID, Numpad)");
    EXPECT_EQ(abbreviate("Magic Keyboard with Touch ID"), "Magic Keyboard (TID)");
    EXPECT_EQ(abbreviate("Magic Keyboard with Numeric Keypad"), "Magic Keyboard (Numpad)");
    EXPECT_EQ(abbreviate("USB 10/100/1000 LAN"), "Gigabit LAN");
    EXPECT_EQ(abbreviate("USB Billboard Device"), "PD Billboard");
    // The phrase is replaced inside the name, so an owner's prefix survives.
    EXPECT_EQ(abbreviate("Bob's Magic Keyboard with Touch ID"), "Bob's Magic Keyboard (TID)");
    EXPECT_EQ(abbreviate("magic keyboard with touch id"), "magic keyboard with touch id") << "case-sensitive";
    EXPECT_EQ(abbreviate("Logitech BRIO"), "Logitech BRIO");
}

TEST(HeroDeviceTextTest, SystemLoad) {
    const DisplayState display = displayOf(PowerPhase::charging, 0);
    // Load is input minus what the battery takes: 30 - 45 = -15, held at 0. A discharging battery
    // adds to it: 60 + 15 = 75.
    EXPECT_DOUBLE_EQ(systemLoadWatts(30.0, 45, display), 0) << "never negative";
    EXPECT_DOUBLE_EQ(systemLoadWatts(60.0, -15, display), 75);
    EXPECT_DOUBLE_EQ(systemLoadWatts(61.6, 20.2, display), 41.4);
    // Without a measured input the battery's flow stands in, with its sign dropped.
    EXPECT_DOUBLE_EQ(systemLoadWatts(std::nullopt, -12, display), 12);
    DisplayState withComponents = display;
    withComponents.componentPower = ComponentPower{};
    withComponents.componentPower->gpuWatts = 7;
    withComponents.componentPower->pcpuWatts = 2;
    // Component readings come before the battery's flow: 7 + 2 = 9. They count just while the CPU
    // values are available; otherwise the result returns to 12.
    EXPECT_DOUBLE_EQ(systemLoadWatts(std::nullopt, -12, withComponents), 9);
    withComponents.componentPower->cpuAndMemoryAvailable = false;
    EXPECT_DOUBLE_EQ(systemLoadWatts(std::nullopt, -12, withComponents), 12);
}

TEST(HeroDeviceTextTest, SpokenValueOfTheCanvas) {
    // Rounding happens last: 61.6 - 20.2 = 41.4 is spoken as 41, and the input of 61.6 as 62.
    EXPECT_EQ(topologyAccessibilityValue(4, reading(61.6, std::nullopt, std::nullopt), displayOf(PowerPhase::charging, 20.2)),
              "4 connected devices, adapter delivering 62 watts in, system load 41 watts");
    // With no measured input the rated 96 W are spoken for the adapter, but they stay out of the
    // load, which is the battery's 2 W.
    EXPECT_EQ(topologyAccessibilityValue(1, reading(std::nullopt, std::nullopt, 96), displayOf(PowerPhase::charging, 2)),
              "1 connected device, adapter delivering 96 watts in, system load 2 watts");
    // 30 W in and 5 W from the battery make 35.
    EXPECT_EQ(topologyAccessibilityValue(0, reading(30, std::nullopt, 96), displayOf(PowerPhase::draining, -5)),
              "0 connected devices, system load 35 watts")
        << "draining leaves the adapter out but the load keeps the measured input";
    EXPECT_EQ(topologyAccessibilityValue(2, std::nullopt, displayOf(PowerPhase::draining, -2.5)),
              "2 connected devices, system load 3 watts")
        << "halves round away from zero";
}

}  // namespace
}  // namespace pelmox
