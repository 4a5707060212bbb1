// Round trips through the whole MCP server over loopback: "tools/call get_overview" (the
// transport's io thread, the hop to the main queue, run on a thread of its own here, the read
// tools over a power view model holding a full reading, and the reply) and "ping" (answered on
// the io thread), beside the same ping to a minimal standalone Asio server that reads a request
// and writes a fixed reply. One connection per request, as the bridge makes them; 1 and 32
// clients at once. Goal: the server's ping median at most 1.1 times the minimal server's.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <asio.hpp>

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

constexpr std::string_view kPingBody = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

void BM_ServerPingRoundTrip(benchmark::State& state) {
    ServerUnderTest& server = serverUnderTest();
    runRoundTrips(state, server.port, mcpPostRequest(server.port, server.token, kPingBody));
}
BENCHMARK(BM_ServerPingRoundTrip)->Threads(1)->Threads(32)->UseRealTime();

// The reference: one io thread that accepts, reads up to the end of the head and the body its
// Content-Length announces, writes a fixed 200 reply with "Connection: close" and closes.
class MinimalAsioServer {
public:
    MinimalAsioServer() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    struct Connection : std::enable_shared_from_this<Connection> {
        explicit Connection(asio::ip::tcp::socket s) : socket(std::move(s)) {}
        void read() {
            socket.async_read_some(asio::buffer(chunk), [self = shared_from_this()](std::error_code error,
                                                                                 std::size_t count) {
                if (error) return;
                self->data.append(self->chunk.data(), count);
                const auto head = self->data.find("\r\n\r\n");
                if (head == std::string::npos) return self->read();
                std::size_t length = 0;
                const auto field = self->data.find("Content-Length:");
                if (field != std::string::npos && field < head) length = std::stoul(self->data.substr(field + 15));
                if (self->data.size() < head + 4 + length) return self->read();
                self->write();
            });
        }
        void write() {
            static const std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 36\r\n"
                "Connection: close\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}";
            asio::async_write(socket, asio::buffer(reply), [self = shared_from_this()](std::error_code, std::size_t) {
                std::error_code ignored;
                self->socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
                self->socket.close(ignored);
            });
        }
        asio::ip::tcp::socket socket;
        std::array<char, 4096> chunk{};
        std::string data;
    };

    void accept() {
        acceptor_.async_accept([this](std::error_code error, asio::ip::tcp::socket socket) {
            if (!error) std::make_shared<Connection>(std::move(socket))->read();
            accept();
        });
    }

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
};

void BM_MinimalAsioPingRoundTrip(benchmark::State& state) {
    // Never destroyed: its thread runs until the program exits.
    static MinimalAsioServer* server = new MinimalAsioServer();
    runRoundTrips(state, server->port(), mcpPostRequest(server->port(), "token", kPingBody));
}
BENCHMARK(BM_MinimalAsioPingRoundTrip)->Threads(1)->Threads(32)->UseRealTime();

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
