/*
 * Builds the battery command service on first use and turns its outcomes into short texts that
 * tests can compare. send() starts a command and lets the answers that are already due arrive,
 * while commandsSent() and stateMember() show what reached the helper and what the service
 * reports. The service is kept until TearDown, so a test prepares the manager before it first
 * calls service().
 */
#include "Services/MCP/BatteryCommandsFixture.h"

#include "Platform/Simulated/Desktop/SimulatedNotifier.h"

namespace pelmox::test {

std::vector<std::string> BatteryCommandsTest::Answers::texts() const {
    std::vector<std::string> out;
    for (const auto& outcome : outcomes) out.push_back(text(outcome));
    return out;
}

// Success gives "ok" whatever the payload; a test that needs the payload reads it from the
// outcome.
std::string BatteryCommandsTest::text(const MCPToolOutcome& outcome) {
    if (const auto* error = std::get_if<MCPToolError>(&outcome)) {
        return std::to_string(error->code) + " " + error->message;
    }
    return "ok";
}

void BatteryCommandsTest::TearDown() {
    // The service holds the manager, which must go first in the base teardown.
    service_.reset();
    // Released after the service, which was given a reference to it.
    lowPower.reset();
    HelperManagerTest::TearDown();
}

// Runs while viewModel is being initialised, before the lid, the calendar and the other members
// declared after it exist, so it may use base-class members only.
PowerViewModel::Environment BatteryCommandsTest::viewModelEnvironment() {
    PowerViewModel::Environment environment;
    environment.mainQueue = queue;
    environment.clock = clock;
    return environment;
}

BatteryControlCommandService& BatteryCommandsTest::service() {
    if (service_) return *service_;
    if (!lowPower) {
        LowPowerRulesEngine::Inputs inputs;
        inputs.settings = &settings;
        inputs.defaults = &defaults;
        inputs.mainQueue = queue;
        inputs.notifier = std::make_shared<SimulatedNotifier>();
        inputs.clock = clock;
        lowPower = LowPowerRulesEngine::create(std::move(inputs));
    }
    BatteryControlCommandService::Environment environment;
    environment.mainQueue = queue;
    environment.clock = clock;
    environment.settings = &settings;
    environment.helper = manager;
    // Asked through a function, so a test can change the field after the service has been made.
    environment.availability = [this] { return availability; };
    environment.lowPowerRules = lowPower;
    environment.lid = lid;
    environment.displays = displays;
    environment.calendar = calendar;
    environment.location = location;
    service_ = BatteryControlCommandService::create(viewModel, std::move(environment));
    return *service_;
}

void BatteryCommandsTest::connectReady() {
    connect();
    // A failed assertion here leaves this function only; the calling test goes on.
    ASSERT_TRUE(runUntil([&] { return manager->controlAvailable(); }));
}

std::shared_ptr<BatteryCommandsTest::Answers> BatteryCommandsTest::send(
    const std::function<void(BatteryControlCommands::Completion)>& command) {
    // Shared with the completion, because an answer may come long after send() has returned, for
    // example at a time limit.
    auto answers = std::make_shared<Answers>();
    command([answers](MCPToolOutcome outcome) { answers->outcomes.push_back(std::move(outcome)); });
    // The helper answers at once, but only as the clock moves: a few rounds for a command that
    // waits for another, and for the state read that follows a command.
    for (int round = 0; round < 10; ++round) {
        // An advance by zero runs what is due now without bringing a time limit closer.
        clock->advance(Duration::zero());
        pump();
    }
    return answers;
}

PowerState BatteryCommandsTest::onAC(double percent, double watts) {
    PowerState state;
    state.batteryInstalled = true;
    state.externalConnected = true;
    state.batteryPercentage = percent;
    state.smoothedWattage = watts;
    return state;
}

std::vector<std::pair<HelperMethod, bool>> BatteryCommandsTest::commandsSent() const {
    std::vector<std::pair<HelperMethod, bool>> sent;
    for (const auto& request : helper.requests) {
        switch (request.method) {
            case HelperMethod::ping:
            case HelperMethod::getState:
            case HelperMethod::capabilities: break;
            // Methods not listed above count as commands, so a new kind of read has to be added to
            // the list.
            default: sent.emplace_back(request.method, request.flag);
        }
    }
    return sent;
}

JSONValue BatteryCommandsTest::stateMember(const char* key) {
    const auto outcome = service().state();
    const auto* payload = std::get_if<JSONValue>(&outcome);
    if (payload == nullptr) {
        ADD_FAILURE() << "state() failed";
        return {};
    }
    const JSONValue* member = (*payload)[key];
    if (member == nullptr) {
        ADD_FAILURE() << "no member " << key;
        // A text and not null, since null is a valid value for several members.
        return JSONValue("(missing)");
    }
    return *member;
}

}  // namespace pelmox::test
