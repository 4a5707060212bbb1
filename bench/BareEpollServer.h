#pragma once

#include <cstdint>

namespace pelmox {

// The port of a bare MCP ping endpoint on 127.0.0.1, for measuring the transport against: one
// thread and one epoll set, no timers and no connection bookkeeping beyond a buffer per
// connection. It reads one POST per connection, checks the bearer token (kBenchToken), parses
// the JSON-RPC body, writes an empty result with "Connection: close", half-closes and closes once
// the peer has closed, as the transport does. Started on first use and kept for the rest of the
// benchmark program. Not part of the product.
std::uint16_t bareEpollPingPort();

// The name of the server's thread.
inline constexpr const char* kBareEpollThreadName = "bare.epoll";

}  // namespace pelmox
