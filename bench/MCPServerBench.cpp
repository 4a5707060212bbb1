// Round trips of "tools/call get_overview" through the whole MCP server over loopback: the
// transport's io thread, the hop to the main queue (run on a thread of its own here), the read
// tools over a power view model holding a full reading, and the reply. One connection per
// request, as the bridge makes them; 1 and 32 clients at once.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "LoopbackPost.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/MCP/MCPServer.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox {
namespace {

PowerState fullReading() {
    PowerState state;
    state.smoothedWattage = 24.5;
    state.batteryPercentage = 61.3;
    state.batteryInstalled = true;
    state.externalConnected = true;
    state.phase = PowerPhase::charging;
    state.systemPowerIn_W = 38.2;
    state.adapterWatts = 96;
    state.timeRemaining_min = 48;
    state.temperature_C = 30.1;
    state.componentPower = ComponentPower{0.9, 4.0, 2.1, 0.3, 0.8, true};
    state.diagnostics = BatteryDiagnostics{};
    state.diagnostics->adapterInfo = AdapterInfo{};
    state.diagnostics->adapterInfo->pdSpecRevision = "PD 3.0";
    state.timestamp = std::chrono::system_clock::now();
    return state;
}

// One server for the whole program, listening on a port the system chose.
struct ServerUnderTest {
    ServerUnderTest() {
        char pattern[] = "/tmp/pelmox-mcp-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        paths = Paths::underRoot(pattern);
        defaults = std::make_unique<UserDefaults>(paths.defaultsFile());
        settings = std::make_unique<SettingsManager>(*defaults);
        PowerViewModel::Environment environment;
        environment.mainQueue = mainQueue;
        viewModel = std::make_unique<PowerViewModel>(*settings, environment);
        viewModel->currentState.set(fullReading());

        MCPServer::Environment serverEnvironment;
        serverEnvironment.mainQueue = mainQueue;
        serverEnvironment.paths = paths;
        serverEnvironment.defaults = defaults.get();
        serverEnvironment.notifications = &notifications;
        server = std::make_unique<MCPServer>(viewModel.get(), nullptr,
                                             std::make_shared<UnavailableBatteryControlCommands>(),
                                             serverEnvironment);
        mainThread = std::thread([queue = mainQueue] { queue->run(); });
        server->start(0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server->boundPort() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!server->boundPort()) throw std::runtime_error("the server did not start");
        port = *server->boundPort();
        token = MCPServer::loadOrCreateToken(paths);
    }

    Paths paths;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SettingsManager> settings;
    NotificationCenter notifications;
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::unique_ptr<PowerViewModel> viewModel;
    std::unique_ptr<MCPServer> server;
    std::thread mainThread;
    std::uint16_t port = 0;
    std::string token;
};

ServerUnderTest& serverUnderTest() {
    // Never destroyed: the main-queue thread runs until the program exits.
    static ServerUnderTest* server = new ServerUnderTest();
    return *server;
}

void BM_GetOverviewRoundTrip(benchmark::State& state) {
    ServerUnderTest& server = serverUnderTest();
    const std::string request = mcpPostRequest(
        server.port, server.token,
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_overview","arguments":{}}})");
    if (state.thread_index() == 0) {
        std::string reply;
        if (!roundTrip(server.port, request, &reply) || reply.find("\"device_count") == std::string::npos) {
            state.SkipWithError("get_overview did not answer");
            return;
        }
    }
    runRoundTrips(state, server.port, request);
}

BENCHMARK(BM_GetOverviewRoundTrip)->Threads(1)->Threads(32)->UseRealTime();

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
