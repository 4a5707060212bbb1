/*
 * Checks the provider that builds a snapshot from the power sources list alone, with no registry.
 * Each test puts descriptions into a shared fake, fetches, and compares the few fields such a
 * description can fill: percentage, flags, time estimates and timestamp. The provider keeps the
 * same fake throughout, so a change to its list or its failure flag shows in the next fetch.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Platform/Concurrency/VirtualClock.h"
#include "Power/IOPSFallbackProvider.h"
#include "Support/FakePowerSources.h"

namespace pelmox {
namespace {

using Dict = PropertyDictionary;
using test::FakePowerSources;

class IOPSFallbackProviderTest : public ::testing::Test {
protected:
    // Replaces the whole list with one internal battery, so rows of a table do not affect one
    // another.
    std::optional<PowerSnapshot> read(Dict description) {
        sources->sources = {FakePowerSources::battery(std::move(description))};
        return provider.fetchSnapshot();
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<FakePowerSources> sources = std::make_shared<FakePowerSources>();
    // Declared last because its initializer uses the two members above, which must already exist.
    IOPSFallbackProvider provider{sources, clock};
};

TEST_F(IOPSFallbackProviderTest, NeedsAnInternalBatteryDescription) {
    sources->fail = true;
    EXPECT_FALSE(provider.fetchSnapshot()) << "no list";
    sources->fail = false;
    // The fake starts with an empty list, which gives no reading, just as a list that cannot be
    // had.
    EXPECT_FALSE(provider.fetchSnapshot()) << "empty list";
    sources->sources = {std::nullopt, PropertyValue(5), PropertyValue(Dict{}),
                        PropertyValue(Dict{{"Type", "UPS"}, {"Current Capacity", 50}})};
    EXPECT_FALSE(provider.fetchSnapshot()) << "only a UPS";

    // Two batteries are appended behind the unusable entries. The result is 80, neither the 20 of
    // the second nor a mean of the two.
    sources->sources.push_back(FakePowerSources::battery({{"Current Capacity", 80}, {"Max Capacity", 100}}));
    sources->sources.push_back(FakePowerSources::battery({{"Current Capacity", 20}, {"Max Capacity", 100}}));
    auto s = provider.fetchSnapshot();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->iopsPercent, 80) << "the first internal battery only";
}

// The battery counts as installed when both capacity keys exist, whatever their type. On AC it is
// full when it is not charging and the current figure has reached the maximum, with a missing
// current figure taken as 0. On battery power the "Is Charged" flag decides instead, so 100 of 100
// alone is not full.
TEST_F(IOPSFallbackProviderTest, FullTestPercentageAndInstalledFlag) {
    struct Case {
        const char* name;
        Dict description;
        bool external;
        bool full;
        bool installed;
        std::optional<std::int64_t> percent;
    };
    const auto ac = PropertyValue("AC Power");
    // The percentage is current * 100 / maximum, rounded: 3 of 8 is 37.5 and gives 38. A missing
    // maximum counts as 100, but a maximum of 0 gives no percentage, which avoids a division by
    // zero. INT64_MAX of 1 also gives none, because the result would not fit the integer.
    const Case cases[] = {
        {"80 of 100", {{"Current Capacity", 80}, {"Max Capacity", 100}}, false, false, true, 80},
        {"3 of 8 rounds half up", {{"Current Capacity", 3}, {"Max Capacity", 8}}, false, false, true, 38},
        {"no maximum: out of 100", {{"Current Capacity", 80}}, false, false, false, 80},
        {"maximum 0 on AC, not charging", {{"Current Capacity", 0}, {"Max Capacity", 0}, {"Power Source State", ac}}, true, true, true, std::nullopt},
        {"maximum 0, no current, on AC", {{"Max Capacity", 0}, {"Power Source State", ac}}, true, true, false, std::nullopt},
        {"battery power: full only when charged", {{"Current Capacity", 100}, {"Max Capacity", 100}, {"Power Source State", "Battery Power"}}, false, false, true, 100},
        {"battery power, charged", {{"Current Capacity", 40}, {"Is Charged", true}}, false, true, false, 40},
        {"AC, not charging, at maximum", {{"Current Capacity", 100}, {"Max Capacity", 100}, {"Power Source State", ac}}, true, true, true, 100},
        {"AC, charging, at maximum", {{"Current Capacity", 100}, {"Max Capacity", 100}, {"Power Source State", ac}, {"Is Charging", true}}, true, false, true, 100},
        {"AC, not charging, below maximum", {{"Current Capacity", 99}, {"Max Capacity", 100}, {"Power Source State", ac}}, true, false, true, 99},
        {"mistyped values still count as keys", {{"Current Capacity", "80"}, {"Max Capacity", 100.0}}, false, false, true, std::nullopt},
        {"percent too large for an integer", {{"Current Capacity", INT64_MAX}, {"Max Capacity", 1}}, false, false, true, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto s = read(row.description);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->externalConnected, row.external);
        EXPECT_EQ(s->fullyCharged, row.full);
        EXPECT_EQ(s->batteryInstalled, row.installed);
        EXPECT_EQ(s->iopsPercent, row.percent);
    }
}

// The remaining time is the time to full while charging and the time to empty otherwise. The time
// to empty is also reported in its own field in both states, so charging with only "Time to Empty"
// 90 gives no remaining time but still 90 there.
TEST_F(IOPSFallbackProviderTest, TimesFollowTheChargingFlag) {
    struct Case {
        const char* name;
        Dict description;
        std::optional<std::int64_t> remaining;
        std::optional<std::int64_t> toEmpty;
    };
    // Both estimates share one range: 0, -1 and 6000 are rejected, and 5999 is accepted.
    const Case cases[] = {
        {"charging", {{"Is Charging", true}, {"Time to Full Charge", 45}, {"Time to Empty", 0}}, 45, std::nullopt},
        {"charging without estimate", {{"Is Charging", true}, {"Time to Empty", 90}}, std::nullopt, 90},
        {"discharging", {{"Time to Empty", 200}, {"Time to Full Charge", 45}}, 200, 200},
        {"still estimating", {{"Time to Empty", -1}}, std::nullopt, std::nullopt},
        {"out of range", {{"Time to Empty", 6000}}, std::nullopt, std::nullopt},
        {"upper bound", {{"Time to Empty", 5999}}, 5999, 5999},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto s = read(row.description);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->timeRemaining_min, row.remaining);
        EXPECT_EQ(s->avgTimeToEmpty_min, row.toEmpty);
    }
}

// Plain integer fields stay at 0 and optional ones stay empty. A reader of such a snapshot must
// take these zeros as not supplied, not as a measured voltage or capacity.
TEST_F(IOPSFallbackProviderTest, CarriesNothingElectricalOrDescriptive) {
    auto s = read({{"Current Capacity", 55}, {"Max Capacity", 100}, {"Power Source State", "AC Power"},
                   {"Is Charging", true}});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->voltage_mV, 0);
    EXPECT_EQ(s->instantAmperage_mA, 0);
    EXPECT_EQ(s->amperage_mA, 0);
    EXPECT_EQ(s->currentCapacity_mAh, 0);
    EXPECT_EQ(s->maxCapacity_mAh, 0);
    EXPECT_EQ(s->nominalCapacity_mAh, 0);
    EXPECT_EQ(s->designCapacity_mAh, 0);
    EXPECT_EQ(s->cycleCount, 0);
    EXPECT_EQ(s->temperature_cC, 0);
    EXPECT_FALSE(s->connectionType || s->cableType || s->adapterWatts || s->batterySerial);
    EXPECT_FALSE(s->notChargingReason || s->cellVoltages || s->usbPDProfiles || s->systemPowerIn_mW);
    EXPECT_TRUE(s->isCharging);
    EXPECT_EQ(s->timestamp, clock->now());
}

}  // namespace
}  // namespace pelmox
