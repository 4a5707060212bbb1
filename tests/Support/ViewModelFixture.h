#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Models/Power/PowerState.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Attribution/CPUPackagePowerSink.h"
#include "Services/Attribution/RecentEnergyHistorySource.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/ScopedTimeZone.h"
#include "Support/TempDir.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox::test {

// Stands in for the top-process sampler: keeps every value handed over.
class RecordingCPUSink final : public CPUPackagePowerSink {
  public:
    void updateCPUPackageWatts(std::optional<double> watts) override { values.push_back(watts); }
    std::vector<std::optional<double>> values;
};

// Stands in for an energy tracker's in-memory tail.
class FakeRecentEnergy final : public RecentEnergyHistorySource {
  public:
    EnergySeries recentHistory() const override {
        std::lock_guard lock(mutex);
        return series;
    }
    void set(EnergySeries value) {
        std::lock_guard lock(mutex);
        series = std::move(value);
    }

  private:
    mutable std::mutex mutex;
    EnergySeries series;
};

// A view model on a virtual clock and a pumped main queue, with its background steps held
// until the test runs them, a settings manager of its own and a UTC calendar.
class ViewModelFixture : public ::testing::Test {
  protected:
    ViewModelFixture();

    // 2026-01-01T00:00:00Z plus `seconds`.
    static WallTime at(double seconds);
    // A draining reading at `time` with `watts` battery power and 80 % charge.
    static PowerState reading(WallTime time, double watts = -8);

    // Runs the held background steps (and any they queue), then the main-queue work they posted.
    void finishLoads();
    std::size_t heldSteps() const { return held_.size(); }
    void makeViewModel();

    ScopedTimeZone utc{"UTC"};
    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    NotificationCenter notifications;
    std::shared_ptr<RecordingCPUSink> cpuSink = std::make_shared<RecordingCPUSink>();
    std::shared_ptr<FakeRecentEnergy> processTail = std::make_shared<FakeRecentEnergy>();
    std::shared_ptr<FakeRecentEnergy> agentTail = std::make_shared<FakeRecentEnergy>();
    std::unique_ptr<PowerViewModel> viewModel;

  private:
    std::deque<std::function<void()>> held_;
};

}  // namespace pelmox::test
