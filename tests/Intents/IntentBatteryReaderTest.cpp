/*
 * Checks how a battery's registry properties become the snapshot that intents answer from. Most
 * tests start from one complete set of properties, change or remove a few through changed(), and
 * compare the resulting field. The numbers are picked so that a wrong key, rounding instead of
 * truncation, or a lost sign shows up in the result. The last test goes through a registry tree,
 * to cover finding the entry as well as converting it.
 */
#include <gtest/gtest.h>

#include "Intents/IntentBatteryReader.h"
#include "Platform/Hardware/RegistryTree.h"

namespace pelmox {
namespace {

// A battery with every property the reader looks at; cases change or remove some.
PropertyDictionary battery() {
    // Raw charge gives 4000 / 5000 = 80 %, while the plain keys give 81 / 100 = 81 %, so the
    // result tells which pair was used. Health is 4350 / 5000 = 87 %, and 12000 mV times 3750 mA
    // is 45 W.
    return {
        {"AppleRawCurrentCapacity", 4000}, {"AppleRawMaxCapacity", 5000}, {"CurrentCapacity", 81},
        {"MaxCapacity", 100},              {"NominalChargeCapacity", 4350}, {"DesignCapacity", 5000},
        {"CycleCount", 312},               {"Voltage", 12000},            {"InstantAmperage", 3750},
        {"IsCharging", true},              {"ExternalConnected", true},   {"FullyCharged", false},
        {"TimeRemaining", 125},
    };
}

// An edit with a value replaces or adds the key; an empty one, written {} in the tables, removes
// it. Everything not named keeps its value from battery().
PropertyDictionary changed(std::initializer_list<std::pair<const char*, std::optional<PropertyValue>>> edits) {
    auto properties = battery();
    for (const auto& [key, value] : edits) {
        if (value) {
            properties[key] = *value;
        } else {
            properties.erase(key);
        }
    }
    return properties;
}

TEST(IntentBatteryReaderTest, PercentagesAreTruncatedFromTheFirstUsableKeys) {
    struct Case {
        const char* name;
        PropertyDictionary properties;
        std::int64_t percentage;
        std::int64_t health;
    };
    // 499 / 500 is 99.8 %, cut to 99. 57 / 100 gives 56 because 0.57 has no exact double:
    // multiplied by 100 it lands just under 57 before the cut. With the raw current skipped for
    // its type, 81 / 5000 is 1.62 %, hence 1. A zero maximum counts as present, so there is no
    // fallback to the plain key, and the result is 0 instead of a division by zero.
    const Case cases[] = {
        {"raw keys win", battery(), 80, 87},
        {"499 of 500 is not rounded up", changed({{"AppleRawCurrentCapacity", 499}, {"AppleRawMaxCapacity", 500}}), 99, 87},
        {"plain keys without raw ones", changed({{"AppleRawCurrentCapacity", {}}, {"AppleRawMaxCapacity", {}}}), 81, 87},
        {"57 of 100 gives 56",
         changed({{"AppleRawCurrentCapacity", {}}, {"AppleRawMaxCapacity", {}}, {"CurrentCapacity", 57}}), 56, 87},
        // The plain current against the raw maximum: each value takes its own first usable key.
        {"a raw key of another type is skipped", changed({{"AppleRawCurrentCapacity", "4000"}}), 1, 87},
        {"missing design capacity: nominal against maximum", changed({{"DesignCapacity", {}}}), 80, 87},
        {"no nominal and no design: maximum against maximum", changed({{"DesignCapacity", {}}, {"NominalChargeCapacity", {}}}), 80, 100},
        {"zero maximum", changed({{"AppleRawMaxCapacity", 0}, {"DesignCapacity", 0}}), 0, 0},
        {"nothing at all: 0 of 1, and 1 against 1", {}, 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto snapshot = IntentBatteryReader::snapshot(c.properties);
        EXPECT_EQ(snapshot.percentage, c.percentage);
        EXPECT_EQ(snapshot.health, c.health);
    }
}

TEST(IntentBatteryReaderTest, AmperageSignAndWattage) {
    // Readings above 32767 are negative 16-bit numbers stored unsigned: 65000 - 65536 = -536.
    // Their sign is then already known, so the flag makes no difference.
    EXPECT_EQ(IntentBatteryReader::signedAmperage(65000, false), -536);
    EXPECT_EQ(IntentBatteryReader::signedAmperage(65000, true), -536);
    // A small positive reading carries no sign of its own, so the flag decides: false turns 1200
    // into -1200. A reading that is already negative is not flipped again.
    EXPECT_EQ(IntentBatteryReader::signedAmperage(1200, false), -1200);
    EXPECT_EQ(IntentBatteryReader::signedAmperage(1200, true), 1200);
    EXPECT_EQ(IntentBatteryReader::signedAmperage(-900, false), -900);
    // 32768 is the first value that wraps, to the lowest 16-bit number.
    EXPECT_EQ(IntentBatteryReader::signedAmperage(32768, true), -32768);

    const auto draining = IntentBatteryReader::snapshot(changed({{"InstantAmperage", 65000}, {"ExternalConnected", false}}));
    // -536 mA times 12000 mV is -6.432 W. IsCharging is still true in these properties, yet
    // neither the sign nor the phase follows it.
    EXPECT_DOUBLE_EQ(draining.wattage, -6.432);
    EXPECT_EQ(draining.phase, "On Battery");
    EXPECT_EQ(draining.cycles, 312);
    EXPECT_DOUBLE_EQ(IntentBatteryReader::snapshot(battery()).wattage, 45.0);
}

TEST(IntentBatteryReaderTest, PhaseFromExternalPowerFullAndCharging) {
    struct Case {
        std::optional<PropertyValue> external, full, charging;
        const char* phase;
    };
    // The order of the checks matters: missing external power wins over the other two flags, and
    // full wins over charging. An empty value removes the key, which counts as false, and so do
    // "yes" and 1, since they are not booleans.
    const Case cases[] = {
        {false, true, true, "On Battery"},
        {std::nullopt, std::nullopt, std::nullopt, "On Battery"},
        {true, true, true, "Fully Charged"},
        {true, false, true, "Charging"},
        {true, false, false, "Plugged In"},
        {true, "yes", 1, "Plugged In"},
    };
    for (const auto& c : cases) {
        const auto snapshot = IntentBatteryReader::snapshot(
            changed({{"ExternalConnected", c.external}, {"FullyCharged", c.full}, {"IsCharging", c.charging}}));
        EXPECT_EQ(snapshot.phase, c.phase);
    }
}

TEST(IntentBatteryReaderTest, TimeRemainingText) {
    // Usable times run from 1 to 5999 minutes; zero, negative, missing and larger values show the
    // placeholder. Below an hour the hours are left out: 59 is "59m", while 60 is "1h 0m" and 125
    // is 2 * 60 + 5, "2h 5m".
    const std::pair<std::optional<std::int64_t>, const char*> cases[] = {
        {0, "Calculating\u2026"}, {1, "1m"},        {59, "59m"},    {60, "1h 0m"},
        {125, "2h 5m"},           {5999, "99h 59m"}, {6000, "Calculating\u2026"},
        {65535, "Calculating\u2026"}, {-5, "Calculating\u2026"}, {std::nullopt, "Calculating\u2026"},
    };
    for (const auto& [minutes, text] : cases) {
        EXPECT_EQ(IntentBatteryReader::timeRemainingText(minutes), text) << minutes.value_or(-1);
    }
    // A floating-point 45.0 is not taken as an integer, so it is treated like a missing time.
    EXPECT_EQ(IntentBatteryReader::snapshot(changed({{"TimeRemaining", 45.0}})).timeRemaining, "Calculating\u2026");
}

TEST(IntentBatteryReaderTest, ReadsTheSmartBatteryEntry) {
    RegistryTree registry;
    EXPECT_FALSE(IntentBatteryReader::readSnapshot(registry));
    // The name has to match in full; an entry that merely begins with it is not the battery.
    registry.add({"AppleSmartBatteryPack", {"IOService"}, {{"AppleRawCurrentCapacity", 1}}, true});
    EXPECT_FALSE(IntentBatteryReader::readSnapshot(registry));
    registry.add({"AppleSmartBattery", {"IOPMPowerSource", "IOService"}, battery(), false});
    EXPECT_FALSE(IntentBatteryReader::readSnapshot(registry)) << "unreadable entry";

    // A fresh tree keeps the unreadable entry of the same name out of this lookup.
    RegistryTree readable;
    readable.add("AppleSmartBattery", battery());
    const auto snapshot = IntentBatteryReader::readSnapshot(readable);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(*snapshot, (IntentBatterySnapshot{80, 87, 312, 45.0, "Charging", "2h 5m"}));
}

}  // namespace
}  // namespace pelmox
