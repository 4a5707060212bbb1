/*
 * Puts a HelperManager under a test's full control by feeding it fakes, a hand-moved clock and a
 * queue that the test empties itself. The callbacks from environment() and options() read the
 * fixture's fields when called, so a test can change a condition while the manager lives. Nothing
 * advances on its own: run() and runUntil() alternate a clock step with pump(), which lets work
 * off the main thread answer before the queue is drained. TearDown() drops the manager and winds
 * the clock on to prove that no detached task stays suspended. PublishedRecorder turns changes of
 * the manager's published values into name=value strings in the order they arrive.
 */
#include "Services/HelperClient/HelperManagerFixture.h"

#include <atomic>

#include "Support/Eventually.h"

namespace pelmox::test {

PublishedRecorder::PublishedRecorder(HelperManager& manager) {
    auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    watch(manager.status, "status", [](const HelperStatus& status) { return describe(status); });
    watch(manager.isConnecting, "isConnecting", flag);
    watch(manager.helperState, "helperState",
          [](const std::optional<HelperState>& state) { return std::string(state ? "set" : "none"); });
    watch(manager.capabilities, "capabilities",
          [](const std::optional<HelperCapabilities>& caps) { return std::string(caps ? "set" : "none"); });
    watch(manager.helperOutdated, "helperOutdated", flag);
    watch(manager.staleHelperPhase, "staleHelperPhase", [](StaleHelperPhase phase) { return describe(phase); });
    watch(manager.requiresFullBTMReset, "requiresFullBTMReset", flag);
    watch(manager.launchdOverrideDetected, "launchdOverrideDetected", flag);
    watch(manager.bundleNotInstalledDetected, "bundleNotInstalledDetected", flag);
    watch(manager.rawDaemonStatus, "rawDaemonStatus", [](HelperServiceStatus status) { return describe(status); });
}

template <typename T, typename Describe>
void PublishedRecorder::watch(Published<T>& value, std::string name, Describe describeValue) {
    // The callback holds this, so the recorder must stay at its address for as long as the
    // subscription can fire.
    subscriptions_.push_back(value.subscribe([this, name, describeValue](const T& current) {
        events_.push_back(name + "=" + describeValue(current));
    }));
}

// The exchange leaves the list empty, so each call returns just the events since the call before.
std::vector<std::string> PublishedRecorder::take() { return std::exchange(events_, {}); }

HelperManagerTest::HelperManagerTest() { service.clock = clock; }

void HelperManagerTest::TearDown() {
    // Everything the manager started winds down once it is gone: no task is left waiting.
    manager.reset();
    // 200 s in steps of 500 ms gives 400 rounds of advancing and pumping.
    run(std::chrono::seconds(200), std::chrono::milliseconds(500));
    EXPECT_EQ(liveDetachedTaskCount(), 0u) << "tasks still suspended after the manager went away";
}

HelperManager::Environment HelperManagerTest::environment() {
    HelperManager::Environment env;
    env.mainQueue = managerQueue;
    env.clock = clock;
    env.settings = &settings;
    env.notifications = &notifications;
    env.makeConnection = [this] { return helper.makeLink(); };
    env.batteryControlAvailable = [this] { return batteryControlAvailable; };
    env.currentBundleCDHash = [this] { return codeHash; };
    env.openLoginItemsSettings = [this] { ++loginItemsOpened; };
    env.displays = displays;
    env.loginItem = loginItem;
    return env;
}

HelperManager::Options HelperManagerTest::options() {
    HelperManager::Options opts;
    opts.conflictProbe = [this] { return conflicts; };
    opts.macOSChargeLimitProbe = [this] { return systemLimit; };
    opts.serviceFactory = [this] { return service.makeController(); };
    opts.launchdOverrideProbe = [this] { return launchdOverride.load(); };
    // The count goes up before the result is known, because pump() waits until as many answers
    // were posted as repairs were started. The override is lifted only when the repair is set to
    // succeed.
    opts.launchdOverrideRepair = [this] {
        ++offMainStarted;
        ++repairs;
        if (repairResult) launchdOverride = false;
        return repairResult;
    };
    opts.teamIdentifier = teamIdentifier;
    return opts;
}

std::shared_ptr<HelperManager> HelperManagerTest::makeManager() {
    manager = HelperManager::create(environment(), options());
    return manager;
}

void HelperManagerTest::pump() {
    // What the manager ran off the main thread answers first; a test that never sees it fails on
    // what it checks next.
    (void)eventually([this] { return managerQueue->offMainPosts.load() >= offMainStarted.load(); },
                     std::chrono::seconds(60), [this] { queue->waitForWork(std::chrono::milliseconds(100)); });
    drain(*queue);
}

// Pumps first, so that work already queued can set its timers before time moves. The last step is
// cut to fit: 1200 ms in steps of 500 ms advances by 500, 500 and 200. The step must be above zero
// or the loop never ends.
void HelperManagerTest::run(Duration total, Duration step) {
    pump();
    for (Duration passed = Duration::zero(); passed < total; passed += step) {
        clock->advance(std::min(step, total - passed));
        pump();
    }
}

// Checks before each step of 10 ms and once more after the last. Steps are not cut, so a limit of
// 25 ms can advance 30 ms.
bool HelperManagerTest::runUntil(const std::function<bool()>& condition, Duration limit) {
    pump();
    const auto step = std::chrono::milliseconds(10);
    for (Duration passed = Duration::zero(); passed < limit; passed += step) {
        if (condition()) return true;
        clock->advance(step);
        pump();
    }
    return condition();
}

// The callback shares the outcome, so the task may end after the test let go of it. An outcome
// means something only once done is set; value is then true when no exception was thrown.
std::shared_ptr<TaskOutcome<bool>> HelperManagerTest::start(Task<void> task) {
    auto outcome = std::make_shared<TaskOutcome<bool>>();
    startDetached(std::move(task), [outcome](std::exception_ptr error) {
        outcome->done = true;
        outcome->value = !error;
        outcome->error = error;
    });
    return outcome;
}

// A failed ASSERT leaves connect() only, and the calling test runs on unless it checks for the
// failure.
void HelperManagerTest::connect() {
    service.status = HelperServiceStatus::enabled;
    if (!manager) makeManager();
    auto enabled = start(manager->enable(false));
    ASSERT_TRUE(runUntil([&] { return enabled->done; }));
    ASSERT_FALSE(enabled->error);
    ASSERT_EQ(manager->status.get(), HelperStatus::enabled());
}

}  // namespace pelmox::test
