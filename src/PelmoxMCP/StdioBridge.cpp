/*
 * Runs the bridge between a pair of descriptors and a forwarding function. The loop takes a line,
 * repairs and trims it, has it forwarded and writes the answer before it reads the next one, so
 * answers leave in the order of their lines. The process entry point supplies standard input and
 * output and an EndpointRelay as the forwarder.
 */
#include "PelmoxMCP/StdioBridge.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "PelmoxMCP/EndpointRelay.h"
#include "PelmoxMCP/JsonRpcLines.h"
#include "PelmoxMCP/LineReader.h"
#include "PelmoxMCP/Utf8Text.h"
#include "Platform/Values/UTF8.h"
#include "Platform/Files/Paths.h"

namespace pelmox {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        // A non-blocking descriptor that is full is waited for without a time limit, so a slow
        // reader delays the loop but loses nothing.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd entry{fd, POLLOUT, 0};
            if (::poll(&entry, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return false;
    }
    return true;
}

int runRelayLoop(int inFd, int outFd, const Forwarder& forward, const std::filesystem::path& settingsFile) {
    LineReader reader(inFd, kMaxLineBytes);
    while (const auto raw = reader.next()) {
        const std::string repaired = repairedUTF8(raw->text);
        // This is a view into the repaired string, which must therefore live until the answer is
        // made.
        const std::string_view line = trimSpaces(repaired);
        if (line.empty()) continue;
        const auto answer = raw->cut ? overlongLineResponse(raw->idText) : answerFor(line, forward(line), settingsFile);
        if (!answer) continue;
        if (!writeAll(outFd, *answer + "\n")) return 0;
    }
    return 0;
}

int runStdioBridge() {
    // With the signal ignored, writing to a closed pipe fails with EPIPE, and the loop can then
    // end normally.
    std::signal(SIGPIPE, SIG_IGN);
    const auto getenv = [](const char* name) -> const char* { return std::getenv(name); };
    const Paths paths = Paths::fromEnvironment(getenv);
    EndpointRelay relay(paths, getenv);
    return runRelayLoop(STDIN_FILENO, STDOUT_FILENO, [&relay](std::string_view line) { return relay.post(line); },
                        paths.defaultsFile());
}

}  // namespace pelmox
