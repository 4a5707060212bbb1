/*
 * Pins the static facts per Mac family (name, power limit, ports, charging port) and the ways a
 * family is recognised from a hardware identifier or a profiler report. The fact tests compare
 * table rows with the functions' results, with port lists flattened to text by describe. The
 * recognition tests cover full identifiers, a sweep of the numeric table and the parser that
 * splits an identifier into its two numbers. An empty result means the family could not be told.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Models/Devices/MacModel.h"
#include "Platform/Values/NumberText.h"

namespace pelmox {
namespace {

// Writes ports in list order as kind and position, such as "usbC 0.40, usbC 0.58". Positions are
// rounded to two decimals, so a smaller difference would not show.
std::string describe(const std::vector<PortSpec>& ports) {
    std::string out;
    for (const auto& port : ports) {
        if (!out.empty()) out += ", ";
        out += std::string(caseName(port.kind)) + " " + formatFixed(port.position, 2);
    }
    return out;
}

// One family's expected facts; left and right hold the text that describe gives for each side's
// ports.
struct FamilyRow {
    MacModel model;
    const char* displayName;
    // Empty for the unknown family, which has no wattage.
    std::optional<double> maxLoadW;
    bool isLaptop;
    const char* left;
    const char* right;
    // Follows from the port lists: the first port that can charge on the left, else on the right.
    // The iMac has just a headphone jack on the left, so its charging port is the right side's
    // USB-C at 0.28.
    PortLayout::Side chargingSide;
    double chargingPosition;
};

TEST(MacModelTest, FamiliesWithTheirPortsAndChargingPort) {
    using S = PortLayout::Side;
    const FamilyRow rows[] = {
        {MacModel::macBookPro, "MacBook Pro", 140, true, "magsafe 0.22, usbC 0.40, usbC 0.58, headphone 0.78",
         "hdmi 0.28, usbC 0.50, sdCard 0.72", S::left, 0.22},
        {MacModel::macBookAir, "MacBook Air", 35, true, "magsafe 0.32, usbC 0.50, usbC 0.66", "headphone 0.55",
         S::left, 0.32},
        {MacModel::macBookNeo, "MacBook Neo", 30, true, "usbC 0.42, usbC 0.58", "headphone 0.55", S::left, 0.42},
        {MacModel::macStudio, "Mac Studio", 270, false, "usbC 0.30, usbC 0.46, sdCard 0.62",
         "usbC 0.14, usbC 0.24, usbC 0.34, usbC 0.44, hdmi 0.56, ethernet 0.68, usbA 0.80, usbA 0.90", S::left, 0.30},
        {MacModel::macPro, "Mac Pro", 370, false, "usbC 0.24, usbC 0.36, usbA 0.50, usbA 0.62, headphone 0.76",
         "usbC 0.10, usbC 0.19, usbC 0.28, usbC 0.37, usbC 0.46, usbC 0.55, hdmi 0.66, hdmi 0.74, ethernet 0.84, "
         "ethernet 0.92",
         S::left, 0.24},
        {MacModel::macMini, "Mac mini", 155, false, "usbC 0.35, usbC 0.55, headphone 0.75",
         "usbC 0.22, usbC 0.36, usbC 0.50, hdmi 0.66, ethernet 0.82", S::left, 0.35},
        {MacModel::iMac, "iMac", 143, false, "headphone 0.50", "usbC 0.28, usbC 0.42, usbC 0.56, usbC 0.70", S::right,
         0.28},
        {MacModel::unknown, "Mac", std::nullopt, false, "magsafe 0.35", "usbC 0.30, usbC 0.50, usbC 0.70", S::left,
         0.35},
    };
    // A family added to allMacModels without a row here stops the test before the two lists are
    // paired by index.
    ASSERT_EQ(std::size(rows), allMacModels.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.displayName);
        EXPECT_EQ(allMacModels[i], row.model) << "declaration order";
        EXPECT_EQ(displayName(row.model), row.displayName);
        EXPECT_EQ(maxLoadW(row.model), row.maxLoadW);
        EXPECT_EQ(isLaptop(row.model), row.isLaptop);
        const auto& layout = portLayout(row.model);
        EXPECT_EQ(describe(layout.left), row.left);
        EXPECT_EQ(describe(layout.right), row.right);
        EXPECT_EQ(layout.chargingPortSide(), row.chargingSide);
        EXPECT_DOUBLE_EQ(layout.chargingPortPosition(), row.chargingPosition);
    }
}

TEST(MacModelTest, PortKindsDrawingSizeAndCharging) {
    using K = PortSpec::Kind;
    // Charging is expected of MagSafe and USB-C alone; the choice of charging port in the other
    // tests rests on this.
    const struct {
        K kind;
        double width, height;
        bool canCharge;
    } rows[] = {
        {K::magsafe, 4, 9, true},  {K::usbC, 4, 8, true},       {K::hdmi, 5, 10, false}, {K::ethernet, 5, 8, false},
        {K::sdCard, 3, 8, false}, {K::headphone, 3, 3, false}, {K::usbA, 5, 6, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(caseName(row.kind));
        const PortSpec spec{row.kind, 0.5};
        EXPECT_EQ(spec.width(), row.width);
        EXPECT_EQ(spec.height(), row.height);
        EXPECT_EQ(spec.canCharge(), row.canCharge);
    }
}

TEST(MacModelTest, ChargingPortFallsBackToTheRightAndToTheMiddle) {
    using K = PortSpec::Kind;
    // The left headphone jack and the right HDMI port cannot charge, so both are passed over and
    // USB-C at 0.6 is chosen.
    const PortLayout headphoneOnly{{{K::headphone, 0.5}}, {{K::hdmi, 0.2}, {K::usbC, 0.6}}};
    EXPECT_EQ(headphoneOnly.chargingPortSide(), PortLayout::Side::right);
    EXPECT_DOUBLE_EQ(headphoneOnly.chargingPortPosition(), 0.6);

    // With no port able to charge, the side is still right and the position is a default 0.35, not
    // the HDMI port's 0.2.
    const PortLayout nothingChargeable{{}, {{K::hdmi, 0.2}}};
    EXPECT_EQ(nothingChargeable.chargingPortSide(), PortLayout::Side::right) << "empty left side";
    EXPECT_DOUBLE_EQ(nothingChargeable.chargingPortPosition(), 0.35);
}

TEST(MacModelTest, ModelIdentifiers) {
    // Identifiers come in two forms: a family name inside the text, such as MacBookPro18,3, or
    // bare Mac with two numbers looked up as a pair. Letter case does not matter. Mac14,4 is well
    // formed but has no entry, while Mac14,2,1 fails on its shape; both end in no value.
    const struct {
        const char* identifier;
        std::optional<MacModel> model;
    } rows[] = {
        {"MacBookPro18,3", MacModel::macBookPro},
        {"MacBookAir10,1", MacModel::macBookAir},
        {"macbookneo1,1", MacModel::macBookNeo},
        {"Mac14,2", MacModel::macBookAir},
        {"Mac14,15", MacModel::macBookAir},
        {"MAC15,9", MacModel::macBookPro},
        {"Mac17,5", MacModel::macBookNeo},
        {"iMac21,1", MacModel::iMac},
        {"Macmini9,1", MacModel::macMini},
        {"MacStudio1,1", MacModel::macStudio},
        {"iMacPro1,1", MacModel::macPro},  // "macpro" is tested before "imac"
        {"Mac14,4", std::nullopt},
        {"Mac14,11", std::nullopt},
        {"Mac16,4", std::nullopt},
        {"Mac18,1", std::nullopt},
        {"Mac14", std::nullopt},
        {"Mac14,2,1", std::nullopt},
        {"Mac14,x", std::nullopt},
        {"Mac,14,,2", MacModel::macBookAir},  // empty pieces are left out
        {"VirtualMac2,1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.identifier);
        EXPECT_EQ(parseHWModel(row.identifier), row.model);
    }
}

// Every (major, minor) pair of the generic table, and nothing else nearby.
TEST(MacModelTest, GenericIdentifierTable) {
    using M = MacModel;
    // Written out here apart from the parser, so a mapping changed there must be changed here too.
    const std::map<std::pair<int, int>, MacModel> table{
        {{13, 1}, M::macStudio},  {{13, 2}, M::macStudio},  {{14, 2}, M::macBookAir}, {{14, 15}, M::macBookAir},
        {{14, 3}, M::macMini},    {{14, 12}, M::macMini},   {{14, 5}, M::macBookPro}, {{14, 6}, M::macBookPro},
        {{14, 7}, M::macBookPro}, {{14, 9}, M::macBookPro}, {{14, 10}, M::macBookPro}, {{14, 8}, M::macPro},
        {{14, 13}, M::macStudio}, {{14, 14}, M::macStudio}, {{15, 3}, M::macBookPro}, {{15, 6}, M::macBookPro},
        {{15, 7}, M::macBookPro}, {{15, 8}, M::macBookPro}, {{15, 9}, M::macBookPro}, {{15, 10}, M::macBookPro},
        {{15, 11}, M::macBookPro}, {{15, 4}, M::iMac},      {{15, 5}, M::iMac},       {{15, 12}, M::macBookAir},
        {{15, 13}, M::macBookAir}, {{15, 14}, M::macStudio}, {{16, 1}, M::macBookPro}, {{16, 5}, M::macBookPro},
        {{16, 6}, M::macBookPro}, {{16, 7}, M::macBookPro}, {{16, 8}, M::macBookPro}, {{16, 2}, M::iMac},
        {{16, 3}, M::iMac},       {{16, 9}, M::macStudio},  {{16, 10}, M::macMini},   {{16, 11}, M::macMini},
        {{16, 12}, M::macBookAir}, {{16, 13}, M::macBookAir}, {{17, 2}, M::macBookPro}, {{17, 6}, M::macBookPro},
        {{17, 7}, M::macBookPro}, {{17, 8}, M::macBookPro}, {{17, 9}, M::macBookPro}, {{17, 3}, M::macBookAir},
        {{17, 4}, M::macBookAir}, {{17, 5}, M::macBookNeo},
    };
    // Majors 12 and 18 and minors 0 and 16 to 20 lie outside the table, so the 7 times 21, or 147,
    // identifiers cover the entries and the gaps around them.
    for (int major = 12; major <= 18; ++major) {
        for (int minor = 0; minor <= 20; ++minor) {
            const std::string identifier = "Mac" + std::to_string(major) + "," + std::to_string(minor);
            SCOPED_TRACE(identifier);
            auto expected = table.find({major, minor});
            // A pair missing from the table must give no value. The explicit optional gives both
            // arms of the conditional one type, as nullopt and a MacModel have none in common.
            EXPECT_EQ(parseHWModel(identifier),
                      expected == table.end() ? std::nullopt : std::optional<MacModel>(expected->second));
        }
    }
}

TEST(MacModelTest, GenericIdentifierShape) {
    using Pair = std::pair<std::int64_t, std::int64_t>;
    EXPECT_EQ(parseGenericIdentifier("mac14,2"), Pair(14, 2));
    // Empty pieces between commas are dropped, then exactly two numbers must remain: this text
    // gives 14 and 2, while mac14 has one number and mac14,2,1 has three.
    EXPECT_EQ(parseGenericIdentifier("mac14,,2,"), Pair(14, 2));
    EXPECT_EQ(parseGenericIdentifier("Mac14,2"), std::nullopt) << "takes the lowercased identifier";
    EXPECT_EQ(parseGenericIdentifier("mac14"), std::nullopt);
    EXPECT_EQ(parseGenericIdentifier("mac14,2,1"), std::nullopt);
    EXPECT_EQ(parseGenericIdentifier("mac14,x"), std::nullopt);
    // A space before the number is not skipped.
    EXPECT_EQ(parseGenericIdentifier("mac 14,2"), std::nullopt);
}

TEST(MacModelTest, ProfilerReports) {
    // The family is found by its model name whatever the letter case, the leading spaces or the
    // lines that follow. An unlisted name and an empty report both give no value.
    const struct {
        const char* report;
        std::optional<MacModel> model;
    } rows[] = {
        {"      Model Name: MacBook Air\n", MacModel::macBookAir},
        {"MODEL NAME: MACBOOK AIR", MacModel::macBookAir},
        {"Model Name: Mac Pro\nChip: Apple M2 Ultra", MacModel::macPro},
        {"Model Name: Mac mini", MacModel::macMini},
        {"Model Name: MacBook Neo", MacModel::macBookNeo},
        {"Model Name: iMac", MacModel::iMac},
        {"Model Name: Mac Studio", MacModel::macStudio},
        {"Model Name: MacBook Pro", MacModel::macBookPro},
        {"Model Name: Virtual Machine", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.report);
        EXPECT_EQ(macModelFromProfilerReport(row.report), row.model);
    }
}

}  // namespace
}  // namespace pelmox
