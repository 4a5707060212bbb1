// Round trips of a JSON-RPC "ping" through the MCP endpoint over loopback: one TCP connection,
// one POST and one reply per request, as the stdio bridge does it. Reports requests per second
// (items_per_second) and the median latency of a round trip. The same requests against a bare
// one-thread epoll server (BareEpollServer.h), run beside them, give the reference: compare
// items_per_second of the two at the same client count. Each also reports its server thread's CPU
// time a request ("server_us"), which a busy machine spreads far less than the round trip.

#include <benchmark/benchmark.h>

#include "BareEpollServer.h"
#include "LoopbackPost.h"
#include "MCPPingEndpoint.h"
#include "Services/MCP/MCPHTTPTransport.h"

namespace pelmox {
namespace {

constexpr const char* pingBody = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
// The transport's io thread, named after its queue without the "com." prefix.
constexpr std::string_view transportThread = MCPHTTPTransport::queueLabel.substr(4);

void BM_PingRoundTrip(benchmark::State& state) {
    const std::uint16_t port = pingEndpointPort();
    runRoundTrips(state, port, mcpPostRequest(port, kBenchToken, pingBody), transportThread);
}

void BM_PingRoundTripBareEpoll(benchmark::State& state) {
    const std::uint16_t port = bareEpollPingPort();
    runRoundTrips(state, port, mcpPostRequest(port, kBenchToken, pingBody), kBareEpollThreadName);
}

BENCHMARK(BM_PingRoundTrip)->Threads(1)->Threads(32)->UseRealTime();
BENCHMARK(BM_PingRoundTripBareEpoll)->Threads(1)->Threads(32)->UseRealTime();

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
