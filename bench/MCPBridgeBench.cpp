// The real `pelmox-mcp` relaying JSON-RPC "ping" lines to the MCP endpoint (the real transport,
// in this process) over loopback, one connection per line, as an assistant drives it. Goal: at
// least 1,000 pings a second, also with a socket table full of closed connections, which the
// bridge's listener-owner check must not read through for every message.
//
// BM_BridgeRelaysPings/<n>: 10,000 pings after <n> extra connections were left in TIME_WAIT.
// BM_BridgeSkipsAHugeLine: a 64 MiB line without a line feed, then one ping; reports the
// bridge's peak resident memory.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MCPPingEndpoint.h"

namespace pelmox {
namespace {

constexpr int kPings = 10'000;

// A private home whose data folder holds the endpoint and token files, removed at the end.
class BridgeHome {
public:
    explicit BridgeHome(std::uint16_t port) {
        char pattern[] = "/tmp/pelmox-bridge-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        std::filesystem::create_directories(root_ / "data" / "Pelmox");
        std::ofstream(root_ / "data" / "Pelmox" / "mcp-endpoint")
            << "http://127.0.0.1:" << port << "/mcp\n";
        std::ofstream(root_ / "data" / "Pelmox" / "mcp-token") << kBenchToken << "\n";
    }
    ~BridgeHome() { std::filesystem::remove_all(root_); }

    std::filesystem::path file(const char* name) const { return root_ / name; }
    std::vector<std::string> environment() const {
        return {"HOME=" + root_.string(), "XDG_DATA_HOME=" + (root_ / "data").string()};
    }

private:
    std::filesystem::path root_;
};

struct BridgeRun {
    std::string out;
    long maxResidentKiB = 0;
    bool exitedCleanly = false;
};

// Runs the bridge with `input` (a file) as its standard input until it ends.
BridgeRun runBridge(const BridgeHome& home, const std::filesystem::path& input) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> environment = home.environment();
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(PELMOX_MCP_BINARY), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, PELMOX_MCP_BINARY, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    BridgeRun run;
    if (spawned != 0) {
        ::close(out[0]);
        return run;
    }
    char chunk[65536];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) != 0;) {
        if (n > 0) run.out.append(chunk, static_cast<std::size_t>(n));
        if (n < 0 && errno != EINTR) break;
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.maxResidentKiB = usage.ru_maxrss;
    run.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

std::string ping(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})"; }
std::string pong(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{}})"; }

// Leaves `count` closed connections in TIME_WAIT: a listener here accepts and closes first.
void fillSocketTable(int count) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 128);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    for (int i = 0; i < count; ++i) {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            ::close(accepted);
            char byte;
            ::recv(client, &byte, 1, 0);  // the end of stream: the server side closed first
        }
        ::close(client);
    }
    ::close(listener);
}

void BM_BridgeRelaysPings(benchmark::State& state) {
    const std::uint16_t port = pingEndpointPort();
    fillSocketTable(static_cast<int>(state.range(0)));
    const BridgeHome home(port);
    std::string input;
    std::string expected;
    for (int id = 1; id <= kPings; ++id) {
        input += ping(id) + "\n";
        expected += pong(id) + "\n";
    }
    std::ofstream(home.file("input")) << input;
    std::int64_t failures = 0;
    for (auto _ : state) {
        const BridgeRun run = runBridge(home, home.file("input"));
        if (!run.exitedCleanly || run.out != expected) ++failures;
    }
    state.SetItemsProcessed(state.iterations() * kPings);
    state.counters["failed_runs"] = benchmark::Counter(static_cast<double>(failures));
}

void BM_BridgeSkipsAHugeLine(benchmark::State& state) {
    const BridgeHome home(pingEndpointPort());
    {
        std::ofstream input(home.file("input"));
        input << R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"pad":")";
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 64; ++i) input << block;
        input << "\"}}\n" << ping(2) << "\n";
    }
    const std::string expected =
        R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"Pelmox MCP server returned HTTP 413."}})"
        "\n" + pong(2) + "\n";
    std::int64_t failures = 0;
    long maxResidentKiB = 0;
    for (auto _ : state) {
        const BridgeRun run = runBridge(home, home.file("input"));
        if (!run.exitedCleanly || run.out != expected) ++failures;
        maxResidentKiB = std::max(maxResidentKiB, run.maxResidentKiB);
    }
    state.counters["max_rss_MiB"] = benchmark::Counter(static_cast<double>(maxResidentKiB) / 1024.0);
    state.counters["failed_runs"] = benchmark::Counter(static_cast<double>(failures));
}

BENCHMARK(BM_BridgeRelaysPings)->Arg(0)->Arg(20'000)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeSkipsAHugeLine)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
