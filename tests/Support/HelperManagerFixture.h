#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Logging/Logger.h"
#include "Platform/PowerManagement/ExternalDisplayProbe.h"
#include "Services/HelperClient/HelperManager.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/FakeHelper.h"
#include "Support/TempDir.h"

namespace pelmox::test {

// The end of a task started by a test: whether it ended, its value and its exception.
template <typename T>
struct TaskOutcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    template <typename E>
    std::optional<E> errorAs() const {
        if (!error) return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& caught) {
            return caught;
        } catch (...) {
        }
        return std::nullopt;
    }
};

// Every value the manager publishes, in order, as "name=value".
class PublishedRecorder {
public:
    explicit PublishedRecorder(HelperManager& manager);
    std::vector<std::string> take();

private:
    template <typename T, typename Describe>
    void watch(Published<T>& value, std::string name, Describe describe);

    std::vector<std::string> events_;
    std::vector<Subscription> subscriptions_;
};

class FakeDisplays final : public ExternalDisplayProbe {
public:
    bool hasExternalDisplay() const override { return connected; }
    bool connected = false;
};

class FakeLoginItem final : public LoginItemControl {
public:
    bool isEnabled() const override { return enabled; }
    std::optional<std::string> setEnabled(bool on) override {
        ++setCalls;
        if (failure) return failure;
        enabled = on;
        return std::nullopt;
    }
    bool userDisabled() const override { return disabledByUser; }
    void setUserDisabled(bool disabled) override { disabledByUser = disabled; }

    bool enabled = false;
    bool disabledByUser = false;
    int setCalls = 0;
    std::optional<std::string> failure;
};

// Where the manager runs blocking work (the launchd override repair): each item on a thread of
// its own, as in the application, counted when it is handed off rather than when its thread
// starts, so a test can wait for every answer before it moves the virtual clock on.
class CountedThreads final : public BackgroundExecutor {
public:
    void run(std::function<void()> work) override;
    int handedOff() const;
    // Waits up to `limit` of real time until every item handed off has ended (and posted its
    // answer); true when they have.
    bool waitUntilIdle(std::chrono::milliseconds limit) const;

private:
    struct Counts {
        mutable std::mutex mutex;
        mutable std::condition_variable ended;
        int handedOff = 0;
        int running = 0;
    };
    // Shared with the threads, which may end after the test.
    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

// A helper manager on a virtual clock and a pumped main queue, with a scripted service
// management and a fake helper behind fake links.
class HelperManagerTest : public ::testing::Test {
protected:
    HelperManagerTest();
    void TearDown() override;

    HelperManager::Environment environment();
    HelperManager::Options options();
    std::shared_ptr<HelperManager> makeManager();

    // Runs the main queue until it is idle (nothing moves the clock). Work running off the main
    // thread is waited for first (real time): virtual time never passes while it runs, however
    // slow the machine.
    void pump();
    // Moves the clock by `total` in steps of `step`, running the main queue after each step.
    void run(Duration total, Duration step = std::chrono::milliseconds(10));
    // Runs until `condition` holds or `limit` of virtual time has passed; true when it held.
    bool runUntil(const std::function<bool()>& condition, Duration limit = std::chrono::seconds(120));

    template <typename T>
    std::shared_ptr<TaskOutcome<T>> start(Task<T> task) {
        auto outcome = std::make_shared<TaskOutcome<T>>();
        startDetached<T>(std::move(task), [outcome](std::optional<T> value, std::exception_ptr error) {
            outcome->done = true;
            outcome->value = std::move(value);
            outcome->error = error;
        });
        return outcome;
    }
    std::shared_ptr<TaskOutcome<bool>> start(Task<void> task);

    // Connects a manager through enable(false) with the daemon enabled and the helper answering.
    void connect();

    Duration elapsedSince(MonotonicTime start) const { return clock->monotonicNow() - start; }

    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> queue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<CountedThreads> offMain = std::make_shared<CountedThreads>();
    NotificationCenter notifications;
    FakeService service;
    FakeHelper helper{clock};
    std::shared_ptr<FakeDisplays> displays = std::make_shared<FakeDisplays>();
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    LogCapture logs;

    bool batteryControlAvailable = true;
    std::optional<std::string> codeHash = std::string(64, 'a');
    int loginItemsOpened = 0;
    std::optional<ConflictReport> conflicts;
    std::optional<int> systemLimit;
    std::atomic<bool> launchdOverride{false};
    bool repairResult = false;
    std::atomic<int> repairs{0};
    std::string teamIdentifier = "K4ZQ8TLM2V";

    std::shared_ptr<HelperManager> manager;
};

}  // namespace pelmox::test
