/*
 * Checks the JSON form of the two rule types, TopOffRule and LowPowerRule, apart from the settings
 * record that holds them. Small builders make rule objects whose parts can be replaced by bad
 * values, and the tests read them, expecting either an equal rule or a DecodingError with a given
 * kind and key. Top-off rules also have range and text checks, which apply on reading, on an
 * explicit validated() call and when settings are encoded. Constructing a rule does not check it,
 * so code that builds one has to ask for validation.
 */
#include <gtest/gtest.h>

#include "Models/JSONCoding.h"
#include "Models/Settings/LowPowerRule.h"
#include "Models/Settings/SettingsCoder.h"
#include "Models/Settings/TopOffRule.h"

namespace pelmox {
namespace {

using json = nlohmann::json;

// Shared by the builders and the expected JSON texts, which repeat it literally. Change it in all
// of them together.
const char* const kRuleId = "0F1E2D3C-4B5A-4697-8877-665544332211";

UUID ruleId() {
    return *UUID::fromString(kRuleId);
}

// Takes JSON values instead of a string and a number, so a test can pass a wrong type or a
// fraction such as 30.5.
json calendarJSON(json substring, json lead) {
    // The JSON library turns a braced list into an object when each element is a pair starting
    // with a string. That is why the single-key rows further down need an extra pair of braces.
    return {{"type", "calendar"},
            {"id", kRuleId},
            {"eventTitleSubstring", substring},
            {"leadMinutes", lead}};
}

// The label comes last with a valid default, so tests of the coordinates and the radius can leave
// it out.
json geofenceJSON(json latitude, json longitude, json radius, json label = "Office") {
    return {{"type", "geofence"},     {"id", kRuleId},          {"latitude", latitude},
            {"longitude", longitude}, {"radiusMeters", radius}, {"label", label}};
}

// Checks the written form against literal text before the round trip, because a key misspelled in
// both directions would still read back.
TEST(TopOffRuleTest, CalendarRuleWritesExactKeysAndReadsBack) {
    const TopOffRule rule = TopOffRule::Calendar{ruleId(), "Flight", 45};
    const json expected = json::parse(R"({"id":"0F1E2D3C-4B5A-4697-8877-665544332211",
        "type":"calendar","eventTitleSubstring":"Flight","leadMinutes":45})");
    EXPECT_EQ(rule.toJSON(), expected);
    EXPECT_EQ(TopOffRule::fromJSON(rule.toJSON()), rule);
    EXPECT_EQ(rule.kind(), TopOffRule::Kind::calendar);
    EXPECT_EQ(rule.id(), ruleId());
    // The escaped bytes are the UTF-8 form of an em dash, spelled out so the test does not depend
    // on the encoding of the source file.
    EXPECT_EQ(rule.displayLabel(), "Calendar: \"Flight\" \xE2\x80\x94 45 min before");
}

// Uses fractional values for all three numbers, so a loss of precision or a cut to whole numbers
// would show.
TEST(TopOffRuleTest, GeofenceRuleWritesExactKeysAndReadsBack) {
    const TopOffRule rule = TopOffRule::Geofence{ruleId(), 52.52, 13.405, 250.5, "Office"};
    const json expected = json::parse(R"({"id":"0F1E2D3C-4B5A-4697-8877-665544332211",
        "type":"geofence","latitude":52.52,"longitude":13.405,"radiusMeters":250.5,"label":"Office"})");
    EXPECT_EQ(rule.toJSON(), expected);
    EXPECT_EQ(TopOffRule::fromJSON(rule.toJSON()), rule);
    EXPECT_EQ(rule.kind(), TopOffRule::Kind::geofence);
    EXPECT_EQ(rule.displayLabel(), "Geofence: Office");
}

// The limits belong to the allowed range: 5 and 120 minutes, 90 and 180 degrees with either sign,
// and 100 and 1000 metres.
TEST(TopOffRuleTest, ReadingTrimsTextAndAcceptsRangeEnds) {
    const TopOffRule calendar = TopOffRule::fromJSON(calendarJSON("  Stand-up \n", 5));
    EXPECT_EQ(calendar.calendar()->eventTitleSubstring, "Stand-up");
    EXPECT_EQ(TopOffRule::fromJSON(calendarJSON("x", 120)).calendar()->leadMinutes, 120);

    // The label ends in a no-break space, written as its two UTF-8 bytes. Trimming must remove it
    // along with the tab and the plain space.
    const TopOffRule place = TopOffRule::fromJSON(geofenceJSON(90, -180, 100, "\t Home\xC2\xA0"));
    EXPECT_EQ(place.geofence()->label, "Home");
    EXPECT_EQ(TopOffRule::fromJSON(geofenceJSON(-90, 180, 1000)).geofence()->radiusMeters, 1000);

    // A key that belongs to the other rule kind does no harm, because the type alone decides how
    // the object is read.
    json withExtraKey = geofenceJSON(1, 2, 300);
    withExtraKey["eventTitleSubstring"] = "ignored";
    EXPECT_TRUE(TopOffRule::fromJSON(withExtraKey).geofence());
}

// Each row is a broken rule with the error expected for it. The key and description matter because
// they end up in the problems reported for the settings.
TEST(TopOffRuleTest, ValidationFailuresNameKeyAndValue) {
    struct Row {
        json object;
        DecodingError::Kind kind;
        const char* key;
        const char* description;  // null: not checked
    };
    using K = DecodingError::Kind;
    // Built apart from the table, since removing a key needs a statement of its own.
    json missingLead = calendarJSON("x", 5);
    missingLead.erase("leadMinutes");
    // Where several things are wrong, the first check wins: latitude 90.0001 is reported although
    // longitude 500 and radius 50 are out of range too, and the id "nope" comes before the missing
    // title. A label of the wrong type is a typeMismatch, but a fractional lead is dataCorrupted.
    const Row rows[] = {
        {calendarJSON(" \n ", 30), K::dataCorrupted, "eventTitleSubstring",
         "eventTitleSubstring must contain non-whitespace characters"},
        {calendarJSON("x", 4), K::dataCorrupted, "leadMinutes", "leadMinutes 4 outside 5...120"},
        {calendarJSON("x", 121), K::dataCorrupted, "leadMinutes",
         "leadMinutes 121 outside 5...120"},
        {missingLead, K::keyNotFound, "leadMinutes", nullptr},
        {geofenceJSON(1, 2, 99.9), K::dataCorrupted, "radiusMeters",
         "radiusMeters 99.9 outside 100.0...1000.0 or non-finite"},
        {geofenceJSON(1, 2, 1000.5), K::dataCorrupted, "radiusMeters",
         "radiusMeters 1000.5 outside 100.0...1000.0 or non-finite"},
        {geofenceJSON(90.0001, 500, 50), K::dataCorrupted, "latitude",
         "latitude 90.0001 outside [-90, 90] or non-finite"},
        {geofenceJSON(10, -180.5, 300), K::dataCorrupted, "longitude",
         "longitude -180.5 outside [-180, 180] or non-finite"},
        {geofenceJSON(10, 20, 300, "   "), K::dataCorrupted, "label",
         "label must contain non-whitespace characters"},
        {geofenceJSON(10, 20, 300, 7), K::typeMismatch, "label", nullptr},
        {calendarJSON("x", 30.5), K::dataCorrupted, "leadMinutes", nullptr},
        {{{"type", "Calendar"}, {"id", kRuleId}}, K::dataCorrupted, "type", nullptr},
        {{{"id", kRuleId}}, K::keyNotFound, "type", nullptr},
        {{{"type", "calendar"}, {"id", "nope"}}, K::dataCorrupted, "id", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.object.dump());
        try {
            TopOffRule::fromJSON(row.object);
            // Reached when nothing was thrown. Without it, a row that is wrongly accepted would
            // pass.
            ADD_FAILURE() << "read succeeded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), row.kind);
            EXPECT_EQ(error.codingPath(), row.key);
            // Rows without a text leave the wording free and check the kind and key alone.
            if (row.description) {
                EXPECT_EQ(error.description(), row.description);
            }
        }
    }
}

// Regression: a rule built in code out of range was stored, then dropped at the next load.
TEST(TopOffRuleTest, RulesAreValidatedWhereTheyAreBuiltAndStored) {
    // Construction succeeds although 50 m is below the 100 m minimum; the error appears when
    // validated() is called.
    const TopOffRule narrow = TopOffRule::Geofence{ruleId(), 52.5, 13.4, 50, "Office"};
    EXPECT_THROW(narrow.validated(), DecodingError);
    const TopOffRule padded = TopOffRule::Calendar{ruleId(), "  Standup \n", 15};
    // validated() returns the trimmed rule. The object it is called on still holds the padded
    // title, as the encoding below starts from that.
    EXPECT_EQ(padded.validated().calendar()->eventTitleSubstring, "Standup");

    PelmoxSettings settings;
    settings.smartTopOffRules = {narrow, padded};
    const auto encoded = SettingsCoder::encode(settings);
    ASSERT_EQ(encoded.object["smartTopOffRules"].size(), 1u);
    // The padded rule was second in the list and is now first, since the rule before it was
    // dropped. It is stored trimmed, so encoding validates by itself.
    EXPECT_EQ(encoded.object["smartTopOffRules"][0]["eventTitleSubstring"], "Standup");
    ASSERT_EQ(encoded.problems.size(), 1u);
    // The index names the position in the settings list, not in the shortened output.
    EXPECT_EQ(encoded.problems[0].field, "smartTopOffRules[0]");
}

// Two rules with the same content but different identifiers are different rules. The title is
// compared with case, so "flight" does not equal "Flight".
TEST(TopOffRuleTest, EqualityIncludesIdentifier) {
    const TopOffRule a = TopOffRule::Calendar{ruleId(), "Flight", 45};
    const TopOffRule b = TopOffRule::Calendar{UUID::random(), "Flight", 45};
    EXPECT_NE(a, b);
    EXPECT_NE(a, TopOffRule(TopOffRule::Calendar{ruleId(), "flight", 45}));
    EXPECT_EQ(a, TopOffRule(TopOffRule::Calendar{ruleId(), "Flight", 45}));
}

// Gives most fields a value other than the default, so a key that is not written or not read shows
// up as a difference.
TEST(LowPowerRuleTest, WritesExactKeysAndReadsBack) {
    LowPowerRule rule;
    rule.id = ruleId();
    rule.kind = LowPowerRule::Kind::appLaunch;
    rule.enabled = false;
    rule.thresholdPercent = 15;
    rule.temperatureThresholdC = 41.5;
    rule.bundleID = "com.example.editor";
    rule.displayName = "Editor";
    rule.lastFiredAt = *dateFromReferenceSeconds(700'000'000.5);
    const json expected = json::parse(R"({"id":"0F1E2D3C-4B5A-4697-8877-665544332211",
        "kind":"appLaunch","enabled":false,"thresholdPercent":15,"temperatureThresholdC":41.5,
        "bundleID":"com.example.editor","displayName":"Editor","lastFiredAt":700000000.5})");
    EXPECT_EQ(rule.toJSON(), expected);
    EXPECT_EQ(LowPowerRule::fromJSON(expected), rule);
}

// A rule that has not fired leaves the key out instead of writing null, and its absence reads back
// as unset.
TEST(LowPowerRuleTest, NeverFiredRuleHasNoLastFiredKey) {
    LowPowerRule heat;
    heat.kind = LowPowerRule::Kind::batteryHot;
    const json written = heat.toJSON();
    EXPECT_FALSE(written.contains("lastFiredAt"));
    const LowPowerRule read = LowPowerRule::fromJSON(written);
    EXPECT_EQ(read, heat);
    // Left untouched above, so this is the default threshold surviving the round trip, as is the
    // empty bundleID.
    EXPECT_EQ(read.thresholdPercent, 30);
    EXPECT_EQ(read.bundleID, "");
    EXPECT_FALSE(read.lastFiredAt);

    LowPowerRule fired = heat;
    fired.lastFiredAt = *dateFromReferenceSeconds(1);
    // The last-fired time takes part in equality, so a rule that fires differs from its earlier
    // self even with the same configuration.
    EXPECT_NE(fired, heat);
}

// All keys but lastFiredAt are required, even those that a rule's kind has no use for.
TEST(LowPowerRuleTest, RequiredKeysTypesAndKindText) {
    // A default rule already encodes to a readable object, so each failure below comes from the
    // one key that was changed.
    const json valid = LowPowerRule{}.toJSON();
    for (const char* key : {"id", "kind", "enabled", "thresholdPercent", "temperatureThresholdC",
                            "bundleID", "displayName"}) {
        SCOPED_TRACE(key);
        json object = valid;
        object.erase(key);
        EXPECT_THROW(LowPowerRule::fromJSON(object), DecodingError);
    }
    // Nothing is converted: 1 is not true, "30" is not a number and the kind text must match in
    // case. lastFiredAt may be missing, but a present value has to be a valid time.
    const std::pair<const char*, json> badValues[] = {
        {"kind", "BatteryThreshold"}, {"enabled", 1},         {"thresholdPercent", "30"},
        {"bundleID", nullptr},        {"lastFiredAt", "now"},
    };
    for (const auto& [key, value] : badValues) {
        SCOPED_TRACE(key);
        // A fresh copy for each row, so that earlier bad values cannot cause the error expected
        // here.
        json object = valid;
        object[key] = value;
        EXPECT_THROW(LowPowerRule::fromJSON(object), DecodingError);
    }
}

}  // namespace
}  // namespace pelmox
