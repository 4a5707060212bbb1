#pragma once

#include <array>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "Models/RawValueEnum.h"

namespace pelmox {

// The small choices of the settings record. Each is stored as its raw string; for
// ColorBlindMode, TemperatureUnit, MenuBarMode and CarbonRegion that string is also the label
// the settings panel shows, so it must stay byte for byte.
// `auto` is a C++ keyword, so the automatic cases are spelled `automatic`.

enum class AppearanceMode { automatic, light, dark };

enum class ColorBlindMode { off, deuteranopia, tritanopia };

enum class TemperatureUnit { celsius, fahrenheit };

// The system's text size categories, smallest first. The text-scale setting maps to the first
// seven; the accessibility sizes exist for windows that follow a larger system setting.
enum class DynamicTypeSize {
    xSmall,
    small,
    medium,
    large,
    xLarge,
    xxLarge,
    xxxLarge,
    accessibility1,
    accessibility2,
    accessibility3,
    accessibility4,
    accessibility5,
};

enum class TextScale { xxs, xs, s, m, l, xl, xxl };

enum class MenuBarMode { automatic, wattage, minimal, gaugeBattery, gaugePowerIn, percentage };

enum class CarbonRegion {
    usAverage,
    euAverage,
    ukAverage,
    australiaAverage,
    indiaAverage,
    chinaAverage,
};

enum class CardTier { s1x1, s2x1, s2x2, full };

// Popover section identifiers; each raw value is the case name, except the power dial's, stored
// as "hero" by earlier versions.
enum class PopoverSection {
    powerDial,
    batteryBar,
    details,
    systemPower,
    cellHealth,
    powerAdapter,
    timeEstimates,
    powerHistory,
    topProcesses,
    connectedDevices,
    recentSessions,
    powerFlow,
    lifetimeStats,
    healthTrend,
    cycleTrend,
    carbonFootprint,
    processEnergy,
    aiEnergy,
    chargeLimit,
    habitScore,
};

// Factor that views drawing their own text apply to font sizes.
double multiplier(TextScale scale);
// The type size category the windows apply for this choice.
DynamicTypeSize dynamicTypeSize(TextScale scale);

// Grid carbon intensity in grams of CO2 per kilowatt-hour.
double gCO2perKWh(CarbonRegion region);

template <>
struct RawValues<AppearanceMode> {
    static constexpr std::array<std::pair<AppearanceMode, std::string_view>, 3> table{{
        {AppearanceMode::automatic, "Auto"},
        {AppearanceMode::light, "Light"},
        {AppearanceMode::dark, "Dark"},
    }};
};

template <>
struct RawValues<ColorBlindMode> {
    static constexpr std::array<std::pair<ColorBlindMode, std::string_view>, 3> table{{
        {ColorBlindMode::off, "Default"},
        {ColorBlindMode::deuteranopia, "Blue/Orange"},
        {ColorBlindMode::tritanopia, "Green/Magenta"},
    }};
};

template <>
struct RawValues<TemperatureUnit> {
    static constexpr std::array<std::pair<TemperatureUnit, std::string_view>, 2> table{{
        {TemperatureUnit::celsius, "\u00B0C"},
        {TemperatureUnit::fahrenheit, "\u00B0F"},
    }};
};

template <>
struct RawValues<TextScale> {
    static constexpr std::array<std::pair<TextScale, std::string_view>, 7> table{{
        {TextScale::xxs, "XXS"},
        {TextScale::xs, "XS"},
        {TextScale::s, "S"},
        {TextScale::m, "M"},
        {TextScale::l, "L"},
        {TextScale::xl, "XL"},
        {TextScale::xxl, "XXL"},
    }};
};

template <>
struct RawValues<MenuBarMode> {
    static constexpr std::array<std::pair<MenuBarMode, std::string_view>, 6> table{{
        {MenuBarMode::automatic, "Auto"},
        {MenuBarMode::wattage, "Wattage"},
        {MenuBarMode::minimal, "Minimal"},
        {MenuBarMode::gaugeBattery, "Gauge: Battery"},
        {MenuBarMode::gaugePowerIn, "Gauge: Power In"},
        {MenuBarMode::percentage, "Percentage"},
    }};
};

template <>
struct RawValues<CarbonRegion> {
    static constexpr std::array<std::pair<CarbonRegion, std::string_view>, 6> table{{
        {CarbonRegion::usAverage, "US Average"},
        {CarbonRegion::euAverage, "EU Average"},
        {CarbonRegion::ukAverage, "UK Average"},
        {CarbonRegion::australiaAverage, "Australia"},
        {CarbonRegion::indiaAverage, "India"},
        {CarbonRegion::chinaAverage, "China"},
    }};
};

template <>
struct RawValues<CardTier> {
    static constexpr std::array<std::pair<CardTier, std::string_view>, 4> table{{
        {CardTier::s1x1, "s1x1"},
        {CardTier::s2x1, "s2x1"},
        {CardTier::s2x2, "s2x2"},
        {CardTier::full, "full"},
    }};
};

template <>
struct RawValues<PopoverSection> {
    static constexpr std::array<std::pair<PopoverSection, std::string_view>, 20> table{{
        {PopoverSection::powerDial, "hero"},
        {PopoverSection::batteryBar, "batteryBar"},
        {PopoverSection::details, "details"},
        {PopoverSection::systemPower, "systemPower"},
        {PopoverSection::cellHealth, "cellHealth"},
        {PopoverSection::powerAdapter, "powerAdapter"},
        {PopoverSection::timeEstimates, "timeEstimates"},
        {PopoverSection::powerHistory, "powerHistory"},
        {PopoverSection::topProcesses, "topProcesses"},
        {PopoverSection::connectedDevices, "connectedDevices"},
        {PopoverSection::recentSessions, "recentSessions"},
        {PopoverSection::powerFlow, "powerFlow"},
        {PopoverSection::lifetimeStats, "lifetimeStats"},
        {PopoverSection::healthTrend, "healthTrend"},
        {PopoverSection::cycleTrend, "cycleTrend"},
        {PopoverSection::carbonFootprint, "carbonFootprint"},
        {PopoverSection::processEnergy, "processEnergy"},
        {PopoverSection::aiEnergy, "aiEnergy"},
        {PopoverSection::chargeLimit, "chargeLimit"},
        {PopoverSection::habitScore, "habitScore"},
    }};
};

}  // namespace pelmox
