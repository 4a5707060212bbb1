/*
 * Checks how the settings record is written to JSON and read back through SettingsCoder, field by
 * field. One JSON text and one C++ record describe the same settings with non-default values; the
 * tests encode or decode one and compare it with the other, or damage a copy and look at what
 * survives. Bad input costs as little as possible: a field falls back to its default or a list
 * element is dropped, and a problem naming the place is reported. A top-level value that is not an
 * object throws instead. The last test covers a menu bar mode that also depends on a developer
 * switch in UserDefaults.
 */
#include "Models/Settings/PelmoxSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Models/JSONCoding.h"
#include "Models/Settings/SettingsCoder.h"
#include "Platform/Files/UserDefaults.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using json = nlohmann::json;

// Builds a time from seconds since the reference date, the form in which times are stored. The
// optional is dereferenced unchecked, so pass values that convert.
WallTime at(double referenceSeconds) {
    return *dateFromReferenceSeconds(referenceSeconds);
}
// Also dereferences unchecked, so the text must be a valid UUID.
UUID uuid(const char* text) {
    return *UUID::fromString(text);
}

// Every one of the 47 fields away from its default, exactly as stored.
constexpr const char* kAllFieldsJSON = R"({
  "pollingInterval": 1.5,
  "idlePollingInterval": 60.25,
  "launchAtLogin": true,
  "showInDock": true,
  "showInMenuBar": false,
  "openDashboardOnLaunch": true,
  "appearanceMode": "Auto",
  "colorBlindMode": "Blue/Orange",
  "temperatureUnit": "°F",
  "textScale": "XL",
  "showContainerBorders": true,
  "chartSmoothing": false,
  "chartStackedComponents": true,
  "showIdleTimeOnGraphsStored": false,
  "experimentalClamshellDischargeStored": true,
  "menuBarMode": "Gauge: Power In",
  "menuBarColorEnabled": true,
  "popoverSectionOrder": ["chargeLimit", "hero", "powerFlow"],
  "collapsedSections": ["details", "aiEnergy"],
  "historyTimeScale": "Today",
  "showCarbonFootprint": true,
  "carbonRegion": "Australia",
  "calendarPredictionEnabled": true,
  "customAlertThresholds": [
    {"id": "A1A1A1A1-0000-4000-8000-000000000001", "percentage": 20, "direction": "falling", "enabled": true},
    {"id": "A1A1A1A1-0000-4000-8000-000000000002", "percentage": 80, "direction": "rising", "enabled": false}
  ],
  "lowPowerRules": [
    {"id": "B2B2B2B2-0000-4000-8000-000000000001", "kind": "batteryThreshold", "enabled": false,
     "thresholdPercent": 25, "temperatureThresholdC": 38.0, "bundleID": "", "displayName": "",
     "lastFiredAt": 700000000.5},
    {"id": "B2B2B2B2-0000-4000-8000-000000000002", "kind": "batteryHot", "enabled": true,
     "thresholdPercent": 30, "temperatureThresholdC": 40.5, "bundleID": "", "displayName": ""}
  ],
  "showHabitScore": false,
  "dashboardCardOrder": ["battery", "power"],
  "dashboardCardPositions": {"battery": {"x": 10.5, "y": -4.0}},
  "dashboardCardTiers": {"battery": "s2x2", "power": "full"},
  "dashboardPresets": [
    {"id": "C3C3C3C3-0000-4000-8000-000000000001", "name": "Desk", "cardOrder": ["power"],
     "cardPositions": {"power": {"x": 1.0, "y": 2.0}}, "cardTiers": {"power": "s1x1"},
     "createdAt": 700000100.25}
  ],
  "activePresetId": "C3C3C3C3-0000-4000-8000-000000000001",
  "dataRetentionDays": 90,
  "processEnergySamplingInterval": 2.5,
  "processWattageThreshold": 0.25,
  "hasCompletedOnboarding": true,
  "calibrationToastEnabled": false,
  "chargeLimitCardShowConflicts": false,
  "chargeLimitLastBreadcrumbShownAt": 700000200.5,
  "calibrationToastLastFiredAt": 700000300.75,
  "batteryControlEnabled": true,
  "batteryControlSailingBand": 3,
  "heatProtectionThresholdC": 40,
  "heatProtectionHysteresisC": 5,
  "smartTopOffRules": [
    {"id": "D4D4D4D4-0000-4000-8000-000000000001", "type": "calendar",
     "eventTitleSubstring": "Flight", "leadMinutes": 60},
    {"id": "D4D4D4D4-0000-4000-8000-000000000002", "type": "geofence", "latitude": 52.5,
     "longitude": 13.25, "radiusMeters": 200.0, "label": "Office"}
  ],
  "userHasApprovedHelperBefore": true,
  "helperBundleCDHashAtLastConnect": "a1b2c3d4",
  "chargeLimitAdvancedCTADismissedAt": 700000400.25
})";

// The same settings as kAllFieldsJSON, built in C++. The two must be changed together: a new field
// needs a non-default value in both, or the round-trip tests would not notice that it is lost.
PelmoxSettings allFieldsSettings() {
    PelmoxSettings s;
    s.pollingInterval = 1.5;
    s.idlePollingInterval = 60.25;
    s.launchAtLogin = true;
    s.showInDock = true;
    s.showInMenuBar = false;
    s.openDashboardOnLaunch = true;
    // The stored text can differ from the enumerator's name. This one is stored as "Auto",
    // deuteranopia as "Blue/Orange" and australiaAverage as "Australia", so renaming an enumerator
    // must not alter the stored text.
    s.appearanceMode = AppearanceMode::automatic;
    s.colorBlindMode = ColorBlindMode::deuteranopia;
    s.temperatureUnit = TemperatureUnit::fahrenheit;
    s.textScale = TextScale::xl;
    s.showContainerBorders = true;
    s.chartSmoothing = false;
    s.chartStackedComponents = true;
    // This and the next switch are set through methods that fill the fields stored with a "Stored"
    // suffix, so the round trip covers the setters too.
    s.setShowIdleTimeOnGraphs(false);
    s.setExperimentalClamshellDischarge(true);
    s.menuBarMode = MenuBarMode::gaugePowerIn;
    s.menuBarColorEnabled = true;
    s.popoverSectionOrder = {"chargeLimit", "hero", "powerFlow"};
    s.collapsedSections = {"details", "aiEnergy"};
    s.historyTimeScale = HistoryTimeScale::today;
    s.showCarbonFootprint = true;
    s.carbonRegion = CarbonRegion::australiaAverage;
    s.calendarPredictionEnabled = true;
    s.customAlertThresholds = {
        {uuid("A1A1A1A1-0000-4000-8000-000000000001"), 20, CustomAlert::Direction::falling, true},
        {uuid("A1A1A1A1-0000-4000-8000-000000000002"), 80, CustomAlert::Direction::rising, false},
    };
    // The first rule has a last-fired time and the second has none, which covers the key being
    // present and being absent.
    s.lowPowerRules = {
        {uuid("B2B2B2B2-0000-4000-8000-000000000001"), LowPowerRule::Kind::batteryThreshold, false,
         25, 38.0, "", "", at(700'000'000.5)},
        {uuid("B2B2B2B2-0000-4000-8000-000000000002"), LowPowerRule::Kind::batteryHot, true, 30,
         40.5, "", "", std::nullopt},
    };
    s.showHabitScore = false;
    s.dashboardCardOrder = {"battery", "power"};
    // Maps a card identifier to its x and y. The y of -4.0 shows that negative positions are kept.
    s.dashboardCardPositions = {{"battery", {10.5, -4.0}}};
    s.dashboardCardTiers = {{"battery", "s2x2"}, {"power", "full"}};
    s.dashboardPresets = {{uuid("C3C3C3C3-0000-4000-8000-000000000001"),
                           "Desk",
                           {"power"},
                           {{"power", {1.0, 2.0}}},
                           {{"power", "s1x1"}},
                           at(700'000'100.25)}};
    s.activePresetId = uuid("C3C3C3C3-0000-4000-8000-000000000001");
    s.dataRetentionDays = 90;
    s.processEnergySamplingInterval = 2.5;
    s.processWattageThreshold = 0.25;
    s.hasCompletedOnboarding = true;
    s.calibrationToastEnabled = false;
    s.chargeLimitCardShowConflicts = false;
    s.chargeLimitLastBreadcrumbShownAt = at(700'000'200.5);
    s.calibrationToastLastFiredAt = at(700'000'300.75);
    s.batteryControlEnabled = true;
    s.batteryControlSailingBand = 3;
    s.heatProtectionThresholdC = 40;
    s.heatProtectionHysteresisC = 5;
    // One rule of each kind, so both alternatives go through the coder, and their order in the
    // list is kept.
    s.smartTopOffRules = {
        TopOffRule::Calendar{uuid("D4D4D4D4-0000-4000-8000-000000000001"), "Flight", 60},
        TopOffRule::Geofence{uuid("D4D4D4D4-0000-4000-8000-000000000002"), 52.5, 13.25, 200.0,
                             "Office"},
    };
    s.userHasApprovedHelperBefore = true;
    s.helperBundleCDHashAtLastConnect = "a1b2c3d4";
    s.chargeLimitAdvancedCTADismissedAt = at(700'000'400.25);
    return s;
}

// The set is written in no particular order; compare it as a set.
json withSortedSections(json object) {
    // The object was taken by value, so sorting changes this copy and leaves the caller's JSON as
    // it was. Arrays compare in order, so both sides of a comparison need this step.
    auto& sections = object["collapsedSections"];
    std::sort(sections.begin(), sections.end());
    return object;
}

// Text that is not valid JSON fails in the parser, before the settings decoder runs. Each call
// passes the same fixed time.
SettingsDecoding decodeText(const std::string& text) {
    return SettingsCoder::decode(json::parse(text), at(0));
}

// Keeps the order in which problems were reported, so a comparison against this list checks order
// as well as content.
std::vector<std::string> problemFields(const SettingsDecoding& decoded) {
    std::vector<std::string> fields;
    for (const auto& problem : decoded.problems) fields.push_back(problem.field);
    return fields;
}

// Compares against the literal text instead of decoding again. A key misspelled the same way in
// reader and writer would pass a round trip but fails here.
TEST(PelmoxSettingsTest, EveryFieldWritesTheStoredKeysAndRawStrings) {
    const PelmoxSettings settings = allFieldsSettings();
    const SettingsEncoding encoded = SettingsCoder::encode(settings);
    EXPECT_TRUE(encoded.problems.empty());
    // Fails when a field is added to the encoder without being added to the JSON text above. Raise
    // the number together with both samples.
    EXPECT_EQ(encoded.object.size(), 47u);
    EXPECT_EQ(withSortedSections(encoded.object), withSortedSections(json::parse(kAllFieldsJSON)));
}

TEST(PelmoxSettingsTest, EveryFieldReadsBackEqual) {
    const SettingsDecoding decoded = decodeText(kAllFieldsJSON);
    // The streamed part is evaluated just when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(decoded.problems.empty()) << decoded.problems.front().field;
    EXPECT_EQ(decoded.settings, allFieldsSettings());
    // Guards the comparison above: if the sample equalled the defaults, a decoder that ignored its
    // input would pass.
    EXPECT_NE(decoded.settings, PelmoxSettings());

    // Through text, as the manager stores it.
    const std::string text = SettingsCoder::encode(decoded.settings).object.dump();
    EXPECT_EQ(decodeText(text).settings, allFieldsSettings());
}

// Fixes the values a fresh installation starts with. They are also what a missing or unreadable
// field falls back to, so changing one alters the result for stored settings that lack that field.
TEST(PelmoxSettingsTest, DefaultRecord) {
    const PelmoxSettings s;
    EXPECT_EQ(s.pollingInterval, 2.0);
    EXPECT_EQ(s.idlePollingInterval, 30.0);
    EXPECT_TRUE(s.showInMenuBar);
    EXPECT_EQ(s.appearanceMode, AppearanceMode::dark);
    EXPECT_EQ(s.menuBarMode, MenuBarMode::wattage);
    EXPECT_EQ(s.textScale, TextScale::m);
    EXPECT_EQ(s.historyTimeScale, HistoryTimeScale::tenMinutes);
    EXPECT_EQ(s.carbonRegion, CarbonRegion::usAverage);
    EXPECT_EQ(s.dataRetentionDays, 0);
    EXPECT_EQ(s.processWattageThreshold, 0.1);
    EXPECT_EQ(s.batteryControlSailingBand, 5);
    EXPECT_EQ(s.heatProtectionThresholdC, 38);
    EXPECT_EQ(s.heatProtectionHysteresisC, 3);
    // The stored field behind this switch starts unset, and unset reads as on here. For the
    // clamshell switch below, unset reads as off.
    EXPECT_TRUE(s.showIdleTimeOnGraphs());
    EXPECT_FALSE(s.experimentalClamshellDischarge());
    EXPECT_EQ(s.popoverSectionOrder, allPopoverSectionIdentifiers());
    EXPECT_EQ(s.collapsedSections.size(), 20u);

    const json written = SettingsCoder::encode(s).object;
    EXPECT_EQ(written.size(), 40u);  // the seven optional fields are left out, never null
    EXPECT_EQ(written["collapsedSections"].size(), 20u);
    EXPECT_EQ(written["textScale"], "M");
    // The defaults must survive a round trip as well. This covers the optional fields that were
    // left out, which have to come back unset.
    EXPECT_EQ(SettingsCoder::decode(written, at(0)).settings, s);
}

// Each of these switches has three stored states: unset, true and false. The getter folds unset
// into a default, while the setter stores an explicit choice.
TEST(PelmoxSettingsTest, DerivedSwitchesWriteTheirStoredFields) {
    PelmoxSettings s;
    s.setExperimentalClamshellDischarge(false);
    // Off is also the default, yet setting it writes false instead of leaving the key out, so a
    // deliberate choice stays distinct from no choice.
    EXPECT_EQ(SettingsCoder::encode(s).object["experimentalClamshellDischargeStored"], false);

    // For an optional field null means unset and is no error. The getter then gives its default of
    // on, whereas a stored false turns it off.
    const auto nullIdle = decodeText(R"({"showIdleTimeOnGraphsStored": null})");
    EXPECT_FALSE(nullIdle.settings.showIdleTimeOnGraphsStored);
    EXPECT_TRUE(nullIdle.settings.showIdleTimeOnGraphs());
    EXPECT_TRUE(nullIdle.problems.empty());
    EXPECT_FALSE(
        decodeText(R"({"showIdleTimeOnGraphsStored": false})").settings.showIdleTimeOnGraphs());
}

// Covers settings saved with fewer or more keys than the current record has. Absence is normal and
// reports no problem, unlike a present value of the wrong type.
TEST(PelmoxSettingsTest, MissingFieldsTakeDefaultsAndKeepTheRest) {
    json stored = json::parse(kAllFieldsJSON);
    stored.erase("showHabitScore");
    // An optional field, so its default is to be unset. showHabitScore, removed above, returns to
    // true instead.
    stored.erase("chargeLimitAdvancedCTADismissedAt");
    stored["someFutureSetting"] = 1;  // unknown keys are ignored

    const SettingsDecoding decoded = SettingsCoder::decode(stored, at(0));
    PelmoxSettings expected = allFieldsSettings();
    expected.showHabitScore = true;
    expected.chargeLimitAdvancedCTADismissedAt.reset();
    EXPECT_EQ(decoded.settings, expected);
    EXPECT_TRUE(decoded.problems.empty());
}

// Puts one bad value at a time into the full sample and expects exactly one problem, with the
// other fields untouched.
TEST(PelmoxSettingsTest, WrongFieldsTakeDefaultsAndAreReported) {
    struct Row {
        const char* key;
        json value;
    };
    // The values fail in different ways. Null is wrong for a plain field, 7.5 is not cut down to 7
    // for a whole number, "today" does not match the stored "Today" because case counts, and one
    // bad element spoils a list of plain strings as a whole.
    const Row rows[] = {
        {"showHabitScore", nullptr},
        {"appearanceMode", "Dusk"},
        {"dataRetentionDays", 7.5},
        {"pollingInterval", "fast"},
        {"popoverSectionOrder", json::array({"hero", 3})},
        {"dashboardCardTiers", {{"battery", 1}}},
        {"activePresetId", "not-a-uuid"},
        {"calibrationToastLastFiredAt", "yesterday"},
        {"historyTimeScale", "today"},
        {"lowPowerRules", "none"},
    };
    const PelmoxSettings defaults;
    const PelmoxSettings all = allFieldsSettings();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        json stored = json::parse(kAllFieldsJSON);
        stored[row.key] = row.value;
        const SettingsDecoding decoded = SettingsCoder::decode(stored, at(0));
        // Asserts instead of expecting, because the next line indexes the first problem and must
        // not run on an empty list.
        ASSERT_EQ(decoded.problems.size(), 1u);
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test. It allows a nested problem to add its path after the key, as in
        // dashboardCardPositions.power.x.
        EXPECT_EQ(decoded.problems[0].field.rfind(row.key, 0), 0u) << decoded.problems[0].field;

        // Only that field went back to its default.
        json expected = SettingsCoder::encode(all).object;
        const json defaultsJSON = SettingsCoder::encode(defaults).object;
        // An optional field is missing from the encoded defaults, so its expected result is no key
        // at all. activePresetId and calibrationToastLastFiredAt take the other branch.
        if (defaultsJSON.contains(row.key)) {
            expected[row.key] = defaultsJSON[row.key];
        } else {
            expected.erase(row.key);
        }
        // Compares encoded forms, because the expected record was put together as JSON. Both sides
        // are sorted, since the section set has no fixed order.
        EXPECT_EQ(withSortedSections(SettingsCoder::encode(decoded.settings).object),
                  withSortedSections(expected));
    }
}

// An unknown mode reads as wattage, and is reported so that the person learns of it.
TEST(PelmoxSettingsTest, UnknownMenuBarModeReadsAsWattageAndIsReported) {
    // Two known raw strings first, to show that the fallback below comes from the unknown text and
    // not from decoding a partial object.
    const auto decoded =
        decodeText(R"({"menuBarMode": "Gauge: Battery", "appearanceMode": "Light"})");
    EXPECT_EQ(decoded.settings.menuBarMode, MenuBarMode::gaugeBattery);
    EXPECT_TRUE(decoded.problems.empty());
    const auto unknown = decodeText(R"({"menuBarMode": "Huge"})");
    EXPECT_EQ(unknown.settings.menuBarMode, MenuBarMode::wattage);
    ASSERT_EQ(unknown.problems.size(), 1u);
    EXPECT_EQ(unknown.problems[0].field, "menuBarMode");
    // The reason must quote the rejected text, so that the message tells which value was not
    // understood.
    EXPECT_NE(unknown.problems[0].reason.find("Huge"), std::string::npos) << unknown.problems[0].reason;
}

// Damages five collections in one object. Lists of records lose just the bad element, in contrast
// to lists of plain strings, which fall back as a whole.
TEST(PelmoxSettingsTest, BadListElementsAreDroppedAndTheRestKept) {
    json stored = json::parse(kAllFieldsJSON);
    // Inserted at the front, so the valid rules move to positions 1 and 2 and must still be read
    // after a failure. Everything in it is valid except the lead of 500 minutes, above the limit
    // of 120.
    stored["smartTopOffRules"].insert(stored["smartTopOffRules"].begin(),
                                      json{{"type", "calendar"},
                                           {"id", UUID::random().uuidString()},
                                           {"eventTitleSubstring", "x"},
                                           {"leadMinutes", 500}});
    stored["lowPowerRules"][1].erase("kind");
    stored["customAlertThresholds"][0]["direction"] = "sideways";
    // This preset lacks more than its name, yet one problem is expected for it: reading an element
    // stops at its first failure.
    stored["dashboardPresets"].push_back(json{{"cardOrder", json::array()}});
    // A bad coordinate removes this card's entry, while the "battery" entry in the same map stays.
    stored["dashboardCardPositions"]["power"] = {{"x", "left"}, {"y", 1}};

    const SettingsDecoding decoded = SettingsCoder::decode(stored, at(0));
    const PelmoxSettings all = allFieldsSettings();
    EXPECT_EQ(decoded.settings.smartTopOffRules, all.smartTopOffRules);
    // Rule 1 lost its required kind, so the list shrinks to the former rule 0 instead of holding a
    // half-filled rule.
    EXPECT_EQ(decoded.settings.lowPowerRules, std::vector<LowPowerRule>{all.lowPowerRules[0]});
    EXPECT_EQ(decoded.settings.customAlertThresholds,
              std::vector<CustomAlert>{all.customAlertThresholds[1]});
    EXPECT_EQ(decoded.settings.dashboardPresets, all.dashboardPresets);
    EXPECT_EQ(decoded.settings.dashboardCardPositions, all.dashboardCardPositions);
    EXPECT_EQ(decoded.settings.showHabitScore, false);  // unrelated fields untouched
    // Indices refer to positions in the stored list, before anything is dropped. The order is the
    // one in which the decoder visits fields, not the order of the edits above, so moving a field
    // in the decoder can break this check.
    EXPECT_EQ(
        problemFields(decoded),
        (std::vector<std::string>{"customAlertThresholds[0].direction", "lowPowerRules[1].kind",
                                  "dashboardCardPositions.power.x", "dashboardPresets[1].name",
                                  "smartTopOffRules[0].leadMinutes"}));
}

// With no object there are no fields to save, so decoding throws instead of returning defaults. A
// caller can thereby tell unreadable settings from empty ones. All four texts are valid JSON, so
// the error comes from the decoder and not the parser.
TEST(PelmoxSettingsTest, NonObjectIsUnreadable) {
    for (const char* text : {"[]", "\"PelmoxSettings\"", "42", "null"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decodeText(text), DecodingError);
    }
}

// JSON has no form for NaN or infinity. The encoder must replace or drop such values itself and
// report each one.
TEST(PelmoxSettingsTest, NonFiniteNumbersAreNeverWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    PelmoxSettings s = allFieldsSettings();
    s.pollingInterval = nan;
    s.processWattageThreshold = -inf;
    s.lowPowerRules[1].temperatureThresholdC = inf;
    s.dashboardCardPositions["broken"] = {nan, 1};
    s.dashboardPresets[0].cardPositions["broken"] = {1, inf};
    // Appended behind two valid rules. NaN latitude makes the rule useless, so it is dropped
    // instead of being given a made-up place.
    s.smartTopOffRules.push_back(TopOffRule::Geofence{UUID::random(), nan, 1, 200, "Nowhere"});

    const SettingsEncoding encoded = SettingsCoder::encode(s);
    // One problem for each of the six bad values set above, including those nested inside a rule
    // and a preset.
    EXPECT_EQ(encoded.problems.size(), 6u);
    const json& o = encoded.object;
    // A plain number returns to its default, here 2.0. The low power rule below is kept too, with
    // its temperature set to the default 38.0, while a card position with a bad coordinate is
    // removed.
    EXPECT_EQ(o["pollingInterval"], 2.0);
    EXPECT_EQ(o["processWattageThreshold"], 0.1);
    EXPECT_EQ(o["lowPowerRules"][1]["temperatureThresholdC"], 38.0);
    EXPECT_FALSE(o["dashboardCardPositions"].contains("broken"));
    EXPECT_FALSE(o["dashboardPresets"][0]["cardPositions"].contains("broken"));
    EXPECT_EQ(o["smartTopOffRules"].size(), 2u);
    // The JSON library writes a non-finite number as null, so a "null" anywhere in the text would
    // show that one slipped through.
    EXPECT_EQ(o.dump().find("null"), std::string::npos);
    // What the encoder repaired must load without complaint, or each start would report problems
    // again.
    EXPECT_TRUE(SettingsCoder::decode(o, at(0)).problems.empty());
}

// A gauge mode takes effect only while the developer switch is a stored true. The chosen mode in
// the settings is not altered, so it returns when the switch does.
TEST(PelmoxSettingsTest, EffectiveMenuBarModeFollowsDeveloperMode) {
    test::TempDir dir;
    // Backed by a file in a temporary directory, so the test neither reads nor changes the
    // defaults of the person running it.
    UserDefaults defaults(dir / "defaults.json");
    PelmoxSettings s;
    s.menuBarMode = MenuBarMode::gaugeBattery;
    EXPECT_EQ(s.effectiveMenuBarMode(defaults), MenuBarMode::wattage);  // missing reads as off
    defaults.set("PelmoxDevMode", true);
    EXPECT_EQ(s.effectiveMenuBarMode(defaults), MenuBarMode::gaugeBattery);
    // A string is not converted to a boolean, so "yes" counts as off.
    defaults.set("PelmoxDevMode", "yes");
    EXPECT_EQ(s.effectiveMenuBarMode(defaults), MenuBarMode::wattage);
    defaults.set("PelmoxDevMode", false);
    EXPECT_EQ(s.effectiveMenuBarMode(defaults), MenuBarMode::wattage);
}

}  // namespace
}  // namespace pelmox
