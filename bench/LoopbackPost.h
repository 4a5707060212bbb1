#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace pelmox {

// A JSON-RPC POST to the MCP endpoint as the bridge sends it.
std::string mcpPostRequest(std::uint16_t port, std::string_view token, std::string_view body);

// One request on a fresh loopback connection, read to the end; true when a 200 reply arrived in
// full. `reply` (optional) receives the whole reply.
bool roundTrip(std::uint16_t port, const std::string& request, std::string* reply = nullptr);

// One round trip per iteration; reports requests per second (items_per_second), the median and
// 99th-percentile latency of a round trip ("median_us", "p99_us") and the requests that got no
// 200 reply ("failures"). Given the name of the server's thread, also the CPU time that thread
// spent a request ("server_us"): on a busy machine the round trip is mostly the clients' and the
// scheduler's, and the server's own time tells two servers apart where the latency cannot.
void runRoundTrips(benchmark::State& state, std::uint16_t port, const std::string& request,
                   std::string_view serverThread = {});

}  // namespace pelmox
