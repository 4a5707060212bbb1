/*
 * Checks the form models behind the two add-rule sheets: what counts as unsaved input, when a
 * message shows, when adding is allowed and which rule comes out. The tests fill the text fields
 * as a person would type them and read the form's answers back, without drawing or storing
 * anything. The two forms treat blanks differently: a blank title or label is no input, while a
 * blank coordinate is.
 */
#include "ViewModels/TopOffRules/RuleSheetForms.h"

#include <gtest/gtest.h>

#include "Support/NonEnglishLocale.h"

namespace pelmox {
namespace {

TEST(RuleSheetFormsTest, CalendarTitleIsTrimmedAndOnlyATitleCountsAsInput) {
    CalendarRuleForm form;
    EXPECT_FALSE(form.canAdd());
    EXPECT_FALSE(form.hasUnsavedInput());
    EXPECT_FALSE(form.showsEmptyTitleMessage());
    EXPECT_EQ(form.leadText(), "30 minutes before");

    form.leadMinutes = 60;  // the lead time alone is no input
    EXPECT_FALSE(form.hasUnsavedInput());
    // Blanks are enough to show the message but not to count as input: once trimmed, the title is
    // empty, so there is no rule to add and nothing unsaved.
    form.titleSubstring = " \t\n ";
    EXPECT_TRUE(form.showsEmptyTitleMessage());
    EXPECT_FALSE(form.canAdd());
    EXPECT_FALSE(form.hasUnsavedInput());
    EXPECT_FALSE(form.rule());

    form.titleSubstring = "  Flight ";
    EXPECT_FALSE(form.showsEmptyTitleMessage());
    // Each call builds a rule with an id of its own, so a caller that needs one rule must call
    // once and keep the result.
    const auto first = form.rule();
    const auto second = form.rule();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->displayLabel(), "Calendar: \"Flight\" \u2014 60 min before");
    EXPECT_NE(first->id(), second->id());
}

// Coordinates are read whole in the C locale, also while the process runs German, where the
// C library's own conversion would take "37,5" and stop at "37.5".
TEST(RuleSheetFormsTest, CoordinatesParseInTheCLocaleUnderACommaLocale) {
    if (!test::NonEnglishLocale::toolAvailable()) GTEST_SKIP() << "no localedef to compile a German locale";
    test::NonEnglishLocale german;
    ASSERT_TRUE(german.active()) << german.failure();
    struct Case {
        const char* text;
        bool latitudeValid;
        bool longitudeValid;
    } cases[] = {
        {"37.5", true, true},     {"90", true, true},        {"-90", true, true},    {"0", true, true},
        {"90.0001", false, true}, {"180", false, true},      {"-180", false, true},  {"-180.5", false, false},
        {"1e1", true, true},      {"37,5", false, false},    {" 37.5", false, false}, {"37.5 ", false, false},
        {"\t1", false, false},    {"37.7749N", false, false}, {"1,000", false, false}, {"inf", false, false},
        {"-infinity", false, false}, {"nan", false, false},  {"1e400", false, false}, {"+-5", false, false},
        {"", false, false},       {"+12.25", true, true},
    };
    // The same text goes into both fields, so a row can show where the two ranges part: "180"
    // fails as a latitude, which ends at 90, and passes as a longitude, while "-180.5" fails as
    // both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        GeofenceRuleForm form;
        form.latitudeText = c.text;
        form.longitudeText = c.text;
        EXPECT_EQ(form.latitudeValid(), c.latitudeValid);
        EXPECT_EQ(form.longitudeValid(), c.longitudeValid);
        // Something typed and not valid shows the message; an empty field shows none.
        EXPECT_EQ(form.showsLatitudeMessage(), !form.latitudeText.empty() && !c.latitudeValid);
    }
    GeofenceRuleForm form;
    form.latitudeText = "37.5";
    EXPECT_EQ(form.latitude(), 37.5);
    EXPECT_EQ(form.latitude(), GeofenceRuleForm::number("37.5"));
}

TEST(RuleSheetFormsTest, GeofenceRuleCarriesTheParsedValuesAndTheTrimmedLabel) {
    GeofenceRuleForm form;
    EXPECT_FALSE(form.hasUnsavedInput());
    form.radius = 450;  // the radius never counts
    EXPECT_FALSE(form.hasUnsavedInput());
    form.label = "   ";
    EXPECT_TRUE(form.showsEmptyLabelMessage());
    EXPECT_FALSE(form.hasUnsavedInput());
    form.longitudeText = " ";  // a coordinate counts as typed, even blank
    EXPECT_TRUE(form.hasUnsavedInput());

    form.label = "  Tour Eiffel \n";
    // With 17 significant digits in each text, the parser must land on the same double as the
    // compiler does for the literal, because the comparisons below are exact.
    form.latitudeText = "48.858370123456789";
    form.longitudeText = "2.2944810000000001";
    ASSERT_TRUE(form.canAdd());
    const auto rule = form.rule();
    ASSERT_TRUE(rule);
    const auto* place = rule->geofence();
    EXPECT_EQ(place->label, "Tour Eiffel");
    EXPECT_EQ(place->latitude, 48.858370123456789);
    EXPECT_EQ(place->longitude, 2.2944810000000001);
    EXPECT_EQ(place->radiusMeters, 450);
    EXPECT_EQ(rule->validated(), *rule);
    EXPECT_EQ(form.radiusText(), "450 m");
    EXPECT_NE(form.rule()->id(), rule->id());

    // One coordinate out of range withholds the whole rule, although the label and the longitude
    // are still valid.
    form.latitudeText = "91";
    EXPECT_FALSE(form.rule());
}

}  // namespace
}  // namespace pelmox
