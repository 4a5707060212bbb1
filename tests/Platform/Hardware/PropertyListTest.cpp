/*
 * Checks the property list XML reader and writer. One test writes a nested value and reads it
 * back, one reads hand-written XML with the variations such documents contain, and one feeds the
 * parser malformed text. The parser answers with an optional, which is empty when it refuses a
 * document; no partial value comes back.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Hardware/PropertyList.h"

namespace pelmox {
namespace {

TEST(PropertyListTest, EveryKindRoundTrips) {
    const PropertyValue value = PropertyArray{
        PropertyDictionary{
            {"count", std::int64_t{-42}},
            {"ratio", 0.25},
            {"on", true},
            {"off", false},
            {"name", "A <b> & \"c\""},
            {"blob", PropertyBytes{0, 1, 2, 250, 251, 252, 253}},
            {"empty", PropertyDictionary{}},
            {"nothing", PropertyArray{}},
            {"", ""},
        },
        PropertyArray{std::int64_t{1}, PropertyArray{std::int64_t{2}}},
    };
    const std::string xml = propertyListXml(value);
    // Looks at the text as well, since a writer and a reader that shared a mistake could still
    // round-trip.
    EXPECT_NE(xml.find("<key>count</key>"), std::string::npos);
    EXPECT_EQ(parsePropertyListXml(xml), value);
}

TEST(PropertyListTest, ReadsWhatTheToolsPrint) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//x//DTD PLIST 1.0//EN\" \"plist.dtd\">\n"
        "<!-- a report -->\n"
        "<plist version=\"1.0\">\n<array>\n\t<dict>\n"
        "\t\t<key>_name</key>\n\t\t<string>caf&#xE9; &lt;1&gt; &amp;&#33;</string>\n"
        "\t\t<key>when</key><date>2026-01-01T00:00:00Z</date>\n"
        "\t\t<key>data</key><data>\n  AAEC\n  +/8=\n</data>\n"
        "\t\t<key>cdata</key><string><![CDATA[<raw> & text]]></string>\n"
        "\t\t<key>blank</key><string/>\n"
        "\t\t<key>num</key><integer> 17 </integer>\n"
        "\t\t<key>flag</key><true></true>\n"
        "\t</dict>\n</array>\n</plist>\n";
    const auto root = parsePropertyListXml(xml);
    ASSERT_TRUE(root);
    // array() and dictionary() give pointers that are followed directly, so the text above must
    // keep a dictionary as the first element of a root array.
    const auto& item = *root->array()->front().dictionary();
    EXPECT_EQ(stringProperty(item, "_name"), "caf\u00E9 <1> &!");
    // A date is read as its text and found by the string getter.
    EXPECT_EQ(stringProperty(item, "when"), "2026-01-01T00:00:00Z");
    // Line breaks and spaces inside the base64 are skipped. AAEC gives 0, 1, 2; +/8= stands for
    // the six-bit values 62, 63, 60, which give 251 and 255, the padding leaving no third byte.
    EXPECT_EQ(*bytesProperty(item, "data"), (PropertyBytes{0, 1, 2, 251, 255}));
    EXPECT_EQ(stringProperty(item, "cdata"), "<raw> & text");
    EXPECT_EQ(stringProperty(item, "blank"), "");
    EXPECT_EQ(integerProperty(item, "num"), 17);
    EXPECT_EQ(boolProperty(item, "flag"), true);
}

TEST(PropertyListTest, MalformedDocumentsGiveNothing) {
    std::string deep = "<plist>";
    // The nesting is balanced, so this row can fail on its depth alone.
    for (int i = 0; i < 300; ++i) deep += "<array>";
    for (int i = 0; i < 300; ++i) deep += "</array>";
    deep += "</plist>";
    // Some rows are close to valid: 99999999999999999999 is all digits but above the 64-bit
    // maximum of about 9.2e18, and D800 is a surrogate, which is no character by itself.
    const std::pair<const char*, std::string> rows[] = {
        {"empty", ""},
        {"plain text", "Power:\n  Battery Information:\n"},
        {"no plist element", "<dict/>"},
        {"two roots", "<plist><dict/><dict/></plist>"},
        {"unclosed", "<plist><dict><key>a</key><string>b</string>"},
        {"mismatched close", "<plist><array></dict></plist>"},
        {"value without key", "<plist><dict><string>b</string></dict></plist>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"unknown element", "<plist><thing/></plist>"},
        {"bad integer", "<plist><integer>12a</integer></plist>"},
        {"integer beyond 64 bits", "<plist><integer>99999999999999999999</integer></plist>"},
        {"bad real", "<plist><real>1,5</real></plist>"},
        {"unknown entity", "<plist><string>&nbsp;</string></plist>"},
        {"bad character reference", "<plist><string>&#xD800;</string></plist>"},
        {"text in true", "<plist><true>yes</true></plist>"},
        {"bad base64", "<plist><data>AA*A</data></plist>"},
        {"trailing text", "<plist><string>a</string></plist>junk"},
        {"nested too deep", deep},
    };
    for (const auto& [label, xml] : rows) {
        SCOPED_TRACE(label);
        EXPECT_EQ(parsePropertyListXml(xml), std::nullopt);
    }
}

}  // namespace
}  // namespace pelmox
