/*
 * Checks when the history is pruned and with what retention. Pruning happens at launch, then at
 * the first hourly check that finds a full day has passed, and the time of the last prune decides
 * whether a request is due. The prune callback records its calls and virtual time replaces
 * waiting, so nothing touches a real database.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "App/Lifecycle/DatabaseMaintenance.h"
#include "Support/LifecycleTestSupport.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

class DatabaseMaintenanceTest : public ::testing::Test {
protected:
    DatabaseMaintenanceTest() {
        DatabaseMaintenance::Environment env;
        env.clock = main.clock;
        env.mainQueue = main.mainQueue;
        env.retentionDays = [] { return 0; };
        env.prune = [this](int retentionDays, int) {
            // Checked at each prune: a retention of 0 is handed on as it is and does not switch
            // the schedule off.
            EXPECT_EQ(retentionDays, 0) << "keep-all still prunes on schedule";
            prunes.push_back(main.clock->now());
        };
        maintenance = std::make_shared<DatabaseMaintenance>(std::move(env));
    }

    test::VirtualMain main;
    std::vector<WallTime> prunes;
    std::shared_ptr<DatabaseMaintenance> maintenance;
};

TEST_F(DatabaseMaintenanceTest, AnAwakeMachinePrunesAtLaunchAndAtTheFirstHourlyCheckADayLater) {
    maintenance->startAtLaunch();
    EXPECT_EQ(maintenance->lastPruneDate(), test::at(10));
    main.advance(1h);
    EXPECT_EQ(prunes.size(), 1u);
    // Together with the first hour this makes 23 h 59 min since 10:00, one minute short of a day.
    // The next minute completes it and the hourly check then prunes.
    main.advance(22h + 59min);
    EXPECT_EQ(prunes.size(), 1u);
    main.advance(1min);
    EXPECT_EQ(prunes, (std::vector<WallTime>{test::at(10), test::at(10) + 24h}));
    main.advance(24h);
    EXPECT_EQ(prunes.size(), 3u);
}

// The setting is a 64-bit number a person may have written anything into: none may prune the
// history to less than it holds by wrapping or by meaning "keep" the other way round.
TEST(DatabaseMaintenanceRetentionTest, TheStoredRetentionIsClampedWhereItIsRead) {
    struct Case {
        std::int64_t stored;
        int pruned;
    };
    // The allowed range is 0 to 36,500 days: below it becomes 0, above it the maximum. 36,500 and
    // 36,501 sit on either side of the upper edge.
    const Case cases[] = {
        {0, 0},
        {-1, 0},
        {1, 1},
        {30, 30},
        {36'500, 36'500},
        {36'501, 36'500},
        {4'294'967'297, 36'500},  // 2^32 + 1: an int of it is 1 day
        {std::numeric_limits<std::int64_t>::max(), 36'500},  // an int of it is -1
        {std::numeric_limits<std::int64_t>::min(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        test::VirtualMain main;
        std::vector<int> pruned;
        DatabaseMaintenance::Environment env;
        env.clock = main.clock;
        env.mainQueue = main.mainQueue;
        // Hands over the full 64-bit value, so the clamping has to come before any narrowing to
        // int.
        env.retentionDays = [&c] { return c.stored; };
        env.prune = [&pruned](int retentionDays, int) { pruned.push_back(retentionDays); };
        auto maintenance = std::make_shared<DatabaseMaintenance>(std::move(env));
        maintenance->startAtLaunch();
        maintenance->invalidateTimer();
        // Exactly one prune, recorded without moving the clock: the one at launch runs inside
        // startAtLaunch().
        EXPECT_EQ(pruned, std::vector<int>{c.pruned});
    }
}

TEST_F(DatabaseMaintenanceTest, AMaintenanceRequestBeforeAnyPruningPrunes) {
    // Without an earlier prune the request is due at once. The second comes 23 h later by the time
    // passed in, which is under a day, so it is skipped.
    maintenance->runDailyDatabaseMaintenanceIfNeeded(main.clock->now());
    maintenance->runDailyDatabaseMaintenanceIfNeeded(main.clock->now() + 23h);
    EXPECT_EQ(prunes.size(), 1u);
}

}  // namespace
}  // namespace pelmox
