/*
 * Checks how a battery's maximum capacity is read from the system profiler's property list and how
 * long the figure is kept. The parsing tests call the static search directly. The provider tests
 * drive a full round: work on the main queue starts a query, the fake profiler answers it
 * elsewhere, and the result comes back as main-queue work that a test has to pump. The fake can
 * hold a query halfway, so overlapping calls are tested in a fixed order, and the age of a value
 * follows a virtual clock.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Hardware/PropertyList.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedSystemInfo.h"
#include "Services/Readers/MacOSBatteryHealthProvider.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

std::string report(const std::string& body) {
    return "<plist version=\"1.0\">" + body + "</plist>";
}

// Nests the figure as deep as the search has to go: an array, a section, its items, and the health
// dictionary inside one. The caller passes the whole XML element, so a test can choose the type as
// well as the text.
std::string batterySection(const std::string& capacity) {
    return "<array><dict><key>_items</key><array><dict><key>_name</"
           "key><string>spbattery_information</string>"
           "<key>sppower_battery_health_info</key><dict><key>sppower_battery_cycle_count</"
           "key><integer>87</integer>"
           "<key>sppower_battery_health_maximum_capacity</key>" +
           capacity + "</dict></dict></array></dict></array>";
}

// The figure must be a string of digits with a percent sign, from 0 to 100, with nothing after it.
// Text that fails this ends the search in its own dictionary, even if a deeper one has a good
// figure, but the next elements of an array are still tried. A value that is no string does not
// count as found, so the search goes deeper, and 91 is returned past the number 80.
TEST(BatteryHealthReportTest, FindMaxCapacityReadsTheSystemsFigure) {
    const struct {
        const char* label;
        std::string xml;
        std::optional<std::int64_t> expected;
    } rows[] = {
        {"percent sign", report(batterySection("<string>87%</string>")), 87},
        {"blank before the sign", report(batterySection("<string>100 %</string>")), 100},
        {"zero", report(batterySection("<string>0%</string>")), 0},
        {"a year in the text is no part of the figure",
         report(batterySection("<string>87% (2024)</string>")), std::nullopt},
        {"above 100", report(batterySection("<string>101%</string>")), std::nullopt},
        {"digits beyond 64 bits", report(batterySection("<string>99999999999999999999%</string>")),
         std::nullopt},
        {"no digits, although a deeper dictionary has some",
         report("<dict><key>sppower_battery_health_maximum_capacity</key><string>Normal</string>"
                "<key>nested</key><dict><key>sppower_battery_health_maximum_capacity</"
                "key><string>90%</string>"
                "</dict></dict>"),
         std::nullopt},
        {"a number under the key is passed over",
         report("<dict><key>sppower_battery_health_maximum_capacity</key><integer>80</integer>"
                "<key>nested</key><dict><key>sppower_battery_health_maximum_capacity</"
                "key><string>91%</string>"
                "</dict></dict>"),
         91},
        {"a later array element answers",
         report("<array><dict><key>_name</key><string>charger</string></dict>"
                "<dict><key>sppower_battery_health_maximum_capacity</key><string>76%</string></"
                "dict></array>"),
         76},
        {"an unusable sibling does not stop the search",
         report("<array><dict><key>sppower_battery_health_maximum_capacity</key><string>n/a</"
                "string></dict>"
                "<dict><key>sppower_battery_health_maximum_capacity</key><string>95%</string></"
                "dict></array>"),
         95},
        {"no key anywhere",
         report("<array><dict><key>_name</key><string>x</string></dict></array>"), std::nullopt},
        {"a bare string", report("<string>87%</string>"), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto root = parsePropertyListXml(row.xml);
        // The search needs a parsed root, so a mistake in a row's XML stops the test here and is
        // not taken for a missing figure.
        ASSERT_TRUE(root);
        EXPECT_EQ(MacOSBatteryHealthProvider::findMaxCapacity(*root), row.expected);
    }
}

// A system profiler that answers what the test says, optionally holding each run until the
// test lets it go, and counting runs.
class FakeSystemInfo final : public SystemInfo {
  public:
    OperatingSystemVersion operatingSystemVersion() const override { return {26, 2, 0}; }
    std::optional<std::string> sysctlString(std::string_view) const override { return std::nullopt; }

    SystemProfilerRun runSystemProfiler(const std::vector<std::string>& arguments,
                                        Duration timeout) const override {
        std::unique_lock lock(mutex_);
        // Runs are numbered from 1 in the order they start, and a run may finish once its number
        // is within the allowed count. With one allowed, the first returns and the second waits.
        const int index = ++runs_;
        lastArguments_ = arguments;
        lastTimeout_ = timeout;
        changed_.notify_all();
        // Waiting gives up the lock, so the test can change the answer or the limit meanwhile. The
        // 10 s are real time and let a run end even if the test does not release it.
        changed_.wait_for(lock, 10s, [&] { return index <= allowed_; });
        // Read after the wait, so a held run returns the answer that is set when it is let go.
        return answer_;
    }

    void answer(SystemProfilerRun run) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(run);
    }
    void answerCapacity(const std::string& text) {
        answer({SystemProfilerRun::Outcome::exited, 0,
                report(batterySection("<string>" + text + "</string>")), ""});
    }
    // Runs after the first `count` wait until allowed.
    void allow(int count) {
        std::lock_guard lock(mutex_);
        allowed_ = count;
        changed_.notify_all();
    }
    // Holding sets the limit to the runs begun so far, so the next one is the first to block. The
    // count is taken and its lock released before allow() locks the same mutex, which is not
    // recursive.
    void hold(bool held) { allow(held ? runs() : std::numeric_limits<int>::max()); }
    // Returns once a query has really reached the profiler, which a test needs before it can speak
    // of calls made during a run.
    bool waitForRuns(int count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return runs_ >= count; });
    }
    int runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }
    std::vector<std::string> lastArguments() const {
        std::lock_guard lock(mutex_);
        return lastArguments_;
    }
    Duration lastTimeout() const {
        std::lock_guard lock(mutex_);
        return lastTimeout_;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    SystemProfilerRun answer_;
    // By default no run is held.
    int allowed_ = std::numeric_limits<int>::max();
    mutable int runs_ = 0;
    mutable std::vector<std::string> lastArguments_;
    mutable Duration lastTimeout_{};
};

class MacOSBatteryHealthProviderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // This value is static and outlives every provider, so without the reset one test's figure
        // would carry over into the next.
        MacOSBatteryHealthProvider::cachedMaxCapacityPercent.set(std::nullopt);
        profiler->answerCapacity("87%");
    }

    std::shared_ptr<MacOSBatteryHealthProvider> create() {
        return MacOSBatteryHealthProvider::create(profiler, mainQueue, clock);
    }

    // Runs main-queue work until the query that is running has handed its result back.
    void settle() {
        // The result arrives from outside the main queue, so real time may pass before there is
        // anything to pump. A failure here leaves this helper only, and the calling test goes on.
        ASSERT_TRUE(mainQueue->waitForWork(10s));
        mainQueue->pump();
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<FakeSystemInfo> profiler = std::make_shared<FakeSystemInfo>();
    LogCapture logs;
};

TEST_F(MacOSBatteryHealthProviderTest, FirstRefreshIsQueuedAtCreationAndPublishesTheValue) {
    auto provider = create();
    std::vector<std::optional<std::int64_t>> published;
    auto subscription = provider->maxCapacityPercent.subscribe(
        [&](const auto& value) { published.push_back(value); });
    EXPECT_EQ(profiler->runs(), 0) << "queued on the main queue, not run inline";
    // Runs the refresh queued at creation, which starts the query; settle() then takes in its
    // result.
    mainQueue->pump();
    settle();
    EXPECT_EQ(profiler->runs(), 1);
    EXPECT_EQ(profiler->lastArguments(), (std::vector<std::string>{"SPPowerDataType", "-xml"}));
    EXPECT_GT(profiler->lastTimeout(), Duration::zero()) << "the tool gets a deadline";
    EXPECT_EQ(provider->maxCapacityPercent.get(), 87);
    EXPECT_EQ(MacOSBatteryHealthProvider::cachedMaxCapacityPercent.get(), 87);
    // One entry and no leading empty value: subscribing does not deliver the current value, and
    // the result is published once.
    EXPECT_EQ(published, (std::vector<std::optional<std::int64_t>>{87}));
    EXPECT_FALSE(provider->isRefreshing());
}

TEST_F(MacOSBatteryHealthProviderTest, ValueStaysFreshFor600SecondsOfTheClock) {
    auto provider = create();
    mainQueue->pump();
    settle();
    ASSERT_EQ(profiler->runs(), 1);

    provider->refreshIfStale();
    // At 599 s the value still counts as fresh. One more second makes exactly 600, which is
    // already stale.
    clock->advance(599s);
    provider->refreshIfStale();
    EXPECT_FALSE(provider->isRefreshing());
    EXPECT_EQ(profiler->runs(), 1);

    profiler->answerCapacity("86%");
    clock->advance(1s);
    provider->refreshIfStale();
    EXPECT_TRUE(provider->isRefreshing());
    settle();
    EXPECT_EQ(profiler->runs(), 2);
    EXPECT_EQ(provider->maxCapacityPercent.get(), 86);
    EXPECT_EQ(MacOSBatteryHealthProvider::cachedMaxCapacityPercent.get(), 86);
    EXPECT_FALSE(provider->isRefreshing());

    // That is 900 s after the first query but 300 s after the second, so the age is counted from
    // the latest success.
    clock->advance(300s);
    provider->refreshIfStale();
    EXPECT_FALSE(provider->isRefreshing()) << "fresh again from the second query on";
}

TEST_F(MacOSBatteryHealthProviderTest, CallsWhileAQueryRunsStartNoOther) {
    // The creation query fails, which leaves no value to be fresh, so the next call starts a query
    // without any change of the clock.
    profiler->answer({SystemProfilerRun::Outcome::exited, 1, "", ""});
    auto provider = create();
    mainQueue->pump();
    settle();
    ASSERT_EQ(profiler->runs(), 1);

    profiler->hold(true);
    provider->refreshIfStale();
    // Without this wait the two calls below might come before the second run had begun, and the
    // test would not show that they are ignored during it.
    ASSERT_TRUE(profiler->waitForRuns(2));
    provider->refreshIfStale();
    provider->refreshIfStale();
    EXPECT_EQ(profiler->runs(), 2);
    profiler->hold(false);
    settle();
    EXPECT_EQ(profiler->runs(), 2);
    EXPECT_FALSE(provider->isRefreshing());

    // Failed, and no earlier value: the next call starts a query straight away.
    provider->refreshIfStale();
    settle();
    EXPECT_EQ(profiler->runs(), 3);
    EXPECT_EQ(provider->maxCapacityPercent.get(), std::nullopt);
    // One notice for each of the three failed runs; the ignored calls left none.
    EXPECT_EQ(logs.count(LogLevel::notice, "system_profiler returned no battery health value"), 3u);
}

TEST_F(MacOSBatteryHealthProviderTest, CreationRefreshEndingDoesNotOpenTheDoorToASecondQuery) {
    profiler->answer({SystemProfilerRun::Outcome::exited, 1, "", ""});
    // Stops the creation query in the profiler, so the call below comes while it is still running.
    profiler->allow(0);
    auto provider = create();
    mainQueue->pump();
    ASSERT_TRUE(profiler->waitForRuns(1));
    // The creation query does not block this call, so a second one is started next to it.
    provider->refreshIfStale();
    // Lets the first run finish and keeps the second held, which fixes the order in which the two
    // results arrive.
    profiler->allow(1);
    settle();  // the creation query's empty result
    EXPECT_TRUE(provider->isRefreshing()) << "the query refreshIfStale() started is still running";
    // Must not start a third query: the end of the first one may not clear the mark that belongs
    // to the second.
    provider->refreshIfStale();
    profiler->allow(std::numeric_limits<int>::max());
    settle();
    EXPECT_FALSE(provider->isRefreshing());
    EXPECT_EQ(profiler->runs(), 2);
}

// Unlike a success, a failure does not renew the value's age. After one step of 601 s each of the
// five calls therefore finds it stale and queries again. The first row carries a readable 50%
// along with exit status 1, so the unchanged 87 shows that the status is checked before the
// figure.
TEST_F(MacOSBatteryHealthProviderTest, FailedQueryKeepsTheEarlierValueAndItsAge) {
    auto provider = create();
    mainQueue->pump();
    settle();
    ASSERT_EQ(provider->maxCapacityPercent.get(), 87);

    const struct {
        const char* label;
        SystemProfilerRun run;
        // A running total and not a count per row: the launch failure raises it to 1, and it stays
        // there for the rows after it.
        std::size_t launchLogsSoFar;
    } failures[] = {
        {"exit status 1",
         {SystemProfilerRun::Outcome::exited, 1, report(batterySection("<string>50%</string>")),
          ""},
         0},
        {"launch failure",
         {SystemProfilerRun::Outcome::launchFailed, 0, "", "No such file or directory"},
         1},
        {"deadline passed", {SystemProfilerRun::Outcome::timedOut, 0, "", ""}, 1},
        {"not a property list",
         {SystemProfilerRun::Outcome::exited, 0, "Power:\n  Battery Information:\n", ""},
         1},
        {"no usable figure",
         {SystemProfilerRun::Outcome::exited, 0, report(batterySection("<string>--</string>")), ""},
         1},
    };
    clock->advance(601s);
    std::size_t expectedNotices = 0;
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.label);
        profiler->answer(failure.run);
        provider->refreshIfStale();
        settle();
        ++expectedNotices;
        EXPECT_EQ(provider->maxCapacityPercent.get(), 87);
        EXPECT_EQ(MacOSBatteryHealthProvider::cachedMaxCapacityPercent.get(), 87);
        EXPECT_EQ(logs.count(LogLevel::notice, "system_profiler returned no battery health value"),
                  expectedNotices);
        EXPECT_EQ(
            logs.count(LogLevel::error, "system_profiler launch failed: No such file or directory"),
            failure.launchLogsSoFar);
    }
    // One run at creation and one for each of the five failures.
    EXPECT_EQ(profiler->runs(), 6) << "still stale: every call queried again";
}

// Holds as long as nothing has set the shared provider's platform earlier in the same process.
TEST(MacOSBatteryHealthSharedTest, SharedNeedsItsPlatformFirst) {
    EXPECT_THROW(MacOSBatteryHealthProvider::shared(), std::logic_error);
}

TEST(MacOSBatteryHealthSimulatedTest, SimulatedProfilerReportsFullChargeOverDesignCapacity) {
    test::TempDir dir;
    auto clock = std::make_shared<VirtualClock>();
    auto mac = SimulatedMac::open(dir / "sim", clock);
    SimulatedSystemInfo info(mac);
    // 8283 / 8579 is 96.55%, which gives 97 by rounding to the nearest whole number; cutting off
    // would give 96.
    EXPECT_EQ(MacOSBatteryHealthProvider::queryMaximumCapacityPercent(info), 97)
        << "8283 of 8579 mAh";
    mac->update([](SimulatedMachine& m) { m.battery.nominalCapacity_mAh = 6000; });
    // 6000 / 8579 is 69.94%, rounded to 70. The new capacity shows at once because this call
    // queries directly and does not use the kept value.
    EXPECT_EQ(MacOSBatteryHealthProvider::queryMaximumCapacityPercent(info), 70);
}

}  // namespace
}  // namespace pelmox
