/*
 * Checks which component power readings are accepted and how much of a reading may be trusted. A
 * table runs samples through the validator and compares the grade, the reason text and whether the
 * value survives. The other tests cover the sums a sample offers with and without live CPU
 * counters, the optional system rails, and the raw strings of connection and cable types. The
 * helper that builds samples serves both the validator table and the accessor test.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "Models/Devices/ConnectionType.h"
#include "Models/Power/ComponentPowerValidator.h"

namespace pelmox {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A missing consumption means there is no whole-system figure to compare with. A missing reason is
// expected only for a measured result.
struct ValidationCase {
    const char* name;
    std::optional<ComponentPower> sample;
    std::optional<double> consumption;
    HistoricalValueQuality quality;
    std::optional<std::string> reason;
};

// Arguments follow the field order of ComponentPower. The flag defaults to true; false marks the
// CPU and DRAM counters as stalled.
ComponentPower watts(double e, double p, double g, double a, double d, bool cpu = true) {
    return ComponentPower{e, p, g, a, d, cpu};
}

// These texts are compared word for word with rejectionReason, so rewording one in the validator
// breaks the table.
const char* const unavailable = "IOReport component telemetry unavailable";
const char* const nonFinite = "non-finite or negative component rail";
const char* const bounds = "component aggregate exceeds physical rail bounds";
const char* const system = "component aggregate exceeds whole-system consumption";
const char* const stalled = "CPU and DRAM energy counters stalled";

TEST(ComponentPowerValidatorTest, RulesInOrder) {
    using Q = HistoricalValueQuality;
    // The first broken rule decides the reason: a negative rail is reported even when a bound is
    // also broken, and a broken bound is reported even when the counters are stalled. Limits are
    // inclusive: 30 + 60 + 40 + 0 + 20 = 150 W passes, but 150.5 W fails although every rail is
    // within its own limit. A 5 W system still allows 10 W of components. Consumption of 0.5 W,
    // NaN or infinity skips that comparison, so 30 W passes. Negative zero equals zero and is not
    // negative.
    const ValidationCase cases[] = {
        {"absent sample", std::nullopt, 50.0, Q::unavailable, unavailable},
        {"every bound met exactly", watts(30, 60, 40, 0, 20), std::nullopt, Q::measured, std::nullopt},
        {"total 150.5 over", watts(30, 60, 40.5, 0, 20), std::nullopt, Q::rejected, bounds},
        {"ecpu over", watts(30.01, 0, 0, 0, 0), std::nullopt, Q::rejected, bounds},
        {"pcpu over", watts(0, 60.01, 0, 0, 0), std::nullopt, Q::rejected, bounds},
        {"gpu over", watts(0, 0, 90.01, 0, 0), std::nullopt, Q::rejected, bounds},
        {"ane over", watts(0, 0, 0, 20.01, 0), std::nullopt, Q::rejected, bounds},
        {"dram over", watts(0, 0, 0, 0, 35.01), std::nullopt, Q::rejected, bounds},
        {"negative first, with a bound also broken", watts(-0.1, 61, 0, 0, 0), std::nullopt, Q::rejected, nonFinite},
        {"NaN last", watts(1, 1, 1, 1, nan), std::nullopt, Q::rejected, nonFinite},
        {"infinite gpu", watts(1, 1, inf, 1, 1), std::nullopt, Q::rejected, nonFinite},
        {"negative zero passes", watts(-0.0, 1, 1, 1, 1), std::nullopt, Q::measured, std::nullopt},
        {"5 W system: 10 W floor met", watts(2, 2, 2, 2, 2), 5.0, Q::measured, std::nullopt},
        {"5 W system: 10.01 W over", watts(2, 2, 2, 2, 2.01), 5.0, Q::rejected, system},
        {"20 W system: 27 W met", watts(10, 10, 5, 0, 2), 20.0, Q::measured, std::nullopt},
        {"20 W system: 27.5 W over", watts(10, 10, 5.5, 0, 2), 20.0, Q::rejected, system},
        {"0.5 W system skips the check", watts(10, 10, 10, 0, 0), 0.5, Q::measured, std::nullopt},
        {"NaN system skips the check", watts(10, 10, 10, 0, 0), nan, Q::measured, std::nullopt},
        {"infinite system skips the check", watts(10, 10, 10, 0, 0), inf, Q::measured, std::nullopt},
        {"stalled counters keep the value", watts(1, 1, 1, 1, 1, false), 20.0, Q::unavailable, stalled},
        {"stalled and over bounds", watts(31, 1, 1, 1, 1, false), std::nullopt, Q::rejected, bounds},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto result = ComponentPowerValidator::validate(row.sample, row.consumption);
        // Comparing the raw strings makes a failure print the grade as text.
        EXPECT_EQ(rawValue(result.quality), rawValue(row.quality));
        EXPECT_EQ(result.rejectionReason, row.reason);
        // Only rejection discards a present sample. Stalled counters also grade as unavailable,
        // like an absent sample, but the value is kept, so quality alone does not tell whether
        // there is a value.
        const bool keepsValue = row.quality != Q::rejected && row.sample.has_value();
        EXPECT_EQ(result.value.has_value(), keepsValue);
        // EXPECT does not stop the test, so this guard keeps an absent sample from being
        // dereferenced.
        if (keepsValue) {
            EXPECT_EQ(*result.value, *row.sample);
        }
    }
}

// With the flag false, each measured figure that depends on the CPU or DRAM counters is nullopt,
// including the total. totalWatts ignores the flag and still adds up 1 + 2 + 3 + 4 + 5 = 15.
TEST(ComponentPowerTest, MeasuredAccessorsFollowTheFlag) {
    const auto sample = watts(1, 2, 3, 4, 5);
    EXPECT_EQ(sample.totalWatts(), 15);
    EXPECT_EQ(sample.measuredCPUWatts(), 3);
    EXPECT_EQ(sample.measuredTotalWatts(), 15);
    const auto stalledSample = watts(1, 2, 3, 4, 5, false);
    EXPECT_EQ(stalledSample.totalWatts(), 15);
    EXPECT_EQ(stalledSample.measuredECPUWatts(), std::nullopt);
    EXPECT_EQ(stalledSample.measuredPCPUWatts(), std::nullopt);
    EXPECT_EQ(stalledSample.measuredDRAMWatts(), std::nullopt);
    EXPECT_EQ(stalledSample.measuredCPUWatts(), std::nullopt);
    EXPECT_EQ(stalledSample.measuredTotalWatts(), std::nullopt);
}

// One set rail is enough to make the struct non-empty, but the battery rail is not a consumer and
// adds nothing to the breakout sum. Unset rails count as 0, so 2.5 + 1.5 gives 4.
TEST(SystemPowerRailsTest, EmptinessAndBreakoutConsumers) {
    SystemPowerRails rails;
    EXPECT_TRUE(rails.isEmpty());
    rails.batteryWatts = 12;
    EXPECT_FALSE(rails.isEmpty());
    EXPECT_EQ(rails.breakoutConsumerWatts(), 0);
    rails.thunderboltLeftWatts = 2.5;
    rails.pdBrightnessWatts = 1.5;
    EXPECT_EQ(rails.breakoutConsumerWatts(), 4);
}

TEST(ConnectionTypeTest, RawValuesRoundTripAndNothingElseParses) {
    for (auto type : {ConnectionType::magsafe3, ConnectionType::thunderbolt5, ConnectionType::thunderbolt4,
                      ConnectionType::thunderbolt3, ConnectionType::usbCPD, ConnectionType::usbC,
                      ConnectionType::unknown}) {
        SCOPED_TRACE(rawValue(type));
        EXPECT_EQ(connectionTypeFromRawValue(rawValue(type)), type);
    }
    // The raw value of unknown is "External", which is why the string "unknown" fails to parse
    // below.
    EXPECT_EQ(rawValue(ConnectionType::unknown), "External");
    EXPECT_EQ(sfSymbol(ConnectionType::magsafe3), "circle.circle.fill");
    EXPECT_EQ(connectionTypeFromRawValue("usb-c"), std::nullopt);
    EXPECT_EQ(connectionTypeFromRawValue("unknown"), std::nullopt);
    // Cable types round trip in the same way, and the lower-case enumerator name "passive" is not
    // a raw value either.
    for (auto cable : {CableType::active, CableType::passive, CableType::optical, CableType::magsafe}) {
        EXPECT_EQ(cableTypeFromRawValue(rawValue(cable)), cable);
    }
    EXPECT_EQ(cableTypeFromRawValue("passive"), std::nullopt);
}

}  // namespace
}  // namespace pelmox
