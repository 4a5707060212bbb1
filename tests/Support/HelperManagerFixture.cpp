/*
 * Builds a helper manager out of fakes and drives it on virtual time. The callbacks handed to the
 * manager read the fixture's own fields when called, so a test can change what they answer after
 * the manager exists. pump() underlies the waiting: it lets work on other threads end in real
 * time, then drains the main queue, and run() and runUntil() call it before the first clock step
 * and after each one. The recorder turns published values into text that tests can compare.
 */
#include "Support/HelperManagerFixture.h"

#include <thread>

#include "Support/Eventually.h"

namespace pelmox::test {

PublishedRecorder::PublishedRecorder(HelperManager& manager) {
    auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    watch(manager.status, "status", [](const HelperStatus& status) { return describe(status); });
    watch(manager.isConnecting, "isConnecting", flag);
    // Optionals are recorded only as "set" or "none", so the events do not tell two different set
    // values apart.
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
    // The callback outlives this call, so it copies the name and the describer. It holds the
    // recorder by plain pointer, so the recorder must not be moved or copied while subscribed.
    subscriptions_.push_back(value.subscribe([this, name, describeValue](const T& current) {
        events_.push_back(name + "=" + describeValue(current));
    }));
}

// Leaves the list empty, so each call returns only the events since the previous one.
std::vector<std::string> PublishedRecorder::take() { return std::exchange(events_, {}); }

void CountedThreads::run(std::function<void()> work) {
    {
        // Counted before the thread exists: a waitUntilIdle() right after run() cannot mistake
        // work that has not started for idleness.
        std::lock_guard lock(counts_->mutex);
        ++counts_->handedOff;
        ++counts_->running;
    }
    std::thread([counts = counts_, work = std::move(work)] {
        // Runs without the mutex, so the work may itself hand off more. The count drops only after
        // it returns, when whatever it posted is already queued.
        work();
        std::lock_guard lock(counts->mutex);
        --counts->running;
        counts->ended.notify_all();
    }).detach();
}

int CountedThreads::handedOff() const {
    std::lock_guard lock(counts_->mutex);
    return counts_->handedOff;
}

bool CountedThreads::waitUntilIdle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(counts_->mutex);
    return counts_->ended.wait_for(lock, limit, [this] { return counts_->running == 0; });
}

HelperManagerTest::HelperManagerTest() { service.clock = clock; }

void HelperManagerTest::TearDown() {
    // Everything the manager started winds down once it is gone: no task is left waiting.
    manager.reset();
    // 200 s in half-second steps is 400 rounds of pumping, where the default 10 ms step would take
    // 20,000.
    run(std::chrono::seconds(200), std::chrono::milliseconds(500));
    EXPECT_EQ(liveDetachedTaskCount(), 0u) << "tasks still suspended after the manager went away";
}

HelperManager::Environment HelperManagerTest::environment() {
    HelperManager::Environment env;
    env.mainQueue = queue;
    env.clock = clock;
    // Settings and notifications go in as plain pointers and the callbacks capture the fixture, so
    // the manager must not outlive it.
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
    opts.launchdOverrideRepair = [this] {
        ++repairs;
        // A failed repair is still counted but leaves the override in place, so the probe goes on
        // reporting it.
        if (repairResult) launchdOverride = false;
        return repairResult;
    };
    opts.overrideRepairThread = offMain;
    opts.teamIdentifier = teamIdentifier;
    return opts;
}

std::shared_ptr<HelperManager> HelperManagerTest::makeManager() {
    manager = HelperManager::create(environment(), options());
    return manager;
}

void HelperManagerTest::pump() {
    // What the manager handed to another thread answers first; a test that never sees it fails on
    // what it checks next. Work handed off while the queue runs is waited for in turn.
    for (int handedOff = -1; handedOff != offMain->handedOff();) {
        // Read before the wait and the drain, so a handoff during either forces another round.
        // With one item out, the count is 1; if draining hands off a second, 2 differs from 1 and
        // the loop repeats, ending once a round adds none.
        handedOff = offMain->handedOff();
        (void)offMain->waitUntilIdle(std::chrono::seconds(60));
        drain(*queue);
    }
}

void HelperManagerTest::run(Duration total, Duration step) {
    pump();
    for (Duration passed = Duration::zero(); passed < total; passed += step) {
        // The last step is cut to fit: 25 ms in steps of 10 moves 10, 10 and 5. A `step` of zero
        // would never end the loop.
        clock->advance(std::min(step, total - passed));
        pump();
    }
}

bool HelperManagerTest::runUntil(const std::function<bool()>& condition, Duration limit) {
    pump();
    const auto step = std::chrono::milliseconds(10);
    for (Duration passed = Duration::zero(); passed < limit; passed += step) {
        if (condition()) return true;
        clock->advance(step);
        pump();
    }
    // Checked once more because the last step may be the one that made it true.
    return condition();
}

std::shared_ptr<TaskOutcome<bool>> HelperManagerTest::start(Task<void> task) {
    auto outcome = std::make_shared<TaskOutcome<bool>>();
    startDetached(std::move(task), [outcome](std::exception_ptr error) {
        outcome->done = true;
        outcome->value = !error;
        outcome->error = error;
    });
    return outcome;
}

void HelperManagerTest::connect() {
    service.status = HelperServiceStatus::enabled;
    if (!manager) makeManager();
    auto enabled = start(manager->enable(false));
    // Waits for the end of the task, not for success, so an exception shows up in the next check
    // instead of using up the time limit.
    ASSERT_TRUE(runUntil([&] { return enabled->done; }));
    ASSERT_FALSE(enabled->error);
    ASSERT_EQ(manager->status.get(), HelperStatus::enabled());
}

}  // namespace pelmox::test
