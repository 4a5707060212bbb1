/*
 * Checks the text of a loopback HTTP URL and splits it into a port and a request target. parse
 * works from the left through prefix and authority, then cuts off the fragment and divides path
 * from query; a helper that refuses its piece makes the whole URL fail. Nothing is decoded or
 * normalised, so percent escapes reach the target as written.
 */
#include "PelmoxMCP/EndpointURL.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace pelmox {
namespace {

constexpr std::string_view kPrefix = "http://";
constexpr std::string_view kHost = "127.0.0.1";

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool isUnreservedOrSubDelim(char c) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) return true;
    return std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Every character is one of `extra`, an unreserved or sub-delim character, or a complete
// percent escape.
bool onlyUriCharacters(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // An escape needs two characters after the percent sign: in "a%4", i is 1 and i + 2
            // equals the size 3, so it is refused before text[i + 2] is read.
            if (i + 2 >= text.size()) return false;
            if (!isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
            continue;
        }
        if (!isUnreservedOrSubDelim(c) && extra.find(c) == std::string_view::npos) return false;
    }
    return true;
}

std::optional<std::uint16_t> parsePort(std::string_view digits) {
    if (digits.empty()) return 80;
    unsigned value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Testing after each digit keeps value at most 65535 before the next multiplication, so no
        // number of digits can make it wrap.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Host and port, after any user part: "127.0.0.1" or "127.0.0.1:<digits>".
std::optional<std::uint16_t> parseHostAndPort(std::string_view authority) {
    // The last "@" ends the user part; an earlier one stays inside it and is refused there.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        if (!onlyUriCharacters(authority.substr(0, at), ":")) return std::nullopt;
        authority.remove_prefix(at + 1);
    }
    if (authority.substr(0, kHost.size()) != kHost) return std::nullopt;
    authority.remove_prefix(kHost.size());
    if (authority.empty()) return 80;
    if (authority.front() != ':') return std::nullopt;
    return parsePort(authority.substr(1));
}

}  // namespace

EndpointURL EndpointURL::defaultEndpoint() { return {"http://127.0.0.1:8473/mcp", 8473, "/mcp"}; }

std::optional<EndpointURL> EndpointURL::parse(std::string_view text) {
    if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    std::string_view rest = text.substr(kPrefix.size());

    const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    const auto port = parseHostAndPort(rest.substr(0, authorityEnd));
    if (!port) return std::nullopt;
    rest.remove_prefix(authorityEnd);

    std::string_view fragment;
    // The fragment is cut first because a question mark after "#" belongs to it: "/mcp#a?b" has no
    // query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    std::string_view path = rest;
    std::string_view query;
    const auto question = rest.find('?');
    if (question != std::string_view::npos) {
        path = rest.substr(0, question);
        query = rest.substr(question + 1);
    }
    if (!onlyUriCharacters(path, ":@/") || !onlyUriCharacters(query, ":@/?") ||
        !onlyUriCharacters(fragment, ":@/?")) {
        return std::nullopt;
    }

    EndpointURL url;
    url.text = std::string(text);
    url.port = *port;
    url.target = path.empty() ? "/" : std::string(path);
    // Testing the position instead of the query text keeps a bare question mark, as in "/mcp?".
    if (question != std::string_view::npos) url.target += "?" + std::string(query);
    return url;
}

}  // namespace pelmox
