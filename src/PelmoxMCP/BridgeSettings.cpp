/*
 * Gathers the bridge's endpoint, token and request timeout from two files and an environment
 * variable. Each is resolved on its own, so a bad value in one leaves the others as they are. A
 * bad endpoint or timeout falls back to a default, a bad token to no value.
 */
#include "PelmoxMCP/BridgeSettings.h"

#include <cstdlib>
#include <string_view>

#include "PelmoxMCP/FileText.h"
#include "PelmoxMCP/Utf8Text.h"
#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

// The whole file when it can be read and is UTF-8; no value otherwise.
std::optional<std::string> readUtf8File(const std::filesystem::path& path) {
    auto contents = readFileBytes(path);
    if (!contents || !isValidUTF8(*contents)) return std::nullopt;
    return contents;
}

}  // namespace

std::optional<EndpointURL> resolveEndpoint(const Paths& paths) {
    // symlink_status doesn't follow links, so a dangling link counts as present and gives the
    // default endpoint; a missing file alone gives none.
    std::error_code error;
    if (std::filesystem::symlink_status(paths.mcpEndpointFile(), error).type() == std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    const auto contents = readUtf8File(paths.mcpEndpointFile());
    if (!contents) return EndpointURL::defaultEndpoint();
    const auto url = EndpointURL::parse(trimSpaces(firstNonEmptyLine(*contents)));
    return url ? *url : EndpointURL::defaultEndpoint();
}

std::optional<std::string> resolveToken(const Paths& paths) {
    const auto contents = readUtf8File(paths.mcpTokenFile());
    if (!contents) return std::nullopt;
    const std::string_view token = trimSpacesAndNewlines(*contents);
    if (token.empty() || containsControlOrSpace(token)) return std::nullopt;
    return std::string(token);
}

std::chrono::milliseconds resolveRequestTimeout(const Paths::Lookup& getenv) {
    if (!getenv) return BridgeSettings::kRequestTimeout;
    const char* value = getenv("PELMOX_MCP_TIMEOUT_MS");
    if (value == nullptr || *value == '\0') return BridgeSettings::kRequestTimeout;
    long long millis = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        // Digits only: a sign, a space or a unit, as in "500ms", selects the default.
        if (*c < '0' || *c > '9') return BridgeSettings::kRequestTimeout;
        millis = millis * 10 + (*c - '0');
        // Checked after each digit, so a long number can't overflow; the variable can shorten the
        // timeout but not lengthen it.
        if (millis > BridgeSettings::kRequestTimeout.count()) return BridgeSettings::kRequestTimeout;
    }
    // Catches "0" and "000".
    if (millis == 0) return BridgeSettings::kRequestTimeout;
    return std::chrono::milliseconds(millis);
}

BridgeSettings BridgeSettings::load(const Paths& paths, const Paths::Lookup& getenv) {
    BridgeSettings settings;
    settings.endpoint = resolveEndpoint(paths);
    settings.authToken = resolveToken(paths);
    settings.requestTimeout = resolveRequestTimeout(getenv);
    return settings;
}

}  // namespace pelmox
