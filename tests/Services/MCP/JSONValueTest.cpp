/*
 * Checks the JSON value type from both sides: which texts decode and to what kind, and what text
 * each value encodes to. Between them stand the rules for equality, repeated keys, member lookup
 * and nesting depth. The last test joins both directions by decoding encoded text and comparing it
 * with the original value. Each test builds its own values and shares nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Services/MCP/JSONValue.h"

namespace pelmox {
namespace {

TEST(JSONValueTest, DecodesEachFormToItsOwnCase) {
    struct Row {
        const char* text;
        JSONValue::Kind kind;
    };
    const Row rows[] = {
        {"null", JSONValue::Kind::null},        {"true", JSONValue::Kind::boolean},
        {"1", JSONValue::Kind::number},         {"-2.5e3", JSONValue::Kind::number},
        {"\"1\"", JSONValue::Kind::string},     {"[1,\"a\",null]", JSONValue::Kind::array},
        {" {\"a\":{}} ", JSONValue::Kind::object},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto value = JSONValue::decode(row.text);
        // Stops the test before value is dereferenced below if decoding failed.
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->kind(), row.kind);
    }
    EXPECT_EQ(*JSONValue::decode("true"), JSONValue(true));
    EXPECT_EQ(*JSONValue::decode("1"), JSONValue(1));
    EXPECT_EQ(*JSONValue::decode("\"1\""), JSONValue("1"));
    EXPECT_EQ(*JSONValue::decode("[1,\"a\",null]"), JSONValue::array({1, "a", nullptr}));
}

TEST(JSONValueTest, RefusesWhatIsNotOneJSONText) {
    const char* rows[] = {"",      "{",         "[1,]",      "{\"a\":1} x", "nan",
                          "1e400", "\"\xff\"", "{'a':1}",   "01",          "\"\\ud800\""};
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(JSONValue::decode(text).has_value());
    }
}

TEST(JSONValueTest, DeepNestingIsRefusedInsteadOfExhaustingTheStack) {
    const std::size_t limit = JSONValue::maxDecodeDepth;
    // A depth of 2 gives "[[]]", so the text is valid JSON at whatever depth and only the limit
    // can refuse it.
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(JSONValue::decode(nested(limit)).has_value());
    EXPECT_FALSE(JSONValue::decode(nested(limit + 1)).has_value());
    // These brackets are never closed, so the text is invalid anyway; what counts is that decoding
    // returns instead of overflowing the stack.
    EXPECT_FALSE(JSONValue::decode(std::string(1'000'000, '[')).has_value());
}

TEST(JSONValueTest, RepeatedKeysKeepTheLaterValue) {
    EXPECT_EQ(JSONValue::object({{"a", 1}, {"a", 2}}), JSONValue::object({{"a", 2}}));
    EXPECT_EQ(*JSONValue::decode(R"({"a":1,"a":"x"})"), JSONValue::object({{"a", "x"}}));
}

TEST(JSONValueTest, EqualityFollowsCasesAndIEEENumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(JSONValue(nan), JSONValue(nan));
    EXPECT_NE(JSONValue(1), JSONValue(true));
    EXPECT_NE(JSONValue(1), JSONValue("1"));
    EXPECT_EQ(JSONValue(7), JSONValue(7.0));
    EXPECT_EQ(JSONValue::object({{"a", 1}, {"b", 2}}), JSONValue::object({{"b", 2}, {"a", 1}}));
    EXPECT_NE(JSONValue::array({1, 2}), JSONValue::array({2, 1}));
    // A char becomes a one-letter string, not the number of its character code.
    EXPECT_EQ(JSONValue('x'), JSONValue("x"));
}

TEST(JSONValueTest, SubscriptYieldsOnlyMembersOfObjects) {
    const JSONValue object = JSONValue::object({{"a", 1}});
    ASSERT_NE(object["a"], nullptr);
    EXPECT_EQ(*object["a"], JSONValue(1));
    EXPECT_EQ(object["b"], nullptr);
    for (const JSONValue& other : {JSONValue::array({1}), JSONValue("a"), JSONValue(nullptr), JSONValue(1)}) {
        EXPECT_EQ(other["a"], nullptr);
    }
}

TEST(JSONValueTest, EncodesCompactlyWithWholeNumbersAndEscapedSlashes) {
    struct Row {
        JSONValue value;
        const char* json;
    };
    // Whole numbers lose their fraction and the sign of zero, and 1e15 is still written out while
    // 1e300 takes an exponent. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the
    // literal itself already rounds to ...992. The invalid byte \xff is replaced by U+FFFD, and
    // object keys come out sorted, "a" before "b".
    const Row rows[] = {
        {JSONValue(7), "7"},
        {JSONValue(-7.0), "-7"},
        {JSONValue(0.1), "0.1"},
        {JSONValue(1e15), "1000000000000000"},
        {JSONValue(9007199254740993.0), "9007199254740992"},
        {JSONValue(1e300), "1e+300"},
        {JSONValue(-0.0), "0"},
        {JSONValue("a/b\"c\\d\n\x01"), R"("a\/b\"c\\d\n\u0001")"},
        {JSONValue("é€"), "\"é€\""},
        {JSONValue("bad\xff"), "\"bad\xEF\xBF\xBD\""},
        {JSONValue::array({true, nullptr, JSONValue::object({})}), "[true,null,{}]"},
        {JSONValue::object({{"b", 1}, {"a", JSONValue::array({})}}), R"({"a":[],"b":1})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(row.value.encoded(), row.json);
    }
}

TEST(JSONValueTest, NonFiniteNumbersCannotBeEncoded) {
    const double values[] = {std::nan(""), INFINITY, -INFINITY};
    for (double value : values) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(JSONValue(value).encoded().has_value());
        // One bad number two levels down fails the whole text; no partial output or null stands in
        // for it.
        EXPECT_FALSE(JSONValue::object({{"deep", JSONValue::array({1, value})}}).encoded().has_value());
    }
}

TEST(JSONValueTest, EncodedTextDecodesToTheSameValue) {
    // 0.30000000000000004 needs all 17 significant digits, so an encoder that rounded to 0.3 would
    // fail the comparison.
    const JSONValue value = JSONValue::object({
        {"n", 0.30000000000000004}, {"s", "x/y\t"}, {"list", JSONValue::array({1, -2.5, "z"})},
        {"nested", JSONValue::object({{"b", false}, {"z", nullptr}})},
    });
    auto text = value.encoded();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(JSONValue::decode(*text), value);
}

}  // namespace
}  // namespace pelmox
