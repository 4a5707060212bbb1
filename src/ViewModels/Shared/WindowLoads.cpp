/*
 * Starts a window's loads: a first round of history and energy with a repeating energy refresh,
 * and a one-time read of the capacity log.
 */
#include "ViewModels/Shared/WindowLoads.h"

#include <array>

#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Services/History/DailyMetricsStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Utilities/RepeatingTicker.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox {

void startEnergyRefresh(RepeatingTicker& ticker, PowerViewModel& viewModel, HistoryTimeScale scale,
                        Duration interval) {
    // The history is preloaded once here; the tick below repeats the two energy loads alone.
    const std::array scales{scale};
    viewModel.preloadHistoricalData(scales);
    viewModel.loadProcessEnergyData(scale);
    viewModel.loadAIEnergyData(scale);
    // The tick holds the view model weakly: once it is gone, a tick does nothing.
    ticker.start(interval, [model = &viewModel, alive = viewModel.lifetimeToken(), scale] {
        if (!alive.lock()) return;
        model->loadProcessEnergyData(scale);
        model->loadAIEnergyData(scale);
    });
}

void loadCapacityLogInBackground(const PowerViewModel& viewModel, BackgroundExecutor* background,
                                 std::shared_ptr<MainQueue> mainQueue,
                                 std::function<void(std::vector<CapacityLogEntry>)> deliver) {
    // The query shares ownership of the database, so a read still running does not depend on the
    // view model being alive.
    const std::shared_ptr<PelmoxDatabase> database = viewModel.database();
    if (!database) return;
    auto query = [database, deliver = std::move(deliver), queue = std::move(mainQueue)]() mutable {
        auto log = database->dailyMetrics().queryCapacityLog();
        // The result goes through the queue even when the query runs inline, so deliver has one
        // path in both cases.
        queue->post([deliver, log = std::move(log)]() mutable { deliver(std::move(log)); });
    };
    if (background) {
        background->run(std::move(query));
    } else {
        // With no executor the read blocks the caller until the log is there.
        query();
    }
}

}  // namespace pelmox
