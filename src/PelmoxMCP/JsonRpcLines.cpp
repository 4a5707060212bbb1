#include "PelmoxMCP/JsonRpcLines.h"

#include <nlohmann/json.hpp>

namespace pelmox {
namespace {

constexpr std::string_view kConnectionMessage =
    "Pelmox MCP server isn't running. Open Pelmox and turn the MCP server on in Settings \xE2\x86\x92 MCP Server.";
// The user default that switches Pelmox's MCP server on.
constexpr std::string_view kMCPServerEnabledKey = "Pelmox.mcpServerEnabled";
constexpr std::string_view kUnauthorizedMessage =
    "Pelmox MCP server rejected the request (401 Unauthorized). The MCP token may be stale \xE2\x80\x94 "
    "reopen Pelmox or reconfigure the MCP server in Settings.";
constexpr std::string_view kNoTokenMessage =
    "Pelmox MCP server rejected the request (401 Unauthorized): no MCP token was written for this user. Turn the "
    "MCP server on in Pelmox (Settings \xE2\x86\x92 MCP Server), which writes it, and try again.";

// The parsed line, or a discarded value when it is not JSON.
nlohmann::json parseLine(std::string_view line) {
    return nlohmann::json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
}

const nlohmann::json* idMember(const nlohmann::json& message) {
    if (!message.is_object()) return nullptr;
    const auto found = message.find("id");
    return found == message.end() ? nullptr : &*found;
}

std::string idLiteral(const nlohmann::json* id) {
    if (id == nullptr || !(id->is_number() || id->is_string())) return "null";
    // dump() writes a string id as one valid JSON string, escaping control characters too.
    return id->dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

// A message may name a path of the environment's: written as one JSON string, escaped.
std::string errorLine(std::string_view idLiteral, std::string_view message) {
    std::string out = R"({"jsonrpc":"2.0","id":)";
    out += idLiteral;
    out += R"(,"error":{"code":-32603,"message":)";
    out += nlohmann::json(std::string(message)).dump(-1, ' ', /*ensure_ascii=*/false,
                                                      nlohmann::json::error_handler_t::replace);
    out += R"(}})";
    return out;
}

std::string httpErrorMessage(std::int64_t status, bool sentWithoutToken = false) {
    if (status == 401) return std::string(sentWithoutToken ? kNoTokenMessage : kUnauthorizedMessage);
    return "Pelmox MCP server returned HTTP " + std::to_string(status) + ".";
}

}  // namespace

bool inboundHasID(std::string_view line) { return idMember(parseLine(line)) != nullptr; }

std::string extractIDLiteral(std::string_view line) { return idLiteral(idMember(parseLine(line))); }

std::string connectionMessage(const std::filesystem::path& settingsFile) {
    // A Pelmox without a display has no settings to open: there the switch is a user default.
    return std::string(kConnectionMessage) + " Without a display: quit Pelmox, set \"" +
           std::string(kMCPServerEnabledKey) + "\": true in " + settingsFile.string() + " and start it again.";
}

std::string connectionErrorResponse(std::string_view line, const std::filesystem::path& settingsFile) {
    return errorLine(extractIDLiteral(line), connectionMessage(settingsFile));
}

std::string httpErrorResponse(std::string_view line, std::int64_t status, bool sentWithoutToken) {
    return errorLine(extractIDLiteral(line), httpErrorMessage(status, sentWithoutToken));
}

std::optional<std::string> overlongLineResponse(const std::optional<std::string>& idText) {
    if (!idText) return std::nullopt;
    const auto id = parseLine(*idText);
    return errorLine(idLiteral(&id), httpErrorMessage(kPayloadTooLarge));
}

bool isNotification(std::string_view line) {
    const auto message = parseLine(line);
    return message.is_object() && idMember(message) == nullptr;
}

std::optional<std::string> answerFor(std::string_view line, const ForwardOutcome& outcome,
                                     const std::filesystem::path& settingsFile) {
    if (outcome.kind == ForwardOutcome::Kind::unreachable) {
        // A notification gets no answer, not even this one.
        if (isNotification(line)) return std::nullopt;
        return connectionErrorResponse(line, settingsFile);
    }
    if (!outcome.body.empty()) return outcome.body;
    if (outcome.status >= 200 && outcome.status <= 299) return std::nullopt;
    if (!inboundHasID(line)) return std::nullopt;
    return httpErrorResponse(line, outcome.status, outcome.sentWithoutToken);
}

}  // namespace pelmox
