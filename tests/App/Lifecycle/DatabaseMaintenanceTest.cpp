#include <gtest/gtest.h>

#include <vector>

#include "App/Lifecycle/DatabaseMaintenance.h"
#include "App/Lifecycle/LifecycleTestSupport.h"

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
    main.advance(22h + 59min);
    EXPECT_EQ(prunes.size(), 1u);
    main.advance(1min);
    EXPECT_EQ(prunes, (std::vector<WallTime>{test::at(10), test::at(10) + 24h}));
    main.advance(24h);
    EXPECT_EQ(prunes.size(), 3u);
}

TEST_F(DatabaseMaintenanceTest, AMaintenanceRequestBeforeAnyPruningPrunes) {
    maintenance->runDailyDatabaseMaintenanceIfNeeded(main.clock->now());
    maintenance->runDailyDatabaseMaintenanceIfNeeded(main.clock->now() + 23h);
    EXPECT_EQ(prunes.size(), 1u);
}

}  // namespace
}  // namespace pelmox
