#include <string>

#include "Platform/Logging/Logger.h"
#include "Services/History/LifetimeEnergyStore.h"
#include "Services/History/RecordingFixture.h"
#include "Services/History/SampleStore.h"

namespace pelmox {
namespace {

using test::kNoon;
using test::sampleAt;
using Rows = std::vector<std::vector<std::string>>;

class LifetimeEnergyTest : public test::RecordingFixture {
protected:
    Rows state() {
        return file_->rows(
            "SELECT last_ts, last_total_w, accumulated_wh FROM lifetime_energy_state");
    }
    void insert(double t, double wattage, bool external = false,
                std::optional<double> powerIn = std::nullopt) {
        PowerSample sample = sampleAt(t, wattage);
        sample.externalConnected = external;
        sample.powerInW = powerIn;
        store_->samples().insertPowerSample(sample);
        flush();
    }
};

TEST_F(LifetimeEnergyTest, AdvancesIncrementallyAcrossCalls) {
    insert(100, -10);
    insert(160, -20);
    EXPECT_DOUBLE_EQ(store_->lifetimeEnergy().totalComponentEnergy_Wh(), 0.25);  // 60 s × 15 W
    EXPECT_EQ(state(), (Rows{{"160.0", "20.0", "0.25"}}));

    // Over the pause length: nothing added, but the sample becomes the new starting point.
    insert(560, -12);
    EXPECT_DOUBLE_EQ(store_->lifetimeEnergy().totalComponentEnergy_Wh(), 0.25);
    EXPECT_EQ(state(), (Rows{{"560.0", "12.0", "0.25"}}));

    // Input known: input minus the charging power, 30 - 6 = 24 W, 60 s after 12 W.
    insert(620, 6, true, 30);
    EXPECT_DOUBLE_EQ(store_->lifetimeEnergy().totalComponentEnergy_Wh(), 0.25 + 60 * 18.0 / 3600);

    // External power without an input figure: unknown on both sides of it.
    insert(650, 5, true);
    insert(680, -10);
    const double total = 0.25 + 60 * 18.0 / 3600;
    EXPECT_DOUBLE_EQ(store_->lifetimeEnergy().totalComponentEnergy_Wh(), total);
    insert(710, -20);
    EXPECT_DOUBLE_EQ(store_->lifetimeEnergy().totalComponentEnergy_Wh(), total + 30 * 15.0 / 3600);

    // Nothing new: the same total, and the state stays.
    const Rows before = state();
    EXPECT_DOUBLE_EQ(store_->lifetimeEnergy().totalComponentEnergy_Wh(), total + 30 * 15.0 / 3600);
    EXPECT_EQ(state(), before);
}

TEST_F(LifetimeEnergyTest, TheUnknownConsumptionIsStoredAsMinusOne) {
    insert(100, 5, true);
    store_->lifetimeEnergy().totalComponentEnergy_Wh();
    EXPECT_EQ(state(), (Rows{{"100.0", "-1.0", "0.0"}}));
    insert(130, -10);
    EXPECT_EQ(store_->lifetimeEnergy().totalComponentEnergy_Wh(), 0);
}

TEST_F(LifetimeEnergyTest, TheTotalSurvivesPruning) {
    insert(kNoon, -10);
    insert(kNoon + 30, -10);
    store_->lifetimeEnergy().totalComponentEnergy_Wh();
    ASSERT_EQ(file_->exec("DELETE FROM power_samples"), SQLITE_OK);
    insert(kNoon + 60, -10);
    EXPECT_DOUBLE_EQ(store_->lifetimeEnergy().totalComponentEnergy_Wh(), 2 * 30 * 10.0 / 3600);
}

// Without its stored state the total cannot be advanced safely: summing from the oldest kept
// sample and writing that would lose the energy of every sample pruned before.
TEST_F(LifetimeEnergyTest, AnUnreadableStateGivesZeroAndWritesNothing) {
    ASSERT_EQ(file_->exec("UPDATE lifetime_energy_state SET last_ts = 1000, last_total_w = 10, "
                          "accumulated_wh = 500"),
              SQLITE_OK);
    insert(1030, -10);
    insert(1060, -10);
    ASSERT_EQ(file_->exec("ALTER TABLE lifetime_energy_state RENAME TO kept_state"), SQLITE_OK);
    // The first call meets the change when it steps, the next when it prepares.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        LogCapture capture;
        EXPECT_EQ(store_->lifetimeEnergy().totalComponentEnergy_Wh(), 0);
        EXPECT_EQ(capture.count(LogLevel::error, "totalComponentEnergy load state failed: rc=1"),
                  1u);
        EXPECT_EQ(capture.count(LogLevel::error, "totalComponentEnergy update"), 0u);
    }
    ASSERT_EQ(file_->exec("ALTER TABLE kept_state RENAME TO lifetime_energy_state"), SQLITE_OK);
    EXPECT_EQ(state(), (Rows{{"1000.0", "10.0", "500.0"}}));
    // Once readable again it goes on from where it was.
    EXPECT_DOUBLE_EQ(store_->lifetimeEnergy().totalComponentEnergy_Wh(), 500 + 60 * 10.0 / 3600);
}

TEST_F(LifetimeEnergyTest, AMissingStateRowStartsFromZerosWithoutWriting) {
    ASSERT_EQ(file_->exec("DELETE FROM lifetime_energy_state"), SQLITE_OK);
    insert(100, -10);
    insert(130, -10);
    EXPECT_DOUBLE_EQ(store_->lifetimeEnergy().totalComponentEnergy_Wh(), 30 * 10.0 / 3600);
    EXPECT_TRUE(state().empty());
}

}  // namespace
}  // namespace pelmox
