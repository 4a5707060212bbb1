/*
 * Ties the HTTP transport to the tool registry and keeps the token and endpoint files that clients
 * need. The constructor builds the registry and hands the transport a routing callback, which
 * answers on the calling thread or posts tool calls to the main queue. Starting puts a token in
 * force and installs the listener callbacks before the transport is told to listen; a successful
 * bind then publishes the port and announces the change. File errors are logged and do not stop
 * the server.
 */
#include "Services/MCP/MCPServer.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>

#include "Models/UUID.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Values/Base64.h"
#include "Platform/Values/UTF8.h"
#include "Services/MCP/LogEscaping.h"
#include "Services/MCP/MCPMethod.h"
#include "Services/MCP/PelmoxSnapshotProvider.h"

namespace pelmox {
namespace {

// A plain pointer without a lock or ownership: the constructor sets it and the destructor clears
// it, so both must run on the same thread as its readers.
MCPServer* activeServer = nullptr;

// Serves the free functions and static members, which have no instance and so cannot use log_.
const Logger& serverLog() {
    static const Logger& log = Logger::lasting("com.pelmox.app", "mcp");
    return log;
}

// The range from tab to CR also covers LF, vertical tab and form feed, so the newline written
// after a token is trimmed when the file is read back.
bool isTrimmedSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimmedHeaderToken(std::string_view text) {
    while (!text.empty() && isTrimmedSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrimmedSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A token that can travel as one header value: no control character and no blank inside.
bool isSendable(std::string_view token) {
    for (const char c : token) {
        // Without the cast, a byte of 0x80 or above could be negative where char is signed and
        // would be rejected as a control character.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

// The token file's text, its mode tightened to 0600 when wider. A symbolic link is not followed.
std::optional<std::string> readTokenFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    std::array<char, 4096> buffer{};
    bool failed = false;
    while (true) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    struct stat status {};
    // Mode 0644 & 077 gives 044, so the file is tightened; 0600 and 0400 give 0 and stay as they
    // are. Checking and changing go through the open descriptor, so they concern the very file
    // that was read. A failed change is only logged and the text is still used.
    if (!failed && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0) {
        if (::fchmod(fd, 0600) != 0) serverLog().warning("Cannot make the MCP token file private");
    }
    ::close(fd);
    if (failed) return std::nullopt;
    return text;
}

// A tool call without an id is a notification and needs no result, so it stays off the main queue.
// An unknown method yields no value, which never equals toolsCall.
bool needsMainQueue(const JSONRPCRequest& request) {
    return request.id && mcpMethodFromRawValue(request.method) == MCPMethod::toolsCall;
}

}  // namespace

// environment_ must be declared before defaults_ and notifications_, because both references are
// bound from it during initialisation.
MCPServer::MCPServer(const PowerViewModel* viewModel, std::shared_ptr<CarbonFootprintService> carbonService,
                     std::shared_ptr<BatteryControlCommands> commands, Environment environment)
    : environment_(std::move(environment)),
      defaults_(environment_.defaults ? *environment_.defaults : UserDefaults::standard()),
      notifications_(environment_.notifications ? *environment_.notifications
                                                : NotificationCenter::shared()) {
    MCPToolRegistry::Environment tools;
    tools.provider = std::make_shared<const PelmoxSnapshotProvider>(viewModel, std::move(carbonService),
                                                                    environment_.clock);
    tools.commands = std::move(commands);
    tools.carbonRegion = environment_.carbonRegion;
    tools.background = environment_.background;
    registry_ = std::make_shared<MCPToolRegistry>(std::move(tools));

    // The callback holds the registry weakly and does not capture the server, so a call still
    // waiting in the main queue neither keeps the registry alive nor touches a destroyed server.
    auto route = [mainQueue = environment_.mainQueue, registry = std::weak_ptr(registry_)](
                     JSONRPCRequest request, MCPHTTPTransport::Reply reply) {
        // Only a tool call reads the application's state; everything else is answered here, on
        // the io thread, without a round trip through the main queue.
        if (!needsMainQueue(request)) {
            if (auto live = registry.lock()) MCPServer::route(request, *live, std::move(reply));
            return;
        }
        // The request and reply move into the posted closure because it runs after this callback
        // has returned; mutable lets the reply be moved out again.
        mainQueue->post([registry, request = std::move(request), reply = std::move(reply)]() mutable {
            // Gone only after the transport, whose replies then go nowhere.
            if (auto live = registry.lock()) MCPServer::route(request, *live, std::move(reply));
        });
    };
    transport_ = std::make_unique<MCPHTTPTransport>(std::move(route), environment_.limits);
    activeServer = this;
}

MCPServer::~MCPServer() {
    // With servers A and then B created, destroying A leaves B active.
    if (activeServer == this) activeServer = nullptr;
    // Joins the io thread before the registry goes.
    transport_.reset();
}

MCPServer* MCPServer::active() { return activeServer; }

void MCPServer::start(std::uint16_t port) {
    if (transport_->isListening()) return;
    // The token and both callbacks are set before start, since binding finishes on another thread
    // and may report at once.
    transport_->setRequiredToken(loadOrCreateToken(environment_.paths));
    transport_->setOnListening([this](std::uint16_t bound) {
        // Publishing comes first, so an observer of the notification already finds the new port
        // stored.
        publishLivePort(bound, environment_.paths, defaults_);
        postStateChanged();
    });
    // The transport logs the error and keeps it as lastStartError().
    transport_->setOnStartError([this](std::error_code) { postStateChanged(); });
    transport_->start(port);
}

void MCPServer::stop() {
    transport_->stop([this] { postStateChanged(); });
}

void MCPServer::postStateChanged() const {
    // Captures the notification center itself, not the server, so the closure may run after the
    // server is gone; the center must still exist then.
    environment_.mainQueue->post([&notifications = notifications_] {
        notifications.post(stateChangedNotification);
    });
}

std::uint16_t MCPServer::currentPort(const UserDefaults& defaults) {
    // An absent value becomes 0 and fails the same range check as 70000, so both give defaultPort.
    // After the check the cast cannot cut the number short.
    const auto stored = defaults.integer(portKey).value_or(0);
    if (stored < 1 || stored > 65535) return defaultPort;
    return static_cast<std::uint16_t>(stored);
}

std::string MCPServer::endpointURL(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/mcp";
}

std::string MCPServer::endpointURLString(const UserDefaults& defaults) {
    return endpointURL(currentPort(defaults));
}

std::string MCPServer::loadOrCreateToken(const Paths& paths) {
    const auto file = paths.mcpTokenFile();
    // Falls through to a new token when the file is unreadable, is not UTF-8 or holds only blanks.
    // A token such as "ab cd" is also replaced, but with a warning.
    if (const auto text = readTokenFile(file); text && isValidUTF8(*text)) {
        const std::string_view token = trimmedHeaderToken(*text);
        if (!token.empty() && isSendable(token)) return std::string(token);
        if (!token.empty()) serverLog().warning("The MCP token file holds an unusable token; replacing it");
    }
    std::string token = randomToken();
    // The file is written only once its folder is ready. Either failure leaves the new token in
    // memory alone, so a later load creates a different one.
    if (const auto error = ensurePrivateDirectory(file.parent_path())) {
        serverLog().error("Cannot create {}: {}", Logger::privateValue(escapedForLog(file.parent_path().string())),
                          escapedForLog(*error));
    } else if (const auto writeError = writeFileAtomically(file, token + "\n", 0600)) {
        serverLog().error("Cannot write the MCP token file: {}", escapedForLog(*writeError));
    }
    return token;
}

std::string MCPServer::randomToken() {
    std::array<std::uint8_t, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // The call may deliver fewer bytes than asked, so each round continues after those already
        // filled; an interrupted call is repeated.
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled == bytes.size()) return base64Encoded(bytes, Base64Alphabet::url);
    // Reached only when the random source failed early: the partly filled array is dropped and the
    // text of two random UUIDs is encoded instead.
    const std::string fallback = UUID::random().uuidString() + UUID::random().uuidString();
    return base64Encoded({reinterpret_cast<const std::uint8_t*>(fallback.data()), fallback.size()}, Base64Alphabet::url);
}

void MCPServer::publishLivePort(std::uint16_t port, const Paths& paths, UserDefaults& defaults) {
    // The preference is stored first, so it is kept even when the endpoint file cannot be written.
    defaults.set(portKey, port);
    const auto file = paths.mcpEndpointFile();
    if (const auto error = ensurePrivateDirectory(file.parent_path())) {
        serverLog().error("Cannot create the MCP endpoint folder: {}", escapedForLog(*error));
        return;
    }
    if (const auto error = writeFileAtomically(file, endpointURL(port) + "\n", 0644)) {
        serverLog().error("Cannot write the MCP endpoint file: {}", escapedForLog(*error));
    }
}

}  // namespace pelmox
