// Request recognition and the pure checks of MCPHTTPTransport.

#include <algorithm>

#include "Platform/Values/UTF8.h"
#include "Services/MCP/MCPHTTPTransport.h"

namespace pelmox {
namespace {

using ParseResult = MCPHTTPTransport::ParseResult;
using Kind = ParseResult::Kind;

ParseResult refusal(Kind kind) {
    ParseResult result;
    result.kind = kind;
    return result;
}

constexpr std::string_view spaceAndTab = " \t";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(spaceAndTab);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(spaceAndTab);
    return text.substr(first, last - first + 1);
}

// ASCII only: the words compared here are ASCII, and a locale must not change the result.
std::string lowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string uppercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ASCII digits only, no sign, at most `limit`.
std::optional<std::size_t> decimal(std::string_view value, std::size_t limit) {
    if (value.empty()) return std::nullopt;
    std::size_t number = 0;
    for (char c : value) {
        if (!isDigit(c)) return std::nullopt;
        number = number * 10 + static_cast<std::size_t>(c - '0');
        if (number > limit) return std::nullopt;
    }
    return number;
}

// A header name is a token: letters, digits and a few marks, nothing else (no space before the
// colon, which would let two readers of the same head disagree on the name).
bool isTokenCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c)) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

// An optional port after a host: empty, or digits naming 0...65535.
bool isPort(std::string_view text) { return text.empty() || decimal(text, 65'535).has_value(); }

std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        const auto piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (keepEmpty || !piece.empty()) pieces.push_back(piece);
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

struct Head {
    std::string method;
    std::string path;
    std::optional<std::string> contentType;
    std::optional<std::size_t> contentLength;
    bool chunked = false;
    std::optional<std::string> host;
    bool originRefused = false;
    std::optional<std::string> authorization;
    std::optional<std::string> tokenHeader;
};

// A control character other than the tab: never part of a request line or a field value (a NUL
// would cut the value short for a reader in C).
bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

// Every line of a head ends in CR LF: a bare LF or a bare CR is a framing two readers may split
// differently, refused at once rather than left to wait for a CR LF CR LF that never comes.
bool hasBareLineBreak(std::string_view head) {
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) return true;
        if (head[i] == '\r' && i + 1 < head.size() && head[i + 1] != '\n') return true;
    }
    return false;
}

// Applies one header line; false when it makes the request malformed. Ambiguous framing is
// malformed: a line without a colon, a folded continuation line, a control character, two Host
// lines, two different lengths, a length with a sign or a space before the colon, a Host whose
// port is not a number.
bool readHeaderLine(std::string_view line, Head& head) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || hasControlCharacter(line)) return false;
    const std::string_view rawName = line.substr(0, colon);
    if (!isToken(rawName)) return false;
    const std::string name = lowercased(rawName);
    const std::string value(trimmed(line.substr(colon + 1)));
    if (name == "content-type") {
        head.contentType = value;
    } else if (name == "content-length") {
        const auto length = decimal(value, MCPHTTPTransport::maxRequestBytes);
        if (!length || (head.contentLength && *head.contentLength != *length)) return false;
        head.contentLength = length;
    } else if (name == "transfer-encoding") {
        if (lowercased(value).find("chunked") != std::string::npos) head.chunked = true;
    } else if (name == "host") {
        if (head.host || !MCPHTTPTransport::isWellFormedHost(value)) return false;
        head.host = value;
    } else if (name == "origin") {
        if (!MCPHTTPTransport::isLoopbackOrigin(value)) head.originRefused = true;
    } else if (name == "authorization") {
        head.authorization = value;
    } else if (name == "x-pelmox-mcp-token") {
        head.tokenHeader = value;
    }
    return true;
}

// Reads the request line and the header lines; no value for malformed framing.
std::optional<Head> readHead(std::string_view headText) {
    if (!isValidUTF8(headText)) return std::nullopt;
    std::string normalized;
    normalized.reserve(headText.size());
    for (std::size_t i = 0; i < headText.size(); ++i) {
        if (headText[i] == '\r' && i + 1 < headText.size() && headText[i + 1] == '\n') continue;
        normalized += headText[i];
    }
    const auto lines = split(normalized, '\n', true);

    // At most three parts at single spaces; a protocol version, when there is one, is HTTP/1.x.
    const std::string_view requestLine = lines.front();
    const auto firstSpace = requestLine.find(' ');
    if (firstSpace == std::string_view::npos || hasControlCharacter(requestLine)) return std::nullopt;
    const std::string_view rest = requestLine.substr(firstSpace + 1);
    const auto secondSpace = rest.find(' ');
    const std::string_view version = secondSpace == std::string_view::npos ? "" : rest.substr(secondSpace + 1);
    if (!version.empty() && version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
    Head head;
    head.method = uppercased(requestLine.substr(0, firstSpace));
    head.path = std::string(rest.substr(0, secondSpace));

    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!readHeaderLine(lines[i], head)) return std::nullopt;
    }
    return head;
}

bool isAuthorized(const Head& head, const std::optional<std::string>& requiredToken) {
    // Without a token in force nobody is let in.
    if (!requiredToken || requiredToken->empty()) return false;
    // A bearer token, when present, is the only candidate.
    std::optional<std::string> candidate = MCPHTTPTransport::bearerToken(head.authorization);
    if (!candidate) candidate = head.tokenHeader;
    return candidate && MCPHTTPTransport::constantTimeEquals(*candidate, *requiredToken);
}

}  // namespace

MCPHTTPTransport::ParseResult MCPHTTPTransport::parse(std::string_view buffer,
                                                      const std::optional<std::string>& requiredToken) {
    const auto headEnd = buffer.find("\r\n\r\n");
    if (hasBareLineBreak(buffer.substr(0, headEnd))) return refusal(Kind::badRequest);
    if (headEnd == std::string_view::npos) return {};

    const auto head = readHead(buffer.substr(0, headEnd));
    if (!head) return refusal(Kind::badRequest);
    if (head->originRefused || !isLoopbackHost(head->host)) return refusal(Kind::forbidden);
    if (!isAuthorized(*head, requiredToken)) return refusal(Kind::unauthorized);
    if (head->chunked) return refusal(Kind::badRequest);

    const std::string_view available = buffer.substr(headEnd + 4);
    if (head->contentLength && *head->contentLength > available.size()) return {};
    const std::string_view body = head->contentLength ? available.substr(0, *head->contentLength) : available;
    return {Kind::request, head->method, head->path, std::string(body), head->contentType};
}

bool MCPHTTPTransport::isLoopbackHost(std::optional<std::string_view> host) {
    if (!host || host->empty()) return true;
    std::string_view candidate = *host;
    if (candidate.front() == '[') {
        candidate.remove_prefix(1);
        candidate = candidate.substr(0, candidate.find(']'));
    } else if (std::count(candidate.begin(), candidate.end(), ':') <= 1) {
        // A name or IPv4 address, perhaps with a port.
        const auto pieces = split(candidate, ':', false);
        if (!pieces.empty()) candidate = pieces.front();
    }
    const std::string lower = lowercased(candidate);
    return lower == "127.0.0.1" || lower == "localhost" || lower == "::1";
}

bool MCPHTTPTransport::isWellFormedHost(std::string_view host) {
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view rest = host.substr(close + 1);
        return rest.empty() || (rest.front() == ':' && isPort(rest.substr(1)));
    }
    const auto colons = std::count(host.begin(), host.end(), ':');
    // Two or more colons: a bare IPv6 address, which has no port.
    if (colons != 1) return true;
    return isPort(host.substr(host.find(':') + 1));
}

bool MCPHTTPTransport::isLoopbackOrigin(std::string_view origin) {
    const std::string lower = lowercased(origin);
    constexpr std::string_view scheme = "http://";
    if (!std::string_view(lower).starts_with(scheme)) return false;
    std::string_view authority = std::string_view(lower).substr(scheme.size());
    std::string_view port;
    if (authority.starts_with("[::1]")) {
        port = authority.substr(5);
        authority = authority.substr(0, 5);
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        port = authority.substr(colon);
        authority = authority.substr(0, colon);
    }
    if (!port.empty() && (port.front() != ':' || !decimal(port.substr(1), 65'535))) return false;
    return authority == "localhost" || authority == "127.0.0.1" || authority == "[::1]";
}

std::optional<std::string> MCPHTTPTransport::bearerToken(std::optional<std::string_view> authorization) {
    if (!authorization) return std::nullopt;
    const std::string_view value = trimmed(*authorization);
    if (value.size() <= 7 || lowercased(value.substr(0, 7)) != "bearer ") return std::nullopt;
    return std::string(trimmed(value.substr(7)));
}

bool MCPHTTPTransport::constantTimeEquals(std::string_view a, std::string_view b) {
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    const std::size_t length = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        const auto left = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
        const auto right = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
        difference |= left ^ right;
    }
    return difference == 0;
}

bool MCPHTTPTransport::isAcceptableContentType(std::optional<std::string_view> contentType) {
    if (!contentType || contentType->empty()) return true;
    const auto pieces = split(*contentType, ';', false);
    const std::string_view mediaType = pieces.empty() ? std::string_view() : pieces.front();
    return lowercased(trimmed(mediaType)) == "application/json";
}

std::string MCPHTTPTransport::effectivePath(std::string_view path) {
    const auto pieces = split(path, '?', false);
    return pieces.empty() ? std::string() : std::string(pieces.front());
}

std::string MCPHTTPTransport::replyBytes(std::string_view status, std::map<std::string, std::string> headers,
                                         std::string_view body) {
    headers["Content-Length"] = std::to_string(body.size());
    headers["Connection"] = "close";
    std::string out = "HTTP/1.1 ";
    out += status;
    out += "\r\n";
    for (const auto& [name, value] : headers) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    out += "\r\n";
    out += body;
    return out;
}

}  // namespace pelmox
