/*
 * Checks how the helper's state record is turned into JSON and back in its two forms: the wire
 * form with dates as seconds since 1 January 2001 UTC, and the state file with ISO 8601 texts.
 * Most decoding tests start from a record with just the five required keys and add, remove or
 * replace one member. Encoding tests start from a record with its optional members filled in, or
 * from the empty defaults. The date tests at the end fix which texts are accepted and which
 * instants can be written at all, since the file form depends on both.
 */
#include <gtest/gtest.h>

#include "Helper/HelperState.h"

namespace pelmox {
namespace {

using DateForm = HelperState::DateForm;

// The smallest record that decodes. Tests parse a fresh copy and alter it, so one row's change
// never reaches the next. The half second shows whether fractions survive in the numeric form.
const char* const requiredOnly =
    R"({"chargeLimit": 75, "sailingBand": 3, "forceDischargeActive": true, "heatPauseActive": false,
        "lastWriteAt": 790000000.5})";

// Fills the optional members and picks values that differ from the defaults, so a member lost on
// the way shows up. The quarter second in the first date is there to be dropped by the file form;
// the second date is 100 seconds after 791571900. No value is given for the chargeLimitSet flag,
// which therefore appears as false in the file text.
HelperState fullState() {
    return HelperState{70, 4, true, true, HelperDate{791571900.25}, false, "Battery too hot", HelperDate{791572000},
                       true, true, "1.4.2"};
}

TEST(HelperStateTest, EmptyDefaults) {
    const HelperState empty = HelperState::empty();
    // A default limit of 80 is present but does not count as set, as the last check shows; callers
    // must ask hasLimitSet before acting on the number.
    EXPECT_EQ(empty.chargeLimit, 80);
    EXPECT_EQ(empty.sailingBand, 5);
    EXPECT_FALSE(empty.forceDischargeActive);
    EXPECT_FALSE(empty.heatPauseActive);
    EXPECT_TRUE(empty.lastWriteAt.isDistantPast());
    EXPECT_TRUE(empty.lastWriteVerified);
    // Each operand tests whether the optional holds a value, not what the value is.
    EXPECT_FALSE(empty.lastDischargeAbortReason || empty.lastDischargeAbortAt || empty.helperVersion);
    EXPECT_FALSE(empty.topUpActive || empty.sleepDisabledByPelmox);
    EXPECT_FALSE(empty.hasLimitSet());
}

// A cleared limit (or one never set) stays unset whatever lastWriteAt says, so a shutdown or a
// clear that stamps the time does not turn the default 80 into a limit. A record of an older
// daemon without the flag counts as set once a write happened.
TEST(HelperStateTest, LimitCountsAsSetOnlyWhileSetAndInRange) {
    struct Row {
        std::int64_t limit;
        HelperDate lastWriteAt;
        std::optional<bool> flag;  // none: the key is absent
        bool set;
    };
    // Both ends of 20 to 100 count, 19 and 101 do not. Without the flag the date decides: the
    // distant past means never written, while second 0 is an ordinary date and so means written.
    // With the flag the date is ignored, as in the row with true and the distant past, but the
    // range still applies, so 101 stays unset even when flagged.
    const std::vector<Row> rows{
        {80, HelperDate::distantPast(), std::nullopt, false}, {80, HelperDate{0}, std::nullopt, true},
        {20, HelperDate{1}, std::nullopt, true},              {100, HelperDate{1}, std::nullopt, true},
        {19, HelperDate{1}, std::nullopt, false},             {101, HelperDate{1}, std::nullopt, false},
        {80, HelperDate{1}, false, false},                    {80, HelperDate::distantPast(), true, true},
        {101, HelperDate{1}, true, false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        nlohmann::json json = nlohmann::json::parse(requiredOnly);
        json["chargeLimit"] = rows[i].limit;
        json["lastWriteAt"] = rows[i].lastWriteAt.secondsSinceReferenceDate;
        // Leaving the key out is what imitates an older record; writing null or false would be a
        // different case.
        if (rows[i].flag) json["chargeLimitSet"] = *rows[i].flag;
        const HelperState state = HelperState::fromJson(json, DateForm::referenceSeconds);
        EXPECT_EQ(state.hasLimitSet(), rows[i].set);
        // The ISO form drops fractions of a second, so this equality holds because the rows use
        // whole seconds. It also shows that the flag worked out for an older record survives being
        // written and read.
        EXPECT_EQ(HelperState::fromJson(state.toJson(DateForm::iso8601), DateForm::iso8601), state);
    }
}

TEST(HelperStateTest, RequiredKeysAloneDecodeWithDefaults) {
    const HelperState state = HelperState::fromJson(nlohmann::json::parse(requiredOnly), DateForm::referenceSeconds);
    EXPECT_EQ(state.chargeLimit, 75);
    EXPECT_EQ(state.sailingBand, 3);
    EXPECT_TRUE(state.forceDischargeActive);
    EXPECT_EQ(state.lastWriteAt, HelperDate{790000000.5});
    // A missing lastWriteVerified is read as true, whereas the other missing flags checked here
    // are read as false.
    EXPECT_TRUE(state.lastWriteVerified);
    EXPECT_FALSE(state.topUpActive);
    EXPECT_FALSE(state.sleepDisabledByPelmox);
    EXPECT_FALSE(state.lastDischargeAbortReason || state.lastDischargeAbortAt || state.helperVersion);
}

TEST(HelperStateTest, DecodingFailuresNameTheMember) {
    const std::vector<std::pair<std::string, std::string>> rows{
        {"chargeLimit", "chargeLimit is missing"},
        {"sailingBand", "sailingBand is missing"},
        {"forceDischargeActive", "forceDischargeActive is missing"},
        {"heatPauseActive", "heatPauseActive is missing"},
        {"lastWriteAt", "lastWriteAt is missing"},
    };
    for (const auto& [member, message] : rows) {
        SCOPED_TRACE(member);
        nlohmann::json json = nlohmann::json::parse(requiredOnly);
        json.erase(member);
        try {
            HelperState::fromJson(json, DateForm::referenceSeconds);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            // The whole text is compared, so the message must consist of the member name and the
            // problem, with nothing around it.
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
    // Each patch is an object with one member. Null in a required member counts as missing, not as
    // a wrong type. A date text is refused here because this form expects seconds; 0 is not taken
    // as false, nor true as a number.
    const std::vector<std::pair<nlohmann::json, std::string>> mistyped{
        {{{"chargeLimit", "80"}}, "chargeLimit is not an integer"},
        {{{"chargeLimit", 80.5}}, "chargeLimit is not an integer"},
        {{{"chargeLimit", nullptr}}, "chargeLimit is missing"},
        {{{"heatPauseActive", 0}}, "heatPauseActive is not a boolean"},
        {{{"lastWriteAt", "2026-01-31T17:05:00Z"}}, "lastWriteAt is not a number"},
        {{{"lastWriteVerified", "yes"}}, "lastWriteVerified is not a boolean"},
        {{{"helperVersion", 3}}, "helperVersion is not a string"},
        {{{"lastDischargeAbortAt", true}}, "lastDischargeAbortAt is not a number"},
    };
    for (const auto& [patch, message] : mistyped) {
        SCOPED_TRACE(patch.dump());
        nlohmann::json json = nlohmann::json::parse(requiredOnly);
        // Replaces a member that exists and adds one that does not, such as helperVersion, so
        // optional members are type-checked as soon as they are present.
        json.update(patch);
        try {
            HelperState::fromJson(json, DateForm::referenceSeconds);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST(HelperStateTest, LenientWhereTheRecordAllows) {
    nlohmann::json json = nlohmann::json::parse(requiredOnly);
    json["chargeLimit"] = 250.0;        // whole number written as a double; no range check
    json["helperVersion"] = nullptr;    // null optional is absent
    json["futureFlag"] = {1, 2, 3};     // unknown keys are ignored
    const HelperState state = HelperState::fromJson(json, DateForm::referenceSeconds);
    // The out-of-range number is kept as it is; the range is applied later by hasLimitSet.
    EXPECT_EQ(state.chargeLimit, 250);
    EXPECT_FALSE(state.helperVersion.has_value());
    // Unknown keys are not carried along, so reading a record and writing it again drops them.
    EXPECT_FALSE(state.toJson(DateForm::referenceSeconds).contains("futureFlag"));
}

TEST(HelperStateTest, AbsentOptionalsWriteNoKeysAndRoundTrip) {
    const HelperState state = HelperState::empty();
    for (DateForm form : {DateForm::referenceSeconds, DateForm::iso8601}) {
        SCOPED_TRACE(form == DateForm::iso8601 ? "iso" : "seconds");
        const nlohmann::json json = state.toJson(form);
        // The full record has 12 keys; the three optionals without a value are left out instead of
        // being written as null.
        EXPECT_EQ(json.size(), 9u);
        EXPECT_FALSE(json.contains("lastDischargeAbortReason"));
        EXPECT_FALSE(json.contains("lastDischargeAbortAt"));
        EXPECT_FALSE(json.contains("helperVersion"));
        EXPECT_EQ(HelperState::fromJson(json, form), state);
    }
    // -63114076800 seconds are 730487 days before 1 January 2001, two more than the 730485 days
    // back to 1 January of year 1 in the Gregorian count.
    EXPECT_EQ(state.toJson(DateForm::referenceSeconds)["lastWriteAt"], -63114076800.0);
    // The distant past is 1 January of year 1 in the Julian calendar; ISO 8601 counts in the
    // proleptic Gregorian calendar, two days earlier.
    EXPECT_EQ(state.toJson(DateForm::iso8601)["lastWriteAt"], "0000-12-30T00:00:00Z");
}

TEST(HelperStateTest, WireFormIsCompactWithReferenceDateSeconds) {
    const HelperState state = fullState();
    const nlohmann::json wire = state.wireJson();
    ASSERT_TRUE(wire.is_object());
    // The quarter second is still there, unlike in the file form.
    EXPECT_EQ(wire["lastWriteAt"], 791571900.25);
    EXPECT_EQ(wire["lastDischargeAbortAt"], 791572000.0);
    EXPECT_EQ(wire.size(), 12u);
    EXPECT_EQ(HelperState::fromJson(nlohmann::json::parse(wire.dump()), DateForm::referenceSeconds), state);

    // A date of the record is the same instant in both forms.
    const auto wall = HelperDate{791571900}.wallTime();
    ASSERT_TRUE(wall.has_value());
    // The Unix epoch lies 978307200 seconds before the reference date, and 791571900 + 978307200 =
    // 1769879100.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(wall->time_since_epoch()).count(), 1769879100);
    EXPECT_EQ(HelperDate{791571900}.iso8601(), "2026-01-31T17:05:00Z");
    EXPECT_EQ(HelperDate::fromWallTime(*wall), HelperDate{791571900});
}

TEST(HelperStateTest, FileFormIsSortedPrettyAndISO) {
    const HelperState state = fullState();
    const std::string text = state.fileText();
    // The text is compared byte for byte: keys in alphabetical order, two spaces of indentation,
    // no newline at the end. The date 791571900.25 appears as 17:05:00 and 791572000 as 17:06:40.
    EXPECT_EQ(text, R"({
  "chargeLimit": 70,
  "chargeLimitSet": false,
  "forceDischargeActive": true,
  "heatPauseActive": true,
  "helperVersion": "1.4.2",
  "lastDischargeAbortAt": "2026-01-31T17:06:40Z",
  "lastDischargeAbortReason": "Battery too hot",
  "lastWriteAt": "2026-01-31T17:05:00Z",
  "lastWriteVerified": false,
  "sailingBand": 4,
  "sleepDisabledByPelmox": true,
  "topUpActive": true
})");
    // The fraction of lastWriteAt does not survive the file; everything else does.
    HelperState expected = state;
    expected.lastWriteAt = HelperDate{791571900};
    EXPECT_EQ(HelperState::fromFileText(text), expected);
}

TEST(HelperStateTest, UnencodableRecords) {
    HelperState badText = fullState();
    // The byte 0xff never occurs in valid UTF-8, so this text cannot be put into JSON.
    badText.helperVersion = std::string("1.0\xff");
    // The two forms report failure differently: wireJson returns JSON null, which a getState reply
    // can carry as its data, while fileText throws, so a caller has no text to write.
    EXPECT_TRUE(badText.wireJson().is_null());
    EXPECT_THROW((void)badText.fileText(), std::invalid_argument);

    HelperState badDate = fullState();
    // Infinity has neither a JSON number nor a calendar date, so both forms fail.
    badDate.lastDischargeAbortAt = HelperDate{std::numeric_limits<double>::infinity()};
    EXPECT_TRUE(badDate.wireJson().is_null());
    EXPECT_THROW((void)badDate.fileText(), std::invalid_argument);
}

TEST(HelperDateTest, ISO8601Texts) {
    struct Row {
        const char* text;
        std::optional<double> seconds;  // since the reference date
    };
    // An offset is subtracted to get UTC: 18:05 at +01:00 and 12:35 at -04:30 are both 17:05. Days
    // are checked against the calendar, so 29 February exists in 2024 but not in 2025. Fractions,
    // a missing zone, a space instead of T, hour 24, second 60, one-digit fields and an offset
    // without a colon are refused.
    const std::vector<Row> rows{
        {"2001-01-01T00:00:00Z", 0},
        {"2026-01-31T17:05:00Z", 791571900},
        {"2026-01-31T18:05:00+01:00", 791571900},
        {"2026-01-31T12:35:00-04:30", 791571900},
        {"0000-12-30T00:00:00Z", -63114076800.0},
        {"0001-01-01T00:00:00Z", -63113904000.0},
        {"2024-02-29T12:00:00Z", 730900800},
        {"2026-01-31T17:05:00.5Z", std::nullopt},
        {"2026-01-31T17:05:00", std::nullopt},
        {"2026-01-31 17:05:00Z", std::nullopt},
        {"2025-02-29T12:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-01-31T24:00:00Z", std::nullopt},
        {"2026-01-31T17:05:60Z", std::nullopt},
        {"2026-1-31T17:05:00Z", std::nullopt},
        {"2026-01-31T17:05:00+0100", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto date = HelperDate::fromISO8601(row.text);
        ASSERT_EQ(date.has_value(), row.seconds.has_value());
        if (date) {
            EXPECT_EQ(date->secondsSinceReferenceDate, *row.seconds);
        }
    }
    // Fractions are rounded down, not toward zero: -0.5 belongs to the last second of 2000.
    // Cutting the fraction off would give midnight of 1 January 2001.
    EXPECT_EQ(HelperDate{-0.5}.iso8601(), "2000-12-31T23:59:59Z");
    EXPECT_EQ(HelperDate{-63114076800.0 - 86400}.iso8601(), "0000-12-29T00:00:00Z");
    // Year 0 is a leap year and 30 December is its 365th day, so going back 365 days lands on the
    // last day of year -1, which a four-digit year cannot express.
    EXPECT_EQ(HelperDate{-63114076800.0 - 365 * 86400.0}.iso8601(), std::nullopt);  // year -1
    EXPECT_EQ(HelperDate{std::nan("")}.iso8601(), std::nullopt);
    // About 31,700 years after 2001, so the year would need five digits.
    EXPECT_EQ(HelperDate{1e12}.iso8601(), std::nullopt);
    // The distant past has an ISO text but no wall time, so callers of wallTime must handle the
    // empty result.
    EXPECT_EQ(HelperDate::distantPast().wallTime(), std::nullopt);
}

TEST(HelperStateTest, StateFileWithFractionalSecondsIsRejected) {
    const std::string text = R"({"chargeLimit": 80, "sailingBand": 5, "forceDischargeActive": false,
        "heatPauseActive": false, "lastWriteAt": "2026-01-31T17:05:00.250Z"})";
    // Files written by fileText never contain a fraction, so one that does was written by
    // something else and is refused as a whole.
    EXPECT_THROW(HelperState::fromFileText(text), std::invalid_argument);
    // The JSON library's own parse error is not a std::invalid_argument, so fromFileText has to
    // translate it; callers then need to catch a single type.
    EXPECT_THROW(HelperState::fromFileText("not json"), std::invalid_argument);
}

}  // namespace
}  // namespace pelmox
