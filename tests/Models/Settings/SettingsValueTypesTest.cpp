/*
 * Checks how settings values pass to and from their stored form: enumerations as exact texts,
 * custom alerts and dashboard presets as JSON objects. The enumeration tests fix the order of the
 * cases, the refusal of near misses and the figures tied to each case. The record tests read an
 * object, compare its fields and write it back. A custom alert needs every key, while a preset
 * needs just its name and takes the rest from defaults and the time passed in. Refused input
 * surfaces as a DecodingError.
 */
#include <gtest/gtest.h>

#include "Models/JSONCoding.h"
#include "Models/Settings/CustomAlert.h"
#include "Models/Settings/DashboardPreset.h"
#include "Models/Settings/SettingsEnums.h"

namespace pelmox {
namespace {

using json = nlohmann::json;

// The result is dereferenced unchecked, so pass only seconds that convert to a date.
WallTime valueTypesAt(double referenceSeconds) {
    return *dateFromReferenceSeconds(referenceSeconds);
}

// Collects the texts in the order of allCases, so a reordered, added or dropped case changes the
// result as surely as a renamed one.
template <typename E>
std::vector<std::string> rawValues() {
    std::vector<std::string> values;
    for (E value : allCases<E>()) values.emplace_back(rawValue(value));
    return values;
}

TEST(SettingsValueTypesTest, RawValuesInDeclarationOrder) {
    using V = std::vector<std::string>;
    EXPECT_EQ(rawValues<AppearanceMode>(), (V{"Auto", "Light", "Dark"}));
    EXPECT_EQ(rawValues<ColorBlindMode>(), (V{"Default", "Blue/Orange", "Green/Magenta"}));
    // The degree sign is written as its two UTF-8 bytes. Each literal is split before the letter
    // because C and F are hex digits: written together, "\xB0C" would be read as a single,
    // oversized escape.
    EXPECT_EQ(rawValues<TemperatureUnit>(), (V{"\xC2\xB0"
                                               "C",
                                               "\xC2\xB0"
                                               "F"}));
    EXPECT_EQ(rawValues<TextScale>(), (V{"XXS", "XS", "S", "M", "L", "XL", "XXL"}));
    EXPECT_EQ(rawValues<MenuBarMode>(),
              (V{"Auto", "Wattage", "Minimal", "Gauge: Battery", "Gauge: Power In", "Percentage"}));
    EXPECT_EQ(rawValues<CarbonRegion>(),
              (V{"US Average", "EU Average", "UK Average", "Australia", "India", "China"}));
    EXPECT_EQ(rawValues<CardTier>(), (V{"s1x1", "s2x1", "s2x2", "full"}));
    EXPECT_EQ(rawValues<CustomAlert::Direction>(), (V{"rising", "falling"}));
}

TEST(SettingsValueTypesTest, PopoverSectionsAreTwentyFromHeroToHabitScore) {
    const auto sections = rawValues<PopoverSection>();
    // Fatal, so that front, back and index 9 are not read from a shorter list.
    ASSERT_EQ(sections.size(), 20u);
    EXPECT_EQ(sections.front(), "hero");
    EXPECT_EQ(sections[9], "connectedDevices");
    EXPECT_EQ(sections.back(), "habitScore");
}

TEST(SettingsValueTypesTest, StrictEnumerationsRejectNearMisses) {
    // The size counts bytes, not characters: two for the degree sign and one for the letter.
    EXPECT_EQ(rawValue(TemperatureUnit::celsius).size(), 3u);
    EXPECT_FALSE(fromRawValue<TemperatureUnit>("C"));
    EXPECT_FALSE(fromRawValue<AppearanceMode>("dark"));
    EXPECT_FALSE(fromRawValue<ColorBlindMode>("Off"));
    // The stored text and the name of the case differ here, so neither can be derived from the
    // other.
    EXPECT_EQ(fromRawValue<CarbonRegion>("Australia"), CarbonRegion::australiaAverage);
    // An unknown text makes fromRawValue return nothing but makes decodeRawValue throw. A JSON
    // value that is not a string throws as well, instead of being converted.
    EXPECT_THROW(decodeRawValue<AppearanceMode>(json("Dusk")), DecodingError);
    EXPECT_THROW(decodeRawValue<AppearanceMode>(json(1)), DecodingError);
}

// The stored texts of the menu-bar modes; anything else is refused, for the coder to report.
TEST(SettingsValueTypesTest, MenuBarModeReadsItsStoredTextsOnly) {
    const std::pair<const char*, MenuBarMode> rows[] = {
        {"Gauge: Power In", MenuBarMode::gaugePowerIn},
        {"Gauge: Battery", MenuBarMode::gaugeBattery},
        {"Auto", MenuBarMode::automatic},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeRawValue<MenuBarMode>(json(text)), expected);
    }
    for (const char* unknown : {"gauge: power in", "Something else", ""}) {
        SCOPED_TRACE(unknown);
        EXPECT_THROW(decodeRawValue<MenuBarMode>(json(unknown)), DecodingError);
    }
    EXPECT_THROW(decodeRawValue<MenuBarMode>(json(true)), DecodingError);
}

TEST(SettingsValueTypesTest, TextScaleAndCarbonRegionTables) {
    // The two scales are named one step apart: m, with factor 1.0, goes with large, and s with
    // medium. Matching them by name would shift every text size.
    const std::tuple<TextScale, double, DynamicTypeSize> scales[] = {
        {TextScale::xxs, 0.9, DynamicTypeSize::xSmall},
        {TextScale::xs, 0.94, DynamicTypeSize::small},
        {TextScale::s, 0.97, DynamicTypeSize::medium},
        {TextScale::m, 1.0, DynamicTypeSize::large},
        {TextScale::l, 1.05, DynamicTypeSize::xLarge},
        {TextScale::xl, 1.11, DynamicTypeSize::xxLarge},
        {TextScale::xxl, 1.2, DynamicTypeSize::xxxLarge},
    };
    for (const auto& [scale, factor, size] : scales) {
        SCOPED_TRACE(rawValue(scale));
        EXPECT_DOUBLE_EQ(multiplier(scale), factor);
        EXPECT_EQ(dynamicTypeSize(scale), size);
    }
    const std::pair<CarbonRegion, double> regions[] = {
        {CarbonRegion::usAverage, 370},    {CarbonRegion::euAverage, 230},
        {CarbonRegion::ukAverage, 180},    {CarbonRegion::australiaAverage, 510},
        {CarbonRegion::indiaAverage, 700}, {CarbonRegion::chinaAverage, 540},
    };
    for (const auto& [region, grams] : regions) {
        SCOPED_TRACE(rawValue(region));
        // Exact comparison is fine here because whole numbers of this size have an exact double
        // form.
        EXPECT_EQ(gCO2perKWh(region), grams);
    }
}

TEST(SettingsValueTypesTest, CustomAlertNeedsEveryKey) {
    const json valid = json::parse(R"({"id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","percentage":20,
                                      "direction":"rising","enabled":false})");
    const CustomAlert alert = CustomAlert::fromJSON(valid);
    EXPECT_EQ(alert.id.uuidString(), "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    EXPECT_EQ(alert.percentage, 20);
    EXPECT_EQ(alert.direction, CustomAlert::Direction::rising);
    EXPECT_FALSE(alert.enabled);
    // JSON objects compare by key and value, so the order in which the keys are written does not
    // matter.
    EXPECT_EQ(alert.toJSON(), valid);

    // One way to spoil a valid alert. The key is both the place that is changed and the coding
    // path the error must report.
    struct Row {
        const char* key;
        std::optional<json> value;  // none: the key is left out
    };
    const Row rows[] = {
        {"enabled", std::nullopt}, {"percentage", json(nullptr)}, {"percentage", json(20.5)},
        {"direction", json("up")}, {"id", json("AAAA")},
    };
    for (const Row& row : rows) {
        // Every row starts from a new copy, so exactly one key is wrong and the reported path is
        // unambiguous. The 20.5 row shows that a fractional percentage is refused, not cut to 20.
        json object = valid;
        if (row.value) {
            object[row.key] = *row.value;
        } else {
            object.erase(row.key);
        }
        SCOPED_TRACE(object.dump());
        // EXPECT_THROW would not give access to the error, and its path is what is being tested.
        // The failure after the read catches an object that is wrongly accepted.
        try {
            CustomAlert::fromJSON(object);
            ADD_FAILURE() << "read succeeded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.codingPath(), row.key);
        }
    }
}

TEST(SettingsValueTypesTest, PresetWithOnlyANameGetsFreshDefaults) {
    const json object = {{"name", "Work"}};
    const WallTime now = valueTypesAt(700'000'000.5);
    const DashboardPreset first = DashboardPreset::fromJSON(object, now);
    const DashboardPreset second = DashboardPreset::fromJSON(object, now);
    EXPECT_EQ(first.name, "Work");
    EXPECT_TRUE(first.cardOrder.empty());
    EXPECT_TRUE(first.cardPositions.empty());
    EXPECT_TRUE(first.cardTiers.empty());
    // The creation time comes from the argument, not from the system clock, so it can be compared
    // exactly, half second included.
    EXPECT_EQ(first.createdAt, now);
    // The same JSON read twice yields two ids: a missing id is generated on each read, not derived
    // from the content.
    EXPECT_NE(first.id, second.id);
}

TEST(SettingsValueTypesTest, PresetReadAndWriteKeepsEverything) {
    const json object = json::parse(R"({
        "id": "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE", "name": "Desk",
        "cardOrder": ["power", "battery"],
        "cardPositions": {"power": {"x": 12.5, "y": -3}},
        "cardTiers": {"power": "huge"},
        "createdAt": 700000000.25})");
    // The fallback time is 0, far from the stored one, so the check of createdAt below would fail
    // if the fallback were used.
    const DashboardPreset preset = DashboardPreset::fromJSON(object, valueTypesAt(0));
    EXPECT_EQ(preset.cardTiers.at("power"), "huge");  // tiers are interpreted by the dashboard
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((preset.cardPositions.at("power")), (CardPosition{12.5, -3}));
    EXPECT_EQ(preset.createdAt, valueTypesAt(700'000'000.25));
    // Numbers compare by value, so -3 matches even if it is written back as -3.0. The fractions .5
    // and .25 are exact in binary and survive the trip unchanged.
    EXPECT_EQ(preset.toJSON(), object);
}

TEST(SettingsValueTypesTest, PresetRejectsMissingNameAndWrongTypes) {
    // Where a row has a valid name, the other key alone must cause the throw. A wrong optional key
    // is refused, not replaced by its default; a card position with x but no y counts as wrong
    // too.
    const json rows[] = {
        json::object(),
        {{"name", nullptr}},
        {{"name", "A"}, {"cardOrder", "power"}},
        {{"name", "A"}, {"cardPositions", {{"power", {{"x", 1}}}}}},
        {{"name", "A"}, {"createdAt", "yesterday"}},
        {{"name", "A"}, {"id", "not-a-uuid"}},
    };
    for (const json& row : rows) {
        SCOPED_TRACE(row.dump());
        EXPECT_THROW(DashboardPreset::fromJSON(row, valueTypesAt(0)), DecodingError);
    }
}

}  // namespace
}  // namespace pelmox
