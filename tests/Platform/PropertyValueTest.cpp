/*
 * Checks that typed getters answer only for the kind stored, and that a tree of mixed kinds
 * survives a trip through JSON text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/PropertyValue.h"

namespace pelmox {
namespace {

TEST(PropertyValueTest, KindsAreKeptStrictlyApart) {
    PropertyDictionary dict{{"Voltage", 12000}, {"Amperage", -1.5}, {"Name", "battery"},
                            {"Installed", true}, {"Raw", PropertyBytes{1, 2}}};
    EXPECT_EQ(integerProperty(dict, "Voltage"), 12000);
    // The fraction is not dropped to give -1.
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
    // Guards the difference between the integer 5 and the real 5.0, which would be lost if the
    // real were written as 5.
    EXPECT_TRUE(json["real"].is_number_float());
    // Each byte takes two digits, zeros included, so 0x00 is written as 00.
    EXPECT_EQ(json["bytes"]["$bytes"], "00ff10");
    EXPECT_EQ(PropertyValue::fromJson(nlohmann::json::parse(json.dump())), tree);
}

}  // namespace
}  // namespace pelmox
