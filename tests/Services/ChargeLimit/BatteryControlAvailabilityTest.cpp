/*
 * Pins which reason wins when several apply, using tables of inputs and expected answers for two
 * resolvers. Battery control looks at the OS version first, then treats a model that is not a
 * laptop like a Mac without a battery. The charge limit looks at the processor first, then the
 * battery, and the OS version last.
 */
#include <gtest/gtest.h>

#include "Services/ChargeLimit/BatteryControlAvailability.h"

namespace pelmox {
namespace {

TEST(BatteryControlAvailabilityTest, LaptopWithBatteryOnMacOS14OrLater) {
    struct Row {
        MacModel model;
        bool battery;
        OperatingSystemVersion os;
        BatteryControlAvailability expected;
    };
    // The macStudio row on 13.0 fails on both counts and reports unsupportedOS, which fixes the
    // order.
    const Row rows[] = {
        {MacModel::macBookPro, true, {13, 6, 0}, BatteryControlAvailability::unsupportedOS},
        {MacModel::macBookPro, true, {14, 0, 0}, BatteryControlAvailability::available},
        {MacModel::macBookAir, true, {26, 2, 0}, BatteryControlAvailability::available},
        {MacModel::macBookNeo, true, {27, 0, 0}, BatteryControlAvailability::available},
        {MacModel::macBookAir, false, {26, 2, 0}, BatteryControlAvailability::noBattery},
        {MacModel::macMini, true, {26, 2, 0}, BatteryControlAvailability::noBattery},
        {MacModel::unknown, true, {26, 2, 0}, BatteryControlAvailability::noBattery},
        {MacModel::macStudio, false, {13, 0, 0}, BatteryControlAvailability::unsupportedOS},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(caseName(row.model)) + " " + std::to_string(row.os.major));
        EXPECT_EQ(resolveBatteryControlAvailability(row.model, row.battery, row.os), row.expected);
    }
}

TEST(ChargeLimitAvailabilityTest, SystemLimitFromMacOS26Point4) {
    struct Row {
        OperatingSystemVersion os;
        bool appleSilicon;
        bool battery;
        ChargeLimitAvailability expected;
    };
    // 26.3.9 against 26.4.0 shows that a high patch number does not make up for a lower minor
    // version. The 25.0 row without a battery reports noBattery, so the version is judged after
    // it.
    const Row rows[] = {
        {{26, 3, 9}, true, true, ChargeLimitAvailability::unsupportedOS},
        {{26, 4, 0}, true, true, ChargeLimitAvailability::native},
        {{27, 0, 0}, true, true, ChargeLimitAvailability::native},
        {{25, 0, 0}, true, true, ChargeLimitAvailability::unsupportedOS},
        {{27, 0, 0}, false, true, ChargeLimitAvailability::intelMac},
        {{13, 0, 0}, false, false, ChargeLimitAvailability::intelMac},
        {{25, 0, 0}, true, false, ChargeLimitAvailability::noBattery},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.os.major) + "." + std::to_string(row.os.minor));
        EXPECT_EQ(resolveChargeLimitAvailability(row.os, row.appleSilicon, row.battery), row.expected);
        // systemOffersChargeLimit is given only the version, so the two answers can be compared
        // only where processor and battery raise no objection.
        if (row.appleSilicon && row.battery) {
            EXPECT_EQ(systemOffersChargeLimit(row.os), row.expected == ChargeLimitAvailability::native);
        }
    }
}

}  // namespace
}  // namespace pelmox
