#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Helper/HelperFrame.h"
#include "Helper/HelperProtocol.h"

namespace pelmox {

// A failed exchange with the helper daemon: no daemon, an untrusted one, a closed connection,
// a deadline passed, or a reply that does not decode.
class HelperClientError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A blocking client of the helper socket, one request at a time. Before anything is sent it
// checks that the process listening on the socket runs as a trusted user (root, or the
// development user a configuration names), so a request never reaches an impostor.
//
// Not thread-safe: one thread uses one client. Every wait ends at the deadline in Options.
class HelperSocketClient {
public:
    struct Options {
        std::vector<uid_t> trustedDaemonUids{0};
        // For connecting, for sending one request and for receiving one reply.
        std::chrono::milliseconds timeout{5000};
    };

    // Connects to the socket at `socketPath` and checks the daemon's uid. Throws
    // HelperClientError.
    HelperSocketClient(const std::filesystem::path& socketPath, Options options);
    explicit HelperSocketClient(const std::filesystem::path& socketPath)
        : HelperSocketClient(socketPath, Options{}) {}
    ~HelperSocketClient();
    HelperSocketClient(const HelperSocketClient&) = delete;
    HelperSocketClient& operator=(const HelperSocketClient&) = delete;

    // Sends `request` and returns its reply; replies with other ids (to requests given up
    // on) are skipped. Throws HelperClientError, also for quit, which has no reply.
    HelperReply call(const HelperRequest& request);
    // Sends `request` without waiting for anything (quit).
    void send(const HelperRequest& request);

    // Ends what this client sends (a half-close); replies can still be received.
    void finishSending();

    // The raw exchange, for tests that speak the protocol badly on purpose.
    void sendBytes(std::string_view bytes);
    // The next message, or no value once the daemon has closed the connection (a frame cut
    // short counts as closed). Throws HelperClientError at the deadline or on an oversized
    // frame or a payload that is not a JSON object.
    std::optional<nlohmann::json> receiveMessage();

    pid_t daemonPID() const { return daemonPID_; }
    uid_t daemonUID() const { return daemonUID_; }

private:
    void connectTo(const std::filesystem::path& socketPath);
    void checkDaemonIdentity();
    // Waits until `events` are ready or the deadline passes; throws at the deadline.
    void waitFor(short events, std::chrono::steady_clock::time_point deadline, const char* what);

    Options options_;
    int fd_ = -1;
    pid_t daemonPID_ = 0;
    uid_t daemonUID_ = 0;
    HelperFrameDecoder decoder_;
};

}  // namespace pelmox
