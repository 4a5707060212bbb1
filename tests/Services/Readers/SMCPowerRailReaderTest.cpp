/*
 * Exercises SMCPowerRailReader against a simulated SMC whose keys are kept in a temporary
 * directory. Tests that need particular keys edit the store before they build a reader, because
 * the reader settles which keys it will use while it is constructed. Each sample then turns the
 * usable keys into optional watt values, and the connection's call list and the captured log show
 * what was read and reported. The last test attaches the rails to a SimulatedMac instead, so that
 * a change to the machine shows up in the next sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedPowerRails.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Services/Readers/SMCPowerRailReader.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using Rail = std::optional<double> SystemPowerRails::*;

class SMCPowerRailReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        smc = std::make_shared<SimulatedSmcConnection>(dir.path(), SmcKeySet::newer);
    }

    // Changes the same directory and key set that smc was built on, so the connection sees the
    // edit. An ASSERT in a helper returns from the helper alone: a failed update marks the test as
    // failed, but the test body carries on.
    void editStore(const std::function<void(SimulatedSmcStore&)>& change) {
        ASSERT_EQ(SimulatedSmcStore::update(dir.path(), SmcKeySet::newer,
                                            [&](SimulatedSmcStore& store) {
                                                change(store);
                                                return true;
                                            }),
                  std::nullopt);
    }

    void setRail(const std::string& key, float watts) {
        editStore([&](SimulatedSmcStore& store) {
            store.setKey(key, SimulatedSmcStore::floatKey(watts));
        });
    }

    // Filters on the read command, so other calls that name the same key are not counted.
    int readsOf(std::string_view key) const {
        int reads = 0;
        for (const auto& call : smc->calls()) {
            if (call.input.data8 == SmcCommand::readKey && smcFourCharText(call.input.key) == key)
                ++reads;
        }
        return reads;
    }

    // Declared before smc so that the directory outlives the connection, as members are destroyed
    // in reverse order.
    test::TempDir dir;
    std::shared_ptr<SimulatedSmcConnection> smc;
    // Capturing starts with the fixture, before a test body can build a reader, so the lines
    // logged during construction are included.
    LogCapture logs;
};

TEST_F(SMCPowerRailReaderTest, ReadingsAreRoundedClampedAndBounded) {
    // The pointer to member lets one loop check a different rail in each row.
    struct Row {
        const char* key;
        float stored;
        Rail field;
        std::optional<double> expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // PPBR loses its sign, and the bound applies to its magnitude, so -400.01 is absent. A
    // negative PSTR becomes 0 instead. The bound itself is allowed: 400.0 stays while 400.01 is
    // dropped. 7.445F is held as roughly 7.4450002, which is why it rounds up to 7.45.
    const Row rows[] = {
        {"PPBR", -12.5F, &SystemPowerRails::batteryWatts, 12.5},
        {"PPBR", 31.204F, &SystemPowerRails::batteryWatts, 31.2},
        {"PPBR", -400.01F, &SystemPowerRails::batteryWatts, std::nullopt},
        {"PSTR", -0.2F, &SystemPowerRails::systemTotalWatts, 0.0},
        {"PSTR", 7.4567F, &SystemPowerRails::systemTotalWatts, 7.46},
        {"PSTR", 7.445F, &SystemPowerRails::systemTotalWatts, 7.45},
        {"PDTR", 400.0F, &SystemPowerRails::dcInWatts, 400.0},
        {"PDTR", 400.01F, &SystemPowerRails::dcInWatts, std::nullopt},
        {"PU1R", nan, &SystemPowerRails::thunderboltLeftWatts, std::nullopt},
        {"PU2R", inf, &SystemPowerRails::thunderboltRightWatts, std::nullopt},
        {"PDBR", -0.004F, &SystemPowerRails::pdBrightnessWatts, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " = " + std::to_string(row.stored));
        setRail(row.key, row.stored);
        SMCPowerRailReader reader(smc);
        const auto rails = reader.sample();
        // A rejected value empties its own field only. The sample as a whole would be nullopt only
        // if every rail were absent.
        ASSERT_TRUE(rails);
        const auto value = (*rails).*row.field;
        EXPECT_EQ(value.has_value(), row.expected.has_value());
        // A mismatch in presence is already reported above; this guard keeps an empty optional
        // from being dereferenced.
        if (value && row.expected) {
            EXPECT_NEAR(*value, *row.expected, 1e-9);
            // The comparison above cannot tell -0.0 from 0.0, so the sign bit is checked
            // separately. The rows with -0.2 and -0.004 depend on this.
            EXPECT_FALSE(std::signbit(*value)) << "no negative zero either";
        }
    }
}

TEST_F(SMCPowerRailReaderTest, ControllerWithoutRailKeysLeavesTheReaderUnavailable) {
    editStore([](SimulatedSmcStore& store) {
        for (const char* key : SMCPowerRailReader::allKeys) store.removeKey(key);
    });
    SMCPowerRailReader reader(smc);
    EXPECT_FALSE(reader.isAvailable());
    EXPECT_EQ(reader.sample(), std::nullopt);
    EXPECT_EQ(logs.count(LogLevel::notice, "init: available power-rail keys = "), 1u);
    // Runs after sample(), so a further message in this category, whether from construction or
    // from sampling, would fail the test.
    for (const auto& entry : logs.entries()) {
        if (entry.category == "SMCPowerRail") {
            EXPECT_EQ(entry.message, "init: available power-rail keys = ");
        }
    }
}

TEST_F(SMCPowerRailReaderTest, KeysThatAreNotFourByteFloatsAreNeverRead) {
    // Each key drops out for a different reason: PDBR has four bytes but the wrong type, PU1R has
    // the right type but eight bytes, and PU2R does not exist.
    editStore([](SimulatedSmcStore& store) {
        store.setKey("PDBR", {"ui32", {1, 0, 0, 0}, false});
        store.setKey("PU1R", {"flt ", {0, 0, 0x80, 0x3F, 0, 0, 0, 0}, false});
        store.removeKey("PU2R");
    });
    SMCPowerRailReader reader(smc);
    EXPECT_EQ(reader.availableKeys(), (std::set<std::string>{"PDTR", "PPBR", "PSTR"}));
    EXPECT_EQ(logs.count(LogLevel::notice, "init: available power-rail keys = PDTR,PPBR,PSTR"), 1u);
    const auto rails = reader.sample();
    ASSERT_TRUE(rails);
    EXPECT_FALSE(rails->pdBrightnessWatts);
    EXPECT_FALSE(rails->thunderboltLeftWatts);
    EXPECT_FALSE(rails->thunderboltRightWatts);
    // Empty fields alone could also come from reading a value and discarding it; the call list
    // shows that no read was made.
    EXPECT_EQ(readsOf("PDBR") + readsOf("PU1R") + readsOf("PU2R"), 0);
    // One read after one sample also shows that construction does not read the value.
    EXPECT_EQ(readsOf("PSTR"), 1);

    // Keys found missing at creation stay missing, even when they appear later.
    setRail("PU2R", 3.0F);
    EXPECT_FALSE(reader.sample()->thunderboltRightWatts);
}

TEST_F(SMCPowerRailReaderTest, OnlySystemTotalAvailableFillsOnlyThatField) {
    editStore([](SimulatedSmcStore& store) {
        for (const char* key : {"PPBR", "PDTR", "PU1R", "PU2R", "PDBR"}) store.removeKey(key);
        store.setKey("PSTR", SimulatedSmcStore::floatKey(9.5F));
    });
    SMCPowerRailReader reader(smc);
    // Comparing the whole struct checks that the other five fields stay empty, not just that this
    // one is filled.
    SystemPowerRails expected;
    expected.systemTotalWatts = 9.5;
    EXPECT_EQ(reader.sample(), expected);
}

TEST_F(SMCPowerRailReaderTest, FailedCallsMakeARailAbsentForThatTickOnly) {
    SMCPowerRailReader reader(smc);
    ASSERT_EQ(reader.availableKeys().size(), 6u);
    // Set after construction, so the failure hits the first read of the sample and not the search
    // for keys.
    smc->failNextCalls(IOReturnCode::error, 1);
    const auto first = reader.sample();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->systemTotalWatts) << "PSTR is read first";
    EXPECT_TRUE(first->batteryWatts);

    const auto second = reader.sample();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->systemTotalWatts);

    // Six failures cover six keys only while a sample makes a single call for each; a retry would
    // get through and fill a rail.
    smc->failNextCalls(IOReturnCode::notOpen, 6);
    EXPECT_EQ(reader.sample(), std::nullopt) << "all six absent";
}

TEST_F(SMCPowerRailReaderTest, NoServiceOrRefusedOpenDisablesRails) {
    smc->setServiceAvailable(false);
    {
        SMCPowerRailReader reader(smc);
        EXPECT_FALSE(reader.isAvailable());
        EXPECT_EQ(reader.sample(), std::nullopt);
    }
    smc->setServiceAvailable(true);
    // The second case has a service but refuses to open it. Both cases must log the same notice,
    // hence the count of two below.
    smc->setOpenStatus(IOReturnCode::notOpen);
    {
        SMCPowerRailReader reader(smc);
        EXPECT_FALSE(reader.isAvailable());
    }
    EXPECT_EQ(logs.count(LogLevel::notice,
                         "init: AppleSMC connection unavailable \u2014 power rails disabled"),
              2u);
    EXPECT_TRUE(smc->calls().empty());
}

TEST_F(SMCPowerRailReaderTest, ConnectionIsClosedWhenTheReaderGoes) {
    {
        SMCPowerRailReader reader(smc);
        EXPECT_EQ(smc->opens(), 1);
        EXPECT_EQ(smc->closes(), 0);
    }
    // The fixture still holds smc here, so the close comes from the reader's destructor and not
    // from the end of the connection.
    EXPECT_EQ(smc->closes(), 1);
}

TEST_F(SMCPowerRailReaderTest, RailsOfTheSimulatedMacFollowItsAdapterAndLoad) {
    auto clock = std::make_shared<VirtualClock>();
    auto mac = SimulatedMac::open(dir.path(), clock);
    SimulatedPowerRails::attach(*smc, mac);
    SMCPowerRailReader reader(smc);

    const auto charging = reader.sample();
    ASSERT_TRUE(charging);
    EXPECT_EQ(charging->systemTotalWatts, 14.0);
    ASSERT_TRUE(charging->dcInWatts && charging->batteryWatts);
    EXPECT_GT(*charging->batteryWatts, 20.0);
    // With more than 20 W going into the battery, this puts the adapter rail above 30 W, and the
    // next check caps it at 96 W.
    EXPECT_GT(*charging->dcInWatts, *charging->batteryWatts + 10.0)
        << "the adapter feeds the load and the battery";
    EXPECT_LE(*charging->dcInWatts, 96.0);

    // The same reader is kept, so the samples below show that values are read afresh. A load of
    // 500 W exceeds the 400 W limit and must empty the system total without touching the other
    // rails.
    mac->update([](SimulatedMachine& m) {
        m.adapter.connected = false;
        m.loadWatts = 500;
    });
    const auto onBattery = reader.sample();
    ASSERT_TRUE(onBattery);
    EXPECT_EQ(onBattery->dcInWatts, 0.0);
    EXPECT_FALSE(onBattery->systemTotalWatts) << "500 W lies beyond the plausible bound";
    EXPECT_TRUE(onBattery->batteryWatts) << "other rails still read";

    // The adapter is still disconnected from the previous update, so the battery alone supplies
    // the 20 W.
    mac->update([](SimulatedMachine& m) { m.loadWatts = 20; });
    const auto light = reader.sample();
    ASSERT_TRUE(light && light->batteryWatts);
    EXPECT_NEAR(*light->batteryWatts, 20.0, 0.5)
        << "the battery carries the load, its sign dropped";
    EXPECT_TRUE(light->pdBrightnessWatts) << "the backlight keeps its stored value";
}

}  // namespace
}  // namespace pelmox
