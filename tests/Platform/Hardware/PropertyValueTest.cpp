/*
 * Checks that property values keep their kinds when they are read, turned into JSON and rewritten
 * in place. The typed getters answer with nullopt or a null pointer, for a missing key as for a
 * value of another kind, rather than converting. The writer test runs the same writes over
 * different starting dictionaries and compares each result with one written from empty.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/Hardware/PropertyValue.h"
#include "Platform/Hardware/PropertyWriter.h"

namespace pelmox {
namespace {

TEST(PropertyValueTest, KindsAreKeptStrictlyApart) {
    PropertyDictionary dict{{"Voltage", 12000}, {"Amperage", -1.5}, {"Name", "battery"},
                            {"Installed", true}, {"Raw", PropertyBytes{1, 2}}};
    EXPECT_EQ(integerProperty(dict, "Voltage"), 12000);
    // The value is not cut to -1, and in the next check 12000 is not widened to a double.
    EXPECT_EQ(integerProperty(dict, "Amperage"), std::nullopt);
    EXPECT_EQ(doubleProperty(dict, "Voltage"), std::nullopt);
    EXPECT_EQ(integerProperty(dict, "Name"), std::nullopt);
    EXPECT_EQ(boolProperty(dict, "Installed"), true);
    EXPECT_EQ(integerProperty(dict, "Installed"), std::nullopt);
    EXPECT_EQ(stringProperty(dict, "Missing"), std::nullopt);
    EXPECT_EQ(dictionaryProperty(dict, "Name"), nullptr);
    ASSERT_NE(bytesProperty(dict, "Raw"), nullptr);
    EXPECT_EQ(bytesProperty(dict, "Raw")->size(), 2u);
}

TEST(PropertyValueTest, JsonRoundTripKeepsKinds) {
    PropertyValue tree(PropertyDictionary{
        {"int", 5},
        {"real", 5.0},
        {"flag", false},
        {"text", "x"},
        {"bytes", PropertyBytes{0x00, 0xff, 0x10}},
        {"list", PropertyArray{1, "a", PropertyDictionary{{"k", 2.5}}}},
    });
    auto json = tree.toJson();
    // 5 and 5.0 compare equal as numbers, so the JSON type itself has to be looked at.
    EXPECT_TRUE(json["real"].is_number_float());
    // JSON has no byte type, so bytes become an object whose $bytes key holds two lowercase hex
    // digits a byte: 0x00, 0xff, 0x10 give 00ff10.
    EXPECT_EQ(json["bytes"]["$bytes"], "00ff10");
    // Goes through text and not just the JSON object, so 5.0 must be printed in a way that parses
    // as a float again.
    EXPECT_EQ(PropertyValue::fromJson(nlohmann::json::parse(json.dump())), tree);
}

// What a writer writes over earlier contents equals what it writes into an empty dictionary:
// values of another kind are replaced, arrays of dictionaries grow and shrink, dropped keys go.
TEST(PropertyWriterTest, WritingOverEarlierContentsGivesWhatAFreshWriteGives) {
    const auto write = [](PropertyDictionary& dict, std::size_t items, bool withExtra) {
        PropertyWriter writer(dict);
        writer.set("Voltage", 12'000);
        writer.set("Installed", true);
        writer.set("Serial", std::string("F8Y3281A0Q1N0M4A7"));
        writer.set("Raw", PropertyBytes{1, 2, 3});
        writer.set("Transports", PropertyArray{"CC", "USB2"});
        writer.dictionary("Telemetry").set("SystemLoad", 9'000);
        writer.dictionaries(
            "Menu", items, [](std::size_t i, PropertyWriter item) { item.set("Index", static_cast<std::int64_t>(i)); });
        if (withExtra) {
            writer.set("Extra", 1);
        } else {
            writer.erase("Extra");
        }
    };
    PropertyDictionary fresh;
    write(fresh, 2, false);

    // Menu starts as four integers in the second row and as one dictionary in the third; both must
    // end as two dictionaries, with Index 4 becoming 0.
    const std::vector<PropertyDictionary> earlier{
        {},
        {{"Voltage", "12 V"},
         {"Installed", 1},
         {"Serial", 5},
         {"Raw", PropertyBytes{9}},
         {"Transports", "CC"},
         {"Telemetry", 3},
         {"Menu", PropertyArray{7, 8, 9, 10}},
         {"Extra", true}},
        {{"Voltage", 11'000},
         {"Installed", false},
         {"Serial", "other"},
         {"Transports", PropertyArray{"CC"}},
         {"Menu", PropertyArray{PropertyDictionary{{"Index", 4}}}}},
    };
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        PropertyDictionary dict = earlier[i];
        write(dict, 2, false);
        EXPECT_EQ(dict, fresh) << "earlier contents #" << i;
    }
    PropertyDictionary grown = fresh;
    // Grows Menu to three items and adds Extra, so that the next write has to take both back.
    write(grown, 3, true);
    write(grown, 2, false);
    EXPECT_EQ(grown, fresh);
}

}  // namespace
}  // namespace pelmox
