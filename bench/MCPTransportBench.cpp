// Round trips of a JSON-RPC "ping" through the MCP endpoint over loopback: one TCP connection,
// one POST and one reply per request, as the stdio bridge does it. Reports requests per second
// (items_per_second) and the median latency of a round trip.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "MCPPingEndpoint.h"

namespace pelmox {
namespace {

std::string pingRequest(std::uint16_t port) {
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
           "Authorization: Bearer " + kBenchToken + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// One request on a fresh connection; true when a 200 reply arrived in full.
bool roundTrip(std::uint16_t port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    std::string reply;
    char chunk[4096];
    ssize_t count = 0;
    while (ok && (count = ::recv(fd, chunk, sizeof chunk, 0)) > 0) reply.append(chunk, static_cast<std::size_t>(count));
    ::close(fd);
    return ok && count == 0 && reply.rfind("HTTP/1.1 200 OK\r\n", 0) == 0;
}

void BM_PingRoundTrip(benchmark::State& state) {
    const std::uint16_t port = pingEndpointPort();
    const std::string request = pingRequest(port);
    std::vector<double> latencies_us;
    std::int64_t failures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!roundTrip(port, request)) ++failures;
        latencies_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations());
    if (!latencies_us.empty()) {
        auto middle = latencies_us.begin() + static_cast<std::ptrdiff_t>(latencies_us.size() / 2);
        std::nth_element(latencies_us.begin(), middle, latencies_us.end());
        state.counters["median_us"] = benchmark::Counter(*middle, benchmark::Counter::kAvgThreads);
    }
    state.counters["failures"] = benchmark::Counter(static_cast<double>(failures));
}

BENCHMARK(BM_PingRoundTrip)->Threads(1)->Threads(32)->UseRealTime();

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
