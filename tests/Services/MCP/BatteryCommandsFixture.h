#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/Simulated/Desktop/SimulatedEventStore.h"
#include "Platform/Simulated/Desktop/SimulatedLocationMonitoring.h"
#include "Platform/Simulated/PowerManagement/SimulatedLidState.h"
#include "Support/HelperManagerFixture.h"
#include "Services/MCP/BatteryControlCommandService.h"
#include "Services/Rules/LowPowerRulesEngine.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox::test {

// The battery tools over a real helper manager whose helper is the scripted FakeHelper, on the
// virtual clock: a view model that tests feed readings, a lid, the simulated calendar and
// location providers, and the application's low-power engine.
class BatteryCommandsTest : public HelperManagerTest {
protected:
    // Every outcome a command delivered, in order ("ok" or "<code> <message>").
    struct Answers {
        std::vector<MCPToolOutcome> outcomes;
        std::vector<std::string> texts() const;
    };

    void TearDown() override;

    // Made on first use, over the manager as it is then.
    BatteryControlCommandService& service();
    // Connects the manager and waits until commands may be sent.
    void connectReady();
    // Starts a command and lets the answers that are due arrive, without moving the clock.
    std::shared_ptr<Answers> send(const std::function<void(BatteryControlCommands::Completion)>& command);
    // The reading the view model publishes.
    void show(const PowerState& state) { viewModel.currentState.set(state); }
    // A reading at `percent` on the adapter.
    static PowerState onAC(double percent, double watts = 0.0);
    static std::string text(const MCPToolOutcome& outcome);
    // The commands the helper received (no pings, state or capability reads), with their flag.
    std::vector<std::pair<HelperMethod, bool>> commandsSent() const;
    JSONValue stateMember(const char* key);

    PowerViewModel viewModel{settings, viewModelEnvironment()};
    std::shared_ptr<SimulatedLidState> lid = std::make_shared<SimulatedLidState>();
    std::shared_ptr<SimulatedEventStore> calendar = SimulatedEventStore::create(dir / "sim", clock);
    std::shared_ptr<SimulatedLocationMonitoring> location = SimulatedLocationMonitoring::create(dir / "sim", clock);
    std::shared_ptr<LowPowerRulesEngine> lowPower;
    BatteryControlAvailability availability = BatteryControlAvailability::available;

private:
    PowerViewModel::Environment viewModelEnvironment();
    std::shared_ptr<BatteryControlCommandService> service_;
};

}  // namespace pelmox::test
