/*
 * Wires a view model to a virtual clock, a pumped main queue and recording or fake sources, so
 * tests decide when time passes and when work runs. Background steps collect in a queue until
 * finishLoads() drains it.
 */
#include "Support/ViewModelFixture.h"

#include "Models/History/UnixTime.h"

namespace pelmox::test {

ViewModelFixture::ViewModelFixture() {
    makeViewModel();
}

// Calling this again replaces the view model but keeps the same settings, clock, queues and
// sources.
void ViewModelFixture::makeViewModel() {
    PowerViewModel::Environment environment;
    environment.clock = clock;
    environment.mainQueue = mainQueue;
    environment.notifications = &notifications;
    environment.cpuPackagePower = cpuSink;
    environment.processEnergy = processTail;
    environment.agentEnergy = agentTail;
    environment.background = [this](std::function<void()> step) {
        held_.push_back(std::move(step));
    };
    viewModel = std::make_unique<PowerViewModel>(settings, std::move(environment));
}

WallTime ViewModelFixture::at(double seconds) {
    return *addingSeconds(VirtualClock::defaultWallStart(), seconds);
}

PowerState ViewModelFixture::reading(WallTime time, double watts) {
    PowerState state;
    state.timestamp = time;
    state.smoothedWattage = watts;
    state.batteryPercentage = 80;
    state.batteryHealth = 95;
    state.cycleCount = 100;
    state.temperature_C = 30;
    // Zero counts as charging on external power; just negative watts give a draining, unplugged
    // state.
    state.phase = watts < 0 ? PowerPhase::draining : PowerPhase::charging;
    state.externalConnected = watts >= 0;
    state.batteryInstalled = true;
    return state;
}

void ViewModelFixture::finishLoads() {
    while (!held_.empty()) {
        // The step leaves the queue before it runs, since running it may append further steps.
        auto step = std::move(held_.front());
        held_.pop_front();
        step();
    }
    mainQueue->pump();
}

}  // namespace pelmox::test
