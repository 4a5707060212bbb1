#include <atomic>
#include <string>

#include "Platform/Logging/Logger.h"
#include "Services/History/BatteryEpochStore.h"
#include "Services/History/RecordingFixture.h"

namespace pelmox {
namespace {

using test::at;
using test::kNoon;
using Rows = std::vector<std::vector<std::string>>;

class BatteryEpochTest : public test::RecordingFixture {
protected:
    BatteryEpochTest() {
        // The store only reports; announcing a replacement is its caller's job.
        for (NotificationCenter* center : {&home_.center, &NotificationCenter::shared()}) {
            observers_.push_back(center->addObserver(
                pelmoxBatteryReplaced, [this](const Notification&) { ++replacedPosts_; }));
        }
    }

    Rows epochRows() {
        return file_->rows(
            "SELECT first_seen, serial, baseline_cycle_count, baseline_design_mah, "
            "baseline_nominal_mah, source FROM battery_epoch ORDER BY rowid");
    }

    std::atomic<int> replacedPosts_{0};
    std::vector<Subscription> observers_;
};

TEST_F(BatteryEpochTest, TheNotificationNameIsTheSystemsOwn) {
    EXPECT_STREQ(pelmoxBatteryReplaced, "com.pelmox.app.battery.replaced");
}

TEST_F(BatteryEpochTest, OnlyAChangedSerialOpensAnEpoch) {
    struct Step {
        const char* name;
        std::string serial;
        std::int64_t cycles;
        bool returnsEpoch;
        std::size_t rowsAfter;
    };
    const Step steps[] = {
        {"empty table: initial, not a replacement", "S1", 100, false, 1},
        {"same serial", "S1", 101, false, 1},
        {"cycle count drop alone", "S1", 3, false, 1},
        {"new serial", "S2", 5, true, 2},
        {"new serial again", "S2", 6, false, 2},
        {"back to the first", "S1", 102, true, 3},
    };
    double t = kNoon;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        t += 60;
        const auto epoch = store_->epochs().reconcileBatteryEpoch(step.serial, step.cycles, 5000, 4500, at(t));
        EXPECT_EQ(epoch.has_value(), step.returnsEpoch);
        EXPECT_EQ(epochRows().size(), step.rowsAfter);
        const auto current = store_->epochs().currentBatteryEpoch();
        ASSERT_TRUE(current.has_value());
        EXPECT_EQ(current->serial, step.serial);
        if (!epoch) continue;
        BatteryEpoch expected{current->id,       at(t), step.serial, step.cycles, 5000, 4500,
                              BatteryEpochSource::automatic};
        EXPECT_EQ(*epoch, expected);
        EXPECT_EQ(*current, expected);
    }
    EXPECT_EQ(epochRows().front(),
              (std::vector<std::string>{"1710068460.0", "S1", "100", "5000", "4500", "initial"}));
    EXPECT_EQ(replacedPosts_, 0);
}

TEST_F(BatteryEpochTest, ValuesAreStoredWithinTheTablesChecks) {
    store_->epochs().reconcileBatteryEpoch("S1", 10, 5000, 4800, at(kNoon));
    const auto epoch = store_->epochs().reconcileBatteryEpoch("S2", -3, 0, -7, at(kNoon + 60));
    ASSERT_TRUE(epoch.has_value());
    EXPECT_EQ(epoch->baselineCycleCount, 0);
    EXPECT_FALSE(epoch->baselineDesign_mAh.has_value());
    EXPECT_EQ(epoch->baselineNominal_mAh, 0);
    EXPECT_EQ(epochRows().back(),
              (std::vector<std::string>{"1710068460.0", "S2", "0", "NULL", "0", "auto"}));
    EXPECT_EQ(store_->epochs().currentBatteryEpoch(), epoch);
}

TEST_F(BatteryEpochTest, ForcingAlwaysOpensAManualEpoch) {
    store_->epochs().reconcileBatteryEpoch("S1", 10, 5000, 4800, at(kNoon));
    const auto forced = store_->epochs().forceNewBatteryEpoch(std::string(), 12, std::nullopt, std::nullopt,
                                                     at(kNoon + 60));
    ASSERT_TRUE(forced.has_value());
    EXPECT_EQ(*forced, (BatteryEpoch{forced->id, at(kNoon + 60), std::nullopt, 12, std::nullopt,
                                     std::nullopt, BatteryEpochSource::manual}));
    EXPECT_EQ(epochRows().back(),
              (std::vector<std::string>{"1710068460.0", "NULL", "12", "NULL", "NULL", "manual"}));
    EXPECT_EQ(store_->epochs().currentBatteryEpoch(), forced);

    // A current epoch without a serial never gives way to an automatic one.
    EXPECT_FALSE(store_->epochs().reconcileBatteryEpoch("S2", 13, 5000, 4800, at(kNoon + 120)));
    EXPECT_EQ(epochRows().size(), 2u);

    // Even the same serial again gets its own row when forced.
    EXPECT_TRUE(store_->epochs().forceNewBatteryEpoch("S1", 12, 5000, 4800, at(kNoon + 180)));
    EXPECT_EQ(epochRows().size(), 3u);
    EXPECT_EQ(replacedPosts_, 0);
}

TEST_F(BatteryEpochTest, CurrentIsTheLatestFirstSeenThenTheHigherId) {
    ASSERT_EQ(file_->exec("INSERT INTO battery_epoch (first_seen, serial, source) VALUES "
                          "(300, 'late', 'manual'), (500, 'tie-a', 'auto'), "
                          "(500, 'tie-b', 'strange'), (100, 'early', 'initial')"),
              SQLITE_OK);
    auto current = store_->epochs().currentBatteryEpoch();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->serial, "tie-b");
    EXPECT_EQ(current->id, 3);
    EXPECT_EQ(current->firstSeen, at(500));
    EXPECT_EQ(current->source, BatteryEpochSource::initial);  // unknown text
    EXPECT_FALSE(current->baselineCycleCount.has_value());

    ASSERT_EQ(file_->exec("UPDATE battery_epoch SET source = 'auto' WHERE id = 3"), SQLITE_OK);
    EXPECT_EQ(store_->epochs().currentBatteryEpoch()->source, BatteryEpochSource::automatic);
}

TEST_F(BatteryEpochTest, SerialsAreBoundNotSpliced) {
    const std::string serial = "S1'); DELETE FROM battery_epoch; --";
    store_->epochs().reconcileBatteryEpoch(serial, 1, 5000, 4800, at(kNoon));
    EXPECT_FALSE(store_->epochs().reconcileBatteryEpoch(serial, 1, 5000, 4800, at(kNoon + 60)));
    EXPECT_EQ(store_->epochs().currentBatteryEpoch()->serial, serial);
    EXPECT_EQ(epochRows().size(), 1u);
}

// A read that fails cannot tell an empty table from a full one; an "initial" row written then
// would restart the trends' baselines, so nothing is written.
TEST_F(BatteryEpochTest, AFailedReadInsertsNothing) {
    // An older shape of the table without the id column: the read fails, an insert would not.
    ASSERT_EQ(file_->exec("DROP TABLE battery_epoch; CREATE TABLE battery_epoch ("
                          "epoch_no INTEGER PRIMARY KEY, first_seen REAL NOT NULL, serial TEXT, "
                          "baseline_cycle_count INTEGER, baseline_design_mah INTEGER, "
                          "baseline_nominal_mah INTEGER, source TEXT)"),
              SQLITE_OK);
    // Whether the connection first meets the change when it steps a statement prepared against
    // the old schema or already when it prepares depends on what else ran on it; either way
    // every read reports one failure and writes nothing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        LogCapture capture;
        EXPECT_FALSE(store_->epochs().reconcileBatteryEpoch("S1", 1, 5000, 4800, at(kNoon)).has_value());
        EXPECT_EQ(capture.count(LogLevel::error, "latestBatteryEpoch"), 1u);
        EXPECT_EQ(capture.count(LogLevel::error, "failed: rc=1"), 1u);
        EXPECT_TRUE(epochRows().empty());
    }
    EXPECT_FALSE(store_->epochs().currentBatteryEpoch().has_value());

    // The insert itself works on this shape: forcing still opens one.
    EXPECT_TRUE(store_->epochs().forceNewBatteryEpoch("S1", 1, 5000, 4800, at(kNoon)).has_value());
    EXPECT_EQ(epochRows().size(), 1u);
}

TEST_F(BatteryEpochTest, AFailedInsertReturnsNone) {
    LogCapture capture;
    // A first-seen time past the table's range fails its check.
    EXPECT_FALSE(store_->epochs().forceNewBatteryEpoch("S1", 1, 5000, 4800, at(5e9)).has_value());
    EXPECT_EQ(capture.count(LogLevel::error, "insertBatteryEpoch step failed: rc=19"), 1u);
    EXPECT_TRUE(epochRows().empty());
}

}  // namespace
}  // namespace pelmox
