#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "PelmoxMCP/ForwardOutcome.h"

namespace pelmox {

// The endpoint takes at most 1,048,576 bytes of head and body. A line up to this length is
// posted and the endpoint judges it; one beyond it could never be accepted, so it is not held
// whole: the bridge answers it itself (JsonRpcLines' overlongLineResponse). The margin covers
// the head and the spaces trimmed off a line.
inline constexpr std::size_t kMaxLineBytes = 1'048'576 + 65'536;

// Relays one trimmed, non-empty line and reports what came back.
using Forwarder = std::function<ForwardOutcome(std::string_view line)>;

// The read loop: one line at a time from `inFd`, ill-formed UTF-8 replaced, tabs and spaces
// trimmed, blank lines skipped, each line relayed with `forward` before the next is read, and
// the answer (JsonRpcLines' answerFor) written to `outFd` with a line feed. A line longer than
// kMaxLineBytes is not relayed. Returns 0 at the end of input, and also as soon as a write to
// `outFd` fails (the reader has gone away). `settingsFile` is Pelmox's defaults file, which the
// answer names when Pelmox does not answer.
int runRelayLoop(int inFd, int outFd, const Forwarder& forward, const std::filesystem::path& settingsFile);

// Writes every byte of `bytes`, retrying short writes; false when the descriptor fails.
bool writeAll(int fd, std::string_view bytes);

// The whole `pelmox-mcp` program: ignores SIGPIPE, resolves the endpoint, token and deadline,
// then runs the loop on standard input and output, reading the files again when the endpoint
// seems to have moved (EndpointRelay). Always returns 0.
int runStdioBridge();

}  // namespace pelmox
