#pragma once

#include <cstdint>

namespace pelmox {

// The token every benchmark request carries.
inline constexpr const char* kBenchToken = "bench-token";

// The port of an MCP transport on 127.0.0.1 that answers every message with an empty result,
// started on first use and kept for the rest of the benchmark program.
std::uint16_t pingEndpointPort();

}  // namespace pelmox
