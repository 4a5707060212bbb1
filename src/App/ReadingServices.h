#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "App/Wiring/PollingState.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Services/Attribution/EnergyAttribution.h"

namespace pelmox {

struct AppContext;
struct ChargeLimitServices;
class CarbonFootprintService;
class DatabaseCorruptionAlert;
class DatabaseMaintenance;
class HabitScoringService;
class IOKitPowerProvider;
class PelmoxDatabase;
class PowerMonitor;
class PowerViewModel;
class ReadingSink;
class RuleEngines;
class SandboxSwitch;
class SimulatedMacServices;

// The readings and their history: the view model, the history database, the power monitor
// with the sandbox that may stand in for its battery, the process and agent energy, the
// services computed from the history, the daily maintenance and its corruption alert, where
// each reading goes, and how often the monitor polls. Made in launch order by the steps below;
// taken down by the three quitting steps in the order terminate() of the program calls them.
// Main thread only.
class ReadingServices {
public:
    ReadingServices(AppContext& context, SimulatedMacServices& mac);
    ~ReadingServices();
    ReadingServices(const ReadingServices&) = delete;
    ReadingServices& operator=(const ReadingServices&) = delete;

    void makeViewModel();
    void openHistoryAndPowerMonitor();
    // After the Mac model.
    void makeSandboxSwitch();
    void makeCarbonService();
    void makeHabitService();
    void pruneHistory();
    void followDatabaseCorruption();
    // Each reading goes to `chargeLimit` first, then to the sink, which asks the rule engines'
    // calendar and feeds their low-power engine.
    void makeReadingSink(ChargeLimitServices& chargeLimit, const RuleEngines& rules);
    // Starts the monitor at the idle interval; `updatePollingState` tells it how often to poll.
    void startPowerMonitor(const std::function<void()>& updatePollingState);
    void preloadHistory();

    // Whether polling follows the windows yet (after startPowerMonitor()).
    bool pollingFollowsPresence() const { return pollingState_ != nullptr; }
    void updatePollingState(const PollingState::Presence& presence);

    // Quitting, in this order with the other owners' steps between: the maintenance, the sink
    // and its queue; then the sandbox and the monitor's polling; then the open session, the
    // energy and the history, which waits for the writes queued before it.
    void stopSideWork();
    void stopMonitor();
    void close();

    // The monitor exists: launch got past the history.
    bool started() const { return powerMonitor_ != nullptr; }

    PowerViewModel& viewModel() const { return *viewModel_; }
    const std::shared_ptr<PelmoxDatabase>& database() const { return database_; }
    const std::shared_ptr<PowerMonitor>& monitor() const { return powerMonitor_; }
    const EnergyAttribution& attribution() const { return attribution_; }
    const std::shared_ptr<CarbonFootprintService>& carbon() const { return carbonService_; }
    const std::shared_ptr<DatabaseMaintenance>& maintenance() const { return maintenance_; }

private:
    AppContext& context_;
    SimulatedMacServices& mac_;
    EnergyAttribution attribution_;
    std::unique_ptr<PowerViewModel> viewModel_;
    std::shared_ptr<PelmoxDatabase> database_;
    std::shared_ptr<PowerMonitor> powerMonitor_;
    std::shared_ptr<IOKitPowerProvider> realProvider_;
    std::unique_ptr<SandboxSwitch> sandbox_;
    std::shared_ptr<CarbonFootprintService> carbonService_;
    std::shared_ptr<HabitScoringService> habitService_;
    std::shared_ptr<DatabaseMaintenance> maintenance_;
    std::unique_ptr<DatabaseCorruptionAlert> corruptionAlert_;
    std::unique_ptr<SerialQueue> sideUtility_;
    std::shared_ptr<ReadingSink> readingSink_;
    std::unique_ptr<PollingState> pollingState_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace pelmox
