/*
 * Checks how raw battery and charger readings become texts and figures a user can read. Reason
 * codes are bit sets that turn into joined phrases, a 112-byte block becomes a matrix of hours,
 * and cell, lifetime, adapter and profile values become verdicts or short labels. A value that
 * cannot be known is mostly expected as nullopt, not as a zero or placeholder text. Apart from a
 * helper that packs words into bytes, the tests are independent of one another.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Models/Devices/USBPDVendorLookup.h"
#include "Models/Power/BatteryDiagnostics.h"
#include "Models/Power/ChargingReasonMapper.h"
#include "Models/Power/SoCResidencyMatrix.h"

namespace pelmox {
namespace {

// An expected nullopt means that no text is produced, which both mappers do for code 0.
struct ReasonCase {
    std::int64_t value;
    std::optional<std::string> expected;
};

TEST(ChargingReasonMapperTest, NotChargingReasons) {
    // Phrases follow ascending bit order and are not repeated. 0x9 has bits 0 and 3 and gives two
    // phrases. Bits 0 and 55 share a phrase, so 0x80000000000001 shows it once, while bits 3 and
    // 55 put it second. 0x2 has no phrase of its own and falls back to the general text. In -1
    // every bit is set, yet only the two known phrases appear, so the fallback is used just when
    // nothing else matched.
    const ReasonCase cases[] = {
        {0, std::nullopt},
        {0x1, "Battery at charge limit"},
        {0x9, "Battery at charge limit; Optimized Battery Charging"},
        {0x80000000000001, "Battery at charge limit"},
        {0x80000000000008, "Optimized Battery Charging; Battery at charge limit"},
        {0x2, "Charging paused"},
        {-1, "Battery at charge limit; Optimized Battery Charging"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(ChargingReasonMapper::notChargingReason(row.value), row.expected);
    }
}

TEST(ChargingReasonMapperTest, SlowChargingReasons) {
    // Again one phrase per known bit: 0x6 is bits 1 and 2, and 0x11 is bits 0 and 4. Where no
    // phrase matches, the code is printed in decimal, so 0x20 shows as 32.
    const ReasonCase cases[] = {
        {0, std::nullopt},
        {0x6, "Low-power adapter; Non-Apple adapter"},
        {0x11, "Thermal constraint; Battery temperature out of range"},
        {0x20, "Slow charging (code: 32)"},
        {0x8, "Slow charging (code: 8)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(ChargingReasonMapper::slowChargingReason(row.value), row.expected);
    }
}

// Writes each word lowest byte first, so 0x01020304 becomes 04 03 02 01. The cast keeps the low
// eight bits after each shift.
std::vector<std::uint8_t> residencyBlock(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes;
    for (auto word : words) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    return bytes;
}

TEST(SoCResidencyMatrixTest, DecodesOnlyBlocksOfExactly112Bytes) {
    EXPECT_FALSE(SoCResidencyMatrix::fromData(std::vector<std::uint8_t>(111)));
    EXPECT_FALSE(SoCResidencyMatrix::fromData(std::vector<std::uint8_t>(113)));
    EXPECT_FALSE(SoCResidencyMatrix::fromData({}));

    // 112 bytes are 28 words of four bytes. Setting only the first byte must give 1 in the first
    // word and so 1 in the first band.
    std::vector<std::uint8_t> block(112, 0);
    block[0] = 0x01;
    auto matrix = SoCResidencyMatrix::fromData(block);
    ASSERT_TRUE(matrix);
    std::array<std::int64_t, 28> expected{};
    expected[0] = 1;
    EXPECT_EQ(matrix->hours, expected);
    EXPECT_EQ(matrix->bandHours(), (std::array<std::int64_t, 4>{1, 0, 0, 0}));
}

// The filled words sit on both sides of band edges: 6 ends the first band and 7 starts the second,
// 20 ends the third and 21 starts the fourth. The last band is 5 + 7 = 12, which is also the
// high-charge figure. 0xFFFFFFFF must read as 4294967295, where a signed 32-bit read would give
// -1.
TEST(SoCResidencyMatrixTest, WordsAreUnsignedLittleEndianAndBandsSumSevenEach) {
    std::vector<std::uint32_t> words(28, 0);
    words[6] = 0x01020304;
    words[7] = 10;
    words[20] = 0xFFFFFFFF;
    words[21] = 5;
    words[27] = 7;
    auto matrix = SoCResidencyMatrix::fromData(residencyBlock(words));
    ASSERT_TRUE(matrix);
    EXPECT_EQ(matrix->hours[6], 0x01020304);
    EXPECT_EQ(matrix->hours[20], 4294967295);
    EXPECT_EQ(matrix->bandHours(), (std::array<std::int64_t, 4>{0x01020304, 10, 4294967295, 12}));
    EXPECT_EQ(matrix->highSoCHours(), 12);
    EXPECT_EQ(matrix->totalHours(), 0x01020304 + 10 + 4294967295 + 12);
}

// Against 1000 hours the total of 1020 is off by 20, exactly 2 %, and still agrees. Against 990 it
// is off by 30, more than the 19.8 allowed. A reference of zero or below never agrees.
TEST(SoCResidencyMatrixTest, AgreesWithinTwoPercentOfOperatingHours) {
    std::vector<std::uint32_t> words(28, 0);
    words[0] = 1020;
    auto matrix = SoCResidencyMatrix::fromData(residencyBlock(words));
    ASSERT_TRUE(matrix);
    EXPECT_TRUE(matrix->agreesWith(1000));
    EXPECT_FALSE(matrix->agreesWith(990));
    EXPECT_FALSE(matrix->agreesWith(0));
    EXPECT_FALSE(matrix->agreesWith(-5));
}

TEST(CellHealthTest, ImbalanceByVoltageThenResistance) {
    struct Case {
        const char* name;
        std::vector<double> voltages;
        std::vector<std::int64_t> resistances;
        bool imbalanced;
    };
    const Case cases[] = {
        {"voltages within 5 %, resistances 28.6 % off", {3.80, 3.81, 3.60}, {100, 100, 150}, true},
        {"voltage 7.3 % off", {3.80, 3.80, 3.40}, {100, 100, 100}, true},
        {"balanced", {3.80, 3.80}, {100, 110}, false},
        {"empty lists", {}, {}, false},
        {"resistances alone", {}, {100, 200}, true},
        {"zero mean voltages fall through to resistances", {0, 0}, {100, 100}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro arguments at the commas inside the braces.
        EXPECT_EQ((CellHealth{row.voltages, row.resistances, {}}.isImbalanced()), row.imbalanced);
    }
}

TEST(LifetimeStatsTest, PackAgeAndHighChargeShare) {
    // A year counts as 8766 hours, which is 365.25 days, so 13149 hours is 1.5 years. Below a year
    // the text uses whole months: 4383 hours is 6, and a single hour comes out as 0. Zero hours
    // gives no text.
    const std::pair<std::int64_t, std::optional<std::string>> ages[] = {
        {0, std::nullopt}, {4383, "≈6 mo"}, {8766, "≈1.0 yr"}, {13149, "≈1.5 yr"}, {1, "≈0 mo"},
    };
    for (const auto& [hours, text] : ages) {
        SCOPED_TRACE(hours);
        LifetimeStats stats;
        stats.totalOperatingHours = hours;
        EXPECT_EQ(stats.packAgeDescription(), text);
    }
    LifetimeStats stats;
    stats.totalOperatingHours = 4000;
    stats.timeAtHighSocHours = 1000;
    EXPECT_EQ(stats.highSocShare(), 0.25);
    // Zero high-charge hours is treated as no reading, so the share is nullopt and not 0.
    stats.timeAtHighSocHours = 0;
    EXPECT_EQ(stats.highSocShare(), std::nullopt);
}

// The Apple flag wins over the vendor ID, which here belongs to another maker. Without the flag
// the label is the vendor's name, or "Third-Party" when the ID is not in the table. An ID of 0 has
// no vendor name.
TEST(AdapterInfoTest, SourceLabelAndRevisionTexts) {
    AdapterInfo info;
    info.isAppleSource = true;
    info.chargerVendorID = 0x291A;
    EXPECT_EQ(info.sourceLabel(), "Apple");
    info.isAppleSource = false;
    EXPECT_EQ(info.vendorName(), "Anker");
    EXPECT_EQ(info.sourceLabel(), "Anker");
    info.chargerVendorID = 0x9999;
    EXPECT_EQ(info.sourceLabel(), "Third-Party");
    info.chargerVendorID = 0;
    EXPECT_EQ(info.vendorName(), std::nullopt);

    // The code is not the revision number: 1 stands for 2.0. Codes outside the table and an absent
    // code both give nullopt.
    EXPECT_EQ(AdapterInfo::pdRevisionText(1), "PD 2.0");
    EXPECT_EQ(AdapterInfo::pdRevisionText(2), "PD 3.0");
    EXPECT_EQ(AdapterInfo::pdRevisionText(3), "PD 3.1");
    EXPECT_EQ(AdapterInfo::pdRevisionText(4), std::nullopt);
    EXPECT_EQ(AdapterInfo::pdRevisionText(std::nullopt), std::nullopt);
}

// The second and third values are millivolts and milliamperes. Volts print without decimals and
// amperes with one, so 2220 mA reads as 2.2A.
TEST(USBPDProfileTest, DisplayText) {
    EXPECT_EQ((USBPDProfile{1, 20000, 3000, true}.displayText()), "20V/3.0A");
    EXPECT_EQ((USBPDProfile{2, 9000, 2220, false}.displayText()), "9V/2.2A");
}

// Two IDs may share one name, and an unknown ID gives nullopt so that the caller chooses its own
// fallback.
TEST(USBPDVendorLookupTest, KnownAndUnknownVendors) {
    EXPECT_EQ(USBPDVendorLookup::name(0x291A), "Anker");
    EXPECT_EQ(USBPDVendorLookup::name(0x2A2F), "Anker");
    EXPECT_EQ(USBPDVendorLookup::name(0x05AC), "Apple");
    EXPECT_EQ(USBPDVendorLookup::name(0x0D8C), "C-Media");
    EXPECT_EQ(USBPDVendorLookup::name(0x1234), std::nullopt);
}

}  // namespace
}  // namespace pelmox
