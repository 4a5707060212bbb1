// Round trips of a JSON-RPC "ping" through the MCP endpoint over loopback: one TCP connection,
// one POST and one reply per request, as the stdio bridge does it. Reports requests per second
// (items_per_second) and the median latency of a round trip.

#include <benchmark/benchmark.h>

#include "LoopbackPost.h"
#include "MCPPingEndpoint.h"

namespace pelmox {
namespace {

void BM_PingRoundTrip(benchmark::State& state) {
    const std::uint16_t port = pingEndpointPort();
    runRoundTrips(state, port, mcpPostRequest(port, kBenchToken, R"({"jsonrpc":"2.0","id":1,"method":"ping"})"));
}

BENCHMARK(BM_PingRoundTrip)->Threads(1)->Threads(32)->UseRealTime();

}  // namespace
}  // namespace pelmox

BENCHMARK_MAIN();
